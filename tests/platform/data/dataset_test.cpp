// The dataset's links, loading, controls, lookups and error events, on the
// in-memory test dataset.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "tests/platform/data/memory_dataset.h"

namespace kstest {
namespace {

using namespace ks;

// A club (master) and its members (detail).
class Linked : public ::testing::Test {
 protected:
  // Both datasets stay closed here, so each test can set links, field objects or ReadOnly before
  // it opens them.
  void SetUp() override {
    clubs_ = new TMemoryDataSet(&form_);
    clubs_->SetName("Clubs");
    clubs_->SetColumns({{"ID", ftInteger}, {"Name", ftString, 20}});
    clubs_->AddRow({Variant(int32_t(1)), Variant("Sparks")});
    clubs_->AddRow({Variant(int32_t(2)), Variant("Flames")});
    clubs_->AddRow({Variant(int32_t(3)), Variant("Empty")});
    members_ = new TMemoryDataSet(&form_);
    members_->SetName("Members");
    members_->SetColumns({{"ID", ftInteger}, {"ClubID", ftInteger}, {"Name", ftString, 20}});
    int id = 1;
    // Club 1 has Ann and Cat, club 2 has Ben, Dan and Eve, in mixed order, so a detail range has
    // to pick rows rather than take one slice. Club 3 has no members, and Nobody's club 9 matches
    // no club.
    for (auto [club, name] : std::vector<std::pair<int, const char*>>{
             {1, "Ann"}, {2, "Ben"}, {1, "Cat"}, {2, "Dan"}, {2, "Eve"}, {9, "Nobody"}})
      members_->AddRow({Variant(int32_t(id++)), Variant(int32_t(club)), Variant(name)});
    clubSource_ = new TDataSource(&form_);
    clubSource_->SetDataSet(clubs_);
    memberSource_ = new TDataSource(&form_);
    memberSource_->SetDataSet(members_);
  }
  // Walks the whole dataset with its controls disabled, so linked sources do not hear each step.
  // The cursor is left at the end, so a caller that needs a position must move it afterwards.
  std::vector<std::string> Names(TDataSet* ds) {
    std::vector<std::string> out;
    ds->DisableControls();
    for (ds->First(); !ds->Eof(); ds->Next()) out.push_back(ds->FieldByName("Name")->AsString());
    ds->EnableControls();
    return out;
  }
  TComponent form_;
  TMemoryDataSet* clubs_;
  TMemoryDataSet* members_;
  TDataSource* clubSource_;
  TDataSource* memberSource_;
};

TEST_F(Linked, DetailFollowsItsMastersScrolling) {
  members_->SetMasterSource(clubSource_);
  members_->SetMasterFields("ID");
  // MasterFields names the clubs' column and DetailFields the members' own, so a club with ID 1
  // selects the rows whose ClubID is 1.
  members_->DetailFields = "ClubID";
  clubs_->Open();
  members_->Open();
  EXPECT_EQ(Names(members_), (std::vector<std::string>{"Ann", "Cat"}));
  clubs_->Next();
  // Names() left the detail at its end; the master's move alone puts it on the first row of the
  // new range, without a call to First.
  EXPECT_EQ(members_->FieldByName("Name")->AsString(), "Ben");
  EXPECT_EQ(members_->RecordCount(), 3);
  clubs_->Next();
  // Club 3 matches no ClubID: the detail stays open and is empty.
  EXPECT_TRUE(members_->IsEmpty());
  clubs_->First();
  EXPECT_EQ(Names(members_), (std::vector<std::string>{"Ann", "Cat"}));
  // A change of the master's key field moves the detail with it.
  clubs_->Edit();
  // The detail follows the edit buffer, not the stored record: the unposted 2 already selects Ben,
  // and Cancel brings back ID 1 and with it Ann.
  clubs_->FieldByName("ID")->SetAsInteger(2);
  EXPECT_EQ(members_->FieldByName("Name")->AsString(), "Ben");
  clubs_->Cancel();
  EXPECT_EQ(members_->FieldByName("Name")->AsString(), "Ann");
  // Closing the master frees the detail from the range.
  clubs_->Close();
  // All six rows count again, Nobody with club 9 among them.
  EXPECT_EQ(members_->RecordCount(), 6);
}

TEST_F(Linked, CircularLinksAreRefused) {
  members_->SetMasterSource(clubSource_);
  members_->SetMasterFields("ID");
  try {
    // members_ already follows clubs_ through clubSource_, so this link would lead from clubs_ to
    // members_ and back.
    clubs_->SetMasterSource(memberSource_);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Circular data links are not allowed");
  }
  // The check comes before the link is kept, so a refusal leaves no master behind.
  EXPECT_EQ(clubs_->MasterSource(), nullptr);
  EXPECT_THROW(clubs_->SetMasterSource(clubSource_), EDatabaseError);  // onto itself
  // Through a chain of three.
  auto* third = new TMemoryDataSet(&form_);
  third->SetColumns({{"ID", ftInteger}});
  auto* thirdSource = new TDataSource(&form_);
  thirdSource->SetDataSet(third);
  // third follows members_, which follows clubs_. A link from clubs_ to third would therefore
  // close the circle two steps away.
  third->SetMasterSource(memberSource_);
  EXPECT_THROW(clubs_->SetMasterSource(thirdSource), EDatabaseError);
  // Pointing the master's own source at the detail makes a circle too.
  EXPECT_THROW(clubSource_->SetDataSet(members_), EDatabaseError);
  // The refused assignment leaves the source on its former dataset.
  EXPECT_EQ(clubSource_->DataSet(), clubs_);
  // A source that gets its dataset after a detail follows it (as a layout
  // may resolve them): no circle.
  auto* fourth = new TMemoryDataSet(&form_);
  fourth->SetColumns({{"ID", ftInteger}});
  auto* late = new TDataSource(&form_);
  // late has no dataset yet, so there is no chain to walk at this point. The circle can only be
  // found when the dataset is set below.
  fourth->SetMasterSource(late);
  late->SetDataSet(third);
  EXPECT_EQ(late->DataSet(), third);
  // fourth takes late as its master source, so late showing fourth would make it its own master.
  EXPECT_THROW(late->SetDataSet(fourth), EDatabaseError);
}

TEST_F(Linked, LookupFieldsShowTheLookedUpValue) {
  members_->FieldDefs().Update();
  // The definitions are read while the dataset is closed, and a field object is made from each, so
  // the lookup field can be added beside them before the open.
  for (int i = 0; i < members_->FieldDefs().Count(); ++i) members_->FieldDefs()[i]->CreateField(&form_);
  auto* club = new TStringField(&form_);
  club->SetFieldName("ClubName");
  club->SetFieldKind(fkLookup);
  club->SetLookupDataSet(clubs_);
  // KeyFields is read in members_, and its value is searched for in LookupKeyFields of clubs_.
  // Ann's ClubID 1 finds ID 1, whose Name gives "Sparks".
  club->KeyFields = "ClubID";
  club->LookupKeyFields = "ID";
  club->LookupResultField = "Name";
  club->SetDataSet(members_);
  clubs_->Open();
  members_->Open();
  std::vector<std::string> got;
  // Nobody's ClubID 9 finds no club, which gives an empty string and not an error.
  for (members_->First(); !members_->Eof(); members_->Next()) got.push_back(club->AsString());
  EXPECT_EQ(got, (std::vector<std::string>{"Sparks", "Flames", "Sparks", "Flames", "Flames", ""}));
  EXPECT_EQ(clubs_->FieldByName("Name")->AsString(), "Sparks");  // the lookup never moved it
  members_->Close();
  // Incomplete lookup information is refused at open.
  club->LookupResultField.clear();
  try {
    members_->Open();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Members: Lookup information for field 'ClubName' is incomplete");
  }
  // The failed open leaves the dataset closed, not half open.
  EXPECT_FALSE(members_->Active());
}

TEST_F(Linked, ActiveIsDeferredWhileLoading) {
  // clubs_ was created with form_ as its owner, so loading the form also puts off the dataset's
  // Open until EndLoading.
  form_.BeginLoading();
  clubs_->Open();
  EXPECT_FALSE(clubs_->Active());
  form_.EndLoading();
  EXPECT_TRUE(clubs_->Active());
  EXPECT_EQ(clubs_->FieldByName("Name")->AsString(), "Sparks");
}

// A link hears a move over the same records apart from a change that may
// alter them; one that does not tell them apart hears a change for both.
TEST_F(Linked, LinksTellAMoveFromAChangeOfTheRecords) {
  // Records which notification arrives. With split off, a reposition goes to the base class, which
  // passes it on as DataSetChanged.
  struct Heard : TDataLink {
    std::vector<std::string> events;
    bool split = true;
    void DataSetChanged() override { events.push_back("change"); }
    void DataSetScrolled(int) override { events.push_back("scroll"); }
    void DataSetRepositioned() override {
      if (split) events.push_back("move");
      else TDataLink::DataSetRepositioned();
    }
  } link;
  link.SetDataSource(memberSource_);
  members_->SetMasterSource(clubSource_);
  members_->SetMasterFields("ID");
  members_->DetailFields = "ClubID";
  clubs_->Open();
  members_->Open();
  // Declared outside the table because the "Last" case fills it and the "GotoBookmark" case after
  // it reads it.
  TBookmark mark;
  // The cases share one dataset and run in order, each starting where the one before stopped. They
  // begin on Ann in club 1; after "The master moves" the current row is Ben, which "Post" renames
  // to Bea.
  struct Case {
    const char* op;
    std::function<void()> run;
    const char* heard;
  } cases[] = {
      {"First", [&] { members_->First(); }, "move"},
      {"Next", [&] { members_->Next(); }, "scroll"},
      {"Last", [&] { mark = members_->Bookmark(); members_->Last(); }, "move"},
      {"GotoBookmark", [&] { members_->GotoBookmark(mark); }, "move"},
      {"Locate", [&] { members_->Locate("Name", Variant("Cat"), {}); }, "move"},
      {"RecNo", [&] { members_->SetRecNo(1); }, "move"},
      {"Refresh", [&] { members_->Refresh(); }, "change"},
      {"Filter", [&] { members_->SetFilter("Name = 'Ann'"); members_->SetFilteredValue(true); }, "change"},
      {"Unfiltered", [&] { members_->SetFilteredValue(false); }, "change"},
      {"The master moves", [&] { clubs_->Next(); }, "change"},
      {"Post", [&] { members_->Edit(); members_->FieldByName("Name")->SetAsString("Bea"); members_->Post(); },
       "change"},
      {"Delete", [&] { members_->Delete(); }, "change"},
  };
  for (const Case& c : cases) {
    // Drops what the earlier cases, and the opening before them, have left.
    link.events.clear();
    c.run();
    // An ASSERT, because back() on an empty vector is undefined.
    ASSERT_FALSE(link.events.empty()) << c.op;
    // Only the last event is compared, since one case may cause several: "Post" also edits and
    // sets a field.
    EXPECT_EQ(link.events.back(), c.heard) << c.op;
    // Nothing before the last event says the records moved.
    if (std::string(c.heard) != "move") {
      EXPECT_EQ(std::count(link.events.begin(), link.events.end(), "move"), 0) << c.op;
    }
  }
  link.split = false;
  link.events.clear();
  members_->Last();
  EXPECT_EQ(link.events, (std::vector<std::string>{"change"}));
}

TEST_F(Linked, DisabledControlsHearOneChangeWhenEnabledAgain) {
  clubs_->Open();
  int changes = 0, states = 0;
  clubSource_->OnDataChange = [&](TPersistent*, TField*) { ++changes; };
  clubSource_->OnStateChange = [&](TPersistent*) { ++states; };
  // With the controls enabled, one step of the cursor gives one data change.
  clubs_->Next();
  EXPECT_EQ(changes, 1);
  changes = 0;
  clubs_->DisableControls();
  clubs_->Next();
  clubs_->Prior();
  // Edit and Cancel pass through dsEdit and end in dsBrowse, the state the source last reported.
  // That is why no state change is due when the controls come back.
  clubs_->Edit();
  clubs_->Cancel();
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(states, 0);
  clubs_->EnableControls();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(states, 0);  // the state is the same as before
  clubs_->Edit();
  // The same Edit is heard at once now that the controls are enabled.
  EXPECT_EQ(states, 1);
  EXPECT_EQ(clubSource_->State(), dsEdit);
  clubs_->Cancel();
}

TEST_F(Linked, EditAndDeleteErrorEventsAnswerRetryAndAbort) {
  clubs_->Open();
  // Counts the writes still to fail. With 1, the first write throws and leaves 0, and the next one
  // passes.
  int failures = 1;
  clubs_->BeforeCursorWrite = [&](const std::string&) {
    if (failures-- > 0) DatabaseError("Record locked by another user");
  };
  int editErrors = 0;
  clubs_->OnEditError = [&](TDataSet*, EDatabaseError& e, TDataAction& action) {
    ++editErrors;
    EXPECT_EQ(e.Message(), "Record locked by another user");
    // Makes Edit try again. The handler would be called a second time if the retry failed too, so
    // editErrors staying at 1 shows that it passed.
    action = daRetry;
  };
  clubs_->Edit();  // fails once, then the retry succeeds
  EXPECT_EQ(editErrors, 1);
  EXPECT_EQ(clubs_->State(), dsEdit);
  clubs_->FieldByName("Name")->SetAsString("Sparkles");
  // Until Post, the field gives both the value from before the edit and the pending one.
  EXPECT_EQ(clubs_->FieldByName("Name")->OldValue().AsString(), "Sparks");
  EXPECT_EQ(clubs_->FieldByName("Name")->NewValue().AsString(), "Sparkles");
  clubs_->Post();

  // The writes so far have taken the counter to zero or below, so it must be set again before
  // another failure.
  failures = 1;
  // With daAbort the caller gets EAbort in place of the database error, and the record stays.
  clubs_->OnDeleteError = [](TDataSet*, EDatabaseError&, TDataAction& action) { action = daAbort; };
  EXPECT_THROW(clubs_->Delete(), EAbort);
  EXPECT_EQ(clubs_->RecordCount(), 3);
  EXPECT_EQ(clubs_->State(), dsBrowse);
  failures = 1;
  clubs_->OnDeleteError = nullptr;  // no handler: the error itself
  EXPECT_THROW(clubs_->Delete(), EDatabaseError);
  // The failure was used up by the delete before, so this one goes through and takes the count
  // from 3 to 2.
  clubs_->Delete();
  EXPECT_EQ(clubs_->RecordCount(), 2);
}

// A dataset that may not be changed refuses the delete before any event or
// write, as it refuses an edit or an insert.
TEST_F(Linked, AReadOnlyDatasetRefusesTheDelete) {
  clubs_->ReadOnly = true;
  clubs_->Open();
  // Opening logs calls of its own. They are dropped so that the log shows only what the refused
  // changes reach.
  clubs_->Calls().clear();
  for (auto change : std::vector<std::function<void()>>{[&] { clubs_->Delete(); }, [&] { clubs_->Edit(); },
                                                         [&] { clubs_->Append(); }}) {
    try {
      change();
      // ADD_FAILURE lets the loop go on, so the remaining operations are still tried.
      ADD_FAILURE() << "changed a read-only dataset";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Message(), "Clubs: Cannot modify a read-only dataset");
    }
  }
  // An empty log shows that the refusal came before the cursor was touched.
  EXPECT_EQ(clubs_->Calls(), std::vector<std::string>{});
  EXPECT_EQ(clubs_->StoredRecordCount(), 3);
  EXPECT_EQ(clubs_->State(), dsBrowse);
}

TEST_F(Linked, MessagesCarryTheComponentsName) {
  // The order matters: the first case needs the dataset closed, the second opens it, and the two
  // after that rely on it being open.
  struct Case {
    std::function<void()> run;
    const char* message;
  } cases[] = {
      {[&] { clubs_->Next(); }, "Clubs: Cannot perform this operation on a closed dataset"},
      {[&] {
         clubs_->Open();
         clubs_->CheckInactive();
       },
       "Clubs: Cannot perform this operation on an open dataset"},
      {[&] { clubs_->FieldByName("Nope"); }, "Clubs: Field 'Nope' not found"},
      {[&] { clubs_->FieldByName("Name")->SetAsString("x"); }, "Clubs: Dataset not in edit or insert mode"},
      {[&] { DatabaseError("Invalid field size", "Form1", "Table1"); }, "Form1.Table1: Invalid field size"},
  };
  for (const Case& c : cases) {
    try {
      c.run();
      ADD_FAILURE() << c.message;
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

TEST_F(Linked, DataLinksSeeAWindowOfTheRing) {
  clubs_->Open();
  TDataLink grid;
  // The link asks for two rows, fewer than the three clubs, so the window has to scroll to reach
  // the last one.
  grid.SetBufferCount(2);
  grid.SetDataSource(clubSource_);
  EXPECT_TRUE(grid.Active());
  EXPECT_EQ(clubs_->BufferCount(), 2);
  // The link counts the rows in its window, not the three in the dataset.
  EXPECT_EQ(grid.RecordCount(), 2);
  EXPECT_EQ(grid.ActiveRecord(), 0);
  clubs_->Next();
  EXPECT_EQ(grid.ActiveRecord(), 1);
  clubs_->Next();  // scrolls the window
  // The window held Sparks and Flames and now holds Flames and Empty. The active row stays at
  // index 1, the bottom, while the records move under it.
  EXPECT_EQ(grid.ActiveRecord(), 1);
  EXPECT_EQ(clubs_->FieldByName("Name")->AsString(), "Empty");
  clubs_->Close();
  EXPECT_FALSE(grid.Active());
}

}  // namespace
}  // namespace kstest

// A conformance suite for datasets: what every dataset of the system must do
// the way the platform's dataset does, whatever cursor is underneath.
//
// Include this header in exactly one test file of an executable, give it a
// DataSetMaker for the dataset class under test and instantiate the suite:
//   INSTANTIATE_TEST_SUITE_P(MyTable, DataSetConformance, ::testing::Values(&maker));
// The maker creates a closed dataset with the fields ID (ftInteger,
// required), Name (ftString, 20), Amount (ftFloat), Born (ftDate) and Notes
// (ftMemo), holding the given rows in ID order.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/data/db.h"

namespace kstest {

// Holds a dataset class to one set of expectations through the TDataSet interface alone. A test
// describes its rows, the fixture hands them to the maker it got as its test parameter, and the
// maker returns a closed dataset owned by the fixture's component. The test then opens it,
// attaches a small buffer window where scrolling matters, and checks position, state, events and
// values after each operation. Tests that depend on an optional capability ask the maker first and
// skip with its reason.
struct ConformanceRow {
  int id;
  std::string name;
  double amount;
  ks::TDateTime born;  // 0 for none
  std::string notes;
};

class DataSetMaker {
 public:
  virtual ~DataSetMaker() = default;
  // The suite never deletes the result, so the dataset must be created with the given owner, which
  // then destroys it.
  virtual ks::TDataSet* Make(ks::TComponent* owner, const std::vector<ConformanceRow>& rows) = 0;
  // Why the datasets made cannot do something yet ("record numbers",
  // "required fields"), or "" when they can; a test that needs it skips.
  virtual std::string Lacks(const std::string& capability) const {
    (void)capability;
    return "";
  }
};

class DataSetConformance : public ::testing::TestWithParam<DataSetMaker*> {
 protected:
  // Rows 1..count: Name "Name<i>", Amount i * 1.5, Born 2000-01-<i mod 28 + 1>.
  ks::TDataSet* Make(int count) {
    std::vector<ConformanceRow> rows;
    // IDs are ten times the row number, so row 3 has ID 30 and a record number cannot be mistaken
    // for a key. The day stays within 1 to 28: row 27 gives the 28th and row 28 starts again at
    // the 1st.
    for (int i = 1; i <= count; ++i)
      rows.push_back({i * 10, "Name" + std::to_string(i), i * 1.5, ks::EncodeDate(2000, 1, i % 28 + 1), ""});
    return GetParam()->Make(&owner_, rows);
  }
  ks::TDataSet* Make(const std::vector<ConformanceRow>& rows) { return GetParam()->Make(&owner_, rows); }
  // Attaches a link that asks for `buffers` records, as a grid does.
  void Window(ks::TDataSet* ds, int buffers) {
    source_ = std::make_unique<ks::TDataSource>();
    source_->SetDataSet(ds);
    link_ = std::make_unique<ks::TDataLink>();
    // The size is set before the link is joined to the source, so the link already asks for that
    // many records when it attaches.
    link_->SetBufferCount(buffers);
    link_->SetDataSource(source_.get());
  }
  static int Id(ks::TDataSet* ds) { return ds->FieldByName("ID")->AsInteger(); }
  // Every event of the dataset, by name, into `log`.
  static void Record(ks::TDataSet* ds, std::vector<std::string>& log) {
    // Each handler copies the name pointer, which is fine for literals, but keeps a reference to
    // the log. The log must therefore outlive the last event; the test using this closes the
    // dataset as its final step.
    auto on = [&log](const char* name) { return [&log, name](ks::TDataSet*) { log.push_back(name); }; };
    ds->BeforeOpen = on("BeforeOpen");
    ds->AfterOpen = on("AfterOpen");
    ds->BeforeClose = on("BeforeClose");
    ds->AfterClose = on("AfterClose");
    ds->BeforeInsert = on("BeforeInsert");
    ds->AfterInsert = on("AfterInsert");
    ds->BeforeEdit = on("BeforeEdit");
    ds->AfterEdit = on("AfterEdit");
    ds->BeforePost = on("BeforePost");
    ds->AfterPost = on("AfterPost");
    ds->BeforeCancel = on("BeforeCancel");
    ds->AfterCancel = on("AfterCancel");
    ds->BeforeDelete = on("BeforeDelete");
    ds->AfterDelete = on("AfterDelete");
    ds->BeforeScroll = on("BeforeScroll");
    ds->AfterScroll = on("AfterScroll");
    ds->OnNewRecord = on("OnNewRecord");
  }
  // Destroyed first: the link and source before the datasets they follow.
  ks::TComponent owner_;
  // Members are destroyed in reverse order of declaration, so owner_ has to stay above the source
  // and the link for its datasets to go last.
  std::unique_ptr<ks::TDataSource> source_;
  std::unique_ptr<ks::TDataLink> link_;
  void TearDown() override {
    link_.reset();
    source_.reset();
  }
};

using Log = std::vector<std::string>;

TEST_P(DataSetConformance, EventsComeInThePlatformsOrder) {
  ks::TDataSet* ds = Make(3);
  Log log;
  Record(ds, log);
  // The steps share one dataset and each starts where the previous one left it, so they cannot be
  // reordered or removed singly. For example, the delete step removes the record 99 that the
  // append step has just posted.
  struct Step {
    const char* what;
    std::function<void()> run;
    Log events;
  } steps[] = {
      {"open", [&] { ds->Open(); }, {"BeforeOpen", "AfterOpen", "AfterScroll"}},
      {"next", [&] { ds->Next(); }, {"BeforeScroll", "AfterScroll"}},
      {"edit and post",
       [&] {
         ds->Edit();
         ds->FieldByName("Name")->SetAsString("Changed");
         ds->Post();
       },
       {"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost"}},
      {"edit and cancel",
       [&] {
         ds->Edit();
         ds->Cancel();
       },
       {"BeforeEdit", "AfterEdit", "BeforeCancel", "AfterCancel"}},
      {"insert and cancel",
       [&] {
         // Cancelling an insert leaves the new record for another one, so a scroll pair is
         // expected around AfterCancel; cancelling an edit stays on its record and has none.
         ds->Insert();
         ds->Cancel();
       },
       {"BeforeInsert", "OnNewRecord", "AfterInsert", "BeforeCancel", "BeforeScroll", "AfterCancel",
        "AfterScroll"}},
      {"append and post",
       [&] {
         ds->Append();
         // ID is a required field, so the post needs a value here; 99 does not clash with 10, 20
         // and 30.
         ds->FieldByName("ID")->SetAsInteger(99);
         ds->Post();
       },
       {"BeforeInsert", "OnNewRecord", "AfterInsert", "BeforePost", "AfterPost"}},
      {"delete", [&] { ds->Delete(); }, {"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}},
      {"post with changes pending scrolls",
       [&] {
         // This call accounts for the leading scroll pair in the expected list. The post made by
         // Next comes before the second pair.
         ds->First();
         ds->Edit();
         ds->FieldByName("Name")->SetAsString("Again");
         ds->Next();  // posts first
       },
       {"BeforeScroll", "AfterScroll", "BeforeEdit", "AfterEdit", "BeforePost", "AfterPost", "BeforeScroll",
        "AfterScroll"}},
      {"close", [&] { ds->Close(); }, {"BeforeClose", "AfterClose"}},
  };
  for (Step& s : steps) {
    // Cleared for each step, so a surplus event is reported against the step that caused it.
    log.clear();
    s.run();
    EXPECT_EQ(log, s.events) << s.what;
  }
}

TEST_P(DataSetConformance, NavigationOverMoreRecordsThanBuffers) {
  ks::TDataSet* ds = Make(10);
  ds->Open();
  Window(ds, 3);
  EXPECT_EQ(ds->BufferCount(), 3);
  std::vector<int> seen;
  // Eof turns true only when Next fails to move, not on reaching the last record. That is why 100
  // is still collected and is still current after the loop; Bof mirrors this for Prior below.
  for (ds->First(); !ds->Eof(); ds->Next()) seen.push_back(Id(ds));
  EXPECT_EQ(seen, (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
  EXPECT_EQ(Id(ds), 100);
  ds->Next();  // at the end nothing moves
  EXPECT_TRUE(ds->Eof());
  EXPECT_EQ(Id(ds), 100);
  seen.clear();
  for (ds->Last(); !ds->Bof(); ds->Prior()) seen.push_back(Id(ds));
  EXPECT_EQ(seen, (std::vector<int>{100, 90, 80, 70, 60, 50, 40, 30, 20, 10}));

  ds->First();
  EXPECT_TRUE(ds->Bof());
  // MoveBy returns the signed distance really covered. Here five steps from 10 reach 60; later 100
  // steps from 30 stop after 7 at record 100, and -100 from there stops after -9 at record 10.
  EXPECT_EQ(ds->MoveBy(5), 5);
  EXPECT_EQ(Id(ds), 60);
  EXPECT_EQ(ds->MoveBy(-3), -3);
  EXPECT_EQ(Id(ds), 30);
  EXPECT_EQ(ds->MoveBy(100), 7);
  EXPECT_TRUE(ds->Eof());
  EXPECT_EQ(Id(ds), 100);
  EXPECT_EQ(ds->MoveBy(-100), -9);
  EXPECT_TRUE(ds->Bof());
  EXPECT_EQ(Id(ds), 10);
  EXPECT_EQ(ds->MoveBy(0), 0);

  // Six steps from the first record give record number 7, whose ID is 70.
  ds->MoveBy(6);
  // Asked only now, so the navigation checks above also run for datasets without record numbers.
  if (const std::string why = GetParam()->Lacks("record numbers"); !why.empty()) GTEST_SKIP() << why;
  EXPECT_EQ(ds->RecNo(), 7);
  EXPECT_EQ(ds->RecordCount(), 10);
  // Resync re-reads around where the cursor is: put it on the active record first.
  ds->UpdateCursorPos();
  ds->Resync(ks::TResyncMode{});
  EXPECT_EQ(Id(ds), 70);
  ds->UpdateCursorPos();
  ds->Resync(ks::TResyncMode{ks::rmExact, ks::rmCenter});
  EXPECT_EQ(Id(ds), 70);
  EXPECT_EQ(link_->ActiveRecord(), 1);  // centred in the window of three
  ds->Refresh();
  EXPECT_EQ(Id(ds), 70);
  // Record numbers count from 1, so 2 is the record with ID 20.
  ds->SetRecNo(2);
  EXPECT_EQ(Id(ds), 20);
}

TEST_P(DataSetConformance, EmptyDataSet) {
  ks::TDataSet* ds = Make(0);
  ds->Open();
  EXPECT_TRUE(ds->IsEmpty());
  EXPECT_TRUE(ds->Eof());
  EXPECT_TRUE(ds->Bof());
  EXPECT_EQ(ds->RecordCount(), 0);
  EXPECT_TRUE(ds->FieldByName("Name")->IsNull());
  try {
    ds->Delete();
    FAIL();
  } catch (const ks::EDatabaseError& e) {
    // Only part of the message is compared, so other text may stand around it.
    EXPECT_NE(e.Message().find("Cannot perform this operation on an empty dataset"), std::string::npos);
  }
  ds->Edit();  // an empty dataset edits by inserting
  EXPECT_EQ(ds->State(), ks::dsInsert);
  // The record being inserted has no number until it is posted.
  EXPECT_EQ(ds->RecNo(), 0);
  ds->FieldByName("ID")->SetAsInteger(5);
  ds->Post();
  EXPECT_FALSE(ds->IsEmpty());
  EXPECT_EQ(ds->RecordCount(), 1);
}

TEST_P(DataSetConformance, BookmarksStayValidAcrossOtherRecordsDeletes) {
  ks::TDataSet* ds = Make(10);
  ds->Open();
  Window(ds, 3);
  ds->Locate("ID", ks::Variant(int32_t(50)), {});
  ks::TBookmark mark = ds->Bookmark();
  ASSERT_FALSE(mark.empty());
  ds->First();
  ks::TBookmark first = ds->Bookmark();
  // The deletes fall on both sides of record 50, before it and after it, and the last one removes
  // the record that the second bookmark points to.
  for (int id : {20, 80, 10}) {
    ASSERT_TRUE(ds->Locate("ID", ks::Variant(int32_t(id)), {}));
    ds->Delete();
  }
  EXPECT_TRUE(ds->BookmarkValid(mark));
  ds->GotoBookmark(mark);
  EXPECT_EQ(Id(ds), 50);
  EXPECT_FALSE(ds->BookmarkValid(first));  // its record is gone
  ds->Delete();                            // record 50
  EXPECT_FALSE(ds->BookmarkValid(mark));
  EXPECT_EQ(Id(ds), 60);  // the next record becomes current
  EXPECT_EQ(ds->CompareBookmarks({}, {}), 0);
  // An empty bookmark sorts after a real one and equals another empty one.
  EXPECT_EQ(ds->CompareBookmarks(ds->Bookmark(), {}), -1);
  EXPECT_EQ(ds->CompareBookmarks({}, ds->Bookmark()), 1);
  ks::TBookmark sixty = ds->Bookmark();
  // Records 10, 20, 50 and 80 are gone by now, so this moves from 60 to 70, and the earlier
  // bookmark compares as -1.
  ds->Next();
  EXPECT_EQ(ds->CompareBookmarks(sixty, ds->Bookmark()), -1);
  EXPECT_EQ(ds->CompareBookmarks(sixty, sixty), 0);
}

TEST_P(DataSetConformance, PostErrorHandlerAnswers) {
  if (const std::string why = GetParam()->Lacks("required fields"); !why.empty()) GTEST_SKIP() << why;
  ks::TDataSet* ds = Make(2);
  ds->Open();
  int calls = 0;
  ks::TDataAction answer = ks::daFail;
  // The handler captures the answer by reference, so each Post below gets whichever action was
  // assigned just before it.
  ds->OnPostError = [&](ks::TDataSet* d, ks::EDatabaseError& e, ks::TDataAction& action) {
    ++calls;
    EXPECT_EQ(e.Message(), "Field 'ID' must have a value");
    // The missing key is filled in before the retry is requested; without it the repeated post
    // would meet the same error.
    if (answer == ks::daRetry) d->FieldByName("ID")->SetAsInteger(77);
    action = answer;
  };
  // One insert serves all three attempts. Fail rethrows the database error and abort raises
  // EAbort, but both must leave the dataset in dsInsert with the typed Name intact, which the
  // final check confirms.
  ds->Insert();
  ds->FieldByName("Name")->SetAsString("No key");  // ID is required and missing

  answer = ks::daFail;
  EXPECT_THROW(ds->Post(), ks::EDatabaseError);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(ds->State(), ks::dsInsert);

  answer = ks::daAbort;
  EXPECT_THROW(ds->Post(), ks::EAbort);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(ds->State(), ks::dsInsert);

  answer = ks::daRetry;  // the handler supplies the key and the post runs again
  ds->Post();
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(ds->State(), ks::dsBrowse);
  EXPECT_EQ(Id(ds), 77);
  EXPECT_EQ(ds->RecordCount(), 3);
  EXPECT_EQ(ds->FieldByName("Name")->AsString(), "No key");
}

TEST_P(DataSetConformance, LocateWithOptions) {
  // Smith appears twice, with Amount 1 and 4, so a search on Name alone must return the first and
  // one on both fields can reach the second. The other names differ in case or only share a
  // prefix.
  ks::TDataSet* ds = Make({{1, "Smith", 1, 0, ""},
                           {2, "smithers", 2, 0, ""},
                           {3, "Jones", 3, 0, ""},
                           {4, "Smith", 4, 0, ""},
                           {5, "SMYTHE", 5, 0, ""}});
  ds->Open();
  using ks::loCaseInsensitive;
  using ks::loPartialKey;
  using ks::Variant;
  struct Case {
    std::string fields;
    Variant values;
    ks::TLocateOptions options;
    int id;  // 0: not found
  } cases[] = {
      {"Name", Variant("Smith"), {}, 1},
      {"Name", Variant("smith"), {}, 0},
      {"Name", Variant("smith"), {loCaseInsensitive}, 1},
      {"Name", Variant("Smi"), {}, 0},
      {"Name", Variant("smi"), {loPartialKey}, 2},
      {"Name", Variant("smy"), {loPartialKey, loCaseInsensitive}, 5},
      {"Name;Amount", ks::VarArrayOf({Variant("Smith"), Variant(4.0)}), {}, 4},
      {"Name;Amount", ks::VarArrayOf({Variant("SMITH"), Variant(4.0)}), {loCaseInsensitive}, 4},
      {"Amount;Name", ks::VarArrayOf({Variant(2.0), Variant("SMITH")}), {loCaseInsensitive, loPartialKey}, 2},
      {"ID", Variant(int32_t(3)), {}, 3},
      {"ID", Variant("3"), {}, 3},
      {"Name", Variant("Nobody"), {loCaseInsensitive, loPartialKey}, 0},
  };
  for (const Case& c : cases) {
    // Starting on record 2 shows two things: a search begins at the first record, since Smith
    // gives 1 and not 4, and a failed search leaves the position at 2.
    ds->First();
    ds->Next();  // on record 2
    bool found = ds->Locate(c.fields, c.values, c.options);
    EXPECT_EQ(found, c.id != 0) << c.fields << " " << ks::VarToStr(c.values.IsArray() ? c.values[0] : c.values);
    EXPECT_EQ(Id(ds), found ? c.id : 2) << c.fields;
  }
  EXPECT_THROW(ds->Locate("", Variant(int32_t(1)), {}), ks::EDatabaseError);
  EXPECT_THROW(ds->Locate("NoSuchField", Variant(int32_t(1)), {}), ks::EDatabaseError);

  ds->First();
  EXPECT_EQ(ds->Lookup("ID", Variant(int32_t(3)), "Name").AsString(), "Jones");
  // Several result fields come back as an array in the order they were listed, while a single
  // field gives a plain value.
  Variant both = ds->Lookup("Name", Variant("SMYTHE"), "ID;Amount");
  ASSERT_TRUE(both.IsArray());
  EXPECT_EQ(both[0].AsInteger(), 5);
  EXPECT_EQ(both[1].AsDouble(), 5.0);
  EXPECT_TRUE(ds->Lookup("ID", Variant(int32_t(42)), "Name").IsNull());
  EXPECT_EQ(Id(ds), 1);  // the displayed record never moves
}

TEST_P(DataSetConformance, CalculatedFieldsAreRecomputedOnScrollAndChange) {
  ks::TDataSet* ds = Make(5);
  // Persistent fields: one per definition, plus a calculated one.
  ds->FieldDefs().Update();
  // The fields are created while the dataset is still closed, and Label joins them before Open.
  for (int i = 0; i < ds->FieldDefs().Count(); ++i) ds->FieldDefs()[i]->CreateField(&owner_);
  auto* label = new ks::TStringField(&owner_);
  label->SetFieldName("Label");
  label->SetSize(40);
  label->SetFieldKind(ks::fkCalculated);
  label->SetDataSet(ds);
  int calcs = 0;
  ds->OnCalcFields = [&](ks::TDataSet* d) {
    ++calcs;
    // This state is what allows the handler to write to Label; the same assignment is refused
    // while browsing, as checked at the end.
    EXPECT_EQ(d->State(), ks::dsCalcFields);
    d->FieldByName("Label")->SetAsString(d->FieldByName("Name")->AsString() + "/" +
                                         d->FieldByName("ID")->AsString());
  };
  ds->Open();
  // Two buffers for five records force scrolling to load records anew, and each must arrive with
  // its own Label.
  Window(ds, 2);
  EXPECT_EQ(ds->FieldByName("Label")->AsString(), "Name1/10");
  for (int i = 2; i <= 5; ++i) {
    ds->Next();
    EXPECT_EQ(label->AsString(), "Name" + std::to_string(i) + "/" + std::to_string(i * 10));
  }
  ds->First();
  EXPECT_EQ(label->AsString(), "Name1/10");
  // Only a lower bound, because the exact number of calculations depends on how records are
  // buffered.
  EXPECT_GT(calcs, 5);
  ds->Edit();
  ds->FieldByName("Name")->SetAsString("Renamed");
  EXPECT_EQ(label->AsString(), "Renamed/10");  // AutoCalcFields: at once
  ds->Cancel();
  EXPECT_EQ(label->AsString(), "Name1/10");
  EXPECT_THROW(label->SetAsString("x"), ks::EDatabaseError);  // not while browsing
  // The handler refers to the local counter, so the dataset is closed while that still exists.
  ds->Close();
}

TEST_P(DataSetConformance, FilterRecordSelectsWhatNavigationShows) {
  ks::TDataSet* ds = Make(10);
  ds->Open();
  ds->SetOnFilterRecordValue([](ks::TDataSet* d, bool& accept) {
    EXPECT_EQ(d->State(), ks::dsFilter);
    // Lets through 20, 40, 60, 80 and 100; for 30 the remainder is 10, so it is rejected.
    accept = d->FieldByName("ID")->AsInteger() % 20 == 0;
  });
  std::vector<int> seen;
  for (ds->First(); !ds->Eof(); ds->Next()) seen.push_back(Id(ds));
  EXPECT_EQ(seen.size(), 10u);  // not filtered yet
  ds->SetFilteredValue(true);
  EXPECT_EQ(Id(ds), 20);  // switching the filter on moves to the first record
  seen.clear();
  for (ds->First(); !ds->Eof(); ds->Next()) seen.push_back(Id(ds));
  EXPECT_EQ(seen, (std::vector<int>{20, 40, 60, 80, 100}));
  // Locate obeys the active filter: record 30 exists but cannot be found until filtering is
  // switched off.
  EXPECT_FALSE(ds->Locate("ID", ks::Variant(int32_t(30)), {}));
  ds->SetFilteredValue(false);
  EXPECT_TRUE(ds->Locate("ID", ks::Variant(int32_t(30)), {}));

  // FindFirst and FindNext search with the filter even while it is off.
  EXPECT_TRUE(ds->FindFirst());
  EXPECT_EQ(Id(ds), 20);
  EXPECT_TRUE(ds->FindNext());
  EXPECT_EQ(Id(ds), 40);
  EXPECT_TRUE(ds->FindLast());
  EXPECT_EQ(Id(ds), 100);
  // No match lies beyond 100, so the search reports false and stays there.
  EXPECT_FALSE(ds->FindNext());
  EXPECT_EQ(Id(ds), 100);
  EXPECT_TRUE(ds->FindPrior());
  EXPECT_EQ(Id(ds), 80);
}

TEST_P(DataSetConformance, FieldValuesNullsAndTruncation) {
  ks::TDataSet* ds = Make({{1, "Ann", 2.5, ks::EncodeDate(2012, 5, 6), "Likes games"}, {2, "", 0, 0, ""}});
  ds->Open();
  ks::TField* name = ds->FieldByName("Name");
  ks::TField* amount = ds->FieldByName("Amount");
  ks::TField* born = ds->FieldByName("Born");
  ks::TField* notes = ds->FieldByName("Notes");
  EXPECT_EQ(name->Size(), 20);
  EXPECT_EQ(amount->AsString(), "2.5");
  EXPECT_EQ(amount->AsInteger(), 2);
  EXPECT_DOUBLE_EQ(born->AsDateTime(), ks::EncodeDate(2012, 5, 6));
  EXPECT_EQ(born->AsString(), "5/6/2012");
  EXPECT_EQ(notes->AsString(), "Likes games");
  EXPECT_FALSE(notes->IsNull());
  EXPECT_EQ(ds->FieldByName("ID")->Value().AsInteger(), 1);

  ds->Edit();
  // The 30 characters are cut to the field's size of 20 on assignment, before any post.
  name->SetAsString(std::string(30, 'x'));
  EXPECT_EQ(name->AsString(), std::string(20, 'x'));
  born->SetAsString("12/24/2020");
  // A string given as a Variant is converted to the field's own type.
  amount->SetValue(ks::Variant("7.25"));
  notes->SetAsString("Second line");
  ds->Post();
  EXPECT_EQ(name->AsString(), std::string(20, 'x'));
  EXPECT_DOUBLE_EQ(born->AsDateTime(), ks::EncodeDate(2020, 12, 24));
  EXPECT_DOUBLE_EQ(amount->AsFloat(), 7.25);
  EXPECT_EQ(notes->AsString(), "Second line");

  ds->Edit();
  // The exception type depends on the field and on the way the value is set. None of these
  // failures ends the edit, so the Clear calls that follow still work on the same record.
  EXPECT_THROW(born->SetAsString("13/45/2020"), ks::EConvertError);
  EXPECT_THROW(amount->SetAsString("seven"), ks::EDatabaseError);
  EXPECT_THROW(ds->FieldByName("ID")->SetValue(ks::Variant("ten")), ks::EVariantTypeCastError);
  amount->Clear();
  born->Clear();
  notes->Clear();
  EXPECT_TRUE(amount->IsNull());
  EXPECT_TRUE(amount->Value().IsNull());
  // A null reads as zero or as empty text through the typed accessors, so only IsNull tells it
  // from a real zero.
  EXPECT_EQ(amount->AsFloat(), 0);
  EXPECT_EQ(born->AsString(), "");
  EXPECT_TRUE(notes->IsNull());
  ds->Post();
  EXPECT_TRUE(amount->IsNull());
  EXPECT_TRUE(notes->IsNull());

  // The second row was made with a Born of 0, which must show as null and not as a date.
  ds->Next();
  EXPECT_TRUE(born->IsNull());
  // The edit was posted before the move, so the dataset is browsing and refuses the write.
  EXPECT_THROW(name->SetAsString("not editing"), ks::EDatabaseError);
  try {
    ds->FieldByName("Missing");
    FAIL();
  } catch (const ks::EDatabaseError& e) {
    EXPECT_NE(e.Message().find("Field 'Missing' not found"), std::string::npos);
  }
}

}  // namespace kstest

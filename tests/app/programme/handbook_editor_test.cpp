// The handbook editor over the starting folder's "Sparks Handbook 1": its
// opening, the flag conflicts, the section edits and what a save carries
// into the members' copies, the rights, and the close query.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_members.h"
#include "app/programme/handbook_editor.h"
#include "app/programme/handbook_propagation.h"
#include "app/programme/programme_registration.h"
#include "platform/grid/griddriver.h"
#include "platform/report/preview.h"
#include "platform/ui/application.h"
#include "tests/app/main/business_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

class HandbookEditorTest : public BusinessTest {
 protected:
  void SetUp() override {
    BusinessTest::SetUp();
    SetIsPrimaryDatabase(true);
    FManager = std::make_unique<TFormManager>();
    SetFormManager(FManager.get());
    RegisterProgrammeWindows();
    Exec("update Gen_Book set Modified = '2026-11-01 10:00:00', Modified_By = 100, CountsInAccumAward = False, "
         "IsEntranceBooklet = False, IsBibleReading = False where Book_ID = 302");
    Exec("update Gen_Book set Req_Section_Count = " +
         Value("select count(*) from Gen_Section where Book_ID = 302 and Required = 'Yes'") + " where Book_ID = 302");
    FSection = std::stoi(Value("select min(Section_ID) from Gen_Section where Book_ID = 302"));
  }
  void TearDown() override {
    HandbookPropagationBeforeSections = nullptr;
    delete FWindow;
    SetFormManager(nullptr);
    FManager.reset();
    BusinessTest::TearDown();
  }
  TFormHandbook* Open() {
    FWindow = MakeForm<TFormHandbook>(Application);
    FWindow->SetupRecord(302);
    Application->ProcessMessages();
    return FWindow;
  }
  void Free() {
    delete FWindow;
    FWindow = nullptr;
  }
  // Member aPerson's copy of the book and of its first section.
  void MemberCopy(int32_t aPerson) {
    Member(aPerson, "M" + std::to_string(aPerson), "Sparks");
    Exec("update Person set Primary_Book = 'Sparks Handbook 1', Primary_Book_ID = 302 where Person_ID = " +
         std::to_string(aPerson));
    Exec("insert into Book (Person_ID, Book_ID, Book_Name, Required, IsEntranceBooklet, Person_Status) values (" +
         std::to_string(aPerson) + ", 302, 'Sparks Handbook 1', 'Yes', False, 'Active')");
    Exec("insert into Section (Person_ID, Book_ID, Section_ID, Section_Name, Section_Points, Required, Completed) "
         "values (" + std::to_string(aPerson) + ", 302, " + std::to_string(FSection) + ", 'Old', 1, 'Yes', 'No')");
  }
  int SectionRow(TFormHandbook& w) {
    TGridView* v = w.tvSection;
    return v->RowOfRecord(v->DataController().FindRecordByKey(std::to_string(FSection)));
  }
  std::string SectionSql() const { return " where Section_ID = " + std::to_string(FSection); }
  std::unique_ptr<TFormManager> FManager;
  TFormHandbook* FWindow = nullptr;
  int32_t FSection = 0;
};

TEST_F(HandbookEditorTest, OpensTheBookWithItsCaptionStatusAndCount) {
  Exec("update Gen_Book set Req_Section_Count = 99 where Book_ID = 302");
  ui().Expect(Box::Information("The Required Section Count has been updated."));
  TFormHandbook* w = Open();
  ui().VerifyAllUsed();
  EXPECT_EQ(w->Caption(), "Handbook: Sparks - Sparks Handbook 1");
  EXPECT_EQ(w->StatusBar->Panels(0)->Text(), "Browse");
  EXPECT_EQ(w->StatusBar->Panels(1)->Text(),
            "Book_ID: 302  Section_ID: " + w->tblSection->FieldByName("Section_ID")->AsString());
  EXPECT_NE(w->StatusBar->Panels(3)->Text().find(" by " + GetUserScreenName(100)), std::string::npos);
  EXPECT_EQ(Value("select Req_Section_Count from Gen_Book where Book_ID = 302"),
            Value("select count(*) from Gen_Section where Book_ID = 302 and Required = 'Yes'"));
  EXPECT_EQ(w->lblEntranceNote->Caption().rfind("NOTE: Since completion of an Entrance Booklet", 0), 0u);
  Free();
  Exec("update Gen_Book set Book_Name = 'Sparks w/Start Zone' where Book_ID = 302");
  w = Open();
  EXPECT_EQ(w->lblEntranceNote->Caption().rfind("NOTE: This book INCLUDES the Entrance Booklet", 0), 0u);
}

TEST_F(HandbookEditorTest, ABookOfZeroOrAnUnknownBookLeavesNoWindow) {
  ui().Expect(Box::Error("Error: FormHandbook.Setup record was passed a Book_ID of 0. "));
  FManager->OpenForm("TFormHandbook", 0);
  ui().Expect(Box::Error("Unable to locate a Handbook record for Book_ID: 99999"));
  FManager->OpenForm("TFormHandbook", 99999);
  ui().VerifyAllUsed();
  EXPECT_EQ(Application->FindComponent("FormHandbook"), nullptr);
  const std::vector<std::string> log = ErrorLogDescriptions();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2],
            "FormHandbook.SetupRecord was passed a Book_ID of 0. New Handbooks cannot be created this way.");
  EXPECT_EQ(log.back(), "FormHandbook.SetupRecord, unable to locate Gen_Book record 99999");
}

TEST_F(HandbookEditorTest, AConflictingFlagIsUndoneAndTheBookPosted) {
  struct TCase {
    std::string set, ticked;
    bool information;
    const char* text;
  } const cases[] = {
      {"CountsInAccumAward", "IsEntranceBooklet", false,
       "This book is currently marked as one that counts toward the Cumulative Book Awards and therefore cannot also "
       "be marked as an Entrance Booklet."},
      {"IsBibleReading", "IsEntranceBooklet", false,
       "This book is currently marked as a Bible Reading Plan book and therefore cannot also be marked as an "
       "Entrance Booklet."},
      {"IsEntranceBooklet", "CountsInAccumAward", false,
       "This book is currently marked as an Entrance Booklet and therefore cannot be considered one that counts "
       "toward the Cumulative Book Awards."},
      {"IsBibleReading", "CountsInAccumAward", false,
       "This book is currently marked as a Bible Reading and therefore cannot be marked as one that counts toward "
       "the Cumulative Book Awards."},
      {"IsEntranceBooklet", "IsBibleReading", false,
       "This book is currently marked as an Entrance Booklet and therefore cannot be marked as one that is a Bible "
       "Reading Plan book."},
      {"CountsInAccumAward", "IsBibleReading", true,
       "This book is currently marked as counting toward the Cumulative Book Award and therefore cannot also be "
       "marked as a Bible Reading Plan book.\r\rNote: Bible Reading Plans, though a part of the Cumulative Award "
       "requirement for Trek and Journey, are not included in the count of Study Books."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.ticked + " over " + c.set);
    Exec("update Gen_Book set CountsInAccumAward = False, IsEntranceBooklet = False, IsBibleReading = False where "
         "Book_ID = 302");
    Exec("update Gen_Book set " + c.set + " = True where Book_ID = 302");
    TFormHandbook* w = Open();
    TCheckBox* box = c.ticked == "IsEntranceBooklet"    ? static_cast<TCheckBox*>(w->chkIsEntranceBooklet)
                     : c.ticked == "CountsInAccumAward" ? static_cast<TCheckBox*>(w->chkCountsInAccumAward)
                                                        : static_cast<TCheckBox*>(w->chkIsBibleReading);
    ui().Expect(c.information ? Box::Information(c.text) : Box::Error(c.text));
    EXPECT_TRUE(ui().Click(box));
    ui().VerifyAllUsed();
    EXPECT_FALSE(box->Checked());
    EXPECT_FALSE(IsEditMode(w->tblBook->State()));
    EXPECT_EQ(Rows("select CountsInAccumAward, IsEntranceBooklet, IsBibleReading from Gen_Book where Book_ID = 302"),
              c.set == "CountsInAccumAward"  ? "True,False,False"
              : c.set == "IsEntranceBooklet" ? "False,True,False"
                                             : "False,False,True");
    Free();
  }
}

TEST_F(HandbookEditorTest, SectionEditsAreCarriedOnceIntoEveryMembersCopy) {
  MemberCopy(9101);
  MemberCopy(9102);
  TFormHandbook* w = Open();
  ASSERT_TRUE(ui().Select(w->cxPageControl1, "Units and Sections"));
  TGridDriver grid(ui());
  for (const char* points : {"6", "7", "8"})
    EXPECT_TRUE(grid.EditCell(w->tvSection, SectionRow(*w), "tvSectionSection_Points", points)) << grid.LastRefusal();
  EXPECT_EQ(w->ModifiedSections().size(), 1u);
  ui().Expect(Box::Information(SectionsNotice(1)));
  EXPECT_TRUE(ui().Click(w->dxBarButtonSave));
  ui().VerifyAllUsed();
  const std::string generic = Rows("select Section_Name, Section_Points, Required from Gen_Section" + SectionSql());
  EXPECT_EQ(Rows("select Person_ID, Section_Name, Section_Points, Required from Section order by Person_ID"),
            "9101," + generic + "|9102," + generic);
  EXPECT_EQ(Value("select Section_Points from Section where Person_ID = 9101"), "8");
  // A save with nothing changed tells nothing.
  EXPECT_TRUE(ui().Click(w->dxBarButtonSave));
}

TEST_F(HandbookEditorTest, NewAndDeletedSections) {
  MemberCopy(9101);
  TFormHandbook* w = Open();
  const int before = Count("Gen_Section where Book_ID = 302");
  EXPECT_TRUE(ui().Click(w->dxBarButtonNewSection));
  EXPECT_TRUE(ui().Click(w->dxBarButtonNewSection));
  EXPECT_EQ(Rows("select Section_ID from Gen_Section where Section_ID >= 1000000 order by Section_ID"),
            "1000000|1000001");
  EXPECT_EQ(Value("select Req_Section_Count from Gen_Book where Book_ID = 302"),
            Value("select count(*) from Gen_Section where Book_ID = 302 and Required = 'Yes'"));
  ASSERT_TRUE(w->tblSection->Locate("Section_ID", Variant(FSection), {}));
  ui().Expect(Box::Question("Delete the Section record?")).Answer(mrYes);
  EXPECT_TRUE(ui().Click(w->dxBarButtonDeleteSection));
  ui().VerifyAllUsed();
  EXPECT_EQ(Count("Gen_Section where Book_ID = 302"), before + 1);
  EXPECT_EQ(Count("Section" + SectionSql()), 1);
}

TEST_F(HandbookEditorTest, ARenameReachesTheMembersOfThisBookOnly) {
  SetCurrentUser(1, "System", "System Account", "Administrator", 2);
  for (int32_t p : {9101, 9102, 9103}) MemberCopy(p);
  // Another book of the same name keeps its member.
  Exec("update Gen_Book set Book_Name = 'Sparks Handbook 1' where Book_ID = 301");
  Member(9104, "Other", "Sparks");
  Exec("update Person set Primary_Book = 'Sparks Handbook 1', Primary_Book_ID = 301 where Person_ID = 9104");
  TFormHandbook* w = Open();
  EXPECT_TRUE(ui().Retype(w->edBookName, "Sparks Book One "));
  ui().Expect(Box::Information("3 clubbers are using this book. \r\rAll of their records will be updated to the new "
                               "Book Name: Sparks Book One"));
  EXPECT_TRUE(ui().Click(w->dxBarButtonSave));
  ui().VerifyAllUsed();
  EXPECT_EQ(Value("select Book_Name from Gen_Book where Book_ID = 302"), "Sparks Book One");
  EXPECT_EQ(Rows("select distinct Book_Name from Book where Book_ID = 302"), "Sparks Book One");
  EXPECT_EQ(Rows("select Person_ID, Primary_Book from Person where Person_ID >= 9101 order by Person_ID"),
            "9101,Sparks Book One|9102,Sparks Book One|9103,Sparks Book One|9104,Sparks Handbook 1");
}

TEST_F(HandbookEditorTest, AFailedPropagationKeepsTheCopiesAndTheNextSaveCarriesThem) {
  MemberCopy(9101);
  TFormHandbook* w = Open();
  TGridDriver grid(ui());
  ASSERT_TRUE(ui().Select(w->cxPageControl1, "Units and Sections"));
  EXPECT_TRUE(grid.EditCell(w->tvSection, SectionRow(*w), "tvSectionSection_Points", "9")) << grid.LastRefusal();
  HandbookPropagationBeforeSections = [](int32_t) { throw std::runtime_error("the disk is full"); };
  ui().Expect(Box::Error("the disk is full"));
  EXPECT_TRUE(ui().Click(w->dxBarButtonSave));
  ui().VerifyAllUsed();
  EXPECT_EQ(Value("select Section_Points from Gen_Section" + SectionSql()), "9");
  EXPECT_EQ(Value("select Section_Points from Section where Person_ID = 9101"), "1");
  EXPECT_EQ(ErrorLogDescriptions().back(), "FormHandbook.SaveHandbook: the disk is full");
  HandbookPropagationBeforeSections = nullptr;
  ui().Expect(Box::Information(SectionsNotice(1)));
  EXPECT_TRUE(ui().Click(w->dxBarButtonSave));
  ui().VerifyAllUsed();
  EXPECT_EQ(Value("select Section_Points from Section where Person_ID = 9101"), "9");
}

TEST_F(HandbookEditorTest, TheGeneralPageShowsTheBaseClubsBooksAndTheItemsPhoto) {
  Exec("insert into Inventory_Photo (Item_Number) values ('KS0302')");
  Exec("insert into Inventory_Photo (Item_Number) values ('83085')");
  TFormHandbook* w = Open();
  std::vector<std::string> clubs;
  for (int i = 0; i < w->cbBaseClub->Items.Count(); ++i) clubs.push_back(w->cbBaseClub->Items[i]);
  EXPECT_EQ(clubs, w->tvClubLinkBase_Club->Properties().Items);
  std::string joined;
  for (const std::string& c : clubs) joined += (joined.empty() ? "" : "|") + c;
  EXPECT_EQ(joined, Rows("select Base_Club from Gen_Base_Club order by Base_Club"));
  // The club linked to the book lists its books in their order.
  EXPECT_EQ(w->qryClubLink->FieldByName("Base_Club")->AsString(), "Sparks");
  std::string books;
  for (w->qryClubBooks->First(); !w->qryClubBooks->Eof(); w->qryClubBooks->Next())
    books += (books.empty() ? "" : "|") + w->qryClubBooks->FieldByName("Book_Name")->AsString();
  EXPECT_EQ(books, "Sparks Entrance Booklet|Sparks Handbook 1");
  // Each picture follows the item of its row.
  EXPECT_EQ(w->tblTranslationPhoto->RecordCount(), 1);
  EXPECT_EQ(w->tblTranslationPhoto->FieldByName("Item_Number")->AsString(), "KS0302");
  ASSERT_TRUE(w->tblGroupAward->Locate("Item_Number", Variant("83085"), {}));
  EXPECT_EQ(w->tblGroupAwardPhoto->RecordCount(), 1);
  ASSERT_TRUE(w->tblGroupAward->Locate("Item_Number", Variant("83077"), {}));
  EXPECT_EQ(w->tblGroupAwardPhoto->RecordCount(), 0);
}

TEST_F(HandbookEditorTest, GroupAwardsTakeTheNameOrTheItemAndRefuseAHalfRow) {
  TFormHandbook* w = Open();
  ASSERT_TRUE(ui().Select(w->cxPageControl1, "Section Groups and Awards"));
  TGridDriver grid(ui());
  TGridView* v = w->tvGroupAward;
  auto rowOf = [&](const char* aItem) {
    return v->RowOfRecord(v->DataController().FindRecordByKey(
        Value("select Section_Group_Award_ID from Gen_Section_Group_Award where Item_Number = '" + std::string(aItem) +
              "'")));
  };
  // The item number chosen fills the name; the name chosen fills the number.
  EXPECT_TRUE(grid.EditCell(v, rowOf("83077"), "tvGroupAwardItem_Number", "83085")) << grid.LastRefusal();
  if (IsEditMode(w->tblGroupAward->State())) w->tblGroupAward->Post();
  EXPECT_EQ(Rows("select Award_Name from Gen_Section_Group_Award where Book_ID = 302 and Group_Name = 'Unit 2' and "
                 "Item_Number = '83085'"),
            "Red Jewel");
  EXPECT_TRUE(grid.EditCell(v, rowOf("KA302WB"), "tvGroupAwardAward_Name", "Green Jewel")) << grid.LastRefusal();
  if (IsEditMode(w->tblGroupAward->State())) w->tblGroupAward->Post();
  EXPECT_EQ(Count("Gen_Section_Group_Award where Book_ID = 302 and Item_Number = '83077' and Award_Name = 'Green Jewel'"),
            1);
  // A typed group is stored trimmed and gets the book.
  TDataSet* d = w->tblGroupAward;
  d->Append();
  d->FieldByName("Award_Set")->SetAsString("Jewels");
  d->FieldByName("Group_Name")->SetAsString("  Unit 3 ");
  d->FieldByName("Award_Name")->SetAsString("Sparks Wing Badge");
  d->Post();
  EXPECT_EQ(Rows("select Book_ID, Group_Name, Item_Number from Gen_Section_Group_Award where Book_ID = 302 and Group_Name like '%Unit 3%'"),
            "302,Unit 3,KA302WB");
  // A group without an award is discarded, the focus on the group.
  const int before = Count("Gen_Section_Group_Award");
  d->Append();
  d->FieldByName("Group_Name")->SetAsString("Unit 4");
  ui().Expect(Box::Error("You must specify both an Award Name and a Group Name."));
  EXPECT_THROW(d->Post(), EAbort);
  ui().VerifyAllUsed();
  EXPECT_EQ(d->State(), dsBrowse);
  EXPECT_EQ(Count("Gen_Section_Group_Award"), before);
  EXPECT_EQ(v->FocusedColumn(), w->tvGroupAwardGroup_Name);
}

TEST_F(HandbookEditorTest, TheAwardSetListsHoldEachPagesSets) {
  Exec("insert into Gen_Section_Group_Award (Book_ID, Award_Set, Group_Name, Item_Number, Award_Name) values "
       "(302, 'Silver', 'Unit 1', '83085', 'Red Jewel')");
  Exec("insert into Gen_Accum_Section_Award (Book_ID, Section_Count, Award_Set, Item_Number) values "
       "(302, 2, 'Standard', '83077')");
  Exec("insert into Gen_Accum_Section_Award (Book_ID, Section_Count, Award_Set, Item_Number) values "
       "(302, 4, 'Gold', '83077')");
  Exec("insert into Gen_Accum_Section_Award (Book_ID, Section_Count, Award_Set, Item_Number) values "
       "(402, 4, 'Other', '83077')");
  TFormHandbook* w = Open();
  auto items = [](TDBComboBox* aBox) {
    std::vector<std::string> out;
    for (int i = 0; i < aBox->Items.Count(); ++i) out.push_back(aBox->Items[i]);
    return out;
  };
  const std::vector<std::string> group{"Jewels", "Silver"}, accum{"Gold", "Standard"};
  EXPECT_EQ(items(w->cbDefaultAwardSet3), group);
  EXPECT_EQ(w->tvGroupAwardAward_Set->Properties().Items, group);
  EXPECT_EQ(items(w->cbDefaultAwardSet4), accum);
  EXPECT_EQ(w->tvAccumAwardAward_Set->Properties().Items, accum);
  // The cumulative award's name is its item's.
  EXPECT_EQ(w->tblAccumAward->FieldByName("vAward_Name")->AsString(), "Green Jewel");
  // A group award of a new set joins the list once posted.
  TDataSet* d = w->tblGroupAward;
  d->Append();
  d->FieldByName("Award_Set")->SetAsString("Bronze");
  d->FieldByName("Group_Name")->SetAsString("Unit 1");
  d->FieldByName("Award_Name")->SetAsString("Green Jewel");
  d->Post();
  EXPECT_EQ(w->tvGroupAwardAward_Set->Properties().Items, (std::vector<std::string>{"Bronze", "Jewels", "Silver"}));
}

TEST_F(HandbookEditorTest, ClubLinksAndTranslations) {
  Exec("insert into Gen_Book_Translation (Book_ID, Translation, Item_Number, In_Use) values (301, 'NIV', 'KS0302', True)");
  int opened = 0;
  TFormManager::RegisterFormClass("TFormInventory", [&](TComponent* Owner, const TFormOpenArgs& a) -> TForm* {
    opened = a.RecordID;
    auto* f = new TForm(Owner);
    f->Tag = a.RecordID;
    return f;
  });
  TFormHandbook* w = Open();
  TGridDriver grid(ui());
  // Unticking "In Use" reaches the item and every translation of it.
  ASSERT_TRUE(w->tblTranslation->Locate("Translation", Variant("KJV"), {}));
  EXPECT_TRUE(grid.ClickCell(w->tvTranslation, 0, "tvTranslationIn_Use")) << grid.LastRefusal();
  EXPECT_EQ(Rows("select In_Use from Inventory where Item_Number = 'KS0302'"), "False");
  EXPECT_EQ(Rows("select Book_ID, In_Use from Gen_Book_Translation where Item_Number = 'KS0302' order by Book_ID"),
            "301,False|302,False");
  // The translation's item opens by the menu and by a double click.
  const int item = std::stoi(Value("select Inventory_ID from Inventory where Item_Number = 'KS0302'"));
  ASSERT_TRUE(ui().Menu(w->PopupMenuTranslation, "Open the related Inventory Item"));
  EXPECT_EQ(opened, item);
  opened = 0;
  EXPECT_TRUE(grid.DoubleClick(w->tvTranslation, 0));
  EXPECT_EQ(opened, item);
  // A double click on the group award's picture opens its item.
  ASSERT_TRUE(ui().Select(w->cxPageControl1, "Section Groups and Awards"));
  ASSERT_TRUE(w->tblGroupAward->Locate("Item_Number", Variant("83085"), {}));
  EXPECT_TRUE(ui().DblClick(w->imgGroupAward));
  EXPECT_EQ(opened, std::stoi(Value("select Inventory_ID from Inventory where Item_Number = '83085'")));
  // A new club link gets the book; its delete asks first.
  TDataSet* links = w->qryClubLink;
  links->Append();
  links->FieldByName("Base_Club")->SetAsString("Cubbies");
  links->Post();
  EXPECT_EQ(Rows("select Base_Club from Gen_Book_Club where Book_ID = 302 order by Base_Club"), "Cubbies|Sparks");
  ASSERT_TRUE(links->Locate("Base_Club", Variant("Cubbies"), {}));
  ui().Expect(Box::Question("Delete the link between the this Handbook and the Selected Club?")).Answer(mrNo);
  EXPECT_TRUE(ui().Click(w->dxBarButtonDeleteClubLink));
  ui().Expect(Box::Question("Delete the link between the this Handbook and the Selected Club?")).Answer(mrYes);
  EXPECT_TRUE(ui().Click(w->dxBarButtonDeleteClubLink));
  ui().VerifyAllUsed();
  EXPECT_EQ(Rows("select Base_Club from Gen_Book_Club where Book_ID = 302 order by Base_Club"), "Sparks");
}

TEST_F(HandbookEditorTest, TheSectionsPageCommands) {
  TFormHandbook* w = Open();
  w->ActionList1->UpdateActions();
  for (TAction* a : {w->ActionExpandAll, w->ActionCollapseAll, w->ActionPrintGrid}) EXPECT_FALSE(a->Enabled());
  ASSERT_TRUE(ui().Select(w->cxPageControl1, "Units and Sections"));
  w->ActionList1->UpdateActions();
  for (TAction* a : {w->ActionExpandAll, w->ActionCollapseAll, w->ActionPrintGrid}) EXPECT_TRUE(a->Enabled());
  TGridDriver grid(ui());
  ASSERT_TRUE(grid.GroupBy(w->tvSection, "tvSectionUnit_Name", 0)) << grid.LastRefusal();
  EXPECT_TRUE(ui().Menu(w->PopupMenuSections, "Collapse All"));
  for (int r = 0; r < w->tvSection->RowCount(); ++r) EXPECT_NE(w->tvSection->Row(r).kind, TGridRow::Data) << r;
  EXPECT_TRUE(ui().Menu(w->PopupMenuSections, "Expand All"));
  for (int r = 0; r < w->tvSection->DataController().RecordCount(); ++r) EXPECT_GE(w->tvSection->RowOfRecord(r), 0) << r;
  std::string title;
  ui().ExpectModal<TFormReportPreview>([&](TFormReportPreview& p, TUiDriver& u) {
    title = p.Caption();
    u.Click(p.btnClose);
  });
  EXPECT_TRUE(ui().Menu(w->PopupMenuSections, "Print the Grid"));
  ui().VerifyAllUsed();
  EXPECT_EQ(title, "Handbook: Sparks - Sparks Handbook 1");
  EXPECT_EQ(Main().PrintLink().View(), w->tvSection);
}

TEST_F(HandbookEditorTest, AnAccountWithoutFullRightsOnlyReads) {
  SetCurrentUser(101, "User", "Sample User", "User", 0);
  const std::string before = Rows("select * from Gen_Book where Book_ID = 302");
  TFormHandbook* w = Open();
  w->ActionList1->UpdateActions();
  EXPECT_FALSE(w->Editable());
  for (TAction* a : {w->ActionSave, w->ActionSaveAndClose, w->ActionDeleteHandbook, w->ActionSetPointValues,
                     w->ActionNewSection, w->ActionDeleteSection, w->ActionDeleteClubLink})
    EXPECT_FALSE(a->Enabled()) << a->Caption();
  ui().Click(w->chkIsBibleReading);
  EXPECT_FALSE(w->tvSection->Editing);
  EXPECT_EQ(Rows("select * from Gen_Book where Book_ID = 302"), before);
}

TEST_F(HandbookEditorTest, TheCloseQuery) {
  for (bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "Yes with a failing save" : "No");
    TFormHandbook* w = Open();
    TComponentRef<TForm> window(w);
    EXPECT_TRUE(ui().Retype(w->edVerseCount, "77"));
    ui().Expect(Box::Question("Do you want to save changes made to the generic Handbook \"Sparks Handbook 1\" ?"))
        .Answer(yes ? mrYes : mrNo);
    if (yes) {
      HandbookPropagationBeforeSections = [](int32_t) { throw std::runtime_error("the disk is full"); };
      ui().Expect(Box::Error("the disk is full"));
    }
    ui().CloseWindow(w);
    Application->ProcessMessages();
    ui().VerifyAllUsed();
    if (yes) {
      ASSERT_NE(window.Get(), nullptr);
      EXPECT_TRUE(w->RecordHasChanged());
    } else {
      EXPECT_EQ(window.Get(), nullptr);
      FWindow = nullptr;
      EXPECT_NE(Value("select Verse_Count from Gen_Book where Book_ID = 302"), "77");
    }
  }
}

}  // namespace
}  // namespace kstest::foundation

// The member window: a new member and its rows, the required fields, the
// save's session rows, the lock and its unlock, the layout, and the move to
// another household.
#include "tests/app/members/member_window_fixture.h"

#include "app/main/dm_actions_and_images.h"

namespace ks {
namespace {

// Opening with ID 0 writes the person, household, contacts and role to the tables at once, so that
// the tabs have real IDs to work with. The price is that closing an untouched window has to delete
// them again, which the last part checks.
TEST_F(MemberWindowTest, NewMemberPostsItsRowsAtOnceAndNoOnCloseRemovesThem) {
  TFormMember* w = OpenNew();
  ASSERT_NE(w, nullptr);
  const int id = w->PersonID();
  const int household = w->HouseholdID();
  ASSERT_GT(id, 0);
  EXPECT_EQ(PersonValue(id, "Last_Name"), "<new>");
  EXPECT_EQ(PersonValue(id, "Status"), "Active");
  // Each of these columns must hold the word "No"; an empty value would fail. The column's name is
  // added to the message, since the loop alone wouldn't tell which one did.
  for (const char* c : {"Activity_Permission", "Photo_Permission", "Medical_Release", "Travel_Permission",
                        "Other_Permission", "Has_Uniform", "Registration_Current", "Special_Needs", "MedList_Print",
                        "Approved", "Training_Completed"})
    EXPECT_EQ(PersonValue(id, c), "No") << c;
  EXPECT_EQ(PersonValue(id, "Translation"), Value("select Default_Translation from Administration"));
  EXPECT_EQ(PersonValue(id, "Household_ID"), std::to_string(household));
  // The household starts with the club's own city, state, postal code and church, which are read
  // from Administration for the comparison and not written out here.
  EXPECT_EQ(Rows("select Filing_Name, Mailing_Name, Status, City, State, Postal_Code, Church_Name from Household "
                 "where Household_ID = " + std::to_string(household)),
            // The engine keeps no trailing blank.
            "<new> Family -,<new> Family,Active," +
                Rows("select City, State, Postal_Code, Church_Name from Administration"));
  // Three empty contacts are expected, sorted by type and parted by bars; the home phone is the
  // primary one.
  EXPECT_EQ(Rows("select Type, IsPrimary from Communication where Household_ID = " + std::to_string(household) +
                 " order by Type"),
            "Cell Phone,False|E-mail,False|Home Phone,True");
  // The empty text between the two commas is the club: a new clubber has his primary role before a
  // club is chosen.
  EXPECT_EQ(Rows("select Role_Name, Club_Name, IsPrimary from Role where Club_Year = '2026-2027' and Person_ID = " +
                 std::to_string(id)),
            "Clubber,,True");
  EXPECT_EQ(w->Caption(), "Member: <New member>");
  EXPECT_EQ(w->StatusBar->Panels(0)->Text(), "New Record");

  // Closed before anything was typed: the rows go without a question.
  w->Close();
  // The pump lets the close run to its end before the rows are counted. The window isn't used
  // after Close, so the IDs were copied out beforehand.
  ui().Pump();
  EXPECT_EQ(Count("Person where Person_ID = " + std::to_string(id)), 0);
  EXPECT_EQ(Count("Role where Person_ID = " + std::to_string(id)), 0);
  EXPECT_EQ(Count("Household where Household_ID = " + std::to_string(household)), 0);
  EXPECT_EQ(Count("Communication where Household_ID = " + std::to_string(household)), 0);
}

// Once the user typed, the close asks, naming the member as far as he is
// known, and never a blank; No removes him, Yes keeps the window on a
// missing required field.
TEST_F(MemberWindowTest, ClosingANewMemberAfterTypingAsksByNameAndNoRemovesIt) {
  struct TCase {
    const char* First;  // typed into First Name ("" types into Nickname)
    const char* Named;
  };
  // Both cases expect the same words: a first name typed on its own doesn't yet give the question
  // a name to show.
  const TCase cases[] = {{"", "this new member"}, {"Sam", "this new member"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.First);
    TFormMember* w = OpenNew();
    ASSERT_NE(w, nullptr);
    const int id = w->PersonID();
    // An empty First sends the typing to Nickname instead, so the first round changes the member
    // without touching his name.
    TDBEdit* edit = *c.First != 0 ? w->cxDBTextEditFirstName : w->cxDBTextEditNickname;
    ui().Focus(edit);
    ui().Type(edit, *c.First != 0 ? c.First : "Jo");
    // Unlike a Prefix() match, this gives the complete text, including the blank before the
    // question mark.
    ui().Expect(Box::Question(std::string("Do you want to save changes made to the Member record for ") + c.Named +
                              " ?"))
        .Answer(mrNo);
    w->Close();
    ui().Pump();
    // Checked within the loop, so that a question missing in one round isn't hidden by the next.
    ui().VerifyAllUsed();
    EXPECT_EQ(Count("Person where Person_ID = " + std::to_string(id)), 0);
  }
}

// The form is made directly from the registered class with its open arguments, because the type
// has to be known while the form sets up the new member's rows.
TEST_F(MemberWindowTest, ANewLeaderGetsTheLeaderRoleOfTheClubMeetingToday) {
  ui().Expect(Box::Warning(kSampleWarning));
  TFormOpenArgs args;
  args.MemberType = "Leader";
  TForm* f = TFormManager::CreateRegisteredForm("TFormMember", args);
  auto* w = dynamic_cast<TFormMember*>(f);
  ASSERT_NE(w, nullptr);
  // The role is Leader rather than Clubber, and its club is already filled with the one that meets
  // on the fixture's day. A new clubber's role starts with no club.
  EXPECT_EQ(Rows("select Role_Name, Club_Name, IsPrimary from Role where Person_ID = " + std::to_string(w->PersonID())),
            "Leader," + GetClubNameForCurrentMeetingDay() + ",True");
  // This form was created by the test, which therefore deletes it. The changes are cancelled
  // first, in the same order as the fixture's TearDown uses.
  w->CancelAllChanges();
  delete f;
}

TEST_F(MemberWindowTest, RequiredFieldsStopTheSaveInTheirOrder) {
  // The address is required because of this setting, so it has to be in place before the saves
  // below.
  Exec("update \"Option\" set Allow_Save_Without_Address = 'No'");
  TFormMember* w = OpenNew();
  ASSERT_NE(w, nullptr);
  struct TCase {
    const char* Column;
    const char* Value;
    const char* Message;
  };
  // Each row: the message the save stops on, then the value that passes it.
  const TCase cases[] = {
      {"First_Name", "Sam", "A First Name is required"},
      {"Gender", "Male", "A Gender is required"},
      {"Address_Line1", "1 Elm St", "The Address Line is required\r  (FYI, this requirement is an Admin preference setting)"},
  };
  // Each round saves, meets one message, and then fills that one column, so the next save gets one
  // rule further. The empty First Name stops the first save; with "Sam" in it the second stops on
  // Gender, and with "Male" the third on the address.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Message);
    ui().Expect(Box::Information(c.Message));
    // The log's length is taken before every save, so that exactly one new entry can be asked for
    // and its text checked.
    const size_t logged = kstest::foundation::ErrorLogDescriptions().size();
    EXPECT_FALSE(w->SaveAll());
    EXPECT_TRUE(w->RequiredFieldIsEmpty());
    // Whichever field is missing, the window must show the Main tab, where the user can fill it
    // in.
    EXPECT_EQ(w->cxPageControlMember->ActivePage(), w->cxTabSheetMain);
    const auto log = kstest::foundation::ErrorLogDescriptions();
    ASSERT_EQ(log.size(), logged + 1);
    EXPECT_EQ(log.back(), std::string("FormMember.SaveAllChanges: ") + c.Message);
    // The address is a column of the household, the other two are the person's, so the value has
    // to go into the matching table.
    TDataSet* d = std::string(c.Column) == "Address_Line1" ? static_cast<TDataSet*>(w->tblHousehold) : w->tblPerson;
    // Edit is called just when the table isn't in that state yet, since an earlier round or the
    // failed save may have left it open.
    if (d->State() != dsEdit) d->Edit();
    d->FieldByName(c.Column)->SetAsString(c.Value);
  }
}

TEST_F(MemberWindowTest, AClubberWithoutParentNameGetsTheDefaultBeforeTheMessage) {
  TFormMember* w = OpenNew();
  ASSERT_NE(w, nullptr);
  // First name, last name and gender are filled so that the save gets past those rules and reaches
  // the parent's name.
  Complete(w);
  w->tblHousehold->Edit();
  w->tblHousehold->FieldByName("Parent_Name")->SetAsString("");
  ui().Expect(Box::Information(
      "A Parent/Guardian name is required for Clubbers, but since the Parent Name field was left blank, the system "
      "derived a default value. You should update the Parent Name if needed."));
  // The first save returns False although it has just filled the gap itself: the user gets a
  // chance to correct the derived name. "Mr and Mrs Rivers" comes from the last name, and the
  // second save accepts it without another message.
  EXPECT_FALSE(w->SaveAll());
  EXPECT_EQ(w->tblHousehold->FieldByName("Parent_Name")->AsString(), "Mr and Mrs Rivers");
  EXPECT_TRUE(w->SaveAll());
  EXPECT_EQ(PersonValue(w->PersonID(), "Filing_Name"), "Rivers, Sam");
}

// The window is opened and saved with nothing typed. No box is queued, and SaveAll must return
// True without writing.
TEST_F(MemberWindowTest, AnUnchangedWindowSavesWithoutTouchingARow) {
  const int id = Member(9101, "Ann", "Sparks");
  TFormMember* w = Open(id);
  ASSERT_NE(w, nullptr);
  // Whole rows of the three tables are kept as text, so even a column that a save fills in by
  // itself would be noticed.
  const std::string before = Rows("select * from Person where Person_ID = 9101") + "#" +
                             Rows("select * from Household where Household_ID = 9001") + "#" +
                             Rows("select * from Role where Person_ID = 9101");
  EXPECT_TRUE(w->SaveAll());
  EXPECT_EQ(Rows("select * from Person where Person_ID = 9101") + "#" +
                Rows("select * from Household where Household_ID = 9001") + "#" +
                Rows("select * from Role where Person_ID = 9101"),
            before);
  // For a stored member the caption gives type and name, and the save must leave it so.
  EXPECT_EQ(w->Caption(), "Clubber: Ann Tester");
}

TEST_F(MemberWindowTest, ANewClubberSavedWithAClubGetsHisSessionRowsWithoutAQuestion) {
  TFormMember* w = OpenNew();
  ASSERT_NE(w, nullptr);
  Complete(w);
  ui().Select(w->cxComboBoxClubName, "Sparks");
  // The club counts as the primary one from the moment it is picked, before the save has run.
  EXPECT_EQ(w->PrimaryClubName(), "Sparks");
  EXPECT_TRUE(w->SaveAll());
  const int id = w->PersonID();
  // A new clubber has no session rows yet, so the save makes the full number for Sparks. The test
  // queues no question, as the count is not a mismatch here.
  EXPECT_EQ(Count("Person_Session where Club_Name = 'Sparks' and Person_ID = " + std::to_string(id)),
            TClubCalendarRoutines::GetNumberOfSessionsByClubYearForClub("2026-2027", "Sparks"));
  EXPECT_EQ(Rows("select Club_Name from Role where Person_ID = " + std::to_string(id)), "Sparks");
}

// The member gets his full set of sessions and then loses one, so the save finds one row fewer
// than the calendar asks for.
TEST_F(MemberWindowTest, AMissingSessionRowIsRecreatedOnYes) {
  const int id = Member(9102, "Ben", "Sparks");
  Sessions(id, "Sparks");
  const int expected = TClubCalendarRoutines::GetNumberOfSessionsByClubYearForClub("2026-2027", "Sparks");
  Exec("delete from Person_Session where Person_ID = 9102 and Session_Date = '2027-05-26'");
  TFormMember* w = Open(id);
  ASSERT_NE(w, nullptr);
  // Gender and parent name are filled to let the save pass the required fields; it would otherwise
  // stop before it counts the sessions.
  w->tblPerson->Edit();
  w->tblPerson->FieldByName("Gender")->SetAsString("Male");
  w->tblHousehold->Edit();
  w->tblHousehold->FieldByName("Parent_Name")->SetAsString("The Testers");
  // The number in the question is what the member has, not what he should have, hence expected -
  // 1.
  ui().Expect(Box::Question("Warning! This member has " + std::to_string(expected - 1) +
                            " club session records.").Prefix())
      .Answer(mrYes);
  // The list of recreated weeks arrives as an error box, yet the save goes on and returns True.
  ui().Expect(Box::Error("The following week(s) were recreated for Tester, Ben: ").Prefix());
  EXPECT_TRUE(w->SaveAll());
  EXPECT_EQ(Count("Person_Session where Person_ID = 9102"), expected);
  const auto log = kstest::foundation::ErrorLogDescriptions();
  ASSERT_FALSE(log.empty());
  // The mismatch is logged even though it was repaired. The two blanks before Person_ID are part
  // of the text that is compared.
  EXPECT_EQ(log.back().rfind("FormMember: Person_Session record count mismatch for Tester, Ben  Person_ID: 9102", 0), 0u)
      << log.back();
}

// The shown children of aParent end within its width and stand apart; on a
// tab only the pairs with a label, as a grid's highlight frame lies under it.
void ExpectFitAndApart(const TWindowedControl& aParent, bool aLabelsOnly) {
  // Names the parent in each failure below, as the same function is run over several tabs and
  // bars.
  SCOPED_TRACE(aParent.Name());
  for (int i = 0; i < aParent.ControlCount(); ++i) {
    const TControl* c = aParent.Controls(i);
    if (!c->Visible()) continue;
    // The right edge is measured against the client width, so the parent's own border doesn't
    // count as room.
    EXPECT_LE(c->Left() + c->Width(), aParent.ClientWidth()) << c->Name();
    // Starting at i + 1 compares each pair once and no control with itself.
    for (int j = i + 1; j < aParent.ControlCount(); ++j) {
      const TControl* d = aParent.Controls(j);
      if (!d->Visible()) continue;
      if (aLabelsOnly && dynamic_cast<const TLabel*>(c) == nullptr && dynamic_cast<const TLabel*>(d) == nullptr)
        continue;
      // Two controls are apart when one ends where the other begins or earlier, sideways or up and
      // down. Touching edges pass: a control from 0 to 10 and one starting at 10 give 10 <= 10.
      const bool apart = c->Left() + c->Width() <= d->Left() || d->Left() + d->Width() <= c->Left() ||
                         c->Top() + c->Height() <= d->Top() || d->Top() + d->Height() <= c->Top();
      EXPECT_TRUE(apart) << c->Name() << " and " << d->Name();
    }
  }
}

TEST_F(MemberWindowTest, ALockedMemberOpensReadOnlyAndTheUnlockTakesOwnership) {
  const int id = Member(9103, "Cy", "Sparks");
  // The check-out mark and a key together stand for a member held by another copy, and they must
  // be set before the window opens.
  Exec("update Person set IsCheckedOut = True, Checkout_Key = 7 where Person_ID = 9103");
  TFormMember* w = Open(id);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->IsLocked());
  EXPECT_EQ(w->Caption(), "Clubber: Cy Tester   [ Locked ]");
  EXPECT_EQ(w->StatusBar->Panels(0)->Text(), "Locked");
  EXPECT_TRUE(w->ActionUnlockMember->Visible());
  // The Unlock button shown makes the member bar its widest.
  EXPECT_TRUE(w->dxBarButtonUnlock->Visible());
  // On the bar each visible pair is compared, with or without a label, so the second argument is
  // false.
  ExpectFitAndApart(*w->dxBarMember, false);
  EXPECT_FALSE(w->ActionSave->Enabled());
  EXPECT_FALSE(w->cxButtonUniform->Enabled());
  EXPECT_EQ(w->cxButtonUniform->Caption(), "...");
  // The lock stops changes to the member but leaves the ledger within reach.
  EXPECT_TRUE(w->ActionLedger->Enabled());
  // Typing into a locked window must be without effect at both levels: the table doesn't enter
  // edit, and the stored name stays "Cy".
  ui().Type(w->cxDBTextEditFirstName, "x");
  EXPECT_NE(w->tblPerson->State(), dsEdit);
  EXPECT_EQ(PersonValue(id, "First_Name"), "Cy");
  // The dialog's Unlock button waits for the tick in cbSure. Cancel closes the dialog with the
  // member still checked out.
  ui().ExpectModal<TFormUnlockMemberDlg>([](TFormUnlockMemberDlg& d, TUiDriver& drv) {
    EXPECT_FALSE(d.btnUnlock->Enabled());
    drv.Click(d.btnCancel);
  });
  w->ActionUnlockMember->Execute();
  EXPECT_EQ(PersonValue(id, "IsCheckedOut"), "True");
  ui().ExpectModal<TFormUnlockMemberDlg>([](TFormUnlockMemberDlg& d, TUiDriver& drv) {
    drv.Check(d.cbSure, true);
    EXPECT_TRUE(d.btnUnlock->Enabled());
    drv.Click(d.btnUnlock);
  });
  w->ActionUnlockMember->Execute();
  // The unlock clears the mark and the key, and sets LockChanged so that the change of ownership
  // is on record in the row.
  EXPECT_EQ(PersonValue(id, "IsCheckedOut"), "False");
  EXPECT_EQ(PersonValue(id, "Checkout_Key"), "");
  EXPECT_EQ(PersonValue(id, "LockChanged"), "True");
  // The open window follows at once: lock, caption and the unlock command change without opening
  // the member again.
  EXPECT_FALSE(w->IsLocked());
  EXPECT_EQ(w->Caption(), "Clubber: Cy Tester");
  EXPECT_FALSE(w->ActionUnlockMember->Visible());
}

TEST_F(MemberWindowTest, LayoutByTypeStatusAndHeight) {
  // Two members share the household: the leader, who gets a birth date below, and Gus, who has
  // none. The ages in the members' grid rely on both.
  const int leader = Member(9104, "Dee", "Sparks", "Leader");
  Member(9107, "Gus", "Sparks");
  Exec("update Person set Birth_Date = '2014-05-01' where Person_ID = 9104");
  TFormMember* w = Open(leader);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->cxGridRoles->Visible());
  EXPECT_EQ(w->lblRoles->Caption(), "Leadership Roles for 2026-2027");
  // The roles grid stands beside the household members, its bevel after
  // its label; a clubber shows neither.
  EXPECT_LE(w->cxGridRoles->Left() + w->cxGridRoles->Width(), w->cxGridOtherPersons->Left());
  EXPECT_TRUE(w->bevelRoles->Visible());
  EXPECT_FALSE(w->cxGroupBoxClub->Visible());
  EXPECT_GE(w->bevelRoles->Left(), w->lblRoles->Left() + w->lblRoles->Width());
  // Every control of the Main and "Misc " tabs, of the two tab bars and of
  // the two tool bar rows and the four status panels fit in the window of
  // 870 x 596; no label of a tab overlaps, no two of a bar overlap.
  EXPECT_EQ(w->ClientWidth(), 854);
  // The flag passed on is true for the two tabs, where just the pairs with a label are compared,
  // and false for the bars.
  for (const TWindowedControl* parent : std::initializer_list<const TWindowedControl*>{
           w->cxTabSheetMain, w->cxTabSheetMisc, w->panelAttendanceBar, w->panelHandbooksBar, w->ToolBar,
           w->dxBarMember})
    ExpectFitAndApart(*parent, parent == w->cxTabSheetMain || parent == w->cxTabSheetMisc);
  // The status panels aren't controls of their own, so the helper can't check them; their widths
  // are added up instead.
  int panels = 0;
  for (int i = 0; i < w->StatusBar->PanelCount(); ++i) panels += w->StatusBar->Panels(i)->Width();
  EXPECT_LE(panels, w->ClientWidth());
  // The household members' ages, by birth date (the one without shows none).
  TGridTableView* members = w->cxGridOtherPersonsTV1;
  // The next lines read rows 0 and 1, so the number of rows is asserted first.
  ASSERT_EQ(members->DataController().RecordCount(), 2);
  const TGridColumn* age = members->ColumnByFieldName("vAge");
  EXPECT_EQ(members->CellText(0, age), "");
  EXPECT_EQ(members->CellText(1, age), "Age " + IntToStr(TMemberLookups::Age(EncodeDate(2014, 5, 1))));
  EXPECT_TRUE(w->cxTabSheetLeadership->TabVisible());
  const auto& colours = w->cxImageComboBoxTeamColor->ImageItems();
  // "None" and twelve colours: the picture of each is found by its place after ImageTeamColorNone,
  // so Brown at place 12 has that index plus 12.
  ASSERT_EQ(colours.size(), 13u);
  EXPECT_EQ(colours[0].ImageIndex, ImageTeamColorNone);
  EXPECT_EQ(colours[12].Value, "Brown");
  EXPECT_EQ(colours[12].ImageIndex, ImageTeamColorNone + 12);
  // Without the dialogs registered, a leader's command is enabled but shows a text in place of the
  // merge.
  ui().Expect(Box::Information(LeaderToLITNotAvailableText));
  w->ActionConvertLeaderToLIT->Execute();
  // The window is made a little lower than its 596, and the household members' grid has to give
  // way to a height of 98.
  w->SetBounds(w->Left(), w->Top(), 870, 590);
  EXPECT_EQ(w->cxGridOtherPersons->Height(), 98);
  ui().Click(w->StatusBar);
  // A click on the status bar brings up the two IDs in its third panel.
  EXPECT_EQ(w->StatusBar->Panels(2)->Text(), "PersonID: 9104  HouseholdID: 9001");

  Exec("update Person set Status = 'Prospect' where Person_ID = 9105");
  const int prospect = Member(9105, "Eve", "Sparks");
  Exec("update Person set Status = 'Prospect' where Person_ID = 9105");
  // The status was set before the window opens, as the layout is chosen from it. A prospect has no
  // attendance, handbooks, awards, events, fees or leadership to show.
  TFormMember* p = Open(prospect);
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(p->bevelRoles->Visible());
  for (TTabSheet* t : {p->cxTabSheetAttendance, p->cxTabSheetHandbooks, p->cxTabSheetAwards, p->cxTabSheetEvents,
                       p->cxTabSheetFees, p->cxTabSheetLeadership})
    EXPECT_FALSE(t->TabVisible()) << t->Caption();
}

// Fay is the one member of household 9001, so her move leaves it empty. Her phone goes with her,
// and the empty household is deleted.
TEST_F(MemberWindowTest, TheOnlyMemberMovedTakesThePhonesAndTheEmptiedHouseholdGoes) {
  const int id = Member(9106, "Fay", "Sparks");
  // The phone is the primary one of the old household, so that the loss of this mark in the new
  // one can be seen.
  Exec("insert into Communication (Household_ID, Type, Display_As, IsPrimary) values (9001, 'Home Phone', '555-0100', True)");
  Exec("insert into Household (Household_ID, Filing_Name, Mailing_Name, Status) values (9002, 'Other Family', 'The Others', 'Active')");
  Exec("insert into Person (Person_ID, Household_ID, First_Name, Last_Name, Preferred_Name, Filing_Name, Mailing_Name, "
       "Member_Type, Status) values (9107, 9002, 'Gus', 'Other', 'Gus', 'Other, Gus', 'Gus Other', 'Clubber', 'Active')");
  TFormMember* w = Open(id);
  ASSERT_NE(w, nullptr);
  ui().ExpectModal<TFormSelectHouseholdDlg>([](TFormSelectHouseholdDlg& d, TUiDriver& drv) {
    ASSERT_TRUE(d.qryHouseholds->Locate("Household_ID", Variant(9002), {}));
    // The member's present household isn't offered. The search that fails must leave the list on
    // 9002, because OK takes the row it stands on.
    EXPECT_FALSE(d.qryHouseholds->Locate("Household_ID", Variant(9001), {}));
    drv.Click(d.btnOK);
  });
  ui().Expect(Box::Information("All Phone and Email records have been transferred to the new household."));
  w->ActionAssignHousehold->Execute();
  EXPECT_EQ(PersonValue(id, "Household_ID"), "9002");
  EXPECT_EQ(Count("Household where Household_ID = 9001"), 0);
  // The phone keeps its number but arrives with IsPrimary False, so it can't compete with a
  // primary phone of the family it joins.
  EXPECT_EQ(Rows("select Display_As, IsPrimary from Communication where Household_ID = 9002"), "555-0100,False");
  EXPECT_EQ(w->HouseholdID(), 9002);
}

TEST_F(MemberWindowTest, AProspectIsNeverAskedAboutSessionRowsAndCurrentBooksNeedAPrimaryOne) {
  const int id = SavableClubber(9110, "Ida", "Sparks", "Female");
  Exec("update Person set Status = 'Prospect' where Person_ID = 9110");
  // One session row is missing, just as for Ben above, who is asked about it. For a prospect no
  // box is queued, and the save must succeed in silence.
  Exec("delete from Person_Session where Person_ID = 9110 and Session_Date = '2027-05-26'");
  TFormMember* w = Open(id);
  ASSERT_NE(w, nullptr);
  w->tblPerson->Edit();
  w->tblPerson->FieldByName("Code")->SetAsString("P");
  EXPECT_TRUE(w->SaveAll());

  // Both books are current and neither is primary, which is the state the save refuses. They are
  // added behind the open window, so the rule has to read the table and not what the window
  // loaded.
  Exec("insert into Book (Person_ID, Book_ID, Book_Name, Person_Status, IsCurrent, IsPrimary) values (9110, 302, "
       "'Book One', 'Active', True, False)");
  Exec("insert into Book (Person_ID, Book_ID, Book_Name, Person_Status, IsCurrent, IsPrimary) values (9110, 303, "
       "'Book Two', 'Active', True, False)");
  w->tblPerson->Edit();
  w->tblPerson->FieldByName("Code")->SetAsString("Q");
  // The second save, with nothing edited since, refuses again.
  for (const char* code : {"edited", "unedited"}) {
    ui().Expect(Box::Warning("A \"Primary\" book must be selected when one or more books are marked as \"Current\"."));
    EXPECT_FALSE(w->SaveAll()) << code;
    // The refusal also turns to the Handbooks tab, where a primary book can be chosen.
    EXPECT_EQ(w->cxPageControlMember->ActivePage(), w->cxTabSheetHandbooks);
  }
}

// A tab whose list no unit registered says so, as the main window's tabs do;
// a registered one docks its list.
TEST_F(MemberWindowTest, TabsWithoutTheirListSaySo) {
  const int id = Member(9108, "Hal", "Sparks");
  TFormMember* w = Open(id);
  ASSERT_NE(w, nullptr);
  for (TTabSheet* tab : {w->cxTabSheetAwards, w->cxTabSheetEvents, w->cxTabSheetContacts, w->cxTabSheetFees,
                         w->cxTabSheetDonations}) {
    SCOPED_TRACE(tab->Caption());
    ASSERT_TRUE(ui().Select(w->cxPageControlMember, tab->Caption()));
    EXPECT_EQ(w->cxPageControlMember->ActivePage(), tab);
    // The label is made in code and found by its name, which is the fixed part followed by the
    // tab's own name.
    auto* label = dynamic_cast<TLabel*>(w->FindComponent("LabelNotAvailable" + tab->Name()));
    // A Tag of -1 marks a tab without a list. With another value a list is docked there, and the
    // label must be absent.
    if (tab->Tag != -1) {
      EXPECT_EQ(label, nullptr) << "a docked list";
      continue;
    }
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->Parent(), tab);
    EXPECT_EQ(label->Caption(), "This list is not available in this version.");
    // Shown again, the tab keeps its one label.
    ASSERT_TRUE(ui().Select(w->cxPageControlMember, "Main"));
    ASSERT_TRUE(ui().Select(w->cxPageControlMember, tab->Caption()));
    int labels = 0;
    // Each child that is a label adds 1. A second label made on the second visit would lie over
    // the first unseen, so they are counted.
    for (int i = 0; i < tab->ControlCount(); ++i) labels += dynamic_cast<TLabel*>(tab->Controls(i)) != nullptr;
    EXPECT_EQ(labels, 1);
  }
}

}  // namespace
}  // namespace ks

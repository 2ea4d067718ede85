// The member window's field rules and changes: a new member in an existing
// household, the Main and "Misc " rules, "Registration current", the LIT
// mark, the member type, club moves, the household's filing name, the
// leader's training rows, the stand-in commands and a second copy's lock.
#include "tests/app/members/member_window_fixture.h"

#include "app/foundation/shared_routines_members.h"
#include "platform/ui/editors.h"

#include <algorithm>

namespace ks {
namespace {

using RulesTest = MemberWindowTest;

// Person 9201 lives in household 9001, as the expected row below shows. The new member joins that
// household, so Person gains one row while Household ends at the count it began with.
TEST_F(RulesTest, ANewMemberInAnExistingHouseholdTakesItsNameAndDropsTheAutoHousehold) {
  const int source = Member(9201, "Ann", "Sparks");
  Exec("update Person set Doctor_Name_Phone = 'Dr Who 555-0101' where Person_ID = 9201");
  const int households = Count("Household");
  const int persons = Count("Person");
  // Both boxes are queued before the command, because they come up while it runs. The Yes to the
  // second is what carries the doctor text over to the new person.
  ui().Expect(Box::Warning(kSampleWarning));
  ui().Expect(Box::Question("Do you want to use the same Doctor, Dentist, and Insurance Company info for this new person?"))
      .Answer(mrYes);
  Main().NewMemberInHousehold(source, "Clubber");
  EXPECT_EQ(Count("Person"), persons + 1);
  EXPECT_EQ(Count("Household"), households);
  // The new row's ID isn't returned, so it is found as the one above the source's 9201. The
  // expected text is its household, last name and doctor entry joined by commas.
  EXPECT_EQ(Rows("select Household_ID, Last_Name, Doctor_Name_Phone from Person where Person_ID > 9201"),
            "9001,Tester,Dr Who 555-0101");
  // A household that was dropped must take its phone and e-mail rows along; one left behind would
  // point at no household and be counted here.
  EXPECT_EQ(Count("Communication where Household_ID not in (select Household_ID from Household)"), 0);
}

// The field rules of this tab run when the focus leaves a control, so after typing each step moves
// the focus to Nickname, or another field, before it reads the result.
TEST_F(RulesTest, NamesGreetingGenderBirthdayAndPostalCodeOfTheMainTab) {
  const int id = Member(9202, "Lily", "Sparks");
  Exec("update Household set Parent_Name = 'Pat Tester', City = 'Millbrook', State = 'IL', Postal_Code = '60199', "
       "Address_Line1 = '1 Elm St' where Household_ID = 9001");
  Exec("update Person set Gender = 'Female' where Person_ID = 9202");
  // The contact's person is the same text as the household's Parent_Name. That match lets the
  // change of parent further down reach this row.
  Exec("insert into Communication (Household_ID, Type, Display_As, Contact_Person) values (9001, 'Cell Phone', "
       "'555-0102', 'Pat Tester')");
  TFormMember* w = Open(id);
  ASSERT_NE(w, nullptr);
  // Preferred Name is emptied first so that First Name has to supply it. " Lily " is typed with
  // blanks on both sides, and the exit stores "Lily" trimmed, then builds "Tester, Lily" and "Dear
  // Lily" from it.
  ui().Focus(w->cxDBTextEditPreferredName);
  ui().Retype(w->cxDBTextEditPreferredName, "");
  ui().Focus(w->cxDBTextEditFirstName);
  ui().Retype(w->cxDBTextEditFirstName, " Lily ");
  ui().Focus(w->cxDBTextEditNickname);
  EXPECT_EQ(w->tblPerson->FieldByName("Preferred_Name")->AsString(), "Lily");
  EXPECT_EQ(w->tblPerson->FieldByName("Filing_Name")->AsString(), "Tester, Lily");
  EXPECT_EQ(w->tblPerson->FieldByName("Greeting")->AsString(), "Dear Lily");
  // With a preferred name of its own the greeting follows that name, although First Name still
  // holds Lily.
  ui().Focus(w->cxDBTextEditPreferredName);
  ui().Retype(w->cxDBTextEditPreferredName, "Liz");
  ui().Focus(w->cxDBTextEditNickname);
  EXPECT_EQ(w->tblPerson->FieldByName("Greeting")->AsString(), "Dear Liz");

  // "Dr" fits either gender, so picking it must leave the stored Female as it is.
  ui().Focus(w->dbcboTitle);
  ui().Select(w->dbcboTitle, "Dr");
  ui().Focus(w->cxDBTextEditNickname);
  EXPECT_EQ(w->tblPerson->FieldByName("Gender")->AsString(), "Female");

  // The date goes straight into the table's field, so the focus passes through the date editor to
  // make the age label follow. The expected age comes from the same routine, which keeps the test
  // true on whatever day it runs.
  w->tblPerson->FieldByName("Birth_Date")->SetAsDateTime(EncodeDate(2012, 2, 29));
  ui().Focus(w->cxDBDateEditBirthDate);
  ui().Focus(w->cxDBTextEditNickname);
  EXPECT_EQ(w->lblAge->Caption(), "Age " + std::to_string(TMemberLookups::Age(EncodeDate(2012, 2, 29))));

  // City is emptied before the known code 62701 is typed, and leaving the field fills it with
  // Springfield from this lookup row.
  Exec("insert into Default_CSZ (City, State, Postal_Code) values ('Springfield', 'IL', '62701')");
  w->tblHousehold->Edit();
  w->tblHousehold->FieldByName("City")->SetAsString("");
  ui().Focus(w->cxDBTextEditPostalCode);
  ui().Retype(w->cxDBTextEditPostalCode, "62701");
  ui().Focus(w->cxDBTextEditNickname);
  EXPECT_EQ(w->tblHousehold->FieldByName("City")->AsString(), "Springfield");
  // Oakton with 60777 has no lookup row, so leaving the field asks whether to add it. State still
  // holds IL, which is why the question reads "Oakton, IL  60777".
  w->tblHousehold->FieldByName("City")->SetAsString("Oakton");
  ui().Expect(Box::Question("Oakton, IL  60777\rwas not found in the default City/State/Postal Code lookup table.\r\r"
                            "If you are sure this City, State and Postal Code combination is valid, would you like "
                            "to add it?"))
      .Answer(mrYes);
  ui().Focus(w->cxDBTextEditPostalCode);
  ui().Retype(w->cxDBTextEditPostalCode, "60777");
  ui().Focus(w->cxDBTextEditNickname);
  EXPECT_EQ(Count("Default_CSZ where Postal_Code = '60777' and City = 'Oakton'"), 1);

  // Prefix() checks the start of the question and leaves the rest of its text open. Yes writes the
  // new parent name into the matching contact row at once, before the window is saved.
  ui().Expect(Box::Question("The previous Parent Name of: ").Prefix()).Answer(mrYes);
  ui().Focus(w->cxDBTextEditParentName);
  ui().Retype(w->cxDBTextEditParentName, "Pat and Sam Tester");
  ui().Focus(w->cxDBTextEditNickname);
  EXPECT_EQ(Rows("select Contact_Person from Communication where Household_ID = 9001"), "Pat and Sam Tester");

  EXPECT_TRUE(w->SaveAll());
  // Filing_Name holds a comma of its own, so the text has more commas than column breaks.
  // BDate_Hidden keeps month and day but moves the year to 2000: 29 February 2012 becomes 29
  // February 2000, which exists because 2000 is a leap year too.
  EXPECT_EQ(Rows("select Preferred_Name, Filing_Name, Greeting, BDate_Hidden from Person where Person_ID = 9202"),
            "Liz,Tester, Liz,Dear Liz," + DateToStr(EncodeDate(2000, 2, 29)));
  EXPECT_EQ(Rows("select City, Postal_Code, Parent_Name from Household where Household_ID = 9001"),
            "Oakton,60777,Pat and Sam Tester");
}

// Letters never reach Birth Date; a date that does not read as one is told
// once, in words with the field's name, and a save stops on it quietly.
TEST_F(RulesTest, AMistypedBirthDateIsToldOnceAndStopsTheSave) {
  const int id = SavableClubber(9440, "Amy", "Sparks", "Female");
  TFormMember* w = Open(id);
  ASSERT_NE(w, nullptr);
  TDBDateEdit* born = w->cxDBDateEditBirthDate;
  // Two values are kept for comparison: the text the editor shows, and the column as the database
  // holds it. The letters must not change the first, nor the failed save the second.
  const std::string before = born->Text();
  const std::string stored = PersonValue(id, "Birth_Date");
  ui().Focus(born);
  ui().Type(born, "May");
  EXPECT_EQ(born->Text(), before);
  // The table is still browsing, so the refused letters didn't even open the row for editing.
  EXPECT_EQ(w->tblPerson->State(), dsBrowse);
  // Digits and slashes are accepted as typing, but there is no month 13 or day 45, so this text
  // fails when the field is left.
  ui().Retype(born, "13/45/2015");
  const Box told = Box::Error("Birth Date: Enter a date such as 9/21/2008");
  ui().Expect(told);
  ui().Focus(w->cxDBTextEditFirstName);
  // Checking here ties the message to leaving the field. Without it a box that came up late,
  // during the save, could pass for this one.
  ui().VerifyAllUsed();
  EXPECT_EQ(w->ActiveControl(), born);
  // The focus went back to the field with the bad text still in it, so the save meets it again,
  // shows the same message and returns False.
  ui().Expect(told);
  EXPECT_FALSE(w->SaveAll());
  ui().VerifyAllUsed();
  EXPECT_EQ(PersonValue(id, "Birth_Date"), stored);
  // A readable date in the same editor clears the stop; no reopening or cancel is needed in
  // between.
  ui().Retype(born, "4/2/2015");
  EXPECT_TRUE(w->SaveAll());
  EXPECT_EQ(w->tblPerson->FieldByName("Birth_Date")->AsDateTime(), EncodeDate(2015, 4, 2));
}

// Each click on the box is checked in the database straight away, with no SaveAll between, since
// the mark, the status and the fee are written by the click itself.
TEST_F(RulesTest, RegistrationCurrentMakesAndRemovesTheDuesFeeOfTheDay) {
  Exec("update \"Option\" set DuesAreCollected = True");
  const int id = Member(9203, "Cal", "Sparks");
  // The member starts as not registered and Inactive, so both values have to change on the first
  // click and the second click has a status to go back to.
  Exec("update Person set Registration_Current = 'No', Status = 'Inactive' where Person_ID = 9203");
  TFormMember* w = Open(id);
  ASSERT_NE(w, nullptr);
  ui().Select(w->cxPageControlMember, "Misc ");
  ui().Click(w->cxDBCheckBoxRegistrationCurrent);
  // Registration_Date is the fixture's club date, 2026-11-11, and not the day on which the test
  // happens to run.
  EXPECT_EQ(Rows("select Status, Registration_Date from Person where Person_ID = 9203"),
            "Active," + DateToStr(EncodeDate(2026, 11, 11)));
  EXPECT_EQ(Count("Fee where For_Dues = True and Club_Year = '2026-2027' and Person_ID = 9203"), 1);
  // The fee was made on the same club date, so clearing the mark takes it away again.
  ui().Click(w->cxDBCheckBoxRegistrationCurrent);
  EXPECT_EQ(PersonValue(id, "Status"), "Inactive");
  EXPECT_EQ(Count("Fee where For_Dues = True and Person_ID = 9203"), 0);

  ui().Click(w->cxDBCheckBoxRegistrationCurrent);
  ASSERT_EQ(Count("Fee where For_Dues = True and Person_ID = 9203"), 1);
  // Moving Created back to 2026-11-10, one day before the club date, turns the fee into one of an
  // earlier day. Clearing the mark then leaves it in place, so the count stays 1 where the same
  // click above brought it to 0.
  ExecAt("update Fee set Created = :vMoment where Person_ID = 9203", EncodeDate(2026, 11, 10));
  ui().Click(w->cxDBCheckBoxRegistrationCurrent);
  EXPECT_EQ(Count("Fee where For_Dues = True and Person_ID = 9203"), 1);
}

// The mark is edited on the Main tab, but its rows in Role, Person_Session, Leader_Service and
// Leader_Training are checked after a save, both when it is set and when it is cleared.
TEST_F(RulesTest, TheLITMarkMakesAndRemovesTheLITRows) {
  const int id = SavableClubber(9204, "Dan", "Sparks");
  TFormMember* w = Open(id);
  ASSERT_NE(w, nullptr);
  ui().Click(w->cxDBCheckBoxLIT);
  ui().Focus(w->cxComboBoxLITClubName);
  // Sparks is the clubber's own club, so leaving the list is refused and the focus returns to it.
  // Trek is accepted next.
  ui().Select(w->cxComboBoxLITClubName, "Sparks");
  ui().Expect(Box::Error("The Club Name and LIT Club Name must be different."));
  ui().Focus(w->cxDBTextEditNickname);
  EXPECT_TRUE(w->cxComboBoxLITClubName->Focused());
  ui().Select(w->cxComboBoxLITClubName, "Trek");
  ASSERT_TRUE(w->SaveAll());
  EXPECT_EQ(Rows("select Role_Name, Club_Name from Role where Person_ID = 9204 and Role_Name = 'Leader-in-Training'"),
            "Leader-in-Training,Trek");
  // The expected number is asked of the club calendar rather than written out, so it follows the
  // dates the fixture sets up for Trek.
  EXPECT_EQ(Count("Person_Session where Person_ID = 9204 and Club_Name = 'Trek'"),
            TClubCalendarRoutines::GetNumberOfSessionsByClubYearForClub("2026-2027", "Trek"));
  EXPECT_EQ(Count("Leader_Service where Person_ID = 9204 and Club_Year = '2026-2027'"), 1);
  EXPECT_EQ(Count("Leader_Training where Person_ID = 9204"), 2);
  // The next window's leader list offers the new LIT.
  TFormMember* next = Open(SavableClubber(9205, "Eli", "Sparks"));
  ASSERT_NE(next, nullptr);
  // Looks a person up among the keys of a window's leader list. Keys are texts, hence "9204" in
  // quotes rather than a number.
  const auto offers = [](TFormMember* aWindow, const char* aID) {
    const auto& keys = aWindow->cxLookupComboBoxLeaderName->Keys();
    return std::find(keys.begin(), keys.end(), aID) != keys.end();
  };
  EXPECT_TRUE(offers(next, "9204"));

  // Clearing the box asks nothing yet; the question comes with the save, and its Yes removes the
  // role, the Trek sessions and the service row.
  ui().Click(w->cxDBCheckBoxLIT);
  ui().Expect(Box::Question("This member was serving as an LIT, however the LIT checkbox has been cleared.").Prefix())
      .Answer(mrYes);
  ASSERT_TRUE(w->SaveAll());
  EXPECT_EQ(Count("Role where Person_ID = 9204 and Role_Name = 'Leader-in-Training'"), 0);
  EXPECT_EQ(Count("Person_Session where Person_ID = 9204 and Club_Name = 'Trek'"), 0);
  EXPECT_EQ(Count("Leader_Service where Person_ID = 9204"), 0);
  // The second window has stayed open throughout, so its leader list must drop the former LIT
  // without being reopened.
  EXPECT_FALSE(offers(next, "9204"));
}

// The change of type is posted as soon as the question is answered: the checks read the tables
// without a call to SaveAll.
TEST_F(RulesTest, AnExistingLeaderMadeClubberLosesHisRolesAndServiceOfTheYear) {
  const int id = Member(9205, "Eli", "Sparks", "Leader");
  Exec("update Person set Gender = 'Male' where Person_ID = 9205");
  Exec("update Household set Parent_Name = 'Pat Tester' where Household_ID = 9001");
  // A service row of the current club year gives the Yes something to delete; without it the count
  // of 0 below would prove nothing.
  Exec("insert into Leader_Service (Person_ID, Club_Year, Club_Name, Leadership_Role) values (9205, '2026-2027', "
       "'Sparks', 'Leader')");
  TFormMember* w = Open(id);
  ASSERT_NE(w, nullptr);
  ui().Expect(Box::Question("Are you sure you want to change Eli Tester to a Clubber?\r\rNote: Anwering \"Yes\" will "
                            "delete Leadership Roles and Service records for the 2026-2027 club year."))
      .Answer(mrYes);
  ui().Focus(w->cxDBComboBoxMemberType);
  ui().Select(w->cxDBComboBoxMemberType, "Clubber");
  EXPECT_EQ(PersonValue(id, "Member_Type"), "Clubber");
  // One row with the role Clubber is expected for the year, so the leader's role has been replaced
  // and not merely joined by a second one.
  EXPECT_EQ(Rows("select Role_Name from Role where Person_ID = 9205 and Club_Year = '2026-2027'"), "Clubber");
  EXPECT_EQ(Count("Leader_Service where Person_ID = 9205"), 0);
  EXPECT_FALSE(w->cxGridRoles->Visible());
}

TEST_F(RulesTest, ANewMemberTurnedFromLeaderToClubberHasOneClubberRole) {
  ui().Expect(Box::Warning(kSampleWarning));
  TFormOpenArgs args;
  args.MemberType = "Leader";
  Manager->OpenForm("TFormMember", 0);
  TFormMember* w = nullptr;
  for (TForm* f : Manager->Windows()) w = dynamic_cast<TFormMember*>(f);
  ASSERT_NE(w, nullptr);
  ui().Focus(w->cxDBComboBoxMemberType);
  // The type goes to Leader and back on a member not yet saved. No question is queued for the way
  // back, unlike for the existing leader above.
  ui().Select(w->cxDBComboBoxMemberType, "Leader");
  ASSERT_EQ(w->MemberType(), "Leader");
  ui().Select(w->cxDBComboBoxMemberType, "Clubber");
  // Rows() parts rows with a bar and columns with a comma, so "Clubber," is a single row whose
  // Club_Name is empty. A leftover Leader row would show as further text.
  EXPECT_EQ(Rows("select Role_Name, Club_Name from Role where Person_ID = " + std::to_string(w->PersonID())),
            "Clubber,");
  EXPECT_EQ(w->cxComboBoxClubName->Text(), "");
}

// Sparks and T&T meet on the same dates, so the session rows can be renamed to the new club, which
// needs the user's Yes. The move to Trek at the end of these tests is the other case.
TEST_F(RulesTest, AClubMoveWithinOneCalendarAsksAndMovesRoleAndRows) {
  const int id = SavableClubber(9206, "Fin", "Sparks");
  TFormMember* w = Open(id);
  ASSERT_NE(w, nullptr);
  ui().Focus(w->cxComboBoxClubName);
  ui().Select(w->cxComboBoxClubName, "T&T");
  // The pick alone asks nothing; this question belongs to the save that follows.
  ui().Expect(Box::Question("You have changed the Club Assignment from \"Sparks\" to \"T&T\".\r\rALL session records "
                            "for the Current Club Year will be changed to the new club name. Are you sure you want to "
                            "do this?"))
      .Answer(mrYes);
  ASSERT_TRUE(w->SaveAll());
  EXPECT_EQ(Rows("select Club_Name from Role where Person_ID = 9206"), "T&T");
  // Together the two counts show a full move: no row is left under Sparks, and T&T has as many as
  // its calendar asks for.
  EXPECT_EQ(Count("Person_Session where Person_ID = 9206 and Club_Name = 'Sparks'"), 0);
  EXPECT_EQ(Count("Person_Session where Person_ID = 9206 and Club_Name = 'T&T'"),
            TClubCalendarRoutines::GetNumberOfSessionsByClubYearForClub("2026-2027", "T&T"));
}

TEST_F(RulesTest, TheDuplicateHouseholdNameIsAskedOncePerWindow) {
  const int id = SavableClubber(9207, "Gil", "Sparks");
  TFormMember* w = Open(id);
  ASSERT_NE(w, nullptr);
  // The name is read from the open window, so that the twin household inserted next matches it
  // exactly.
  const std::string name = w->tblHousehold->FieldByName("Filing_Name")->AsString();
  Exec("insert into Household (Household_ID, Filing_Name, Mailing_Name, Status) values (9003, '" + name +
       "', 'Twin', 'Active')");
  // A change to Code gives the save something to write, and the duplicate name is met on the way.
  // No to the question still lets the save go through.
  w->tblPerson->Edit();
  w->tblPerson->FieldByName("Code")->SetAsString("A");
  ui().Expect(Box::Question("There is another Household with a Filing Name of \"" + name + "\".").Prefix()).Answer(mrNo);
  EXPECT_TRUE(w->SaveAll());
  // Household 9003 still has the same name, yet no box is queued for this second save: the window
  // has asked once and doesn't ask again.
  w->tblPerson->Edit();
  w->tblPerson->FieldByName("Code")->SetAsString("B");
  EXPECT_TRUE(w->SaveAll());
}

TEST_F(RulesTest, StandInCommandsShowTheirTextAndChangeNothing) {
  const int id = Member(9208, "Hal", "Sparks");
  TFormMember* w = Open(id);
  ASSERT_NE(w, nullptr);
  // The whole row is kept as text, so a change in whichever column would show in the comparison at
  // the end.
  const std::string before = Rows("select * from Person where Person_ID = 9208");
  ui().Expect(Box::Information(LedgerNotAvailableText));
  w->ActionLedger->Execute();
  ui().Expect(Box::Information(DrivingDirectionsNotAvailableText));
  w->ActionDrivingDirections->Execute();
  // Only a leader converts to an LIT clubber.
  EXPECT_FALSE(w->ActionConvertLeaderToLIT->Enabled());
  EXPECT_EQ(Rows("select * from Person where Person_ID = 9208"), before);
}

TEST_F(RulesTest, AHouseholdRowLockedByAnotherCopyFailsTheSaveUntilReleased) {
  const int id = SavableClubber(9209, "Ivy", "Sparks", "Female");
  TFormMember* w = Open(id);
  ASSERT_NE(w, nullptr);
  // The second copy opens Household and puts row 9001 in edit, which holds the lock until its
  // Cancel below.
  kstest::foundation::TOtherCopy other(DataFolder(), "Household");
  ASSERT_TRUE(other.Table.Locate("Household_ID", Variant(9001), {}));
  other.Table.Edit();
  const size_t logged = kstest::foundation::ErrorLogDescriptions().size();
  ui().Focus(w->cxDBTextEditFirstName);
  ui().Retype(w->cxDBTextEditFirstName, "Iva");
  // No to this question gives up on the locked row, so SaveAll returns False. The log must stay at
  // its earlier length, since a lock held elsewhere isn't recorded as an error.
  ui().Expect(Box::Question("The record you are trying to edit is currently locked.").Prefix()).Answer(mrNo);
  EXPECT_FALSE(w->SaveAll());
  EXPECT_EQ(kstest::foundation::ErrorLogDescriptions().size(), logged);
  // The person's row is already written when the household's lock stops the save. A failed save
  // therefore doesn't mean that nothing was stored.
  EXPECT_EQ(PersonValue(id, "First_Name"), "Iva");
  other.Table.Cancel();
  EXPECT_TRUE(w->SaveAll());
  // The save after the release catches up on the household, whose filing name must equal what the
  // shared routine builds from the stored rows.
  EXPECT_EQ(Value("select Filing_Name from Household where Household_ID = 9001"), BuildHouseholdFilingName(9001));
}

TEST_F(RulesTest, TheLeaderPickedIsStoredByHisRowsID) {
  // Two leaders are needed so that the pick can be told from a default: the second one is chosen,
  // and his ID differs from his place in the list.
  Member(9301, "Zed", "Sparks", "Leader");
  Member(9302, "Zoe", "Sparks", "Leader");
  const int id = SavableClubber(9303, "Amy", "Sparks", "Female");
  TFormMember* w = Open(id);
  ASSERT_NE(w, nullptr);
  TLookupComboBox* box = w->cxLookupComboBoxLeaderName;
  const auto& keys = box->Keys();
  // This check comes before the position is worked out, as a missing key would give an index one
  // past the end.
  ASSERT_NE(std::find(keys.begin(), keys.end(), "9302"), keys.end());
  // A pick in the list.
  const int second = static_cast<int>(std::find(keys.begin(), keys.end(), "9302") - keys.begin());
  ui().Focus(box);
  // The pick goes through the application's dispatch, as a user's choice in the list would, so the
  // control's own handlers run.
  Application->Dispatch(box, [&] { box->UserSelect(second); });
  ASSERT_TRUE(w->SaveAll());
  // Leader_ID is the key 9302 and not the list position. Leader_Name is the filing name "Tester,
  // Zoe", whose comma is part of the value.
  EXPECT_EQ(Rows("select Leader_ID, Leader_Name from Person where Person_ID = 9303"), "9302,Tester, Zoe");
}

// The move touches several tables and must take effect as a whole or not at all. The household has
// a phone and a fee so that more than the person's row is at stake.
TEST_F(RulesTest, AMoveThatMeetsARowLockedElsewhereChangesNothing) {
  const int id = Member(9304, "Bo", "Sparks");
  Exec("insert into Household (Household_ID, Filing_Name, Mailing_Name, Status) values (9005, 'Other Family', "
       "'The Others', 'Active')");
  Exec("insert into Communication (Household_ID, Type, Display_As) values (9001, 'Home Phone', '555-0100')");
  Exec("insert into Fee (Household_ID, Person_ID, Club_Year, Fee_Description, Amount, Balance_Due) values (9001, "
       "9304, '2026-2027', 'Uniform', 10, 10)");
  // The state of four tables is put into one text, with "#" between them. Each query has an order,
  // so the comparison doesn't hang on how the rows happen to be returned.
  const std::string before = Rows("select Person_ID, Household_ID from Person order by Person_ID") + "#" +
                             Rows("select Household_ID, Filing_Name from Household order by Household_ID") + "#" +
                             Rows("select Household_ID, Display_As from Communication order by Display_As") +
                             "#" + Rows("select Fee_ID, Household_ID from Fee order by Fee_ID");
  TFormMember* w = Open(id);
  ASSERT_NE(w, nullptr);
  kstest::foundation::TOtherCopy other(DataFolder(), "Fee");
  ASSERT_TRUE(other.Table.Locate("Person_ID", Variant(9304), {}));
  // The fee of person 9304 belongs to household 9001, so the move has to change it. Holding that
  // row in the other copy makes the move fail.
  other.Table.Edit();
  ui().ExpectModal<TFormSelectHouseholdDlg>([](TFormSelectHouseholdDlg& d, TUiDriver& drv) {
    ASSERT_TRUE(d.qryHouseholds->Locate("Household_ID", Variant(9005), {}));
    drv.Click(d.btnOK);
  });
  ui().Expect(Box::Error("Member.AssignHousehold: ").Prefix());
  w->ActionAssignHousehold->Execute();
  other.Table.Cancel();
  // The same four queries must give the same text as before the move; a person, phone or fee
  // already carried to 9005 would show here.
  EXPECT_EQ(Rows("select Person_ID, Household_ID from Person order by Person_ID") + "#" +
                Rows("select Household_ID, Filing_Name from Household order by Household_ID") + "#" +
                Rows("select Household_ID, Display_As from Communication order by Display_As") + "#" +
                Rows("select Fee_ID, Household_ID from Fee order by Fee_ID"),
            before);
  const auto log = kstest::foundation::ErrorLogDescriptions();
  ASSERT_FALSE(log.empty());
  // rfind with start 0 can match at the very beginning and nowhere else, so this tests that the
  // newest log entry starts with the text.
  EXPECT_EQ(log.back().rfind("Member.AssignHousehold: ", 0), 0u) << log.back();
  // The window must agree with the tables and still work on the old household.
  EXPECT_EQ(w->HouseholdID(), 9001);
}

// Trek meets on other dates than Sparks, so the session rows can't just be renamed. With no
// attendance to lose, no question is queued, and the save swaps the old rows for Trek's own.
TEST_F(RulesTest, AMoveToAClubOfOtherDatesWithoutAttendanceReplacesRoleAndRows) {
  const int id = SavableClubber(9305, "Cam", "Sparks");
  TFormMember* w = Open(id);
  ASSERT_NE(w, nullptr);
  ui().Focus(w->cxComboBoxClubName);
  ui().Select(w->cxComboBoxClubName, "Trek");
  ASSERT_TRUE(w->SaveAll());
  // One row is expected, so the primary role now names Trek and no Sparks role stays beside it.
  EXPECT_EQ(Rows("select Club_Name, IsPrimary from Role where Person_ID = 9305"), "Trek,True");
  EXPECT_EQ(Count("Person_Session where Person_ID = 9305 and Club_Name = 'Sparks'"), 0);
  EXPECT_EQ(Count("Person_Session where Person_ID = 9305 and Club_Name = 'Trek'"),
            TClubCalendarRoutines::GetNumberOfSessionsByClubYearForClub("2026-2027", "Trek"));
}

}  // namespace
}  // namespace ks

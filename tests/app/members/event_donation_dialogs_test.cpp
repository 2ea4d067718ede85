// The event and donation dialogs: the award rows their saves write.
#include <gtest/gtest.h>

#include "app/members/award_dialog.h"
#include "app/members/donation_dialog.h"
#include "app/members/event_dialog.h"
#include "tests/app/members/record_dialogs_fixture.h"

namespace kstest::foundation {
namespace {

using ks::Box;
using ks::TFormDonationDlg;
using ks::TFormEventDlg;
using ks::THeadlessBackend;

using EventDialogTest = RecordDialogsTest;
using DonationDialogTest = RecordDialogsTest;

// This test saves a new event and then reopens it. The first save must write one Award row for
// each ticked award, and a save of the stored event must leave those rows as they are.
TEST_F(EventDialogTest, ANewEventWritesItsTickedAwardsAndAnExistingOneLeavesThem) {
  // The refresh log may already hold entries, so it is emptied here. The exact comparison after
  // the save then sees just what this dialog asked for.
  Refreshes().clear();
  EXPECT_TRUE(Show<TFormEventDlg>(0, Ann, [](TFormEventDlg& d, THeadlessBackend& drv) {
    // OK stays disabled while no event name is chosen, and choosing one is enough to enable it.
    EXPECT_FALSE(d.btnOK->Enabled());
    drv.Select(d.cbEventName, "Family Night");
    EXPECT_TRUE(d.btnOK->Enabled());
    ASSERT_EQ(d.lstAwards->Items.Count(), 2);
    // Choosing the name fills the list with both awards, but just the first is ticked by default.
    // Award B has to be ticked by hand below.
    EXPECT_TRUE(d.lstAwards->Checked(0));
    EXPECT_FALSE(d.lstAwards->Checked(1));
    // Entering the list selects its first award, leaving it clears that.
    drv.Focus(d.lstAwards);
    EXPECT_EQ(d.lstAwards->ItemIndex(), 0);
    drv.Focus(d.edLocation);
    EXPECT_EQ(d.lstAwards->ItemIndex(), -1);
    drv.Check(d.lstAwards, "Award B", true);
    // The date is set after the ticks and still reaches Date_Earned in both rows, so the award
    // rows take the event's values as they stand at the save.
    d.tblEvent->FieldByName("Event_Date")->SetAsDateTime(ks::EncodeDate(2026, 11, 4));
    drv.Select(d.cbAwardReceived, "Yes");
    // Changing the received choice must not reset the list to its default ticks, or Award B would
    // be lost before the save.
    EXPECT_TRUE(d.lstAwards->Checked(1));
    drv.Click(d.btnOK);
  }));
  const std::string event = Value("select max(Event_ID) from Event");
  // Rows joins columns with commas and records with a bar. The expected text therefore also proves
  // that there are exactly two awards, both tied to the new event.
  EXPECT_EQ(Rows("select Award_Name, Award_Source, Date_Earned, Award_Received, Event_ID, AdjustInventory from Award "
                 "where Person_ID = " + std::to_string(Ann) + " order by Award_Name"),
            "Award A,Event," + ks::DateToStr(ks::EncodeDate(2026, 11, 4)) + ",Yes," + event + ",True|Award B,Event," +
                ks::DateToStr(ks::EncodeDate(2026, 11, 4)) + ",Yes," + event + ",True");
  EXPECT_EQ(Stock("A100"), 9);
  EXPECT_EQ(Stock("B100"), 9);
  // The event list at the post, then the events and awards after OK.
  EXPECT_EQ(Refreshes(), (std::vector<std::string>{"L1", "L1", "L0"}));
  // All columns are kept as text, so the comparison after the second save catches a changed value
  // as well as an added or deleted row.
  const std::string awards = Rows("select * from Award where Event_ID = " + event);

  EXPECT_TRUE(Show<TFormEventDlg>(std::stoi(event), Ann, [](TFormEventDlg& d, THeadlessBackend& drv) {
    EXPECT_TRUE(d.lstAwards->Checked(0));
    EXPECT_TRUE(d.lstAwards->Checked(1));
    EXPECT_EQ(d.lblAwardList->Caption(), "Awards \"checked\" were earned by this member for this event:");
    EXPECT_FALSE(d.cbAwardReceived->Enabled());
    // On a stored event the ticks report what was earned and can't be edited, so this attempt to
    // untick Award B must have no effect.
    drv.Check(d.lstAwards, "Award B", false);
    EXPECT_TRUE(d.lstAwards->Checked(1));
    // The changed location gives the second save something to write. The event must take it while
    // its awards stay the same.
    drv.Type(d.edLocation, "Gym");
    drv.Click(d.btnOK);
  }));
  EXPECT_EQ(Value("select Location from Event where Event_ID = " + event), "Gym");
  EXPECT_EQ(Rows("select * from Award where Event_ID = " + event), awards);
}

// The first half opens an event with one earned and one unearned award. The second half saves two
// events from one dialog and checks which of them the last award belongs to.
TEST_F(EventDialogTest, ADoubleClickOpensATickedAwardOnlyAndACopyCarriesTheNewEventsID) {
  // The event and its award are inserted by SQL so that Award A exists and Award B doesn't, which
  // gives the double click both cases in one list.
  Exec("insert into Event (Person_ID, Event_Name, Event_Date, Club_Year) values (" + std::to_string(Ann) +
       ", 'Family Night', '2026-11-04', '2026-2027')");
  const int32_t event = std::stoi(Value("select max(Event_ID) from Event"));
  Exec("insert into Award (Person_ID, Event_ID, Award_Name, Award_Source, Club_Year) values (" + std::to_string(Ann) +
       ", " + std::to_string(event) + ", 'Award A', 'Event', '2026-2027')");
  EXPECT_FALSE(Show<TFormEventDlg>(event, Ann, [](TFormEventDlg& d, THeadlessBackend& drv) {
    drv.Select(d.lstAwards, "Award B");
    // The answer is queued before the double click because the box opens inside that call and has
    // to be answered there.
    drv.Expect(Box::Information("Only those existing awards, identified with a checkmark, may be opened.")).Answer(ks::mrOk);
    drv.DblClick(d.lstAwards);
    drv.Select(d.lstAwards, "Award A");
    // For the ticked award a double click opens the award dialog itself. Its name field shows that
    // the right row was opened, and Cancel leaves that row unchanged.
    drv.ExpectModal<ks::TFormAwardDlg>([](ks::TFormAwardDlg& a, THeadlessBackend& drv2) {
      EXPECT_EQ(a.cbAwardName->Text(), "Award A");
      drv2.Click(a.btnCancel);
    });
    drv.DblClick(d.lstAwards);
    drv.Click(d.btnCancel);
  }));

  EXPECT_TRUE(Show<TFormEventDlg>(0, Ann, [](TFormEventDlg& d, THeadlessBackend& drv) {
    drv.Select(d.cbEventName, "Family Night");
    drv.Select(d.cbClubYear, "2026-2027");
    // The button saves the current event and keeps the dialog open for a new one. The name is
    // empty again, so OK is disabled until it is chosen a second time.
    drv.Click(d.btnNewSameMember);
    EXPECT_FALSE(d.btnOK->Enabled());
    drv.Select(d.cbEventName, "Family Night");
    drv.Select(d.cbClubYear, "2026-2027");
    drv.Click(d.btnOK);
  }));
  const std::string second = Value("select max(Event_ID) from Event");
  // Three events are expected: the one inserted by SQL, the one saved by the button and the one
  // saved by OK.
  EXPECT_EQ(Count("Event where Person_ID = " + std::to_string(Ann)), 3);
  // The copy's award must carry the copy's own ID. Had it kept the ID of the event before it, this
  // count would be 0.
  EXPECT_EQ(Count("Award where Event_ID = " + second), 1);
}

TEST_F(DonationDialogTest, TheAwardChoiceFollowsTheMembersEarlierDonationAwards) {
  // This opens a new donation for the person, reads the preselected award and cancels. Nothing is
  // saved, so each call depends on just the rows inserted before it.
  const auto offered = [this](int32_t aPerson) {
    std::string choice;
    EXPECT_FALSE(Show<TFormDonationDlg>(0, aPerson, [&choice](TFormDonationDlg& d, THeadlessBackend& drv) {
      choice = d.cbAwardName->Text();
      drv.Click(d.btnCancel);
    }));
    return choice;
  };
  EXPECT_EQ(offered(Ann), "");
  // Two D1 rows move the offer on to D2, and two further D2 rows move it on to D3. Ann, who has
  // none, is offered nothing.
  for (int i = 0; i < 2; ++i)
    Exec("insert into Award (Person_ID, Award_Name, Award_Source) values (" + std::to_string(Lee) + ", 'D1', 'Donation')");
  EXPECT_EQ(offered(Lee), "D2");
  for (int i = 0; i < 2; ++i)
    Exec("insert into Award (Person_ID, Award_Name, Award_Source) values (" + std::to_string(Lee) + ", 'D2', 'Donation')");
  EXPECT_EQ(offered(Lee), "D3");
}

// The cases build on each other: a first donation with its award, a second in the same year that
// is declined, a date that belongs to no club year, and a re-save of the first.
TEST_F(DonationDialogTest, ASaveCreatesOneAwardAndASecondOfTheYearIsAsked) {
  const std::string question =
      "The donation has been posted, however this member has already earned a D1 for the 2026-2027 Club Year. Are "
      "you sure you want to create another?";
  // This saves a new donation of 10 to the General fund with award D1. With mrNone as the answer
  // no question is expected; any other value is queued as the reply to it.
  const auto give = [this, question](int32_t aPerson, ks::TDateTime aDate, ks::TModalResult aAnswer = ks::mrNone) {
    return Show<TFormDonationDlg>(0, aPerson, [=](TFormDonationDlg& d, THeadlessBackend& drv) {
      drv.Type(d.ceAmount, "10");
      drv.Select(d.cbFund, "General");
      d.tblDonation->FieldByName("Date_Received")->SetAsDateTime(aDate);
      drv.Select(d.cbAwardName, "D1");
      if (aAnswer != ks::mrNone) drv.Expect(Box::Question(question)).Answer(aAnswer);
      drv.Click(d.btnOK);
    });
  };
  // 11 November 2026 is a club date of 2026-2027; 12 November is none.
  EXPECT_TRUE(give(Ann, ks::EncodeDate(2026, 11, 11)));
  const std::string donation = Value("select max(Donation_ID) from Donation");
  // The fund is chosen by name, and the save must store the matching Fund_ID with it.
  EXPECT_EQ(Value("select Fund_ID from Donation where Donation_ID = " + donation), "1");
  EXPECT_EQ(Rows("select Award_Name, Award_Source, Note, Award_Info, Club_Year, Donation_ID from Award where Person_ID = " +
                 std::to_string(Ann)),
            "D1,Donation,General donation,2026-2027,2026-2027," + donation);

  // Answering No gives up the award and not the donation: the dialog still succeeds, leaving two
  // donations and one award.
  EXPECT_TRUE(give(Ann, ks::EncodeDate(2026, 11, 11), ks::mrNo));
  EXPECT_EQ(Count("Award where Person_ID = " + std::to_string(Ann)), 1);
  EXPECT_EQ(Count("Donation where Person_ID = " + std::to_string(Ann)), 2);

  EXPECT_TRUE(give(Lee, ks::EncodeDate(2026, 11, 12)));
  // Without a club date the award's Club_Year stays empty, while Award_Info still names the year.
  // That is why the expected text begins with a comma.
  EXPECT_EQ(Rows("select Club_Year, Award_Info from Award where Person_ID = " + std::to_string(Lee)), ",2026-2027");

  // A re-save of a donation that has its award makes none.
  EXPECT_TRUE(Show<TFormDonationDlg>(std::stoi(donation), Ann, [question](TFormDonationDlg& d, THeadlessBackend& drv) {
    EXPECT_EQ(d.cbAwardName->Text(), "D1");
    // A stored donation shows its member as fixed text in place of the choice box.
    EXPECT_TRUE(d.edMemberName->Visible());
    EXPECT_FALSE(d.cbMember->Visible());
    drv.Type(d.edNote, "again");
    // The question comes up here too, but even Yes adds no row, because this donation already has
    // its award.
    drv.Expect(Box::Question(question)).Answer(ks::mrYes);
    drv.Click(d.btnOK);
  }));
  EXPECT_EQ(Count("Award where Person_ID = " + std::to_string(Ann)), 1);
}

TEST_F(DonationDialogTest, ACopyForAnotherMemberGetsExactlyOneAwardOfItsOwn) {
  EXPECT_TRUE(Show<TFormDonationDlg>(0, Ann, [](TFormDonationDlg& d, THeadlessBackend& drv) {
    drv.Type(d.ceAmount, "10");
    drv.Select(d.cbFund, "General");
    drv.Select(d.cbAwardName, "D1");
    // The button saves Ann's donation with her award and leaves the dialog open with an empty
    // member box, so the next save needs a member chosen first.
    drv.Click(d.btnSameDonationNewMember);
    EXPECT_TRUE(d.cbMember->Visible());
    EXPECT_EQ(d.cbMember->Text(), "");
    drv.Select(d.cbMember, "Tester, Lee");
    drv.Click(d.btnOK);
  }));
  const std::string leeDonation = Value("select Donation_ID from Donation where Person_ID = " + std::to_string(Lee));
  // Lee's single award must point to his own donation. The count for Ann then shows that the copy
  // neither moved nor doubled hers.
  EXPECT_EQ(Rows("select Award_Name, Donation_ID from Award where Person_ID = " + std::to_string(Lee)), "D1," + leeDonation);
  EXPECT_EQ(Count("Award where Person_ID = " + std::to_string(Ann)), 1);
}

TEST_F(DonationDialogTest, AnAutoCreatedDonationOffersOnlyItsNoteAndAward) {
  // The row is inserted with AutoCreated set because that flag is what switches the dialog to its
  // restricted form.
  Exec("insert into Donation (Person_ID, Date_Received, Amount, Fund_ID, Fund, Club_Year, AutoCreated) values (" +
       std::to_string(Ann) + ", '2026-11-11', 7, 1, 'General', '2026-2027', True)");
  const int32_t id = std::stoi(Value("select max(Donation_ID) from Donation"));
  EXPECT_FALSE(Show<TFormDonationDlg>(id, Ann, [](TFormDonationDlg& d, THeadlessBackend& drv) {
    EXPECT_EQ(d.lblAmount->Caption(), "Total Amount*:");
    EXPECT_EQ(d.lblReceived->Caption(), "Last Received*:");
    EXPECT_TRUE(d.lblAutoCreated->Visible());
    EXPECT_TRUE(d.ceAmount->IsReadOnly());
    EXPECT_TRUE(d.cbFund->IsReadOnly());
    // The note and the award choice stay open to the user, while the amount and the fund above are
    // read-only.
    EXPECT_FALSE(d.edNote->IsReadOnly());
    EXPECT_TRUE(d.cbAwardName->Enabled());
    drv.Click(d.btnCancel);
  }));
}

}  // namespace
}  // namespace kstest::foundation

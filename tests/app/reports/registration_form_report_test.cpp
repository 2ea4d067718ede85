// The registration form report: its dialog, the attendance-based choice of
// households and leaders, the pre-filled forms and the mailing labels.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>

#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/main/club_calendar_routines.h"
#include "app/main/formmain.h"
#include "app/reports/registration_form_report.h"
#include "platform/runtime/formatfloat.h"
#include "platform/report/preview.h"
#include "tests/app/reports/report_fixture.h"

namespace kstest::foundation {
namespace {

class RegistrationFormTest : public ReportTest {
 protected:
  TReportRegistrationForm* OpenForm(const std::vector<std::string>& aList = {},
                                    const std::string& aMemberType = "Clubber") {
    auto* w = MakeForm<TReportRegistrationForm>(Application, aMemberType, aList);
    w->Show();
    return w;
  }
  void CloseForm(TReportRegistrationForm* w) {
    ui().Click(w->btnClose);
    ui().Pump();
  }
  // A household with one person of the type in it; the person's ID.
  int32_t Home(int32_t aID, const std::string& aName, const std::string& aType = "Clubber",
               const std::string& aStatus = "Active", const std::string& aState = "IL") {
    Exec("insert into Household (Household_ID, Filing_Name, Mailing_Name, Address_Line1, City, State, Postal_Code, "
         "Status) values (" + std::to_string(aID) + ", " + QuotedSqlText(aName) + ", " +
         QuotedSqlText("The " + aName + " Family") + ", '1 Main St', 'Wheaton', " + QuotedSqlText(aState) +
         ", '60187', 'Active')");
    Household = aID;
    const int32_t person = Member(aID * 10, "Kid" + std::to_string(aID), "Sparks", aType);
    Exec("update Person set Status = " + QuotedSqlText(aStatus) + " where Person_ID = " + std::to_string(person));
    return person;
  }
  // Attended session rows of the person on the dates.
  void Attended(int32_t aPerson, const std::vector<TDateTime>& aDates, const std::string& aType = "Clubber",
                const std::string& aStatus = "Active") {
    for (TDateTime d : aDates)
      Exec("insert into Person_Session (Session_ID, Person_ID, Session_Date, Club_Name, Member_Type, Person_Status, Attend) "
           "values (" + std::to_string(++session_) + ", " + std::to_string(aPerson) + ", '" + FormatDateTime("yyyy-mm-dd", d) + "', 'Sparks', " +
           QuotedSqlText(aType) + ", " + QuotedSqlText(aStatus) + ", 1)");
  }
  int session_ = 900000;
  static size_t Occurrences(const std::string& aText, const std::string& aPart) {
    size_t n = 0;
    for (size_t at = aText.find(aPart); at != std::string::npos; at = aText.find(aPart, at + 1)) ++n;
    return n;
  }
  static bool Has(const std::string& aDump, const std::string& aText) {
    return aDump.find("\"" + aText + "\"") != std::string::npos;
  }
  static std::vector<std::string> Items(TCheckComboBox* c) {
    std::vector<std::string> items;
    for (int i = 0; i < c->Items.Count(); ++i) items.push_back(c->Items[i]);
    return items;
  }
  // Previews the chosen form; the dump of its pages ("" when none showed).
  std::string PreviewDump(TReportRegistrationForm*, TButton* aButton, size_t* aPages = nullptr) {
    std::string dump;
    ui().ExpectModal<TFormReportPreview>([&](TFormReportPreview& p, TUiDriver& d) {
      dump = p.Model().Dump();
      if (aPages) *aPages = p.Model().Pages.size();
      d.Click(p.btnClose);
    });
    ui().Click(aButton);
    return dump;
  }
};

TEST_F(RegistrationFormTest, OpensOnTheBlankClubberFormWithThePriorYearsClubDates) {
  TReportRegistrationForm* w = OpenForm();
  EXPECT_EQ(w->Caption(), "Report:  Registration Form");
  EXPECT_TRUE(w->cxRadioButtonBlankForm->Checked());
  EXPECT_TRUE(w->cxRadioButtonAllHouseholds->Checked());
  EXPECT_FALSE(w->selectionGroupBox->Visible());
  EXPECT_FALSE(w->optionsGroupBox->Visible());
  // The expected period is that of the club year before 2026-2027. When there is no such year, or
  // it has no club dates, the expectation falls back to 2026-2027 itself, so the test does not
  // depend on which calendar the test data holds.
  std::string year = TClubCalendarRoutines::GetCalculatedClubYearPrior("2026-2027");
  if (year.empty() || !ClubYearHasClubDates(year)) year = "2026-2027";
  EXPECT_EQ(w->cxDateEditFrom->Date(), TClubCalendarRoutines::GetFirstDateInClubYear(year));
  EXPECT_EQ(w->cxDateEditTo->Date(), TClubCalendarRoutines::GetLastDateInClubYear(year));
  // Labels are made from households whose pre-filled forms have been run, so with none run yet
  // both label buttons are off, while the blank form can be printed at once.
  EXPECT_FALSE(w->cxButtonLabelsPrint->Enabled());
  EXPECT_FALSE(w->cxButtonLabelsPreview->Enabled());
  EXPECT_FALSE(w->cxSpinEdit1->Enabled());
  EXPECT_TRUE(w->btnPrint->Enabled());
  EXPECT_TRUE(w->btnPreview->Enabled());
  EXPECT_EQ(w->lblLabelCount->Caption(), "Count: ");
  // A new folder brings the form's texts, the terms in paragraphs.
  EXPECT_EQ(Count("Report_Text where ReportID = 200"), 11);
  EXPECT_NE(Value("select Text_Value from Report_Text where ReportID = 200 and Text_Name = 'Terms_Conditions_Text'")
                .find("\\par "),
            std::string::npos);
  // The leader forms re-caption the selection.
  ui().Click(w->cxRadioButtonPrefilledFormForLeaders);
  EXPECT_EQ(w->lblAttending->Caption(), "Leaders who have attended");
  EXPECT_EQ(w->cxRadioButtonAllHouseholds->Caption(), "All Leaders (matching the criteria entered above)");
  // The medical column choices apply to the clubber forms only. The date range is the other way
  // round: disabled on the blank forms and opened here, because a pre-filled form chooses its
  // people by attendance.
  EXPECT_FALSE(w->cxGroupBoxMedical->Enabled());
  EXPECT_TRUE(w->cxDateEditFrom->Enabled());
  CloseForm(w);
}

TEST_F(RegistrationFormTest, CallersPreselectTheirNames) {
  Home(501, "Adams");
  Home(502, "O'Brien");
  Home(503, "Carter");
  const int32_t leader = Home(504, "Dole", "Leader");
  // The leader list holds persons as "last, first", unlike the clubber list, which holds filing
  // names. Household 504 therefore appears as "Tester, Kid504" and not as "Dole".
  const std::string leaderName = "Tester, Kid504";
  (void)leader;
  // A name is ticked only if it equals a list entry exactly. "Dole" is passed over in the leader
  // case because it names a household, and "adams" does not match "Adams". With nothing ticked,
  // both output buttons must stay off.
  const struct {
    const char* name;
    std::vector<std::string> list;
    const char* type;
    bool prefilledClubber, prefilledLeader;
    std::vector<std::string> checked;
    bool canPrint;
  } cases[] = {
      {"two households", {"Adams", "O'Brien"}, "Clubber", true, false, {"Adams", "O'Brien"}, true},
      {"a leader", {"Dole", leaderName}, "Leader", false, true, {leaderName}, true},
      {"unknown name", {"Nobody"}, "Clubber", true, false, {}, false},
      {"case differs", {"adams"}, "Clubber", true, false, {}, false},
  };
  for (const auto& c : cases) {
    TReportRegistrationForm* w = OpenForm(c.list, c.type);
    EXPECT_EQ(w->cxRadioButtonPrefilledForm->Checked(), c.prefilledClubber) << c.name;
    EXPECT_EQ(w->cxRadioButtonPrefilledFormForLeaders->Checked(), c.prefilledLeader) << c.name;
    // The choice by name stays on even when no passed name was found, so a mistaken name never
    // widens the run to all households.
    EXPECT_TRUE(w->cxRadioButtonSelectHouseholds->Checked()) << c.name;
    // A caller's names must be offered whatever their attendance. These people have no session
    // rows, so a minimum of 1 or more would keep them out of the list.
    EXPECT_EQ(w->cxSpinEdit1->Value(), 0) << c.name;
    EXPECT_EQ(w->cxCheckComboBoxHouseholds->CheckedItems(), c.checked) << c.name;
    EXPECT_EQ(w->btnPrint->Enabled(), c.canPrint) << c.name;
    EXPECT_EQ(w->btnPreview->Enabled(), c.canPrint) << c.name;
    CloseForm(w);
  }
  // The checked names are never kept: a saved string checks nobody.
  Exec("insert into Report_Mod (ReportID, Component_Name, Component_Property, Component_Value) values "
       "(200, 'cxCheckComboBoxHouseholds', 'Value', '1;1;1')");
  TReportRegistrationForm* w = OpenForm();
  ui().Click(w->cxRadioButtonPrefilledForm);
  // Zero lists every current clubber, which brings the three households in without any attendance.
  // The empty tick list checked below then means that names were on offer and the saved string
  // ticked none of them.
  ui().Retype(w->cxSpinEdit1, "0");
  ui().Click(w->cxRadioButtonSelectHouseholds);
  EXPECT_GE(Items(w->cxCheckComboBoxHouseholds).size(), 3u);
  EXPECT_TRUE(w->cxCheckComboBoxHouseholds->CheckedItems().empty());
  EXPECT_FALSE(w->btnPreview->Enabled());
  CloseForm(w);
}

TEST_F(RegistrationFormTest, TheMinimumCountsAttendedRowsInThePeriod) {
  // Both ends of the period count as inside it. The session dates below are placed on the ends and
  // just beyond them to pin that down.
  const TDateTime from = EncodeDate(2025, 9, 7), to = EncodeDate(2025, 11, 30);
  const int32_t three = Home(601, "Three");
  // Four rows but a count of 3: the first and third lie exactly on the ends of the period, and 7
  // December falls after it.
  Attended(three, {from, EncodeDate(2025, 10, 5), to, EncodeDate(2025, 12, 7)});
  const int32_t two = Home(602, "Two");
  // Three rows but a count of 2, since 6 September is the day before the period starts. The
  // household is listed at a minimum of 2 and not at 3.
  Attended(two, {EncodeDate(2025, 9, 14), EncodeDate(2025, 9, 21), EncodeDate(2025, 9, 6)});
  const int32_t graduated = Home(603, "Graduated");
  // The person is active today, but the rows carry the status Graduated and do not count towards
  // the minimum. With three rows inside the period, this household would otherwise appear in both
  // exact clubber lists.
  Attended(graduated, {from, EncodeDate(2025, 9, 14), EncodeDate(2025, 9, 21)}, "Clubber", "Graduated");
  const int32_t archived = Home(604, "Archived", "Clubber", "Archived");
  Attended(archived, {from, EncodeDate(2025, 9, 14), EncodeDate(2025, 9, 21)}, "Clubber", "Archived");
  Home(605, "Absent");
  // These rows have the type Leader, so they count for the leader form alone; the household is
  // missing from the clubber lists although its count is 3.
  const int32_t leader = Home(606, "Leading", "Leader");
  Attended(leader, {from, EncodeDate(2025, 9, 14), EncodeDate(2025, 9, 21)}, "Leader");
  Home(607, "Gone", "Clubber", "Graduated");

  // Listed: exactly these of the fixture's households, or, with minimum 0
  // (every current person of the type), at least these and none of the
  // excluded.
  const std::vector<std::string> excluded = {"Archived", "Gone"};
  const struct {
    const char* name;
    // A pointer to a data member rather than to a control, because the table is built before the
    // windows exist and each case opens a new one. It is resolved with w->*c.form.
    TRadioButton* TReportRegistrationForm::*form;
    const char* minimum;
    std::vector<std::string> listed;
    bool exact;
  } cases[] = {
      {"three or more", &TReportRegistrationForm::cxRadioButtonPrefilledForm, "3", {"Three"}, true},
      {"two or more", &TReportRegistrationForm::cxRadioButtonPrefilledForm, "2", {"Three", "Two"}, true},
      {"zero: every current clubber", &TReportRegistrationForm::cxRadioButtonPrefilledForm, "0",
       {"Absent", "Three", "Two"}, false},
      {"leaders' rows", &TReportRegistrationForm::cxRadioButtonPrefilledFormForLeaders, "3", {"Tester, Kid606"}, true},
  };
  for (const auto& c : cases) {
    TReportRegistrationForm* w = OpenForm();
    ui().Click(w->*c.form);
    ui().Retype(w->cxDateEditFrom, DateToStr(from));
    ui().Retype(w->cxDateEditTo, DateToStr(to));
    ui().Retype(w->cxSpinEdit1, c.minimum);
    // Editing the period or the minimum does not recount; it only marks the counts as out of date.
    // The count is made when the choice by name is clicked, so the list must not be read before
    // that click.
    EXPECT_TRUE(w->AttendanceCountsStale()) << c.name;
    ui().Click(w->cxRadioButtonSelectHouseholds);
    EXPECT_FALSE(w->AttendanceCountsStale()) << c.name;
    const std::vector<std::string> items = Items(w->cxCheckComboBoxHouseholds);
    if (c.exact) {
      EXPECT_EQ(items, c.listed) << c.name;
    } else {
      for (const std::string& n : c.listed) EXPECT_NE(std::find(items.begin(), items.end(), n), items.end()) << n;
      for (const std::string& n : excluded) EXPECT_EQ(std::find(items.begin(), items.end(), n), items.end()) << n;
    }
    CloseForm(w);
  }

  // A change of the minimum or a date marks the counts stale and goes back
  // to all households; while a window sets itself up nothing is marked.
  TReportRegistrationForm* w = OpenForm({"Three"});
  ASSERT_TRUE(w->cxRadioButtonSelectHouseholds->Checked());
  ui().Retype(w->cxSpinEdit1, "3");
  EXPECT_TRUE(w->AttendanceCountsStale());
  EXPECT_TRUE(w->cxRadioButtonAllHouseholds->Checked());
  // The edit moved the choice to all households but left "Three" ticked, so going back to the
  // choice by name asks before dropping it. Answering yes clears the ticks and recounts.
  ui().Expect(Box::Question("Do you want to clear the current selection of Household Names?")).Answer(mrYes);
  ui().Click(w->cxRadioButtonSelectHouseholds);
  EXPECT_FALSE(w->AttendanceCountsStale());
  EXPECT_TRUE(w->cxCheckComboBoxHouseholds->CheckedItems().empty());
  // A global flag, so it has to be put back at once: left on, it would also silence the edit of
  // the "From" date that follows, which must mark the counts stale.
  AppSettingUpForm = true;
  w->cxDateEditTo->SetDate(EncodeDate(2025, 12, 31));
  AppSettingUpForm = false;
  EXPECT_FALSE(w->AttendanceCountsStale());
  EXPECT_TRUE(w->cxRadioButtonSelectHouseholds->Checked());
  ui().Retype(w->cxDateEditFrom, DateToStr(from));
  EXPECT_TRUE(w->AttendanceCountsStale());
  EXPECT_TRUE(w->cxRadioButtonAllHouseholds->Checked());
  CloseForm(w);
}

TEST_F(RegistrationFormTest, DatesAreCheckedBeforeEveryForm) {
  TReportRegistrationForm* w = OpenForm();
  // With both dates blank the box names the "To" date, which shows that it is tested before the
  // "From" date. The order of the two is tested last, as with 1 December to 30 November.
  const struct {
    const char* from;
    const char* to;
    const char* box;
    TDateEdit* TReportRegistrationForm::*focus;
  } cases[] = {
      {"", "", "The \"To\" date must not be blank.", &TReportRegistrationForm::cxDateEditTo},
      {"", "11/30/2025", "The \"From\" date must not be blank.", &TReportRegistrationForm::cxDateEditFrom},
      {"12/01/2025", "11/30/2025", "The \"To\" date must be greater than the \"From\" date.",
       &TReportRegistrationForm::cxDateEditTo},
  };
  for (const auto& c : cases) {
    // Needed on each pass, because the previous one ended on the blank form, where the date edits
    // are disabled and cannot be typed into.
    ui().Click(w->cxRadioButtonPrefilledForm);
    ui().Retype(w->cxDateEditFrom, c.from);
    ui().Retype(w->cxDateEditTo, c.to);
    // Focus is first moved away from both dates, so finding it on the faulty one afterwards proves
    // that the failed check put it there.
    ui().Focus(w->cxSpinEdit1);
    ui().Expect(Box::Error(c.box));
    ui().Click(w->btnPreview);
    EXPECT_TRUE((w->*c.focus)->Focused()) << c.box;
    // The blank forms check them too; their disabled edits keep no focus.
    ui().Click(w->cxRadioButtonBlankForm);
    ui().Expect(Box::Error(c.box));
    ui().Click(w->btnPreview);
  }
  EXPECT_TRUE(devices_->Jobs.empty());
  // Equal dates pass.
  w->cxDateEditFrom->SetDate(EncodeDate(2025, 11, 30));
  // Set from code rather than typed, since the loop left the window on the blank form with its
  // date edits disabled.
  w->cxDateEditTo->SetDate(EncodeDate(2025, 11, 30));
  EXPECT_TRUE(w->ValidateDates());
  CloseForm(w);
}

TEST_F(RegistrationFormTest, PrefilledClubberFormsPrintAPagePerHouseholdAndFeedTheLabels) {
  Home(701, "Adams");
  // The state is spelled out here and abbreviated for the other two, to show that a label prints
  // the state as it is stored.
  Home(702, "O'Brien", "Clubber", "Active", "Illinois");
  Home(703, "Carter");
  Exec("update Administration set Address_Line1 = '100 Church Road', City_State_Postal_Code = 'Wheaton, IL 60187'");
  TReportRegistrationForm* w = OpenForm({"Adams", "O'Brien"});
  size_t pages = 0;
  const std::string dump = PreviewDump(w, w->btnPreview, &pages);
  EXPECT_EQ(pages, 2u);
  for (const char* text : {"Clubber Registration", "Club Year: 2026-2027", "Adams", "O'Brien", "- CONFIDENTIAL -",
                           "Confidential: for club leaders only", "100 Church Road", "Wheaton, IL 60187"})
    EXPECT_NE(dump.find(text), std::string::npos) << text;
  EXPECT_EQ(dump.find("Carter"), std::string::npos);
  // A preview is enough to count as printed; no paper is needed before the labels become
  // available.
  EXPECT_TRUE(w->PrefilledPrinted());
  EXPECT_TRUE(w->cxButtonLabelsPreview->Enabled());
  // A second run over an overlapping set adds only the new household.
  ui().Check(w->cxCheckComboBoxHouseholds, {"Carter", "O'Brien"});
  PreviewDump(w, w->btnPreview);
  // Skipping leaves the first places of a partly used label sheet free. The count shown includes
  // them: 3 skipped and 3 households give 6.
  ui().Retype(w->cxSpinEditSkip, "3");
  std::string labels;
  ui().ExpectModal<TFormReportPreview>([&](TFormReportPreview& p, TUiDriver& d) {
    labels = p.Model().Dump();
    EXPECT_EQ(p.Model().PaperBin, "Manual Feed (Tray 1)");
    EXPECT_EQ(w->lblLabelCount->Caption(), "Count: 6");
    d.Click(p.btnClose);
  });
  ui().Click(w->cxButtonLabelsPreview);
  const size_t a = labels.find("The Adams Family"), c = labels.find("The Carter Family"),
               o = labels.find("The O'Brien Family");
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(c, std::string::npos);
  ASSERT_NE(o, std::string::npos);
  // Labels come out in name order, not in the order of the runs, so Carter, added last, stands
  // between Adams and O'Brien.
  EXPECT_LT(a, c);
  EXPECT_LT(c, o);
  EXPECT_EQ(labels.find("The Adams Family", a + 1), std::string::npos);
  EXPECT_NE(labels.find("Wheaton, Illinois  60187"), std::string::npos);
  EXPECT_NE(labels.find("Wheaton, IL  60187"), std::string::npos);
  // A skipped place is printed as a single dot, so three skipped places leave exactly three dots
  // in the dump.
  size_t dots = 0;
  for (size_t at = labels.find("\".\""); at != std::string::npos; at = labels.find("\".\"", at + 1)) ++dots;
  EXPECT_EQ(dots, 3u) << labels;
  CloseForm(w);
}

TEST_F(RegistrationFormTest, ThePrefilledFormShowsContactsMarksAndAllergies) {
  const int32_t kid = Home(711, "Evans");
  {
    // A query with a parameter, because the text contains a line break. On the form the break
    // becomes one space, and the allergies go in front with a slash: "Peanuts / Asthma inhaler".
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName("Ravir");
    q.SetSQL("update Person set Registration_Current = 'Yes', Allergies = 'Peanuts', Medical_Information = :vInfo "
             "where Person_ID = " + std::to_string(kid));
    q.ParamByName("vInfo")->SetAsString("Asthma\r\ninhaler");
    q.ExecSQL();
  }
  const int32_t second = Member(7112, "Zoe", "Sparks");
  // Medical information made only of spaces counts as none, so Zoe's entry prints as "Dust"
  // without a trailing slash.
  Exec("update Person set Allergies = 'Dust', Medical_Information = '   ' where Person_ID = " + std::to_string(second));
  // The last value marks the row as private, which is true of the cell phone only. Pager is a type
  // beyond the five that the form prints by itself.
  for (const char* row : {"'Home Phone', 'Phone', '630-555-0101', False", "'Cell Phone', 'Phone', '630-555-0199', True",
                          "'Pager', 'Phone', '630-555-0777', False"})
    Exec(std::string("insert into Communication (Household_ID, Type, Category, Display_As, IsPrivate) values (711, ") +
         row + ")");
  Exec("insert into Fee (Household_ID, Person_ID, Club_Year, Fee_Category, Fee_Description, Amount) values "
       "(711, " + std::to_string(kid) + ", '2026-2027', 'Book', 'Handbook', 12.50)");
  Exec("insert into Fee (Household_ID, Person_ID, Club_Year, Fee_Category, Fee_Description, Amount) values "
       "(711, " + std::to_string(second) + ", '2025-2026', 'Uniform', 'Vest', 10.00)");
  const auto lines = [](const std::string& dump, const std::string& text) {
    size_t n = 0;
    for (size_t at = dump.find("\"" + text + "\""); at != std::string::npos; at = dump.find("\"" + text + "\"", at + 1))
      ++n;
    return n;
  };
  TReportRegistrationForm* w = OpenForm({"Evans"});
  std::string dump = PreviewDump(w, w->btnPreview);
  // Work Phone, Emergency and E-mail print although the household has no such rows, while Pager
  // prints because it has one. A count of exactly one also shows that a stored number fills the
  // standing line of its type instead of adding a second.
  for (const char* type : {"Home Phone", "Work Phone", "Cell Phone", "Emergency", "E-mail", "Pager"})
    EXPECT_EQ(lines(dump, type), 1u) << type;
  EXPECT_EQ(lines(dump, "630-555-0101"), 1u);
  EXPECT_EQ(lines(dump, "630-555-0199"), 0u);
  // The star marks a private number, and "(private)" takes the place of the number itself. Once
  // private numbers are included, the star stays and the number replaces the word.
  EXPECT_EQ(lines(dump, "*"), 1u);
  EXPECT_EQ(lines(dump, "(private)"), 1u);
  EXPECT_EQ(lines(dump, "Peanuts / Asthma inhaler"), 1u);
  EXPECT_EQ(lines(dump, "Dust"), 1u);
  // The registered clubber and his current-year book fee are ticked; Zoe's
  // uniform fee is of last year.
  EXPECT_EQ(Occurrences(dump, " on\n"), 2u) << dump;
  ui().Check(w->cxCheckBoxIncludePrivate, true);
  dump = PreviewDump(w, w->btnPreview);
  EXPECT_EQ(lines(dump, "*"), 1u);
  EXPECT_EQ(lines(dump, "630-555-0199"), 1u);
  EXPECT_EQ(lines(dump, "(private)"), 0u);
  CloseForm(w);
}

TEST_F(RegistrationFormTest, TitlesAndTextsOfEachForm) {
  Home(721, "Foster");
  // A null club means that the name stored in Administration is expected. An empty string is
  // different: it is typed in as the user's own wording and must be kept empty, not replaced by
  // the stored name.
  const struct {
    TRadioButton* TReportRegistrationForm::*form;
    bool other;
    const char* title;
    const char* club;
  } cases[] = {
      {&TReportRegistrationForm::cxRadioButtonBlankForm, false, "Clubber Registration", nullptr},
      {&TReportRegistrationForm::cxRadioButtonBlankFormForLeaders, false, "Leader Registration", nullptr},
      {&TReportRegistrationForm::cxRadioButtonPrefilledForm, true, "Summer Camp", "Camp Ravir"},
      {&TReportRegistrationForm::cxRadioButtonPrefilledFormForLeaders, true, "", ""},
  };
  const std::string clubName = Value("select Club_Name from Administration");
  // Only the clubbers' terms are changed, so this sentence on a page tells which of the two terms
  // texts was used.
  Exec("update Report_Text set Text_Value = 'Sign below.' where ReportID = 200 and Text_Name = 'Terms_Conditions_Text'");
  for (const auto& c : cases) {
    TReportRegistrationForm* w = OpenForm({"Foster"}, "Clubber");
    ui().Click(w->*c.form);
    if (c.form == &TReportRegistrationForm::cxRadioButtonPrefilledForm) ui().Check(w->cxCheckComboBoxHouseholds, {"Foster"});
    // Foster is a clubber household and names no leader, so the choice by name would have nobody
    // to print for. Choosing all leaders gives the form its pages.
    if (c.form == &TReportRegistrationForm::cxRadioButtonPrefilledFormForLeaders) ui().Click(w->cxRadioButtonAllHouseholds);
    if (c.other) {
      ui().Click(w->cxRadioButtonOtherRegistration);
      ui().Retype(w->cxTextEditReportTitle, c.title);
      ui().Retype(w->cxTextEditReportClubName, c.club);
    }
    const std::string dump = PreviewDump(w, w->btnPreview);
    EXPECT_EQ(w->ReportTitleText, c.title);
    if (c.club) EXPECT_EQ(w->ReportClubNameText, c.club);
    const std::string club = c.club ? c.club : clubName;
    // An empty expected text is skipped here and for the title, since searching for a pair of
    // quotes would say nothing about the heading.
    if (!club.empty()) EXPECT_NE(dump.find("\"" + club + "\""), std::string::npos) << c.title;
    if (*c.title != 0) EXPECT_NE(dump.find(std::string("\"") + c.title + "\""), std::string::npos) << c.title;
    EXPECT_NE(dump.find("Club Year: 2026-2027"), std::string::npos) << c.title;
    // The clubber forms print the clubbers' terms, the leader forms their own.
    const bool clubbers = c.form == &TReportRegistrationForm::cxRadioButtonBlankForm ||
                          c.form == &TReportRegistrationForm::cxRadioButtonPrefilledForm;
    EXPECT_EQ(dump.find("Sign below.") != std::string::npos, clubbers) << c.title;
    CloseForm(w);
  }
}

TEST_F(RegistrationFormTest, MissingTermsAreLoggedAndShownAndTheFormStillPrints) {
  Home(731, "Gray");
  Exec("delete from Report_Text where ReportID = 200 and Text_Name = 'Terms_Conditions_Text'");
  Exec("delete from Report_Text where ReportID = 200 and Text_Name = 'Instructions_Prefilled_Clubber'");
  // Two texts are gone but the log may grow by one line only: missing terms are reported, missing
  // instructions are not.
  const int logged = Count("Error_Log");
  TReportRegistrationForm* w = OpenForm({"Gray"});
  ui().Expect(Box::Error("Error: DM1.tblReport_Text could not locate \"Terms_Conditions_Text\". Contact Tech Support."));
  const std::string dump = PreviewDump(w, w->btnPreview);
  EXPECT_NE(dump.find("Gray"), std::string::npos);
  EXPECT_EQ(Count("Error_Log"), logged + 1);
  // Read before the other forms are run, while the log still holds a single line with this prefix;
  // each later form adds its own.
  EXPECT_EQ(Value("select Error_Description from Error_Log where Error_Description like 'ReportRegistrationForm%'"),
            "ReportRegistrationForm (Prefilled): DM1.tblReport_Text could not locate \"Terms_Conditions_Text\"");
  // Each other form names itself in the log line.
  Exec("delete from Report_Text where ReportID = 200 and Text_Name = 'Terms_Conditions_Text_Ldr'");
  const struct {
    TRadioButton* TReportRegistrationForm::*form;
    const char* line;
  } cases[] = {
      {&TReportRegistrationForm::cxRadioButtonBlankForm,
       "ReportRegistrationForm (Blank form): DM1.tblReport_Text could not locate \"Terms_Conditions_Text\""},
      {&TReportRegistrationForm::cxRadioButtonBlankFormForLeaders,
       "ReportRegistrationForm (Blank Leader form): DM1.tblReport_Text could not locate \"Terms_Conditions_Text_Ldr\""},
  };
  for (const auto& c : cases) {
    // The window has been open since before the leader terms were deleted, so their absence being
    // noticed shows that texts are looked up at the time of the run and not kept from opening.
    ui().Click(w->*c.form);
    // The box repeats the log line without its leading form name: the part from "DM1" on, between
    // "Error: " and the closing advice. Deriving it keeps the two wordings in step.
    ui().Expect(Box::Error("Error: " + std::string(c.line).substr(std::string(c.line).find("DM1")) +
                           ". Contact Tech Support."));
    EXPECT_TRUE(Has(PreviewDump(w, w->btnPreview), "Terms and Conditions"));
    EXPECT_EQ(Count("Error_Log where Error_Description = " + QuotedSqlText(c.line)), 1) << c.line;
  }
  CloseForm(w);
}

TEST_F(RegistrationFormTest, AnEmptySelectionIsInformationAndNothingPrints) {
  const struct {
    TRadioButton* TReportRegistrationForm::*form;
    const char* box;
  } cases[] = {
      {&TReportRegistrationForm::cxRadioButtonPrefilledForm, "No households match the selection criteria."},
      {&TReportRegistrationForm::cxRadioButtonPrefilledFormForLeaders, "No Leaders match the selection criteria."},
  };
  for (const auto& c : cases) {
    // No names are passed, no session rows are added and the minimum stays as the window sets it,
    // so nobody qualifies for either form.
    TReportRegistrationForm* w = OpenForm();
    ui().Click(w->*c.form);
    ui().Expect(Box::Information(c.box));
    ui().Click(w->btnPrint);
    EXPECT_TRUE(devices_->Jobs.empty());
    // A run that found nobody must not count as printed, as that state is what goes with the label
    // buttons being enabled.
    EXPECT_FALSE(w->PrefilledPrinted());
    CloseForm(w);
  }
}

TEST_F(RegistrationFormTest, TheReportSeamOpensThisWindow) {
  Home(801, "Adams");
  // The checks run inside the handler, while the window is open, because ShowReport opens it as a
  // modal window and the test never holds a pointer to it.
  ui().ExpectModal<TReportRegistrationForm>([](TReportRegistrationForm& f, TUiDriver& d) {
    EXPECT_TRUE(f.cxRadioButtonPrefilledForm->Checked());
    EXPECT_EQ(f.cxCheckComboBoxHouseholds->CheckedItems(), (std::vector<std::string>{"Adams"}));
    d.Click(f.btnClose);
  });
  // Has to come before ShowReport, which is given the window class only as a string.
  RegisterReportWindows();
  TFormManager::ShowReport("TReportRegistrationForm", "Registration Form", {"Adams"}, "Clubber");
}

// The ruled lines of the dump as "left-right" pairs, inches from the paper.
std::set<std::string> LineSpans(const std::string& aDump) {
  std::set<std::string> spans;
  static const std::regex line(R"(^line ([0-9.]+),([0-9.]+)-([0-9.]+),([0-9.]+) )");
  std::istringstream in(aDump);
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    if (std::regex_search(l, m, line) && m[2] == m[4]) spans.insert(m[1].str() + "-" + m[3].str());
  }
  return spans;
}

// Builds a key for LineSpans from measures that start at the left margin, half an inch from the
// paper's edge. Span(0.125, 0.396) gives "0.6250-1.0210". The keys are compared as text, so the
// four decimals must match those of the dump.
std::string Span(double aLeft, double aWidth) {
  return FormatFloat("0.0000", 0.5 + aLeft) + "-" + FormatFloat("0.0000", 0.5 + aLeft + aWidth);
}

TEST_F(RegistrationFormTest, MedicalColumnsCloseUpOverTheOptionsLeftOut) {
  Home(741, "Hale");
  Exec("update Report_Text set Text_Value = 'Tell us about allergies.' where ReportID = 200 and "
       "Text_Name = 'Reg_Medical_Alternate_Text'");
  // Lefts and widths in inches from the left margin; a zero width: left out.
  struct TCol {
    double left, width;
  };
  // Columns left out give their room to the others, and the allergies column always ends at 7.625:
  // 5.951 + 1.674 with all options, 3.361 + 4.264 with none. Without the dentist the doctor column
  // widens from 1.5 to 2.0 and insurance moves from 3.791 to 2.861. The pre-filled form differs in
  // a slightly wider Td column, 0.65 against 0.63, which shifts the allergies after it.
  const struct {
    const char* name;
    bool prefilled, dentist, insurance, tetanus;
    TCol doctor, dentistCol, insuranceCol, lastTd, allergies;
  } cases[] = {
      {"blank, all", false, true, true, true, {0.611, 1.5}, {2.201, 1.5}, {3.791, 1.35}, {5.231, 0.63}, {5.951, 1.674}},
      {"blank, no dentist", false, false, true, true, {0.611, 2.0}, {0, 0}, {2.861, 1.35}, {4.461, 0.63}, {5.341, 2.284}},
      {"blank, no insurance", false, true, false, true, {0.611, 1.5}, {2.201, 1.5}, {0, 0}, {4.041, 0.63}, {4.921, 2.704}},
      {"blank, no tetanus", false, true, true, false, {0.611, 1.5}, {2.201, 1.5}, {3.791, 1.35}, {0, 0}, {5.481, 2.144}},
      {"blank, none", false, false, false, false, {0.611, 2.0}, {0, 0}, {0, 0}, {0, 0}, {3.361, 4.264}},
      {"pre-filled, all", true, true, true, true, {0.611, 1.5}, {2.201, 1.5}, {3.791, 1.35}, {5.231, 0.65}, {6.131, 1.494}},
      {"pre-filled, no dentist", true, false, true, true, {0.611, 2.0}, {0, 0}, {2.861, 1.35}, {4.461, 0.65}, {5.361, 2.264}},
      {"pre-filled, no insurance", true, true, false, true, {0.611, 1.5}, {2.201, 1.5}, {0, 0}, {4.041, 0.65}, {4.941, 2.684}},
      {"pre-filled, no tetanus", true, true, true, false, {0.611, 1.5}, {2.201, 1.5}, {3.791, 1.35}, {0, 0}, {5.481, 2.144}},
      {"pre-filled, none", true, false, false, false, {0.611, 2.0}, {0, 0}, {0, 0}, {0, 0}, {3.361, 4.264}},
  };
  TReportRegistrationForm* w = OpenForm({"Hale"});
  for (const auto& c : cases) {
    ui().Click(c.prefilled ? w->cxRadioButtonPrefilledForm : w->cxRadioButtonBlankForm);
    if (c.prefilled) ui().Check(w->cxCheckComboBoxHouseholds, {"Hale"});
    ui().Click(w->cxRadioButtonMedical);
    ui().Check(w->cxCheckBoxDentistInfo, c.dentist);
    ui().Check(w->cxCheckBoxInsuranceInfo, c.insurance);
    ui().Check(w->cxCheckBoxLastTdShot, c.tetanus);
    const std::string dump = PreviewDump(w, w->btnPreview);
    const std::set<std::string> spans = LineSpans(dump);
    // This narrow first column is ruled whatever the options are, so it stands for the grid as a
    // whole; its absence is used further down to show that the grid is gone.
    EXPECT_TRUE(spans.count(Span(0.125, 0.396))) << c.name;
    // A column of zero width has no span to look for. That the dentist and Td columns are really
    // gone is shown by their headings, which must not occur at all.
    for (const TCol& col : {c.doctor, c.dentistCol, c.insuranceCol, c.lastTd, c.allergies})
      if (col.width > 0) EXPECT_TRUE(spans.count(Span(col.left, col.width))) << c.name << " " << Span(col.left, col.width);
    EXPECT_EQ(Occurrences(dump, "Dentist Name and Phone"), c.dentist ? 1u : 0u) << c.name;
    EXPECT_EQ(Occurrences(dump, "Last Td Shot"), c.tetanus ? 1u : 0u) << c.name;
    EXPECT_EQ(Occurrences(dump, "Allergies / Meds / Special Needs"), 1u) << c.name;
    EXPECT_FALSE(Has(dump, "Tell us about allergies.")) << c.name;
  }
  // The alternate text takes the grid's place on both forms.
  for (TRadioButton* form : {w->cxRadioButtonBlankForm, w->cxRadioButtonPrefilledForm}) {
    ui().Click(form);
    // Ticked again after the switch from the blank form, so that there is a household to print
    // whatever the switch did to the selection.
    if (form == w->cxRadioButtonPrefilledForm) ui().Check(w->cxCheckComboBoxHouseholds, {"Hale"});
    ui().Click(w->cxRadioButtonMedicalAlternate);
    const std::string dump = PreviewDump(w, w->btnPreview);
    EXPECT_TRUE(Has(dump, "Tell us about allergies."));
    EXPECT_EQ(dump.find("Doctor Name and Phone"), std::string::npos);
    EXPECT_EQ(dump.find("Allergies / Meds"), std::string::npos);
    EXPECT_FALSE(LineSpans(dump).count(Span(0.125, 0.396)));
  }
  CloseForm(w);
}

TEST_F(RegistrationFormTest, TheSchoolColumnOrACustomHeadingAndTheNarrowColumn) {
  const int32_t kid = Home(751, "Ives");
  Exec("update Person set School_Name = 'Lincoln Elementary' where Person_ID = " + std::to_string(kid));
  TReportRegistrationForm* w = OpenForm({"Ives"});
  std::string dump = PreviewDump(w, w->btnPreview);
  EXPECT_TRUE(Has(dump, "School"));
  EXPECT_TRUE(Has(dump, "Lincoln Elementary"));
  ui().Click(w->cxRadioButtonCustomHeading1);
  ui().Retype(w->cxTextEditCustomHeading, "Shirt Size");
  dump = PreviewDump(w, w->btnPreview);
  EXPECT_TRUE(Has(dump, "Shirt Size"));
  // The custom heading takes over the whole column: the word School goes, and so does the school
  // name stored for the child, leaving room to write in.
  EXPECT_FALSE(Has(dump, "School"));
  EXPECT_FALSE(Has(dump, "Lincoln Elementary"));
  // The blank form takes both headings.
  ui().Click(w->cxRadioButtonBlankForm);
  ui().Retype(w->cxTextEditCustomNarrowHeading, "Bus");
  dump = PreviewDump(w, w->btnPreview);
  // Not typed again for this form; the heading entered while the pre-filled form was chosen
  // carries over.
  EXPECT_TRUE(Has(dump, "Shirt Size"));
  EXPECT_TRUE(Has(dump, "Bus"));
  EXPECT_TRUE(Has(dump, "Child's First and Last Name"));
  EXPECT_FALSE(Has(dump, "School"));
  EXPECT_EQ(Occurrences(dump, "\ncheck "), 5u * 2 + 5);  // need-book and uniform squares, five text boxes
  EXPECT_TRUE(Has(dump, "Signature of Parent/Guardian"));
  CloseForm(w);
}

TEST_F(RegistrationFormTest, TheFeeSummaryAndTheOfficeUseTextPerHousehold) {
  Home(761, "Alpha");
  const int32_t kid = Home(762, "Beta");
  Exec("update Report_Text set Text_Value = 'Checked by:' where ReportID = 200 and Text_Name = 'OfficeUse_Text'");
  // Adds a fee of the current club year to household 762. Person 0 makes it a fee of the household
  // itself, which counts in the total but does not appear in the fee list.
  const auto fee = [this](int32_t aPerson, const char* aAmount) {
    Exec("insert into Fee (Household_ID, Person_ID, Club_Year, Fee_Category, Fee_Description, Amount) values (762, " +
         std::to_string(aPerson) + ", '2026-2027', 'Dues', 'Club dues', " + aAmount + ")");
  };
  fee(kid, "45.00");
  fee(0, "12.50");  // a household-level fee
  Exec("insert into Fee (Household_ID, Person_ID, Club_Year, Fee_Category, Fee_Description, Amount) values "
       "(762, " + std::to_string(kid) + ", '2025-2026', 'Dues', 'Last year', 30.00)");
  // A discount is stored as a payment with its own type, yet the summary shows it apart from the
  // cash. Beta owes 45.00 + 12.50 = 57.50, and less 0.01 and 20.00 that leaves 37.49.
  for (const char* payment : {"'Discount', 0.01", "'Cash', 20.00"})
    Exec(std::string("insert into Payment (Household_ID, Club_Year, Type, Amount) values (762, '2026-2027', ") +
         payment + ")");
  TReportRegistrationForm* w = OpenForm({"Alpha", "Beta"});
  ui().Check(w->cxCheckBoxDisplayFeeSummary, true);
  std::string alpha, beta;
  // PreviewDump returns the pages as one text, so the preview is handled here to read each
  // household's page by itself.
  ui().ExpectModal<TFormReportPreview>([&](TFormReportPreview& p, TUiDriver& d) {
    ASSERT_EQ(p.Model().Pages.size(), 2u);
    alpha = p.Model().DumpPage(0);
    beta = p.Model().DumpPage(1);
    d.Click(p.btnClose);
  });
  ui().Click(w->btnPreview);
  ASSERT_TRUE(Has(alpha, "Alpha"));
  // Each page holds its own household's clubbers and fees only.
  EXPECT_TRUE(Has(alpha, "Kid761 Tester"));
  EXPECT_FALSE(Has(alpha, "Kid762 Tester"));
  EXPECT_TRUE(Has(beta, "Kid762 Tester"));
  EXPECT_FALSE(Has(beta, "Kid761 Tester"));
  EXPECT_FALSE(Has(alpha, "$45.00"));
  // Alpha has no fees, so total due, total paid and balance are zero, and the discount line is
  // left out altogether rather than shown as zero.
  EXPECT_EQ(Occurrences(alpha, "\"$0.00\""), 3u);
  EXPECT_FALSE(Has(alpha, "Discounts:"));
  // The font size is followed directly by the colour, which means that the label is not bold. Bold
  // is kept for a balance still owed, as on Beta's page.
  EXPECT_NE(alpha.find("\"Balance:\" Arial 8 #"), std::string::npos);
  // The office-use text fills the box of a household without listed fees; on Beta's page the fee
  // list takes that place.
  EXPECT_TRUE(Has(alpha, "Checked by:"));

  ASSERT_TRUE(Has(beta, "Beta"));
  for (const char* text : {"Total Due:", "$57.50", "Discounts:", "$0.01", "Total Paid:", "$20.00", "$45.00"})
    EXPECT_TRUE(Has(beta, text)) << text;
  EXPECT_NE(beta.find("\"$37.49\" Arial 8 bold"), std::string::npos) << beta;
  EXPECT_NE(beta.find("\"Balance:\" Arial 8 bold"), std::string::npos);
  // The fee list names members' fees only; last year's fee counts nowhere.
  EXPECT_FALSE(Has(beta, "$12.50"));
  EXPECT_FALSE(Has(beta, "$30.00"));
  EXPECT_FALSE(Has(beta, "Checked by:"));
  // Without the summary every household's box holds the office-use text.
  ui().Check(w->cxCheckBoxDisplayFeeSummary, false);
  const std::string dump = PreviewDump(w, w->btnPreview);
  EXPECT_EQ(Occurrences(dump, "\"Checked by:\""), 2u);
  EXPECT_FALSE(Has(dump, "Total Due:"));
  CloseForm(w);
}

TEST_F(RegistrationFormTest, LeaderFormsPrintTheirHistoriesAndTheMedicalBox) {
  const int32_t leader = Home(771, "Irwin", "Leader");
  const std::string name = "Tester, Kid771";
  // Six years of service, one more than the form has room for, so that the oldest is left out and
  // the note about further records appears. The single training record below stays under its limit
  // and must bring no such note.
  for (int year = 2020; year <= 2025; ++year)
    Exec("insert into Leader_Service (Person_ID, Club_Year, Club_Name, Leadership_Role) values (" +
         std::to_string(leader) + ", '" + std::to_string(year) + "-" + std::to_string(year + 1) +
         "', 'Sparks', 'Leader')");
  Exec("insert into Leader_Training (Person_ID, Description, Date_Completed, Club_Year) values (" +
       std::to_string(leader) + ", 'First Aid', '2025-10-04', '2025-2026')");
  Exec("update Person set Medical_Information = 'Allergic to bee stings; carries an epinephrine pen at all times "
       "and asks that a second pen be kept in the first aid kit' where Person_ID = " + std::to_string(leader));
  TReportRegistrationForm* w = OpenForm({name}, "Leader");
  size_t pages = 0;
  const std::string dump = PreviewDump(w, w->btnPreview, &pages);
  EXPECT_EQ(pages, 1u);
  for (const char* text : {"Leader Registration", "Kid771 Tester", "Tester, Kid771", "First Aid", "Ravir Service History",
                           "... more service records are on file",
                           "* Phone numbers and E-Mail addresses marked as private will be considered confidential"})
    EXPECT_NE(dump.find(text), std::string::npos) << text;
  EXPECT_EQ(dump.find("more training records"), std::string::npos);
  // Five of six, newest first.
  size_t previous = 0;
  for (int year = 2025; year >= 2021; --year) {
    const size_t at = dump.find("\"" + std::to_string(year) + "-" + std::to_string(year + 1) + "\"");
    ASSERT_NE(at, std::string::npos) << year;
    // Each year has to stand further on in the dump than the year before it in this loop, which
    // proves the order from newest to oldest.
    EXPECT_GT(at, previous) << year;
    previous = at;
  }
  EXPECT_FALSE(Has(dump, "2020-2021"));
  // The medical information wraps inside its box.
  std::istringstream in(dump);
  size_t wrapped = 0;
  // Counts the texts that start at 5.0000 inches from the left, where the medical box writes. Two
  // or more mean that the long sentence was broken into lines, and its last word, "kit", shows
  // that the end was not cut off.
  for (std::string l; std::getline(in, l);)
    if (l.find("text 5.0000,") == 0) ++wrapped;
  EXPECT_GE(wrapped, 2u) << dump;
  EXPECT_NE(dump.find("bee stings"), std::string::npos);
  EXPECT_NE(dump.find("kit"), std::string::npos);

  // The blank leader form prints its fixed headings.
  ui().Click(w->cxRadioButtonBlankFormForLeaders);
  const std::string blank = PreviewDump(w, w->btnPreview);
  for (const char* text : {"Leader's Name:", "First / Last:", "(the year will be kept private)", "Training History",
                           "Description of Training / Events", "Medical Information", "Service Opportunities",
                           "Terms and Conditions", "Signature of Leader", "- Please Print -"})
    EXPECT_TRUE(Has(blank, text)) << text;
  EXPECT_EQ(blank.find("Irwin"), std::string::npos);
  CloseForm(w);
}

TEST_F(RegistrationFormTest, TheThirtyFirstLabelStartsPageTwo) {
  std::vector<std::string> names;
  for (int i = 1; i <= 31; ++i) {
    // Two digits keep the order by name equal to the order by number. Without the zero, Label10
    // would sort before Label2 and the last label would not be Label31.
    const std::string n = FormatFloat("00", i);
    Home(800 + i, "Label" + n);
    names.push_back("Label" + n);
  }
  TReportRegistrationForm* w = OpenForm(names);
  // The label run takes its households from the forms already run, so this preview is needed even
  // though its dump is thrown away.
  PreviewDump(w, w->btnPreview);
  std::string first, second;
  ui().ExpectModal<TFormReportPreview>([&](TFormReportPreview& p, TUiDriver& d) {
    ASSERT_EQ(p.Model().Pages.size(), 2u);
    first = p.Model().DumpPage(0);
    second = p.Model().DumpPage(1);
    d.Click(p.btnClose);
  });
  ui().Click(w->cxButtonLabelsPreview);
  // Returns the position of a text as "text L,T": it goes back from the text to the start of its
  // dump line and cuts at the second space. On the first line the backward search finds nothing,
  // and adding one to that result gives 0, the start of the dump. A missing text gives an empty
  // string.
  const auto box = [](const std::string& aDump, const std::string& aText) {
    const size_t at = aDump.find("\"" + aText + "\"");
    if (at == std::string::npos) return std::string();
    const size_t start = aDump.rfind('\n', at) + 1;
    return aDump.substr(start, aDump.find(' ', aDump.find(' ', start) + 1) - start);  // "text L,T"
  };
  EXPECT_FALSE(box(first, "The Label01 Family").empty());
  EXPECT_TRUE(box(first, "The Label31 Family").empty());
  // The first label of the second sheet must sit exactly where the first label of the first sheet
  // does. The check that Label01 has a position keeps this from passing with two empty strings.
  EXPECT_EQ(box(second, "The Label31 Family"), box(first, "The Label01 Family"));
  EXPECT_FALSE(box(first, "The Label30 Family").empty());
  CloseForm(w);
}

}  // namespace
}  // namespace kstest::foundation

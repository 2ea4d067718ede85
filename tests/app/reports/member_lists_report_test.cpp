// The birthday list: the range's two forms, the birthday of the range, its
// weekday and age, the age options, the birth date by locale, the titles.
// The medical list: the marked members of the year, their optional lines,
// every household contact and the confidential captions.
// The photo list: the cards of clubbers and leaders, the phones, the
// photo box and the groups' pages and subtitles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "app/foundation/dm0.h"
#include "app/reports/member_lists_report.h"
#include "engine/access/table.h"
#include "platform/runtime/datetime.h"
#include "platform/ui/pictures.h"
#include "tests/app/reports/report_fixture.h"

namespace kstest::foundation {
namespace {

// The text runs of a run, in page order.
struct TPrintedText {
  std::vector<std::string> Runs;
  bool Has(const std::string& aText) const { return Index(aText) >= 0; }
  int Index(const std::string& aText) const {
    for (size_t i = 0; i < Runs.size(); ++i)
      if (Runs[i] == aText) return static_cast<int>(i);
    return -1;
  }
};

class BirthdayListTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    RegisterReportWindows();
    Exec("delete from Report_Mod where ReportID = 110");
    // Only the test's own members have birthdays.
    Exec("update Person set Birth_Date = null, BDate_Hidden = null");
    Exec("update Household set Address_Line1 = '12 Elm St', City = 'Springfield', State = 'IL', Postal_Code = '62701' "
         "where Household_ID = 9001");
  }
  void TearDown() override {
    Main().SetLocaleCode("");
    ReportTest::TearDown();
  }

  void Born(int32_t aID, const std::string& aFirst, int y, int m, int d, const std::string& aType = "Clubber") {
    Member(aID, aFirst, aType == "Clubber" ? "Sparks" : "T&T", aType);
    Exec("update Person set Last_Name = 'Adams', Gender = 'Female', Birth_Date = '" + Iso(y, m, d) +
         "', BDate_Hidden = '" + Iso(2000, m, d) + "' where Person_ID = " + std::to_string(aID));
  }
  static std::string Iso(int y, int m, int d) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
    return text;
  }

  TReportBirthdayList* Open() {
    auto* w = MakeForm<TReportBirthdayList>(Application, std::string("Clubber"), std::vector<std::string>{});
    w->Show();
    return w;
  }
  void Range(TReportBirthdayList* w, const std::string& aFrom, const std::string& aTo) {
    ui().Retype(w->dateeditFrom, aFrom);
    ui().Retype(w->dateeditTo, aTo);
  }
  // Moves the UI clock forward to noon of that day.
  void Today(int y, int m, int d) {
    const TDateTime target = EncodeDate(y, m, d) + 0.5;
    const double days = target - UiNow();
    ASSERT_GE(days, 0);
    ui().Advance(static_cast<int64_t>(days * 24 * 3600 * 1000));
  }
  TPrintedText Run(TReportBirthdayList* w) {
    w->PrepareReport();
    TReportRunOptions options;
    options.PrintDateTime = EncodeDate(2026, 12, 16);
    TPrintedText out;
    for (const TPage& p : RunReport(w->GetReportToPrint(), options).Pages)
      for (const TPageItem& i : p.Items)
        if (i.Kind == TPageItemKind::Text) out.Runs.push_back(i.Text);
    return out;
  }
};

TEST_F(BirthdayListTest, TheBirthdayOfTheRangeGivesTheWeekdayAndTheAgeTurned) {
  Born(9301, "Lily", 2015, 12, 28);
  Born(9302, "Noah", 2018, 1, 5);
  Born(9303, "Ava", 2018, 1, 15);  // outside every range below
  Born(9304, "Mia", 2016, 11, 18);
  Born(9305, "Leap", 2016, 2, 29);
  Born(9306, "Zoe", 2016, 12, 3);
  struct TCase {
    int Y, M, D;  // today, in increasing order
    const char* From;
    const char* To;
    const char* Name;
    const char* AgeText;
    const char* WeekDay;
  };
  const TCase cases[] = {
      // Over the year end: the January birthdays are next year's.
      {2026, 12, 20, "12/20/2026", "1/10/2027", "Lily Adams", "will be 11", "Monday"},
      {2026, 12, 20, "12/20/2026", "1/10/2027", "Noah Adams", "will be 9", "Tuesday"},
      {2026, 12, 20, "12/1/2026", "12/7/2026", "Zoe Adams", "just turned 10", "Thursday"},
      // 29 February is 28 February without a leap day.
      {2026, 12, 20, "2/20/2027", "3/5/2027", "Leap Adams", "will be 11", "Sunday"},
      {2027, 11, 15, "11/15/2027", "11/21/2027", "Mia Adams", "will be 11", "Thursday"},
      {2027, 11, 20, "11/15/2027", "11/21/2027", "Mia Adams", "just turned 11", "Thursday"},
      {2027, 11, 20, "2/20/2028", "3/5/2028", "Leap Adams", "will be 12", "Tuesday"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.From) + " " + c.Name);
    Today(c.Y, c.M, c.D);
    TReportBirthdayList* w = Open();
    Range(w, c.From, c.To);
    const TPrintedText printed = Run(w);
    const int at = printed.Index(c.Name);
    ASSERT_GE(at, 0);
    EXPECT_TRUE(printed.Has(c.AgeText));
    EXPECT_TRUE(printed.Has(c.WeekDay));
    EXPECT_FALSE(printed.Has("Ava Adams"));
    ui().Click(w->btnClose);
    ui().Pump();
  }
}

TEST_F(BirthdayListTest, OverTheYearEndJanuaryComesFirstAndOnlyTheRangeIsListed) {
  Born(9301, "Lily", 2015, 12, 28);
  Born(9302, "Noah", 2018, 1, 5);
  Born(9303, "Ava", 2018, 1, 15);
  Born(9304, "Mia", 2016, 12, 19);
  TReportBirthdayList* w = Open();
  Range(w, "12/20/2026", "1/10/2027");
  const TPrintedText printed = Run(w);
  ASSERT_TRUE(printed.Has("Noah Adams"));
  ASSERT_TRUE(printed.Has("Lily Adams"));
  EXPECT_LT(printed.Index("Noah Adams"), printed.Index("Lily Adams"));
  EXPECT_FALSE(printed.Has("Ava Adams"));
  EXPECT_FALSE(printed.Has("Mia Adams"));
  EXPECT_TRUE(printed.Has("Birthday List - 12/20/2026 to 1/10/2027"));
  ui().Click(w->btnClose);
  ui().Pump();
}

TEST_F(BirthdayListTest, TheAgeOptionsTheLocalesBirthDateThePronunciationAndTheTitles) {
  Born(9301, "Lily", 2016, 11, 18);
  Born(9302, "Leo", 1980, 11, 19, "Leader");
  Exec("update Person set Pronunciation = 'Lee-uh' where Person_ID = 9301");
  struct TCase {
    const char* Option;
    const char* Locale;
    const char* LilyDate;
    const char* LilyAge;  // "" none
    const char* LeoDate;
    const char* LeoAge;
  };
  const TCase cases[] = {
      {"Show age only for clubbers", "0409", "11/18/2016", "just turned 10", "11/19", ""},
      {"Show age for all members", "0409", "11/18/2016", "just turned 10", "11/19/1980", "just turned 46"},
      {"Do not show any ages", "0409", "11/18", "", "11/19", ""},
      {"Show age only for clubbers", "1009", "18/11/2016", "just turned 10", "19/11", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Option) + " " + c.Locale);
    Main().SetLocaleCode(c.Locale);
    TReportBirthdayList* w = Open();
    ui().Select(w->memberTypeComboBox, "Clubbers and Leaders");
    ui().Select(w->cxRadioGroupAge, c.Option);
    Range(w, "11/15/2026", "11/21/2026");
    const TPrintedText printed = Run(w);
    EXPECT_TRUE(printed.Has(c.LilyDate));
    EXPECT_TRUE(printed.Has(c.LeoDate));
    for (const char* age : {c.LilyAge, c.LeoAge})
      if (*age != 0) EXPECT_TRUE(printed.Has(age)) << age;
    if (*c.LeoAge == 0) EXPECT_FALSE(printed.Has("just turned 46"));
    if (*c.LilyAge == 0) EXPECT_FALSE(printed.Has("just turned 10"));
    EXPECT_TRUE(printed.Has("pronounced \"Lee-uh\""));
    EXPECT_TRUE(printed.Has("Birthday List - 11/15/2026 to 11/21/2026"));
    EXPECT_TRUE(printed.Has("All Clubs "));
    EXPECT_TRUE(printed.Has("Clubbers and Leaders  with Status = (All Statuses)") ||
                printed.Has("Clubbers and Leaders  with Status = "));
    ui().Click(w->btnClose);
    ui().Pump();
  }
}

TEST_F(BirthdayListTest, TheSortOrdersByClubTeamAndBirthday) {
  Born(9301, "Eve", 2016, 11, 16);
  Born(9302, "Bea", 2016, 11, 18);
  Born(9303, "Cal", 2016, 11, 15);
  Exec("update Role set Team_Name = 'Eagles' where Person_ID = 9301");
  Exec("update Role set Team_Name = 'Blue Jays' where Person_ID = 9302");
  Exec("update Role set Club_Name = 'T&T', Team_Name = 'Aardvarks' where Person_ID = 9303");
  struct TCase {
    const char* SortBy;
    std::vector<std::string> Names;
  };
  const TCase cases[] = {
      {"Birthday (month and day)", {"Cal Adams", "Eve Adams", "Bea Adams"}},
      {"Club, Birthday", {"Eve Adams", "Bea Adams", "Cal Adams"}},
      {"Club, Team, Birthday", {"Bea Adams", "Eve Adams", "Cal Adams"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.SortBy);
    TReportBirthdayList* w = Open();
    ui().Select(w->cxRadioGroupSortBy, c.SortBy);
    Range(w, "11/15/2026", "11/21/2026");
    const TPrintedText printed = Run(w);
    std::vector<std::string> names;
    for (const std::string& run : printed.Runs)
      if (run.size() > 6 && run.substr(run.size() - 6) == " Adams") names.push_back(run);
    EXPECT_EQ(names, c.Names);
    ui().Click(w->btnClose);
    ui().Pump();
  }
}

// With shading on, every other line lies on the colour, the first one too.
TEST_F(BirthdayListTest, ShadingAlternatesPerLineStartingShaded) {
  Born(9301, "Ann", 2016, 11, 15);
  Born(9302, "Bea", 2016, 11, 16);
  Born(9303, "Cal", 2016, 11, 17);
  TReportBirthdayList* w = Open();
  ui().Select(w->cxRadioGroupSortBy, "Birthday (month and day)");
  ui().Check(w->applyShadingCheckBox, true);
  ui().Select(w->applyShadingColorCombo, "LightBlue");
  Range(w, "11/15/2026", "11/21/2026");
  w->PrepareReport();
  TReportRunOptions options;
  options.PrintDateTime = EncodeDate(2026, 12, 16);
  const TPageModel model = RunReport(w->GetReportToPrint(), options);
  ASSERT_EQ(model.Pages.size(), 1u);
  const auto shaded = [&](const std::string& aName) {
    for (const TPageItem& t : model.Pages[0].Items) {
      if (t.Kind != TPageItemKind::Text || t.Text != aName) continue;
      for (const TPageItem& r : model.Pages[0].Items)
        if (r.Kind == TPageItemKind::Rectangle && r.Brush.Color == TColor(0xE6D8AD) && r.Box.Top <= t.Box.Top &&
            r.Box.Bottom >= t.Box.Bottom)
          return true;
      return false;
    }
    ADD_FAILURE() << "no line of " << aName;
    return false;
  };
  EXPECT_TRUE(shaded("Ann Adams"));
  EXPECT_FALSE(shaded("Bea Adams"));
  EXPECT_TRUE(shaded("Cal Adams"));
  ui().Click(w->btnClose);
  ui().Pump();
}

TEST_F(BirthdayListTest, PrintNeedsBothDatesAndNoMemberIsTheInformation) {
  TReportBirthdayList* w = Open();
  EXPECT_EQ(w->Caption(), "Report:  Birthday List");
  // Set up on the club date and six days on.
  EXPECT_EQ(w->dateeditFrom->Text(), "11/11/2026");
  EXPECT_EQ(w->dateeditTo->Text(), "11/17/2026");
  EXPECT_TRUE(w->btnPreview->Enabled());
  ui().Retype(w->dateeditTo, "");
  EXPECT_FALSE(w->btnPrint->Enabled());
  EXPECT_FALSE(w->btnPreview->Enabled());
  ui().Retype(w->dateeditTo, "11/17/2026");
  EXPECT_TRUE(w->btnPreview->Enabled());
  ui().Expect(Box::Information("No records match the selection criteria."));
  ui().Click(w->btnPreview);
  ui().Pump();
  ui().Click(w->btnClose);
  ui().Pump();
}

class MedicalListTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    RegisterReportWindows();
    Exec("delete from Report_Mod where ReportID = 161");
    Exec("update Person set MedList_Print = 'No'");
    Exec("update \"Option\" set Report_Confidential_Text = '- CONFIDENTIAL -'");
    SortByFirstName = false;
  }
  void TearDown() override {
    SortByFirstName = false;
    ReportTest::TearDown();
  }
  void Marked(int32_t aID, const std::string& aFirst, const std::string& aLast, const std::string& aSet) {
    Member(aID, aFirst, "Sparks");
    Exec("update Person set MedList_Print = 'Yes', Last_Name = '" + aLast + "', Filing_Name = '" + aLast + ", " +
         aFirst + "'" + aSet + " where Person_ID = " + std::to_string(aID));
  }
  TPrintedText Run(TReportMedicalList* w) {
    w->PrepareReport();
    TReportRunOptions options;
    options.PrintDateTime = EncodeDate(2026, 12, 16);
    TPrintedText out;
    for (const TPage& p : RunReport(w->GetReportToPrint(), options).Pages)
      for (const TPageItem& i : p.Items)
        if (i.Kind == TPageItemKind::Text) out.Runs.push_back(i.Text);
    return out;
  }
  TReportMedicalList* Open() {
    auto* w = MakeForm<TReportMedicalList>(Application, std::string("Clubber"), std::vector<std::string>{});
    w->Show();
    return w;
  }
};

TEST_F(MedicalListTest, OnlyMarkedMembersOfTheYearByFilingNameWithTheirSetLinesAndEveryContact) {
  Marked(9401, "Lily", "Adams",
         ", Nickname = 'Lil', Allergies = 'Peanuts', Doctor_Name_Phone = 'Dr. Hall 555-0101', Special_Needs = 'Yes', "
         "Last_Td_Shot = '2024-05-01', Medical_Information = 'Carries an inhaler'");
  Marked(9402, "Noah", "Baker", ", Special_Needs = 'No'");
  Member(9403, "Ava", "Sparks");  // not marked
  Marked(9404, "Mia", "Cole", "");
  Exec("delete from Role where Person_ID = 9404");  // no role of the year
  Exec("insert into Communication (Household_ID, Category, Type, Display_As, Contact_Person, IsPrivate) values "
       "(9001, 'Phone', 'Home Phone', '(555) 123-4567', 'Mom', False)");
  Exec("insert into Communication (Household_ID, Category, Type, Display_As, Contact_Person, IsPrivate) values "
       "(9001, 'Phone', 'Cell Phone', '(555) 987-6543', 'Dad', True)");
  TReportMedicalList* w = Open();
  const TPrintedText printed = Run(w);
  ASSERT_TRUE(printed.Has("Adams, Lily  (Lil)  "));
  ASSERT_TRUE(printed.Has("Baker, Noah "));
  EXPECT_LT(printed.Index("Adams, Lily  (Lil)  "), printed.Index("Baker, Noah "));
  EXPECT_FALSE(printed.Has("Tester, Ava "));
  EXPECT_FALSE(printed.Has("Cole, Mia "));
  // Lily's lines, once each: Noah has none of them.
  for (const char* text : {"Doctor:", "Allergic To:", "Tetanus Shot:", "Special Needs", "Peanuts", "Dr. Hall 555-0101",
                           "5/1/2024", "Carries an inhaler"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(std::count(printed.Runs.begin(), printed.Runs.end(), std::string(text)), 1);
  }
  EXPECT_FALSE(printed.Has("Dentist:"));
  // Both contacts, the private one too, for each member of the household.
  EXPECT_EQ(std::count(printed.Runs.begin(), printed.Runs.end(), std::string("(555) 987-6543")), 2);
  EXPECT_EQ(std::count(printed.Runs.begin(), printed.Runs.end(), std::string("(555) 123-4567")), 2);
  // The confidential caption at the top and the bottom of the page.
  EXPECT_EQ(std::count(printed.Runs.begin(), printed.Runs.end(), std::string("- CONFIDENTIAL -")), 2);
  EXPECT_TRUE(printed.Has("Medical Listing"));

  SortByFirstName = true;
  const TPrintedText byFirst = Run(w);
  EXPECT_TRUE(byFirst.Has("Lily (Lil) Adams "));
  EXPECT_TRUE(byFirst.Has("Noah Baker "));
  ui().Click(w->btnClose);
  ui().Pump();
}

TEST_F(MedicalListTest, TheThreeListsAreRegisteredUnderTheReportRowsUnitNames) {
  for (const char* id : {"110", "161", "190"}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(TFormManager::ReportClassRegistered(Value("select UnitName from Report where ReportID = " + std::string(id))));
  }
}

TEST_F(MedicalListTest, NoMarkedMemberIsTheInformation) {
  TReportMedicalList* w = Open();
  EXPECT_EQ(w->Caption(), "Report:  Medical List");
  ui().Expect(Box::Information("No records match the selection criteria."));
  ui().Click(w->btnPreview);
  ui().Pump();
  ui().Click(w->btnClose);
  ui().Pump();
}

class PhotoListTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    RegisterReportWindows();
    Exec("delete from Report_Mod where ReportID = 190");
    Exec("update \"Option\" set Report_Confidential_Text = '- CONFIDENTIAL -'");
    Exec("update Household set Parent_Name = 'Tom and Ann Tester', Address_Line1 = '12 Elm St', City = 'Springfield', "
         "State = 'IL', Postal_Code = '62701' where Household_ID = 9001");
    Member(9501, "Lily", "Sparks");
    Exec("update Person set Gender = 'Female', Grade = '2', Birth_Date = '2016-11-18' where Person_ID = 9501");
    Exec("update Role set Team_Name = 'Blue Jays', Team_Color = 'Blue' where Person_ID = 9501");
    Member(9502, "Leo", "T&T", "Leader");
    Exec("update Person set Mailing_Name = 'Mr. Leo Tester' where Person_ID = 9502");
    // Only the test's members: by their code.
    Exec("update Person set Code = 'PH' where Person_ID in (9501, 9502)");
    Exec("update Role set Role_Name = 'Director', Team_Name = 'Eagles', Team_Color = 'Green' where Person_ID = 9502");
    for (const char* phone : {"(555) 000-0001", "(555) 000-0002", "(555) 000-0003", "(555) 000-0004"})
      Exec(std::string("insert into Communication (Household_ID, Category, Type, Display_As, IsPrimary) values "
                       "(9001, 'Phone', 'Cell Phone', '") + phone + "', False)");
    Exec("insert into Communication (Household_ID, Category, Type, Display_As, IsPrimary) values "
         "(9001, 'Phone', 'Home Phone', '(555) 123-4567', True)");
  }
  TPageModel Run(TReportMemberListWithPhotos* w) {
    w->PrepareReport();
    TReportRunOptions options;
    options.PrintDateTime = EncodeDate(2026, 12, 16);
    return RunReport(w->GetReportToPrint(), options);
  }
  static TPrintedText Texts(const TPageModel& aModel, int aPage = -1) {
    TPrintedText out;
    for (size_t p = 0; p < aModel.Pages.size(); ++p)
      if (aPage < 0 || static_cast<int>(p) == aPage)
        for (const TPageItem& i : aModel.Pages[p].Items)
          if (i.Kind == TPageItemKind::Text) out.Runs.push_back(i.Text);
    return out;
  }
  TReportMemberListWithPhotos* Open() {
    auto* w = MakeForm<TReportMemberListWithPhotos>(Application, std::string("Clubber"), std::vector<std::string>{});
    w->Show();
    ui().Retype(w->memberCodeText, "PH");
    return w;
  }
};

TEST_F(PhotoListTest, TheCardsOfAClubberAndALeaderWithFourPhonesThePrimaryFirst) {
  Exec("update Communication set Contact_Person = 'Thomas and Annabelle Tester-Whitfield' where IsPrimary = True");
  TReportMemberListWithPhotos* w = Open();
  ui().Select(w->memberTypeComboBox, "Clubbers and Leaders");
  const TPageModel model = Run(w);
  const TPrintedText printed = Texts(model);
  // A long contact name is cut at its box, short of the card beside.
  int contacts = 0;
  for (const TPageItem& i : model.Pages[0].Items)
    if (i.Kind == TPageItemKind::Text && i.Text.rfind("Thomas and", 0) == 0) {
      ++contacts;
      EXPECT_LE(i.Box.Width(), Millimetres(18));
      EXPECT_NE(i.Text, "Thomas and Annabelle Tester-Whitfield");
    }
  EXPECT_EQ(contacts, 2);
  // Lily is 10 on the UI clock's day.
  EXPECT_TRUE(printed.Has("Female age 10 dob 11/18/2016"));
  EXPECT_TRUE(printed.Has("Gr 2  Sparks  Blue Jays"));
  EXPECT_TRUE(printed.Has("Tom and Ann Tester"));
  EXPECT_TRUE(printed.Has("12 Elm St"));
  EXPECT_TRUE(printed.Has("Springfield, IL 62701"));
  EXPECT_TRUE(printed.Has("Director"));
  EXPECT_TRUE(printed.Has("T&T  Eagles"));
  EXPECT_TRUE(printed.Has("Mr. Leo Tester"));
  // "Parent:" on the clubber's card only.
  EXPECT_EQ(std::count(printed.Runs.begin(), printed.Runs.end(), std::string("Parent:")), 1);
  // Four phones a card, the primary first: one of the others is left out.
  EXPECT_EQ(std::count(printed.Runs.begin(), printed.Runs.end(), std::string("(555) 123-4567")), 2);
  int others = 0;
  for (const std::string& run : printed.Runs) others += run.rfind("(555) 000-000", 0) == 0;
  EXPECT_EQ(others, 6);
  EXPECT_TRUE(printed.Has("Tester, Lily"));
  const auto first = std::find_if(printed.Runs.begin(), printed.Runs.end(),
                                  [](const std::string& run) { return run.rfind("(555) ", 0) == 0; });
  ASSERT_NE(first, printed.Runs.end());
  EXPECT_EQ(*first, "(555) 123-4567");
  EXPECT_EQ(std::count(printed.Runs.begin(), printed.Runs.end(), std::string("- CONFIDENTIAL -")), 2);
  // Without a photo the card shows the empty frame.
  int frames = 0, images = 0;
  for (const TPageItem& i : model.Pages[0].Items) {
    frames += i.Kind == TPageItemKind::Rectangle;
    images += i.Kind == TPageItemKind::Image;
  }
  EXPECT_GE(frames, 2);
  EXPECT_EQ(images, 0);
  ui().Click(w->btnClose);
  ui().Pump();
}

// A stored JPEG prints on the card inside the frame, its aspect kept and
// centred; only the primary photo prints.
TEST_F(PhotoListTest, ThePrimaryJpegPrintsScaledIntoTheFrameKeepingItsAspect) {
  TBitmap wide(200, 100);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) wide.SetPixelColor(x, y, x < 100 ? clNavy : clYellow);
  const std::vector<uint8_t> jpeg = EncodeJpeg(wide, 90);
  ksdb::TKSDBTable t(nullptr);
  t.SetDatabaseName(RavirDatabaseName);
  t.SetTableName("Photo");
  t.Open();
  for (bool primary : {false, true}) {
    t.Append();
    t.FieldByName("Person_ID")->SetAsInteger(9501);
    t.FieldByName("Image")->SetAsBytes(primary ? jpeg : EncodeJpeg(TBitmap(50, 50), 90));
    t.FieldByName("Club_Year")->SetAsString("2026-2027");
    t.FieldByName("IsPrimary")->SetAsBoolean(primary);
    t.Post();
  }
  t.Close();
  TReportMemberListWithPhotos* w = Open();
  const TPageModel model = Run(w);
  ASSERT_EQ(model.Pages.size(), 1u);
  std::vector<const TPageItem*> images;
  const TPageItem* frame = nullptr;
  for (const TPageItem& i : model.Pages[0].Items) {
    if (i.Kind == TPageItemKind::Image) images.push_back(&i);
    if (i.Kind == TPageItemKind::Rectangle && std::abs(i.Box.Width() - Millimetres(28.6)) <= 2 && frame == nullptr)
      frame = &i;
  }
  ASSERT_EQ(images.size(), 1u);
  ASSERT_NE(frame, nullptr);
  const TRect box = images[0]->Box;
  ASSERT_NE(images[0]->Picture, nullptr);
  EXPECT_EQ(images[0]->Picture->Bytes(), jpeg);
  // The full width of the frame, half as high, in the middle of its height.
  EXPECT_NEAR(box.Width(), frame->Box.Width(), 2);
  EXPECT_NEAR(box.Height() * 2, box.Width(), 4);
  EXPECT_NEAR(box.Top - frame->Box.Top, frame->Box.Bottom - box.Bottom, 2);
  EXPECT_EQ(box.Left, frame->Box.Left);
  ui().Click(w->btnClose);
  ui().Pump();
}

TEST_F(PhotoListTest, EachGroupStartsAPageWithItsSubtitle) {
  TReportMemberListWithPhotos* w = Open();
  ui().Select(w->memberTypeComboBox, "Clubbers and Leaders");
  struct TCase {
    const char* Group;
    size_t Pages;
    const char* FirstPageText;  // in a run of the first page's header
  };
  // Lily: Sparks, grade 2, Blue, Blue Jays; Leo: T&T, no grade, Green,
  // Eagles; neither has a leader.
  const TCase cases[] = {
      {"<none>", 1, " Sorted by Last Name"},   {"Club Name", 2, "Sparks"},
      {"Team Color", 2, "  Blue Team   "},       {"Team Name", 2, "  Blue Jays"},
      {"Grade", 2, "  Grade <none>  "},          {"Leader Name", 1, "  Leader: <no leader assigned>"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Group);
    ui().Select(w->cxRadioGroupGroupBy, c.Group);
    const TPageModel model = Run(w);
    EXPECT_EQ(model.Pages.size(), c.Pages);
    const TPrintedText first = Texts(model, 0);
    const bool found = std::any_of(first.Runs.begin(), first.Runs.end(),
                                   [&c](const std::string& run) { return run.find(c.FirstPageText) != std::string::npos; });
    EXPECT_TRUE(found) << ::testing::PrintToString(first.Runs);
  }
  ui().Click(w->btnClose);
  ui().Pump();
}

}  // namespace
}  // namespace kstest::foundation

#include "app/foundation/datafolder.h"

#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <vector>

#include "app/foundation/metadata_support_rows.h"
#include "app/foundation/passwords.h"
#include "app/foundation/sample_members.h"
#include "app/foundation/sql_values.h"
#include "app/foundation/version.h"
#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdben.h"
#include "platform/runtime/inifile.h"

namespace ks {

using namespace ksdb;
namespace fs = std::filesystem;

namespace {

// Rows the builder writes carry this stamp, so two builds give equal rows.
const char* const kStamp = "2026-08-01 09:00:00";
// The position in this list plus one is stored as Grade_Sequence, so the order is data: "N" gives
// 1, "K" gives 6, "1" gives 7 and "12" gives 18. A grade inserted in the middle renumbers those
// after it.
const char* const kGrades[] = {"N", "P0", "P1", "P2", "TK", "K", "1",  "2",  "3",
                               "4", "5",  "6",  "7",  "8",  "9", "10", "11", "12"};

// Binary mode keeps the bytes as they are on every platform, without translating line ends. A file
// that cannot be opened raises, so a missing script does not pass for an empty one.
std::string ReadWholeFile(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + Path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Two checks are needed: sscanf proves that three numbers are there, and ok() that they form a
// real day. "2026-02-30" passes the first and is refused by the second.
std::chrono::sys_days ParseDate(const std::string& Iso) {
  int y = 0;
  unsigned m = 0, d = 0;
  if (std::sscanf(Iso.c_str(), "%d-%u-%u", &y, &m, &d) != 3) throw std::runtime_error("not a date: " + Iso);
  const std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
  if (!ymd.ok()) throw std::runtime_error("not a date: " + Iso);
  return std::chrono::sys_days{ymd};
}

// The reverse of ParseDate, with month and day padded to two digits, so 2 September 2026 gives
// "2026-09-02".
std::string IsoDate(std::chrono::sys_days Day) {
  const std::chrono::year_month_day ymd{Day};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
  return text;
}

// c_encoding counts from Sunday as 0, which fixes the order of the names. Calendar compares the
// result with the sample file's Meeting_Day as plain text, so that entry must use exactly these
// English spellings.
const char* DayName(std::chrono::sys_days Day) {
  static const char* const names[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  return names[std::chrono::weekday{Day}.c_encoding()];
}

// A landscape of our own as a JPEG: sky, sun and hills in the colours that
// Seed picks.
std::string MakePicture(int Width, int Height, uint32_t Seed) {
  // The C++ standard fixes the numbers mt19937 gives for a seed, while the results of its
  // distributions may differ between libraries. Taking the remainder directly therefore gives the
  // same hue everywhere. The range 0 to 59 also keeps the colour sums below within a byte: 40 + 59
  // is 99 and 90 + 59 is 149.
  std::mt19937 random(Seed);
  const int hue = static_cast<int>(random() % 60);
  std::vector<unsigned char> pixels(static_cast<size_t>(Width) * Height * 3);
  const double sunX = Width * 0.7, sunY = Height * 0.3, sunR = Height * 0.12;
  for (int y = 0; y < Height; ++y) {
    for (int x = 0; x < Width; ++x) {
      unsigned char* p = &pixels[(static_cast<size_t>(y) * Width + x) * 3];
      // Rows count downwards, so a larger y lies lower in the picture. The ridge makes one full
      // wave over the width, between 0.57 and 0.73 of the height (rows 114 to 146 of 200), and hue
      // shifts the wave, so pictures differ in shape as well as colour.
      const double hill = Height * (0.65 + 0.08 * std::sin(x * 6.283 / Width + hue));
      if (y > hill) {
        p[0] = static_cast<unsigned char>(40 + hue);
        // Green rises with the depth below the ridge, by at most 0.43 * 80, so it stays under 155
        // and cannot overflow the byte.
        p[1] = static_cast<unsigned char>(120 + (y - hill) * 80 / Height);
        p[2] = 50;
      } else if (std::hypot(x - sunX, y - sunY) < sunR) {
        p[0] = 250, p[1] = 210, p[2] = 80;
      } else {
        p[0] = static_cast<unsigned char>(90 + hue);
        p[1] = static_cast<unsigned char>(150 + y * 60 / Height);
        p[2] = 230;
      }
    }
  }
  tjhandle handle = tjInitCompress();
  if (handle == nullptr) throw std::runtime_error("the picture encoder cannot start");
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  // With jpeg null and size 0 the library allocates the output buffer itself, which is why tjFree
  // must release it. The pitch of 0 tells it that the rows are packed without padding, as pixels
  // is laid out.
  const int failed = tjCompress2(handle, pixels.data(), Width, 0, Height, TJPF_RGB, &jpeg, &size, TJSAMP_420, 90, 0);
  std::string out;
  // The bytes are copied before tjFree releases them. A failure is raised after both the buffer
  // and the handle are released, so neither is lost.
  if (failed == 0) out.assign(reinterpret_cast<const char*>(jpeg), size);
  tjFree(jpeg);
  tjDestroy(handle);
  if (failed != 0) throw std::runtime_error("the picture cannot be encoded");
  return out;
}

// Takes the row by value and appends the four audit columns, so callers can pass a braced list or
// a moved row. Rows of tables such as Default_CSZ and Gen_Book_Club are inserted without it.
TSqlRow Stamped(TSqlRow Row) {
  Row.push_back({"Created", SqlTimestamp(kStamp)});
  Row.push_back({"Created_By", SqlInt(kBuilderUser)});
  Row.push_back({"Modified", SqlTimestamp(kStamp)});
  Row.push_back({"Modified_By", SqlInt(kBuilderUser)});
  return Row;
}

class TBuilder {
 public:
  // An unreadable sample file raises here, before Run has created the first table.
  TBuilder(TKSDBDatabaseManager& Db, const TDataFolderSource& Source) : FDb(Db), FSource(Source), FRandom(Source.Seed) {
    if (!FSample.LoadFromFile(Source.SampleFile)) throw std::runtime_error("cannot read " + Source.SampleFile);
  }

  // The scripts must come first, since the steps insert into the tables they create. The steps
  // also draw from FRandom in turn, telephone numbers in Administration and stock figures in
  // Curriculum, so reordering them changes the values of a build even with the same seed.
  void Run() {
    const fs::path schema(FSource.SchemaDir);
    for (const char* script : {"tables.sql", "lookup_rows.sql", "first_start_rows.sql"}) {
      ExecuteScript(FDb, ReadWholeFile((schema / script).string()), script);
    }
    Administration();
    Accounts();
    Pictures();
    Calendar();
    Curriculum();
    UpdateHistory();
    // Last, so that they cover every table the steps above made.
    TableRegistry();
    MetaDataSupport();
  }

 private:
  // A missing entry ends the build with a message naming the file, section and key; without the
  // test, ReadString's empty default would land in a table unnoticed.
  std::string Sample(const std::string& Section, const std::string& Key) const {
    if (!FSample.ValueExists(Section, Key)) {
      throw std::runtime_error(FSource.SampleFile + ": [" + Section + "] has no " + Key);
    }
    return FSample.ReadString(Section, Key, "");
  }

  // A telephone number of the range kept for fiction.
  std::string Phone() { return "555-01" + std::to_string(10 + FRandom() % 90); }

  // The folder is made at the content of the last numbered update, so the
  // series is recorded as applied.
  void UpdateHistory() {
    // Both bounds are included, which makes 28 rows. When an update joins the series, the upper
    // bound has to follow, or a new folder will not record that update as applied.
    for (int n = 321; n <= 348; ++n) {
      InsertRow(FDb, "Update_History",
                {{"Update_ID", SqlInt(n)},
                 {"Update_Applied", SqlBool(true)},
                 {"Update_Success", SqlBool(true)},
                 {"Update_Applied_To_Version", SqlStr(ProgramVersion())},
                 {"Update_Applied_Timestamp", SqlTimestamp(kStamp)},
                 {"Update_Description", SqlMemo("Included in the starting DATA folder.")}});
    }
  }

  // The keys listed here serve twice, as entries of the sample file's [Church] section and as
  // column names of Administration. A key added to the list therefore needs both.
  void Administration() {
    const std::string s = "Church";
    TSqlRow row;
    for (const char* key : {"Church_Name",
                            "Club_Name",
                            "Address_Line1",
                            "City",
                            "State",
                            "Postal_Code",
                            "Country",
                            "Area_Code",
                            "Email_Address",
                            "Web_Address",
                            "Pastor_Name",
                            "Commander_Name",
                            "Club_Charter_Number",
                            "Missionary_Name",
                            "Missionary_Address_Line1",
                            "Missionary_City",
                            "Missionary_State",
                            "Missionary_Postal_Code",
                            "Missionary_Email",
                            "Default_Translation"}) {
      row.push_back({key, SqlStr(Sample(s, key))});
    }
    // Joined from three entries with two spaces before the code: City "Fairhaven", State "IL" and
    // code "60100" would give "Fairhaven, IL  60100".
    row.push_back({"City_State_Postal_Code",
                   SqlStr(Sample(s, "City") + ", " + Sample(s, "State") + "  " + Sample(s, "Postal_Code"))});
    row.push_back({"Phone", SqlStr(Phone())});
    for (const char* key : {"Missionary_Office_Phone", "Missionary_Home_Phone", "Missionary_Cell_Phone"}) {
      row.push_back({key, SqlStr(Phone())});
    }
    row.push_back({"Homepage_Notes", SqlMemo(Sample(s, "Homepage_Notes"))});
    // Read from the same entry that Calendar uses for Gen_Club_Year and the sessions, so the
    // current year is one that has rows.
    row.push_back({"Current_Club_Year", SqlStr(Sample("Calendar", "Club_Year"))});
    row.push_back({"Version", SqlStr(ProgramVersion())});
    row.push_back({"IsPrimary", SqlBool(true)});
    row.push_back({"InMaintenanceMode", SqlBool(false)});
    row.push_back({"FirstTimeLogin", SqlBool(true)});
    row.push_back({"DataPurged", SqlBool(false)});
    // Each picture adds its own offset to the seed, here 1 and in Pictures 2 and 3, so that the
    // three do not start from the same random numbers. With seed 1 they use 2, 3 and 4.
    row.push_back({"Login_Graphic", SqlGraphic(MakePicture(320, 200, FSource.Seed + 1))});
    InsertRow(FDb, "Administration", Stamped(std::move(row)));

    // The church's postal code and the others of its town.
    std::vector<std::string> codes = {Sample(s, "Postal_Code")};
    // The church's code is already in the list, and the search keeps a repeated one out. With
    // church code 60100 and the town list 60100, 60101, 60101, the table gets two rows, 60100 and
    // 60101.
    for (const std::string& code : SplitSampleList(Sample("Town", "Postal_Codes"))) {
      if (std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
    }
    for (const std::string& code : codes) {
      InsertRow(FDb, "Default_CSZ",
                {{"Postal_Code", SqlStr(code)}, {"City", SqlStr(Sample(s, "City"))}, {"State", SqlStr(Sample(s, "State"))}});
    }
  }

  // Writes one login from a section of the sample file. The password column receives what
  // PasswordHashForm returns, not the text read from the file.
  void Account(int32_t UserID, const std::string& Section, const std::string& Type, int32_t AdminAccess) {
    InsertRow(FDb, "DB_User",
              Stamped({{"User_ID", SqlInt(UserID)},
                       {"Login_ID", SqlStr(Sample(Section, "Login_ID"))},
                       {"Password", SqlStr(PasswordHashForm(Sample(Section, "Password")))},
                       {"Screen_Name", SqlStr(Sample(Section, "Screen_Name"))},
                       {"User_Full_Name", SqlStr(Sample(Section, "User_Full_Name"))},
                       {"Account_Type", SqlStr(Type)},
                       {"Admin_Access", SqlInt(AdminAccess)},
                       {"Active_Ind", SqlStr("Yes")},
                       {"Deleted", SqlStr("No")},
                       {"Keep_Activity_Log", SqlStr("No")},
                       {"Email_Separator", SqlStr("Semicolon")},
                       {"Is_Logged_In", SqlBool(false)}}));
  }

  void Accounts() {
    Account(100, "Demo Account", "Administrator", 2);
    Account(101, "User Account", "User", 0);
    Account(102, "Kiosk Account", "Kiosk", 0);
    // User_ID 102 ties these settings to the kiosk account written just above, so the two numbers
    // must change together.
    InsertRow(
        FDb, "Kiosk",
        Stamped({{"User_ID", SqlInt(102)},
                 {"Reset_Interval", SqlSmallInt(30)},
                 {"AllowPrinting", SqlBool(true)},
                 {"Default_Label_Count", SqlSmallInt(1)},
                 {"Instructions",
                  SqlMemo("Use this field to display instructions and/or announcements at the top of the screen")}}));
    // The login window's hint line names the demonstration account.
    InsertRow(FDb, "Report_Text",
              Stamped({{"ReportID", SqlInt(0)},
                       {"Text_Name", SqlStr("Login_Hint")},
                       {"Text_Value", SqlMemo(Sample("Demo Account", "Login_Hint"))}}));
  }

  void Pictures() {
    InsertRow(FDb, "Login_Photo", {{"Image", SqlGraphic(MakePicture(320, 240, FSource.Seed + 2))}});
    InsertRow(FDb, "Photo_Home", {{"Image1", SqlGraphic(MakePicture(480, 320, FSource.Seed + 3))}});
  }

  // Collects the sections whose name starts with "Club ", in the order ReadSections gives them.
  // Callers cut off those five characters to get the club's name and count their way through the
  // list to get its number. Calendar, Curriculum and AwardRules must see the same order, since
  // each works out book ids from that number.
  std::vector<std::string> Clubs() const {
    std::vector<std::string> out;
    for (const std::string& section : FSample.ReadSections()) {
      if (section.rfind("Club ", 0) == 0) out.push_back(section);
    }
    return out;
  }

  // Works out each club's meeting dates from the calendar's first and last day, its excluded dates
  // and the club's weekday, then writes the club with its teams, grade assignments and one session
  // for each date.
  void Calendar() {
    const std::string year = Sample("Calendar", "Club_Year");
    const std::chrono::sys_days first = ParseDate(Sample("Calendar", "First_Date"));
    const std::chrono::sys_days last = ParseDate(Sample("Calendar", "Last_Date"));
    std::vector<std::chrono::sys_days> excluded;
    // Parsed into days once, so the search below compares dates and not their spelling. A
    // malformed entry stops the build here.
    for (const std::string& d : SplitSampleList(Sample("Calendar", "Excluded_Dates"))) excluded.push_back(ParseDate(d));

    InsertRow(FDb, "Gen_Club_Year",
              {{"Club_Year", SqlStr(year)}, {"Logical_Order", SqlInt(1)}, {"Meeting_Interval", SqlInt(7)}});
    for (std::chrono::sys_days d : excluded)
      InsertRow(FDb, "Club_Date_Exclude", {{"Excluded_Date", SqlDate(IsoDate(d))}});

    int32_t order = 0;
    for (const std::string& section : Clubs()) {
      const std::string club = section.substr(5), day = Sample(section, "Meeting_Day");
      std::vector<std::chrono::sys_days> dates;
      // Both end days count. For a Wednesday club, a calendar from 2026-09-02 to 2026-09-30 with
      // 2026-09-16 excluded gives 2, 9, 23 and 30 September, so four sessions.
      for (std::chrono::sys_days d = first; d <= last; d += std::chrono::days{1}) {
        if (DayName(d) == day && std::find(excluded.begin(), excluded.end(), d) == excluded.end()) dates.push_back(d);
      }
      // The code below takes the first and last date and divides by their number, so an empty list
      // cannot go on. A misspelt Meeting_Day also ends up here, as it matches no weekday name.
      if (dates.empty()) throw std::runtime_error(FSource.SampleFile + ": club " + club + " has no meeting day");
      ++order;
      // std::stod raises when the text does not begin with a number, which ends the build. Dues of
      // zero are allowed and set Dues_Pd_Pts to 0 instead of 25.
      const double dues = std::stod(Sample(section, "Dues_Amt")),
                   annual = std::stod(Sample(section, "Dues_Amt_Annual"));
      // Starting_Date and Ending_Date are the club's own first and last meeting, not the bounds of
      // the calendar, so they can differ between clubs that meet on different weekdays.
      InsertRow(FDb, "Gen_Club_Name",
                Stamped({{"Club_Year", SqlStr(year)},
                         {"Club_Name", SqlStr(club)},
                         {"Base_Club", SqlStr(Sample(section, "Base_Club"))},
                         {"Logical_Order", SqlInt(order)},
                         {"Club_Status", SqlStr("Active")},
                         {"Starting_Date", SqlDate(IsoDate(dates.front()))},
                         {"Ending_Date", SqlDate(IsoDate(dates.back()))},
                         {"Meeting_Day", SqlStr(day)},
                         {"Session_Count", SqlInt(static_cast<int64_t>(dates.size()))},
                         {"Location", SqlStr(Sample(section, "Location"))},
                         {"Dues_Amt", SqlMoney(dues)},
                         {"Dues_Amt_Annual", SqlMoney(annual)},
                         {"Attendance_Pts", SqlInt(100)},
                         {"SS_Attend_Pts", SqlInt(50)},
                         {"Uniform_Pts", SqlInt(50)},
                         {"Bible_Pts", SqlInt(50)},
                         {"Handbook_Pts", SqlInt(50)},
                         {"Dues_Pd_Pts", SqlInt(dues > 0 ? 25 : 0)},
                         {"Visitor_Pts", SqlInt(100)},
                         {"Bonus_Pts", SqlInt(25)},
                         {"Custom_Chkbox1_Pts", SqlInt(25)},
                         {"Custom_Chkbox2_Pts", SqlInt(25)},
                         {"Offering_Pts", SqlInt(25)},
                         {"Game_1st", SqlInt(100)},
                         {"Game_2nd", SqlInt(75)},
                         {"Game_3rd", SqlInt(50)},
                         {"Game_4th", SqlInt(25)}}));
      for (const std::string& team : SplitSampleList(Sample(section, "Teams"))) {
        InsertRow(FDb, "Gen_Club_Team_Name",
                  {{"Club_Year", SqlStr(year)},
                   {"Club_Name", SqlStr(club)},
                   {"Team_Name", SqlStr(team)},
                   {"Location", SqlStr(Sample(section, "Location"))}});
      }
      for (const std::string& grade : SplitSampleList(Sample(section, "Grades"))) {
        const auto at = std::find(std::begin(kGrades), std::end(kGrades), grade);
        // An unknown grade stops the build, because otherwise the position of the list's end, 19,
        // would be stored as its sequence.
        if (at == std::end(kGrades)) throw std::runtime_error(FSource.SampleFile + ": unknown grade " + grade);
        // Each grade gets one row for each gender, both pointing to the same club.
        // Entrance_Book_ID must equal the id that Curriculum gives the club's booklet: for the
        // third club both work out 301.
        for (const char* gender : {"Female", "Male"}) {
          InsertRow(FDb, "Gen_Club_Assignment",
                    {{"Club_Year", SqlStr(year)},
                     {"Grade_Sequence", SqlInt(at - std::begin(kGrades) + 1)},
                     {"Grade", SqlStr(grade)},
                     {"Gender", SqlStr(gender)},
                     {"Club_Name", SqlStr(club)},
                     {"Meeting_Day", SqlStr(day)},
                     {"Entrance_Book_ID", SqlInt(order * 100 + 1)}});
        }
      }
      static const char* const quarters[] = {"1st", "2nd", "3rd", "4th"};
      const size_t n = dates.size();
      // Weeks count from 1 and the quarter splits them as evenly as whole numbers allow. With 30
      // sessions, (week - 1) * 4 / 30 gives weeks 1 to 8 the first quarter, 9 to 15 the second, 16
      // to 23 the third and 24 to 30 the fourth. The result stays below 4 for the last week too,
      // so the index cannot leave the array.
      for (size_t week = 1; week <= n; ++week) {
        InsertRow(FDb, "Club_Session",
                  Stamped({{"Club_Year", SqlStr(year)},
                           {"Club_Name", SqlStr(club)},
                           {"Session_Date", SqlDate(IsoDate(dates[week - 1]))},
                           {"Week_Number", SqlSmallInt(static_cast<int32_t>(week))},
                           {"Quarter", SqlStr(quarters[(week - 1) * 4 / n])},
                           {"Meeting_Day", SqlStr(day)},
                           {"IsClubDate", SqlBool(true)},
                           {"Offering_Fund", SqlStr("General")},
                           {"Clubbers", SqlSmallInt(0)},
                           {"Leaders", SqlSmallInt(0)},
                           {"Visitors", SqlSmallInt(0)},
                           {"Sections", SqlSmallInt(0)},
                           {"NeedsToBeUpdated", SqlBool(false)}}));
      }
    }
  }

  // A fee item that is not a book: the dues of a club year (DuesYear) or
  // the donation item.
  struct TFeeItem {
    // An empty DuesYear marks an item that is not for dues; CatalogueItem sets For_Dues from that
    // alone.
    std::string FeeCategory, DuesYear;
  };

  // Writes one of two kinds of item. A book gets stock, order levels, vendor 1 and fee category
  // "Handbook"; another item has no stock and takes its fee category from Fee, or "Donation" when
  // Fee is null. Is_Fee is set for both books and items with a Fee.
  void CatalogueItem(const std::string& Number, const std::string& Description, const std::string& Category,
                     const std::string& BaseClub, double Price, bool IsBook, const TFeeItem* Fee = nullptr) {
    // A book's stock is drawn from 5 to 24. The conditional draws nothing for other items, so
    // adding one of those leaves the later figures alone, while adding a book shifts the stock of
    // the books after it.
    InsertRow(FDb, "Inventory",
              Stamped({{"Item_Number", SqlStr(Number)},
                       {"Description", SqlStr(Description)},
                       {"Category", SqlStr(Category)},
                       {"Sell_Price", SqlMoney(Price)},
                       {"Cost", SqlMoney(Price)},
                       {"Unit", SqlStr("Each")},
                       {"Pkg_Qty", SqlInt(1)},
                       {"qty_in_stock", SqlInt(IsBook ? static_cast<int64_t>(5 + FRandom() % 20) : 0)},
                       {"Order_Level", SqlInt(IsBook ? 3 : 0)},
                       {"Order_Qty", SqlInt(IsBook ? 10 : 0)},
                       {"Is_Fee", SqlBool(IsBook || Fee != nullptr)},
                       {"For_Dues", SqlBool(Fee != nullptr && !Fee->DuesYear.empty())},
                       {"Dues_Club_Year", SqlStr(Fee != nullptr ? Fee->DuesYear : std::string())},
                       {"Is_Book", SqlBool(IsBook)},
                       {"Is_Award", SqlBool(false)},
                       {"In_Use", SqlBool(true)},
                       {"Obsolete", SqlBool(false)},
                       {"Base_Club", SqlStr(BaseClub)},
                       {"Expense_Category", SqlStr(Category)},
                       {"Fee_Category", SqlStr(IsBook ? "Handbook" : Fee != nullptr ? Fee->FeeCategory : "Donation")},
                       {"Vendor_ID", SqlInt(IsBook ? 1 : 0)},
                       {"Status", SqlStr("Active")}}));
  }

  // A small invented curriculum: an entrance booklet and a handbook for each
  // club, each with a few sections, and the catalogue items that sell them.
  void Curriculum() {
    // Books and award items refer to this vendor by its id 1, so the number is repeated in
    // CatalogueItem and AwardItem.
    InsertRow(FDb, "Vendor",
              {{"vendor_id", SqlInt(1)},
               {"vendor_name", SqlStr("Ravir Clubs Catalogue")},
               {"Address_Line", SqlStr("100 Catalogue Way")},
               {"City", SqlStr("Fairhaven")},
               {"State", SqlStr("IL")},
               {"Postal_Code", SqlStr("60100")},
               {"Phone", SqlStr("555-0198")},
               {"Email", SqlStr("orders@ravir.example.org")},
               {"Website", SqlStr("www.ravir.example.org")}});
    // The section counter runs on through all clubs and is not reset. Each club uses six ids, two
    // for its booklet and four for its handbook, so the third club holds 13 to 18. AwardRules
    // names some of these ids directly.
    int32_t order = 0, section = 0;
    for (const std::string& s : Clubs()) {
      ++order;
      const std::string club = s.substr(5), base = Sample(s, "Base_Club");
      const std::vector<std::string> grades = SplitSampleList(Sample(s, "Grades"));
      // First and last grade of the list: K, 1, 2 gives "K-2", and a single grade stands alone.
      // The list must name at least one grade, as front() is read without a test.
      std::string used = grades.front() + (grades.size() > 1 ? "-" + grades.back() : "");
      for (int32_t book = 1; book <= 2; ++book) {
        // The club's number times 100 plus the book's: the third club has 301 for its booklet and
        // 302 for its handbook. This formula is repeated in Calendar and AwardRules, and
        // BookAwardRules uses its results.
        const int32_t bookID = order * 100 + book;
        const bool entrance = book == 1;
        const std::string name = club + (entrance ? " Entrance Booklet" : " Handbook 1");
        const int32_t sections = entrance ? 2 : 4;
        InsertRow(FDb, "Gen_Book",
                  Stamped({{"Book_ID", SqlInt(bookID)},
                           {"Book_Name", SqlStr(name)},
                           {"Base_Club", SqlStr(base)},
                           {"Book_Order", SqlSmallInt(book)},
                           {"ClubOrder_BookOrder", SqlInt(bookID)},
                           {"Used_By_Grades", SqlStr(used)},
                           {"Required", SqlStr("Yes")},
                           {"Req_Section_Count", SqlSmallInt(sections)},
                           {"Verse_Count", SqlInt(sections)},
                           {"IsEntranceBooklet", SqlBool(entrance)},
                           {"IsBibleReading", SqlBool(false)},
                           {"CountsInAccumAward", SqlBool(!entrance)},
                           {"Default_Award_Set", SqlStr(base == "Sparks" && !entrance ? "Jewels" : "Standard")},
                           {"IsSelected", SqlBool(false)}}));
        InsertRow(FDb, "Gen_Book_Club", {{"Base_Club", SqlStr(base)}, {"Book_ID", SqlInt(bookID)}});
        char number[16];
        // Pads the id to four digits, so book 302 becomes KS0302. The same number goes to the
        // translation row and to the catalogue item, which is what links the book to the item that
        // sells it.
        std::snprintf(number, sizeof number, "KS%04d", static_cast<int>(bookID));
        Translation(bookID, "KJV", number);
        if (!entrance) BookAward(bookID, club + " Handbook Award", base);
        for (int32_t n = 1; n <= sections; ++n) {
          // Two sections make a unit, and the section number restarts in each: n = 1 to 4 gives
          // units 1, 1, 2, 2 and the numbers "1.1", "1.2", "2.1", "2.2". Section_Order, in
          // contrast, runs on through the book.
          const int32_t unit = (n + 1) / 2;
          InsertRow(FDb, "Gen_Section",
                    Stamped({{"Section_ID", SqlInt(++section)},
                             {"Book_ID", SqlInt(bookID)},
                             {"Unit_Order", SqlInt(unit)},
                             {"Unit_Name", SqlStr("Unit " + std::to_string(unit))},
                             {"Section_Order", SqlInt(n)},
                             {"Section_Num", SqlStr(std::to_string(unit) + "." + std::to_string((n + 1) % 2 + 1))},
                             {"Section_Name", SqlStr("Section " + std::to_string(n))},
                             {"Group_Name", SqlStr("Unit " + std::to_string(unit))},
                             {"Required", SqlStr("Yes")},
                             {"Section_Points", SqlInt(50)},
                             {"Counts_In_Accum_Award", SqlBool(!entrance)}}));
        }
        // A handbook's price depends on the club's number, so the third club's costs 9.5 + 3 =
        // 12.5. BookAwardRules repeats such results for its extra items.
        CatalogueItem(number, name, "Handbooks", base, entrance ? 3.0 : 9.5 + order, true);
      }
    }
    const TFeeItem donation{"Donation", ""};
    CatalogueItem("Donation", "Donation", "Donation", "Ravir", 0.0, false, &donation);
    // The dues item of the sample club year: "Fee" and the two years' last
    // two digits.
    const std::string year = Sample("Calendar", "Club_Year");
    const TFeeItem dues{"Dues", year};
    // Takes the two short years by position, so the club year must be written with four digits,
    // one separator and four digits: "2026-2027" gives "Fee2627".
    CatalogueItem("Fee" + year.substr(2, 2) + year.substr(7, 2), "Dues " + year, "Dues", "Ravir", 0.0, false, &dues);
    // Both calls need the rows above: AwardRules updates sections written in the loop. It must
    // also run before BookAwardRules, which adds an award for book 137 that AwardRules creates.
    AwardRules();
    BookAwardRules();
  }

  // The rules of book awards are valid across the sample club year.
  static constexpr const char* kRuleEffective = "2026-07-01";
  // Both dates are fixed here and not read from the sample file, so moving the club year there
  // means moving these as well.
  static constexpr const char* kRuleExpiration = "2027-07-31";

  // Ties a book in one translation to an item number. It does not write the item itself; the
  // caller adds the catalogue row with the same number.
  void Translation(int32_t BookID, const std::string& Translation, const std::string& Item) {
    InsertRow(FDb, "Gen_Book_Translation",
              {{"Book_ID", SqlInt(BookID)},
               {"Translation", SqlStr(Translation)},
               {"Item_Number", SqlStr(Item)},
               {"In_Use", SqlBool(true)}});
  }

  // Derives the item number from the book, so 302 gives "KB302", and writes both the rule and the
  // catalogue item it hands out. Call it once for a book, or the same item number is inserted
  // again.
  void BookAward(int32_t BookID, const std::string& Name, const std::string& BaseClub) {
    const std::string item = "KB" + std::to_string(BookID);
    InsertRow(FDb, "Gen_Book_Award",
              {{"Book_ID", SqlInt(BookID)},
               {"Item_Number", SqlStr(item)},
               {"Award_Name", SqlStr(Name)},
               {"Effective", SqlDate(kRuleEffective)},
               {"Expiration", SqlDate(kRuleExpiration)}});
    AwardItem(item, Name, BaseClub);
  }

  // The rule counts finished books within a base club, so one club can have several rules, as with
  // counts 1 and 2 for "Trek". Each needs an item number of its own, since the catalogue row is
  // added here too.
  void AccumBookAward(const std::string& BaseClub, int32_t Count, const std::string& Item, const std::string& Name) {
    InsertRow(FDb, "Gen_Accum_Book_Award",
              {{"Books_Completed", SqlInt(Count)},
               {"Base_Club", SqlStr(BaseClub)},
               {"Item_Number", SqlStr(Item)},
               {"Award_Name", SqlStr(Name)},
               {"Effective", SqlDate(kRuleEffective)},
               {"Expiration", SqlDate(kRuleExpiration)}});
    AwardItem(Item, Name, BaseClub);
  }

  // A curriculum book beyond the clubs' two: its sections in units of
  // two, given by ID and name, its KJV item and its catalogue item.
  struct TBookSpec {
    // ClubOrder holds the club's number and the book's place in one figure: 503 is book 3 of club
    // 5. CurriculumBook stores it whole and also stores the remainder of 100 as Book_Order.
    int32_t ID, ClubOrder;
    std::string Name, BaseClub, Grades;
    bool BibleReading, Counts;
    std::vector<std::pair<int32_t, std::string>> Sections;
  };
  // aGroup names the unit and group of every section ("Unit n" when empty).
  void CurriculumBook(const TBookSpec& b, const std::string& aGroup = "") {
    InsertRow(FDb, "Gen_Book",
              Stamped({{"Book_ID", SqlInt(b.ID)},
                       {"Book_Name", SqlStr(b.Name)},
                       {"Base_Club", SqlStr(b.BaseClub)},
                       {"Book_Order", SqlSmallInt(b.ClubOrder % 100)},
                       {"ClubOrder_BookOrder", SqlInt(b.ClubOrder)},
                       {"Used_By_Grades", SqlStr(b.Grades)},
                       {"Required", SqlStr("Yes")},
                       {"Req_Section_Count", SqlSmallInt(static_cast<int32_t>(b.Sections.size()))},
                       {"Verse_Count", SqlInt(static_cast<int64_t>(b.Sections.size()))},
                       {"IsEntranceBooklet", SqlBool(false)},
                       {"IsBibleReading", SqlBool(b.BibleReading)},
                       {"CountsInAccumAward", SqlBool(b.Counts)},
                       {"Default_Award_Set", SqlStr("Standard")},
                       {"IsSelected", SqlBool(false)}}));
    InsertRow(FDb, "Gen_Book_Club", {{"Base_Club", SqlStr(b.BaseClub)}, {"Book_ID", SqlInt(b.ID)}});
    int32_t n = 0;
    for (const auto& [id, name] : b.Sections) {
      ++n;
      const int32_t unit = (n + 1) / 2;
      const std::string group = aGroup.empty() ? "Unit " + std::to_string(unit) : aGroup;
      InsertRow(FDb, "Gen_Section",
                Stamped({{"Section_ID", SqlInt(id)},
                         {"Book_ID", SqlInt(b.ID)},
                         {"Unit_Order", SqlInt(unit)},
                         {"Unit_Name", SqlStr(group)},
                         {"Section_Order", SqlInt(n)},
                         {"Section_Num", SqlStr(std::to_string(unit) + "." + std::to_string((n + 1) % 2 + 1))},
                         {"Section_Name", SqlStr(name)},
                         {"Group_Name", SqlStr(group)},
                         {"Required", SqlStr("Yes")},
                         {"Section_Points", SqlInt(50)},
                         {"Counts_In_Accum_Award", SqlBool(b.Counts)}}));
    }
    char number[16];
    std::snprintf(number, sizeof number, "KS%04d", static_cast<int>(b.ID));
    Translation(b.ID, "KJV", number);
    CatalogueItem(number, b.Name, "Handbooks", b.BaseClub, 9.0, true);
  }

  // The rules of whole books: a book award for every handbook, the
  // accumulated book awards of the clubs, the Trek handbooks with their
  // "Bible Readings" sections and a Trek Bible-reading book, the Journey
  // study guides and Bible-reading plan with the yearly pins, a book for
  // every club, and a second translation and an "Any" item.
  void BookAwardRules() {
    const std::string tt = "Truth & Training";
    BookAward(137, "T&T Challenge Book Award", tt);
    const auto named = [](std::vector<std::pair<int32_t, std::string>> aSections) { return aSections; };
    CurriculumBook({190, 503, "Trek 1 Bible Study", "Trek", "7-8", false, true,
                    named({{5013, "Section 1"}, {5014, "Section 2"}, {5015, "Bible Readings"}})});
    CurriculumBook({191, 504, "Trek 1 Essentials", "Trek", "7-8", false, true,
                    named({{5016, "Bible Readings"}, {5017, "Section 2"}, {5018, "Section 3"}})});
    CurriculumBook({192, 505, "Trek 2 Bible Study", "Trek", "7-8", false, true,
                    named({{5047, "Section 1"}, {5048, "Section 2"}, {5049, "Bible Readings"}})});
    CurriculumBook({195, 506, "Trek Bible Reading Book", "Trek", "7-8", true, false,
                    named({{5101, "Section 1"}, {5102, "Section 2"}})});
    BookAward(190, "Trek 1 Bible Study Award", "Trek");
    BookAward(191, "Trek 1 Essentials Award", "Trek");
    BookAward(192, "Trek 2 Bible Study Award", "Trek");
    for (int32_t guide = 0; guide < 4; ++guide) {
      const int32_t id = 340 + guide, first = 3401 + guide * 2;
      CurriculumBook({id, 603 + guide, "Journey Study Guide " + std::to_string(guide + 1), "Journey", "9-12", false,
                      true, named({{first, "Section 1"}, {first + 1, "Section 2"}})});
    }
    CurriculumBook({345, 607, "Journey Bible Reading Plan", "Journey", "9-12", true, false,
                    named({{3451, "Section 1"}, {3452, "Section 2"}})});
    CurriculumBook({901, 901, "Ravir Bible Memory Book", "Ravir", "K-12", false, false,
                    named({{9011, "Section 1"}, {9012, "Section 2"}})});
    // The Journey Bible readings, a section per book of the Bible read; the
    // Trek outreach book of the friends brought; the service and training
    // books of sharing the faith, service projects and Christian seminars.
    CurriculumBook({350, 608, "Journey Bible Readings 1", "Journey", "9-12", true, false,
                    named({{3501, "Genesis"}, {3502, "Exodus"}, {3503, "Psalm 23"}, {3504, "Proverbs"},
                           {3505, "John"}, {3506, "1 John"}})},
                   "Bible Reading");
    CurriculumBook({360, 609, "Journey Bible Readings 2", "Journey", "9-12", true, false,
                    named({{3601, "Matthew"}, {3602, "Mark"}, {3603, "Luke"}, {3604, "Acts"}, {3605, "Romans"},
                           {3606, "1 Timothy"}})},
                   "Bible Reading");
    CurriculumBook({196, 507, "Trek Outreach", "Trek", "7-8", false, false,
                    named({{5630, "Bring a Friend 1"}, {5632, "Bring a Friend 2"}, {5634, "Bring a Friend 3"}})});
    const auto service = [](int32_t aShare, int32_t aService, int32_t aSeminar, int32_t aShare2, int32_t aService2,
                            int32_t aSeminar2) {
      return std::vector<std::pair<int32_t, std::string>>{
          {aShare, "Share Your Faith"},    {aService, "Service Project"},    {aSeminar, "Christian Seminar"},
          {aShare2, "Share Your Faith 2"}, {aService2, "Service Project 2"}, {aSeminar2, "Christian Seminar 2"}};
    };
    CurriculumBook({370, 610, "Service and Training 1", "Journey", "9-12", false, false,
                    service(4856, 4857, 4858, 4886, 4887, 4888)});
    CurriculumBook({371, 611, "Service and Training 2a", "Journey", "9-12", false, false,
                    service(4922, 4923, 4924, 4950, 4951, 4952)});
    CurriculumBook({372, 612, "Service and Training 2b", "Journey", "9-12", false, false,
                    service(5462, 5464, 5463, 5898, 5900, 5899)});
    // Sparks Handbook 1 in a second translation, Cubbies Handbook 1 in an
    // item for every translation.
    Translation(302, "NIV", "KS0302N");
    CatalogueItem("KS0302N", "Sparks Handbook 1 (NIV)", "Handbooks", "Sparks", 12.5, true);
    Translation(202, "Any", "KS0202A");
    CatalogueItem("KS0202A", "Cubbies Handbook 1 (Any)", "Handbooks", "Cubbies", 11.5, true);
    AccumBookAward("Cubbies", 1, "KBC1", "Cubbies Book Award");
    AccumBookAward("Sparks", 1, "KBS1", "Sparks Book Award");
    AccumBookAward(tt, 1, "KBT1", "T&T First Book Award");
    AccumBookAward(tt, 2, "KBT2", "T&T Second Book Award");
    AccumBookAward("Trek", 1, "KBK1", "Trek First Book Award");
    AccumBookAward("Trek", 2, "KBK2", "Trek Second Book Award");
    AccumBookAward("Journey", 1, "KBJ1", "Journey First Book Award");
    AccumBookAward("Journey", 10, "57584", "Ravir Ten Year Award");
    for (int32_t year = 1; year <= 4; ++year) {
      const std::string item = "KJP" + std::to_string(year), name = "Journey Year " + std::to_string(year) + " Pin";
      const bool medal = year == 4;
      InsertRow(FDb, "Gen_Journey_Pin_Award",
                Stamped({{"Journey_Award_Pin_ID", SqlInt(year)},
                         {"Year_Num", SqlInt(year)},
                         {"Award_1_Name", SqlStr(name)},
                         {"Award_1_Item_Number", SqlStr(item)},
                         {"Award_2_Name", SqlStr(medal ? "Journey Completion Medal" : "")},
                         {"Award_2_Item_Number", SqlStr(medal ? "KJPM" : "")},
                         {"Effective", SqlDate(kRuleEffective)},
                         {"Expiration", SqlDate(kRuleExpiration)}}));
      AwardItem(item, name, "Journey");
    }
    AwardItem("KJPM", "Journey Completion Medal", "Journey");
  }

  // An award item of the catalogue, ten in stock.
  void AwardItem(const std::string& Number, const std::string& Description, const std::string& BaseClub) {
    // Inserts without looking for an existing item of that number, so each award number should
    // reach this method once. The number must equal the one in the rule, since that is how an
    // award finds its stock.
    InsertRow(FDb, "Inventory",
              Stamped({{"Item_Number", SqlStr(Number)},
                       {"Description", SqlStr(Description)},
                       {"Category", SqlStr("Awards")},
                       {"Sell_Price", SqlMoney(1.5)},
                       {"Cost", SqlMoney(1.5)},
                       {"Unit", SqlStr("Each")},
                       {"Pkg_Qty", SqlInt(1)},
                       {"qty_in_stock", SqlInt(10)},
                       {"Order_Level", SqlInt(0)},
                       {"Order_Qty", SqlInt(0)},
                       {"Is_Fee", SqlBool(false)},
                       {"For_Dues", SqlBool(false)},
                       {"Is_Book", SqlBool(false)},
                       {"Is_Award", SqlBool(true)},
                       {"Is_Book_Award", SqlBool(false)},
                       {"In_Use", SqlBool(true)},
                       {"Obsolete", SqlBool(false)},
                       {"Base_Club", SqlStr(BaseClub)},
                       {"Expense_Category", SqlStr("Awards")},
                       {"Vendor_ID", SqlInt(1)},
                       {"Status", SqlStr("Active")}}));
  }

  // Group must be spelt exactly like Group_Name in the book's Gen_Section rows, such as "Unit 1".
  // AwardSet corresponds to the book's Default_Award_Set.
  void GroupAward(int32_t BookID, const std::string& AwardSet, const std::string& Group, const std::string& Item,
                  const std::string& Name, const std::string& BaseClub) {
    InsertRow(FDb, "Gen_Section_Group_Award",
              {{"Book_ID", SqlInt(BookID)},
               {"Award_Set", SqlStr(AwardSet)},
               {"Group_Name", SqlStr(Group)},
               {"Item_Number", SqlStr(Item)},
               {"Award_Name", SqlStr(Name)}});
    AwardItem(Item, Name, BaseClub);
  }

  // Builds the item number from the book and the count, so 8 sections of book 137 give "KA137S8".
  // Several counts for one book therefore get separate items.
  void AccumSectionAward(int32_t BookID, int32_t Count, const std::string& BaseClub) {
    const std::string item = "KA" + std::to_string(BookID) + "S" + std::to_string(Count);
    InsertRow(FDb, "Gen_Accum_Section_Award",
              {{"Book_ID", SqlInt(BookID)},
               {"Section_Count", SqlSmallInt(Count)},
               {"Award_Set", SqlStr("Standard")},
               {"Item_Number", SqlStr(item)}});
    AwardItem(item, BaseClub + " " + std::to_string(Count) + " Section Award", BaseClub);
  }

  // Award rules the award engine can fire on: awards of a few sections
  // (one "Bronze" whose second award has no item), the unit awards of the
  // handbooks, the Sparks handbook's jewels and Wing Badge in award set
  // "Jewels", a T&T book 137 of twelve sections with accumulated section
  // awards, and the items of all of them.
  void AwardRules() {
    const std::string tt = "Truth & Training";
    struct TSectionAward {
      int32_t Section;
      const char *Award1, *Item1, *Award2;
      std::string BaseClub;
    };
    // These ids follow from six sections for each club, with the clubs in their sample order. The
    // second club has 7 to 12, of which 7 and 8 are the booklet, so 10 is the second section of
    // its handbook. In the same way 16 and 22 are the second sections for clubs three and four,
    // while 27 is the first for club five. A new club ahead of them, or a changed section count,
    // moves all four awards to other sections.
    for (const TSectionAward& a : {TSectionAward{10, "Cubbies Honey Pot Sticker", "KA2021", "", "Cubbies"},
                                   TSectionAward{16, "Sparks Section Star", "KA3021", "", "Sparks"},
                                   TSectionAward{22, "T&T Section Pin", "KA4021", "", tt},
                                   TSectionAward{27, "Bronze", "KA5021", "Silver", "Trek"}}) {
      ExecuteSql(FDb,
                 "UPDATE Gen_Section SET Award_1 = ?, Award_1_Item_Number = ?, Award_2 = ?, Award_2_Item_Number = "
                 "'' WHERE Section_ID = ?",
                 {SqlStr(a.Award1), SqlStr(a.Item1), SqlStr(a.Award2), SqlInt(a.Section)});
      AwardItem(a.Item1, a.Award1, a.BaseClub);
    }
    // Book 137: three units of four sections, every one counting.
    InsertRow(FDb, "Gen_Book",
              Stamped({{"Book_ID", SqlInt(137)},
                       {"Book_Name", SqlStr("T&T Challenge Book")},
                       {"Base_Club", SqlStr(tt)},
                       {"Book_Order", SqlSmallInt(3)},
                       {"ClubOrder_BookOrder", SqlInt(403)},
                       {"Used_By_Grades", SqlStr("3-6")},
                       {"Required", SqlStr("Yes")},
                       {"Req_Section_Count", SqlSmallInt(12)},
                       {"Verse_Count", SqlInt(12)},
                       {"IsEntranceBooklet", SqlBool(false)},
                       {"IsBibleReading", SqlBool(false)},
                       {"CountsInAccumAward", SqlBool(true)},
                       {"Default_Award_Set", SqlStr("Standard")},
                       {"IsSelected", SqlBool(false)}}));
    InsertRow(FDb, "Gen_Book_Club", {{"Base_Club", SqlStr(tt)}, {"Book_ID", SqlInt(137)}});
    for (int32_t n = 1; n <= 12; ++n) {
      // Four sections make a unit and the order restarts in each: n = 4 gives unit 1, order 4, and
      // n = 5 gives unit 2, order 1, numbered "2.1" with id 1305. Unlike the other books,
      // Section_Order here counts within the unit.
      const int32_t unit = (n + 3) / 4, order = (n - 1) % 4 + 1;
      InsertRow(FDb, "Gen_Section",
                Stamped({{"Section_ID", SqlInt(1300 + n)},
                         {"Book_ID", SqlInt(137)},
                         {"Unit_Order", SqlInt(unit)},
                         {"Unit_Name", SqlStr("Unit " + std::to_string(unit))},
                         {"Section_Order", SqlInt(order)},
                         {"Section_Num", SqlStr(std::to_string(unit) + "." + std::to_string(order))},
                         {"Section_Name", SqlStr("Section " + std::to_string(n))},
                         {"Group_Name", SqlStr("Unit " + std::to_string(unit))},
                         {"Required", SqlStr("Yes")},
                         {"Section_Points", SqlInt(50)},
                         {"Counts_In_Accum_Award", SqlBool(true)}}));
    }
    // The unit awards of the handbooks of set "Standard".
    int32_t order = 0;
    for (const std::string& s : Clubs()) {
      // Counted before the skip below, so the clubs after Sparks keep their own numbers and the
      // handbook ids worked out from them stay right.
      ++order;
      const std::string club = s.substr(5), base = Sample(s, "Base_Club");
      // The Sparks handbook has "Jewels" as its default award set, so its rules are written
      // separately after this loop.
      if (base == "Sparks") continue;
      const int32_t bookID = order * 100 + 2;
      // Two units, because a club's handbook has four sections and each unit holds two. For book
      // 202 the items are "KA202U1" and "KA202U2".
      for (int32_t unit = 1; unit <= 2; ++unit) {
        GroupAward(bookID, "Standard", "Unit " + std::to_string(unit),
                   "KA" + std::to_string(bookID) + "U" + std::to_string(unit),
                   club + " Unit " + std::to_string(unit) + " Emblem", base);
      }
      // Book 137 has three units of its own. The test expects one club with this base; a second
      // would write the same rules and items again.
      if (base == tt) {
        for (int32_t unit = 1; unit <= 3; ++unit) {
          GroupAward(137, "Standard", "Unit " + std::to_string(unit), "KA137U" + std::to_string(unit),
                     "T&T Challenge Unit " + std::to_string(unit) + " Emblem", base);
        }
      }
    }
    // The Sparks handbook's jewels: each group earns the Wing Badge too.
    const int32_t sparks = 302;
    GroupAward(sparks, "Jewels", "Unit 1", "83085", "Red Jewel", "Sparks");
    GroupAward(sparks, "Jewels", "Unit 2", "83077", "Green Jewel", "Sparks");
    GroupAward(sparks, "Jewels", "Unit 2", "KA302WB", "Sparks Wing Badge", "Sparks");
    // The counts stay within the size of each book, twelve sections for 137 and four for 402. Id
    // 402 is the handbook of the fourth club, which must be the T&T one.
    for (int32_t count : {4, 8, 10}) AccumSectionAward(137, count, tt);
    for (int32_t count : {2, 4}) AccumSectionAward(402, count, tt);
  }

  // SystemTable lists every physical table; a table of the members'
  // records (one with a member or household column) is emptied by the
  // go-live purge.
  void TableRegistry() {
    // The names are gathered before the first insert and sorted, so the rows come out in the same
    // order whatever order the engine lists the tables in.
    std::vector<std::string> names;
    FDb.ListTableNames(names);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      TKSDBCursor* c = TKSDBCursor::Create(&FDb);
      bool purge = false;
      try {
        c->SetTableName(name);
        c->OpenCursor();
        // Either column is enough to mark the table for the purge, so a new table that stores one
        // of these ids is covered without a list to maintain.
        purge = c->FieldExists("Person_ID") || c->FieldExists("Household_ID");
        c->CloseCursor();
      } catch (...) {
        // The cursor is a plain pointer that nothing else releases, so it is destroyed on this
        // path as well as on the normal one.
        c->Destroy();
        throw;
      }
      c->Destroy();
      std::string display = name;
      // Turns the physical name into a readable one, for example "Gen_Club_Year" into "Gen Club
      // Year".
      std::replace(display.begin(), display.end(), '_', ' ');
      // By now the cursor is gone, so this method holds no cursor on SystemTable while adding to
      // it, even when that table is the one just examined.
      InsertRow(
          FDb, "SystemTable",
          {{"PhysicalTableName", SqlStr(name)}, {"DisplayName", SqlStr(display)}, {"IncludeInPurge", SqlBool(purge)}});
    }
  }

  // Where each lookup's values are stored, for the renames.
  void MetaDataSupport() {
    std::vector<std::string> names;
    FDb.ListTableNames(names);
    std::sort(names.begin(), names.end());
    // One cursor for each table asked about, opened at the first question and reused for further
    // columns, so a table is not opened again for every column.
    std::map<std::string, TKSDBCursor*> cursors;
    const auto hasColumn = [&](const std::string& aTable, const std::string& aColumn) {
      // A reference into the map: the new cursor is stored there before it is opened, so if
      // opening raises, the handler below still finds it and destroys it.
      TKSDBCursor*& c = cursors[aTable];
      if (c == nullptr) {
        c = TKSDBCursor::Create(&FDb);
        c->SetTableName(aTable);
        c->OpenCursor();
      }
      return c->FieldExists(aColumn);
    };
    std::vector<TMetaDataSupportRow> rows;
    try {
      rows = MetaDataSupportRows(names, hasColumn);
    } catch (...) {
      for (auto& [name, c] : cursors) c->Destroy();
      throw;
    }
    // All cursors are closed before the rows are inserted, because MetaDataSupport is among the
    // listed tables and may itself have been opened for a question.
    for (auto& [name, c] : cursors) {
      c->CloseCursor();
      c->Destroy();
    }
    for (const TMetaDataSupportRow& row : rows)
      InsertRow(FDb, "MetaDataSupport",
                {{"SupportFieldName", SqlStr(row.SupportFieldName)},
                 {"EntityTableName", SqlStr(row.EntityTableName)},
                 {"EntityFieldName", SqlStr(row.EntityFieldName)},
                 {"ModifyCurrentYearOnly", SqlBool(row.ModifyCurrentYearOnly)}});
  }

  TKSDBDatabaseManager& FDb;
  // A reference, not a copy: the caller's source must stay alive until Run has returned.
  const TDataFolderSource& FSource;
  TMemIniFile FSample;
  // The single random sequence behind telephone numbers and stock figures. An extra draw anywhere
  // changes the values drawn after it.
  std::mt19937 FRandom;
};

bool IsTableFile(const fs::path& Path) {
  std::string ext = Path.extension().string();
  // Lower case makes "GEN_BOOK.DAT" count as a table file too. The character goes through unsigned
  // char because std::tolower is undefined for negative values, which plain char can hold.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".dat" || ext == ".idx" || ext == ".blb";
}

}  // namespace

// The fixed seed 1 makes repeated builds from the same scripts and sample file draw the same
// values.
TDataFolderSource DefaultDataFolderSource() {
  const fs::path resources(KEYSTEAD_RESOURCE_DIR);
  return {(resources / "schema").string(), (resources / "sample" / "sample_data.ini").string(), 1};
}

// A missing folder, or a path that is not a folder, counts as holding none, so BuildDataFolder may
// go on to create it. Subfolders are not searched. An error while listing an existing folder
// raises instead of passing for an empty one.
bool FolderHoldsTableFiles(const std::string& Folder) {
  std::error_code e;
  if (!fs::is_directory(Folder, e)) return false;
  for (const fs::directory_entry& entry : fs::directory_iterator(Folder)) {
    if (entry.is_regular_file() && IsTableFile(entry.path())) return true;
  }
  return false;
}

void BuildDataFolder(const std::string& Folder, const TDataFolderSource& Source) {
  // Checked before anything is created. The clean-up after a failure relies on it as well, since
  // it deletes every table file in the folder.
  if (FolderHoldsTableFiles(Folder)) {
    throw EDataFolderNotEmpty("The folder " + Folder + " already holds table files; nothing was changed.");
  }
  fs::create_directories(Folder);
  TKSDBEngineManager* engine = KSDBGetEngineManager();
  // The engine is shared by the whole program and may be running already, so it is initialised
  // when that has not yet been done.
  if (!engine->Initialized()) engine->Initialize("ksdb.lck");
  KSDBInstallDatabaseManager();
  TKSDBSessionManager* session = engine->StartSession();
  try {
    TKSDBDatabaseManager* db = KSDBDatabaseManagerOf(session->OpenDatabase("Ravir", Folder));
    if (db == nullptr) throw std::runtime_error("the folder " + Folder + " cannot be opened as a database");
    TBuilder(*db, Source).Run();
    // The session is closed before the members are written, because that step gets the folder's
    // path and not this open database. Clearing the pointer tells the handler that there is
    // nothing left to close if the next step fails.
    engine->CloseSession(session);
    session = nullptr;
    WriteSampleMembers(Folder, Source.SampleFile, Source.Seed, Source.Members);
  } catch (...) {
    try {
      // Closing comes before the files are deleted, since some systems refuse to remove files that
      // are still open.
      if (session != nullptr) engine->CloseSession(session);
    } catch (...) {
      // The build's own failure is the one to report.
    }
    // The folder held no table files before: every one there now is ours.
    for (const fs::directory_entry& entry : fs::directory_iterator(Folder)) {
      // Removes table files alone; the folder and files of other kinds stay. With the tables gone,
      // another attempt passes the check at the top.
      if (entry.is_regular_file() && IsTableFile(entry.path())) fs::remove(entry.path());
    }
    // The inner handler has finished with any error from closing, so this raises the build's
    // original exception again.
    throw;
  }
}

}  // namespace ks

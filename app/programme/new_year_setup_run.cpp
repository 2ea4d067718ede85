#include "app/programme/new_year_setup_run.h"

#include <cmath>
#include <memory>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "app/foundation/database_transaction.h"
#include "app/foundation/dm0.h"
#include "app/foundation/general_helpers.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/main/kept_query.h"
#include "app/main/main_routines.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/ui/containers.h"

namespace ks {

namespace {

std::string Quoted(const std::string& aText) { return "\"" + aText + "\""; }

}  // namespace

std::set<std::string> TNewYearSetupRun::ClubNamesOfYear(const std::string& aClubYear) {
  std::set<std::string> clubs;
  TRavirQuery q("select Club_Name from Gen_Club_Name where Club_Year = :y");
  for (ksdb::TKSDBQuery& r = q.Str("y", aClubYear).Open(); !r.Eof(); r.Next())
    clubs.insert(r.FieldByName("Club_Name")->AsString());
  return clubs;
}

TNewYearSetupRun::TNewYearSetupRun(TMainWindowRoutines& aMain, TNewYearSetupInputs aInputs, TLogSink aLog,
                                   TProgressBar* aProgress)
    : FMain(aMain), FIn(std::move(aInputs)), FLog(std::move(aLog)), FProgress(aProgress) {}

TNewYearSetupRun::~TNewYearSetupRun() = default;

TRavirQuery& TNewYearSetupRun::Kept(const std::string& aSql) {
  std::unique_ptr<TKeptQuery>& kept = FKept[aSql];
  if (kept == nullptr) kept = std::make_unique<TKeptQuery>(aSql);
  return kept->Use();
}

void TNewYearSetupRun::Log(const std::string& aLine) {
  if (FLog) FLog(aLine);
}

void TNewYearSetupRun::Progress(int aPosition, int aMax) {
  if (FProgress == nullptr) return;
  FProgress->SetMin(0);
  FProgress->SetMax(aMax);
  FProgress->SetPosition(aPosition);
}

TNewYearSetupRun::TResult TNewYearSetupRun::NewYearSetup() {
  const std::string& year = FIn.Year;
  FMain.RunningNewYearSetup = true;
  FMain.NYS_Club_Year = year;
  if (year != CurrentClubYear() &&
      TRavirQuery("select count(*) from Club_Session where Club_Year = :y and IsClubDate = True")
              .Str("y", year)
              .IntScalar() > 0) {
    ShowGuardedWarning("Club Session (calendar) records already exist for " + year +
                       ", therefore the New Year Setup cannot be run again for this year. If you need to add or modify "
                       "session dates use the \"Add or Delete Dates\" button in the the toolbar under Admin > Club "
                       "Setup > Club Calendars.");
    return TResult::Refused;
  }
  FPrior = TClubCalendarRoutines::GetCalculatedClubYearPrior(year);
  Log("The " + year + " New Year Setup procedure started " + DateTimeToStr(UiNow()) + " using version " + Version());
  Log("");
  CreateMasterClubRecords();

  TRavirQuery("update Person set Registration_Current = 'No', Registration_Date = NULL").Exec();
  Log("- Registration Current and Registration Date values have been cleared for all members.");
  if (FIn.ArchiveClubbers) {
    ArchiveAbsent("Clubber", FIn.ArchiveClubbersBefore);
    Log("- All clubbers who have not attended since " + DateToStr(FIn.ArchiveClubbersBefore) + " have been archived.");
  }
  if (FIn.ArchiveLeaders) {
    ArchiveAbsent("Leader", FIn.ArchiveLeadersBefore);
    Log("- All leaders who have not attended since " + DateToStr(FIn.ArchiveLeadersBefore) + " have been archived.");
    Log("");
  }
  TRavirQuery("delete from Role where Club_Year = :y").Str("y", year).Exec();
  LoadClubberList();
  if (FIn.PromoteGrades) PromoteGrades();
  if (FIn.PromoteClubs)
    PromoteClubs();
  else
    Log("- Clubbers will not be promoted.");
  LogResetChoices();
  ResetMembers();
  if (FIn.WaiveUnpaidFees) WaiveFees();
  CreateClubCalendars();
  UpdateSessionCountsAndDues();
  if (FNeedToCreateRolesForLeaders) CreateLeaderRoles();
  CreateSessionRecordsForMembers();
  CreateTeamNames();
  BulkResets(!FClubbers.empty());
  Log("- Now setting the current club session info and clearing excluded dates...");
  TRavirQuery("delete from Club_Date_Exclude").Exec();
  FMain.NeedToRefreshHomePageAttendance = true;
  if (!FResetPointsToZero) {
    Log("- Now calculating and transferring each member's unused points...");
    CarryOverUnusedPoints();
    Log("- point transfer complete.");
  }
  Log("");
  Log(FIn.FirstTimeNewYearSetup
          ? ">> Done. The New Year Setup process completed successfully. You may now enter members. "
          : ">> Done. The New Year Setup process completed successfully.");
  FMain.SetFormCaption();
  ClosingNotes();
  Progress(0, 0);
  return TResult::Completed;
}

void TNewYearSetupRun::CreateMasterClubRecords() {
  const std::string& year = FIn.Year;
  Log("- Now Generating the Master Club (Gen_Club_Name) records...");
  const std::string intervalYear = GetPreviousClubYearForInterval(year, FIn.NewYearMeetingInterval);
  ksdb::TKSDBTable clubs(nullptr);
  clubs.SetDatabaseName(MemoryDatabaseName);
  clubs.SetTableName(NewYearClubTableName);
  clubs.Open();
  ksdb::TKSDBTable target(nullptr);
  target.SetDatabaseName(RavirDatabaseName);
  target.SetTableName("Gen_Club_Name");
  target.Open();
  for (clubs.First(); !clubs.Eof(); clubs.Next()) {
    const std::string club = clubs.FieldByName("Club_Name")->AsString();
    if (TRavirQuery("delete from Gen_Club_Name where Club_Name = :c and Club_Year = :y")
            .Str("c", club)
            .Str("y", year)
            .Exec() > 0) {
      ShowGuardedWarning("There was already a record for " + Quoted(club) + " in the " + year +
                         " Club Year. It was deleted and will now be recreated.");
      target.Refresh();
    }
    const std::string base = clubs.FieldByName("Base_Club")->AsString();
    target.Append();
    for (int i = 0; i < clubs.Fields().Count() && i < target.Fields().Count(); ++i)
      target.Fields().Fields(i)->Assign(*clubs.Fields().Fields(i));
    target.FieldByName("Club_Year")->SetAsString(year);
    target.FieldByName("Club_Status")->SetAsString("Active");
    TRavirQuery order("select Logical_Order, Logo from Gen_Base_Club where Base_Club = :b");
    ksdb::TKSDBQuery& b = order.Str("b", base).Open();
    if (!b.Eof()) target.FieldByName("Logical_Order")->Assign(*b.FieldByName("Logical_Order"));
    TRavirQuery logo("select Logo from Gen_Club_Name where Club_Name = :c and Club_Year = :y");
    ksdb::TKSDBQuery& l = logo.Str("c", club).Str("y", intervalYear).Open();
    if (!intervalYear.empty() && !l.Eof())
      target.FieldByName("Logo")->Assign(*l.FieldByName("Logo"));
    else if (!b.Eof())
      target.FieldByName("Logo")->Assign(*b.FieldByName("Logo"));
    const TDateTime now = UiNow();
    target.FieldByName("Created")->SetAsDateTime(now);
    target.FieldByName("Created_By")->SetAsInteger(CurrentUserID());
    target.FieldByName("Modified")->SetAsDateTime(now);
    target.FieldByName("Modified_By")->SetAsInteger(CurrentUserID());
    target.Post();
  }
  Log("  A new set of master Club records have been created for the " + year +
      " Club Year. These records are accessible under Admin > Club Setup > Club Names.  You will use these records "
      "to set dues amounts and customize the point values for the various categories.");
}

bool TNewYearSetupRun::CreateClubCalendars() {
  const std::string& year = FIn.Year;
  Log("");
  Log("- Now generating the Session records for each club...");
  ksdb::TKSDBTable clubs(nullptr);
  clubs.SetDatabaseName(MemoryDatabaseName);
  clubs.SetTableName(NewYearClubTableName);
  clubs.Open();
  const int interval = FIn.NewYearMeetingInterval;
  FClubDates.clear();
  std::set<int64_t> excluded;
  {
    TRavirQuery q("select Excluded_Date from Club_Date_Exclude");
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next())
      if (!r.FieldByName("Excluded_Date")->IsNull())
        excluded.insert(static_cast<int64_t>(std::floor(r.FieldByName("Excluded_Date")->AsDateTime())));
  }
  for (clubs.First(); !clubs.Eof(); clubs.Next()) {
    const std::string club = clubs.FieldByName("Club_Name")->AsString();
    const TDateTime start = std::floor(clubs.FieldByName("Starting_Date")->AsDateTime());
    const TDateTime end = std::floor(clubs.FieldByName("Ending_Date")->AsDateTime());
    const std::string startDay = GetDayOfWeekName(start);
    // The excluded dates that would have been club dates of this club.
    int excludedOnDay = 0;
    for (int64_t d : excluded)
      if (d >= start && d <= end && GetDayOfWeekName(static_cast<TDateTime>(d)) == startDay) ++excludedOnDay;
    const int days = static_cast<int>(end - start);
    const int weeks = interval < 2 ? days : days / 7 - excludedOnDay + 1;
    if (TRavirQuery("select count(*) from Club_Session where Club_Name = :c and Club_Year = :y")
            .Str("c", club)
            .Str("y", year)
            .IntScalar() > 0) {
      ShowGuardedWarning("You have indicated that the New Club Year is: " + year +
                         ". However, records already exist in the Club_Session table for this Club Year and Club "
                         "Name therefore none will be created.");
      return false;
    }
    int week = 0;
    const int step = interval < 1 ? 1 : interval;
    for (TDateTime d = start; d <= end; d += step) {
      if (excluded.count(static_cast<int64_t>(d)) != 0) continue;
      ++week;
      const TDateTime now = UiNow();
      Kept("insert into Club_Session (Club_Name, Club_Year, Week_Number, Meeting_Day, Session_Date, Quarter, "
           "IsClubDate, Offering_Fund, Created, Created_By, Modified, Modified_By) values (:c, :y, :w, :m, :d, '', "
           "True, :f, :t, :u, :t2, :u2)")
          .Str("c", club)
          .Str("y", year)
          .Int("w", week)
          .Str("m", startDay)
          .Date("d", d)
          .Str("f", FIn.DefaultOfferingFund)
          .Stamp("t", now)
          .Int("u", CurrentUserID())
          .Stamp("t2", now)
          .Int("u2", CurrentUserID())
          .Exec();
    }
    if (TClubCalendarRoutines::GetClubYearMeetingInterval(year) == 7) {
      const int q = weeks / 4;
      const std::pair<const char*, std::pair<int, int>> bands[] = {{"1st", {1, q}},
                                                                   {"2nd", {q + 1, 2 * q}},
                                                                   {"3rd", {2 * q + 1, 3 * q}},
                                                                   {"4th", {3 * q + 1, weeks + 1}}};
      for (const auto& [name, range] : bands)
        TRavirQuery(
            "update Club_Session set Quarter = :q where Club_Name = :c and Club_Year = :y and Week_Number >= :a and "
            "Week_Number <= :b")
            .Str("q", name)
            .Str("c", club)
            .Str("y", year)
            .Int("a", range.first)
            .Int("b", range.second)
            .Exec();
    } else {
      TRavirQuery("update Club_Session set Quarter = '1st' where Club_Name = :c and Club_Year = :y")
          .Str("c", club)
          .Str("y", year)
          .Exec();
    }
    Log("... " + club + " beginning on " + DateToStr(start) + " and ending " + DateToStr(end) + ".");
  }
  Progress(0, 0);
  return true;
}

void TNewYearSetupRun::UpdateSessionCountsAndDues() {
  const std::string& year = FIn.Year;
  const std::string weekly = GetPreviousClubYearForInterval(year, 7);
  std::vector<std::string> clubs;
  {
    TRavirQuery q("select Club_Name from Gen_Club_Name where Club_Year = :y");
    for (ksdb::TKSDBQuery& r = q.Str("y", year).Open(); !r.Eof(); r.Next())
      clubs.push_back(r.FieldByName("Club_Name")->AsString());
  }
  for (const std::string& club : clubs) {
    TRavirQuery("update Gen_Club_Name set Session_Count = :n, Dues_Amt = :d, Dues_Amt_Annual = :a where Club_Year = "
                ":y and Club_Name = :c")
        .Int("n", TClubCalendarRoutines::GetNumberOfSessionsByClubYearForClub(year, club))
        .Money("d", weekly.empty() ? Currency() : TDuesEngine::GetWeeklyDuesAmt(club, weekly))
        .Money("a", weekly.empty() ? Currency() : TDuesEngine::GetAnnualDuesAmt(club, weekly))
        .Str("y", year)
        .Str("c", club)
        .Exec();
  }
}

void TNewYearSetupRun::CreateLeaderRoles() {
  const std::string& year = FIn.Year;
  Log("");
  Log("- Now Creating the Club Assignment/Leadership Roles for all Leaders...");
  const std::string source = FPrior.empty() ? year : FPrior;
  const std::set<std::string> clubs = ClubNamesOfYear(year);
  // The roles the year holds already, by member, club and role name.
  std::set<std::tuple<int32_t, std::string, std::string>> held;
  {
    TRavirQuery q("select Person_ID, Club_Name, Role_Name from Role where Club_Year = :y");
    for (ksdb::TKSDBQuery& r = q.Str("y", year).Open(); !r.Eof(); r.Next())
      held.emplace(r.FieldByName("Person_ID")->AsInteger(), r.FieldByName("Club_Name")->AsString(),
                   r.FieldByName("Role_Name")->AsString());
  }
  struct TLeaderRole {
    int32_t Person;
    std::string Club, Role, TeamName, TeamColor, MailingName;
    bool Primary;
  };
  std::vector<TLeaderRole> roles;
  {
    TRavirQuery q(
        "select r.Person_ID, r.Club_Name, r.Role_Name, r.Team_Name, r.Team_Color, r.IsPrimary, p.Mailing_Name, "
        "p.Filing_Name from Role r join Person p on p.Person_ID = r.Person_ID where r.Club_Year = :y and "
        "p.Member_Type = 'Leader' and p.Status <> 'Archived' order by p.Filing_Name");
    for (ksdb::TKSDBQuery& r = q.Str("y", source).Open(); !r.Eof(); r.Next())
      roles.push_back({r.FieldByName("Person_ID")->AsInteger(), r.FieldByName("Club_Name")->AsString(),
                       r.FieldByName("Role_Name")->AsString(), r.FieldByName("Team_Name")->AsString(),
                       r.FieldByName("Team_Color")->AsString(), r.FieldByName("Mailing_Name")->AsString(),
                       !r.FieldByName("IsPrimary")->IsNull() && r.FieldByName("IsPrimary")->AsBoolean()});
  }
  for (const TLeaderRole& r : roles) {
    if (!held.emplace(r.Person, r.Club, r.Role).second) continue;
    if (clubs.count(r.Club) != 0) {
      const TDateTime now = UiNow();
      Kept("insert into Role (Person_ID, Club_Year, Club_Name, Team_Name, Team_Color, Role_Name, IsPrimary, Created, "
           "Created_By, Modified, Modified_By) values (:p, :y, :c, :tn, :tc, :r, :pr, :t, :u, :t2, :u2)")
          .Int("p", r.Person)
          .Str("y", year)
          .Str("c", r.Club)
          .Str("tn", r.TeamName)
          .Str("tc", r.TeamColor.empty() ? "None" : r.TeamColor)
          .Str("r", r.Role)
          .Bool("pr", r.Primary)
          .Stamp("t", now)
          .Int("u", CurrentUserID())
          .Stamp("t2", now)
          .Int("u2", CurrentUserID())
          .Exec();
      Log("... " + r.MailingName + " has a leadership role of " + r.Role + " for " + r.Club);
    } else {
      // Not made, so a second row of the same role logs again.
      held.erase(std::make_tuple(r.Person, r.Club, r.Role));
      Log("... " + r.MailingName + " had a leadership role in " + r.Club +
          " last year but that club name is not used this year so a new club should be assigned.");
    }
  }
  Log(" ");
  Log("  Once your new club year registration process is complete and you have determined exactly which leaders "
      "will be serving and in what clubs, remember to review each Leader's Member record to add or modify "
      "Leadership Roles and Club Assignments.");
}

void TNewYearSetupRun::CreateTeamNames() {
  const std::string& year = FIn.Year;
  Log("");
  Log("- Now Generating a set of Team Names for the new club year based on the Team Names used in the prior club "
      "year. Team Names will only be created if the Club Name used in the prior club year is also being used in the "
      "new club year.  ...");
  const std::set<std::string> clubs = ClubNamesOfYear(year);
  std::set<std::pair<std::string, std::string>> held;
  {
    TRavirQuery q("select Club_Name, Team_Name from Gen_Club_Team_Name where Club_Year = :y");
    for (ksdb::TKSDBQuery& r = q.Str("y", year).Open(); !r.Eof(); r.Next())
      held.emplace(r.FieldByName("Club_Name")->AsString(), r.FieldByName("Team_Name")->AsString());
  }
  TRavirQuery teams(
      "select Club_Name, Team_Name, Location from Gen_Club_Team_Name where Club_Year = :y order by Club_Name, "
      "Team_Name");
  ksdb::TKSDBQuery& t = teams.Str("y", FPrior).Open();
  const bool any = !t.Eof();
  if (any) Log(" ");
  for (; !t.Eof(); t.Next()) {
    const std::string club = t.FieldByName("Club_Name")->AsString();
    const std::string team = t.FieldByName("Team_Name")->AsString();
    if (clubs.count(club) == 0 || !held.emplace(club, team).second) continue;
    Kept("insert into Gen_Club_Team_Name (Club_Year, Club_Name, Team_Name, Location) values (:y, :c, :t, :l)")
        .Str("y", year)
        .Str("c", club)
        .Str("t", team)
        .Str("l", t.FieldByName("Location")->AsString())
        .Exec();
    Log("... A " + club + " Team Name of " + Quoted(team) + " was created");
  }
  if (any) Log("Note: Be sure to review Team Names and Locations under Admin > Club Setup > Team Names.");
}

void TNewYearSetupRun::CarryOverUnusedPoints() {
  const std::string& year = FIn.Year;
  std::string previous;
  {
    const int32_t order = GetClubYearLogicalOrder(year);
    TRavirQuery q(
        "select Club_Year, Logical_Order from Gen_Club_Year where Logical_Order < :o order by Logical_Order desc");
    ksdb::TKSDBQuery& r = q.Int("o", order).Open();
    if (!r.Eof()) previous = r.FieldByName("Club_Year")->AsString();
  }
  // Each member's points go to his own first club date of the year: the
  // clubs need not all start on the year's first date.
  std::vector<std::pair<int32_t, TDateTime>> firsts;
  {
    TRavirQuery q(
        "select Person_ID, min(Session_Date) as First_Date from Person_Session where Club_Year = :y group by "
        "Person_ID");
    for (ksdb::TKSDBQuery& r = q.Str("y", year).Open(); !r.Eof(); r.Next())
      if (!r.FieldByName("First_Date")->IsNull())
        firsts.emplace_back(r.FieldByName("Person_ID")->AsInteger(), r.FieldByName("First_Date")->AsDateTime());
  }
  for (const auto& [person, first] : firsts) {
    const int32_t net = FMain.GetPersonNetPoints(person, previous);
    Kept("update Person_Session set Other_Points = :n, Points = :n2, Note = 'Other = points carried over from last "
         "year' where Person_ID = :p and Session_Date = :d")
        .Int("n", net)
        .Int("n2", net)
        .Int("p", person)
        .Date("d", first)
        .Exec();
  }
}

void TNewYearSetupRun::BulkResets(bool aResetsHadRows) {
  const std::string& year = FIn.Year;
  if (!aResetsHadRows) return;
  const char* leaderRoles =
      " where Club_Year = :y and Person_ID in (select Person_ID from Person where Member_Type = 'Leader')";
  if (FIn.ClearTeamColors) TRavirQuery(std::string("update Role set Team_Color = 'None'") + leaderRoles).Str("y", year).Exec();
  if (FIn.ClearTeamNames) TRavirQuery(std::string("update Role set Team_Name = ''") + leaderRoles).Str("y", year).Exec();
  if (FIn.ClearCodes) TRavirQuery("update Person set Code = '' where Member_Type = 'Leader'").Exec();
  std::string set;
  const std::pair<bool, const char*> boxes[] = {{FIn.ClearMedicalRelease, "Medical_Release"},
                                                {FIn.ClearActivityPermission, "Activity_Permission"},
                                                {FIn.ClearPhotoPermission, "Photo_Permission"},
                                                {FIn.ClearTravelPermission, "Travel_Permission"},
                                                {FIn.ClearOtherPermission, "Other_Permission"}};
  for (const auto& [ticked, column] : boxes)
    if (ticked) set += std::string(set.empty() ? "" : ", ") + column + " = 'No'";
  if (!set.empty())
    TRavirQuery("update Person set " + set +
                ", Modified = :t, Modified_By = :u where Member_Type = 'Leader' and Status <> 'Archived'")
        .Stamp("t", UiNow())
        .Int("u", CurrentUserID())
        .Exec();
}

void TNewYearSetupRun::ClosingNotes() {
  static const char* const lines[] = {
      "",
      "IMPORTANT NOTES: ",
      "",
      "   If you chose to reset all clubbers to Inactive, you may not initially see records in the Clubber, Leader, "
      "and Check-in Lists because they may be displaying only Active members. Thus, you will need to select the "
      "option to show Inactive members too.",
      "   Tip: When you set a member's Registration to \"Current\" (after receiving their signed Registration Form for "
      "example), the Member's Status will be changed automatically from \"Inactive\" to \"Active\", and a Fee will be "
      "created for their Annual Dues (if applicable). ",
      "   The BEST way to register clubbers for a new club year is to use the Registration Module which is accessible "
      "from a toolbar button or popup menu item on the Clubbers, Households, and Check-in screens. The Registration "
      "Module makes it easy to review and edit Household and Contact information, and as you select each person to "
      "register, a Fee for their Annual Dues is created (if applicable). You can also easily assign a new book or "
      "uniform if needed. You can also post payments, print a Household Account Statement and a Pre-filled "
      "Registration form all from the same module.",
      "   Another convenient way to register clubbers without opening each individual Member record is to select one "
      "or more rows in the Clubber List grid (who are in the same household) and use the right-click popup menu item "
      "to \"Registration and Post a Payment\". This will set each clubber's Status to \"Active\", Registration to "
      "\"Current\", Permissions to \"Yes\"(checked), and it will also create a Fee record for their Annual Dues (if "
      "applicable). You will also be able to optionally post a payment (but not assign books or uniforms or print "
      "account statements or pre-filled Registration forms).",
      "   Remember that the Current Club Date selected in the main toolbar affects the default set of club year "
      "records you will see in the Check-in List and various grids of each Member record. If today's date falls "
      "outside a given club year, which is likely if you are working in KS during the Summer, you will need to "
      "ensure that this \"Current Club Date\" field is set appropriately according to your tasks.",
      "",
      "REMINDER:   Before entering data in the new club year, be sure to do the following: ",
      "",
      "__ Go to Admin > Club Setup > Club Names... and review the point values for each Category (Attendance, "
      "Uniform, Handbook, Bible, etc) and make adjustments as needed prior to entering any weekly Check-in data. These "
      "point values apply for all weeks in the current club year, so any changes made in mid-year will retroactively "
      "affect prior weeks in the same year.",
      "__ Also in the same module review/edit the Weekly and Annual Dues amounts for all clubs. When setting up the "
      "Dues amounts, try to get the Weekly amount to be equal to the Annual amount divided by the number of weeks. "
      "For example, Annual Dues Amount of $15 divided by 30 weeks is $0.50 per week. We recommend that you NOT "
      "include the cost of a uniform and/or book in the Annual Dues amount because the system will create separate "
      "Fees for those items as needed. And, keeping dues separate from books and uniforms will facilitate inventory "
      "management.",
      "__ Under Admin > Club Setup > Club Calendars, enter your Themes/Events, edit the default Offering Fund, and "
      "enter any Notes or Responsibilities for each week. You should also review the Quarter assigned to each club "
      "date and make adjustments as needed. You can print a list of your new Club Session dates from here too in case "
      "you want to hand out a club calendar to your leaders. After entering Themes/Events for the base club of "
      "\"Ravir\", be sure to take advantage of the \"Copy Themes\" button in the Club Calendar toolbar to propagate "
      "the same Themes to all other clubs.",
      "__ Under Admin > Curriculum you will have access to the generic handbook records. You may want to review any "
      "new handbooks that have been recently added to check their default section point values. If you decide to "
      "make adjustments to the point earned, click the \"Set Point Values\" button in the toolbar to open a utility "
      "to make those point changes.",
      "__ If you want to use the Inventory management capabilities of the database, now would be a good time to do a "
      "physical count of the items in your supply cabinet and then update the Inventory Qty in Stock values. You "
      "should also review the Sell Price and re-order levels of your most used items. Turn on the Inventory Count "
      "Reduction feature under Admin > Options > Inventory and Ordering.",
      "",
      "IMPORTANT: PRINT THIS LOG, or at least the last two pages of it, so you will have a hard copy to use as a "
      "checklist so you can review and follow through on the instructions listed above."};
  for (const char* line : lines) Log(line);
}

}  // namespace ks

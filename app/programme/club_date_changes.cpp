// The runs of TFormSessionModDlg: deleting a club year's session records,
// deleting one date, adding one date with its member rows, and the week
// renumbering.  Each asks first, then changes everything in one
// whole-database transaction; a failure rolls all of it back before its
// error box shows.
#include <chrono>
#include <cstdio>
#include <exception>
#include <map>
#include <unordered_set>

#include "app/foundation/database_transaction.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/general_helpers.h"
#include "app/foundation/messages.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_routines_inventory.h"
#include "app/main/club_calendar_routines.h"
#include "app/main/formmain.h"
#include "app/programme/club_date_changes_dialog.h"
#include "engine/access/query.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

TDateTime Today() { return static_cast<double>(static_cast<int64_t>(UiNow())); }

void RefreshSharedCalendar() {
  if (TDM1* dm = DM1()) dm->RefreshDataSetsUsingTableName("Club_Session");
  if (auto* main = dynamic_cast<TFormMain*>(FormMain())) main->RefreshHomePage();
}

}  // namespace

void TFormSessionModDlg::RunFailed(const std::string& aRoutine, const std::string& aMessage) {
  SetProgress(0);
  WriteErrorLog("FormSessionModDlg." + aRoutine + ": " + aMessage);
  ShowErrorMessage(std::string("An error was encountered and the transaction was rolled back.") + LineBreak +
                   aMessage);
}

void TFormSessionModDlg::UpdateClubSummaries(const std::string& aClubYear) {
  std::vector<std::string> clubs;
  TRavirQuery names("select Club_Name from Gen_Club_Name where Club_Year = :vClub_Year");
  names.Str("vClub_Year", aClubYear);
  for (ksdb::TKSDBQuery& r = names.Open(); !r.Eof(); r.Next()) clubs.push_back(r.Fields().Fields(0)->AsString());
  TRavirQuery update(
      "update Gen_Club_Name set Session_Count = :vCount, Starting_Date = :vStart, Ending_Date = :vEnd "
      "where Club_Name = :vClub_Name and Club_Year = :vClub_Year");
  for (const std::string& club : clubs) {
    update.Int("vCount", TClubCalendarRoutines::GetNumberOfSessionsByClubYearForClub(aClubYear, club))
        .Date("vStart", TClubCalendarRoutines::GetFirstDateInClubYearForClub(aClubYear, club))
        .Date("vEnd", TClubCalendarRoutines::GetLastDateInClubYearForClub(aClubYear, club))
        .Str("vClub_Name", club)
        .Str("vClub_Year", aClubYear)
        .Exec();
  }
}

void TFormSessionModDlg::DeleteAllSessionRecords(const std::string& aClubYear) {
  const std::string clubs = CheckedClubsText();
  TRavirQuery count("select count(*) from Club_Session where Club_Year = :vClub_Year and Club_Name in (" + clubs +
                    ")");
  count.Str("vClub_Year", aClubYear);
  const int32_t n = count.IntScalar();
  if (n == 0) {
    ShowInformationMessage("There are no Club Session records for " + clubs + " for Club Year " + aClubYear);
    return;
  }
  if (!AskYesNo("There are " + IntToStr(n) + " Club Session records (not including each member's set of same)" +
                LineBreak + "Are you sure you want to delete them?"))
    return;
  try {
    TDatabaseTransaction transaction;
    const std::string where = " where Club_Year = :vClub_Year and Club_Name in (" + clubs + ")";
    SetMessage("Deleting the Club Session records...");
    TRavirQuery("delete from Club_Session" + where).Str("vClub_Year", aClubYear).Exec();
    SetMessage("The Club Session records for " + clubs + " for " + aClubYear + " have been deleted");
    SetProgress(50);
    SetMessage("Deleting the Person Session records...");
    TRavirQuery("delete from Person_Session" + where).Str("vClub_Year", aClubYear).Exec();
    SetProgress(80);
    SetMessage("Deleting the Team Name records...");
    TRavirQuery("delete from Gen_Club_Team_Name" + where).Str("vClub_Year", aClubYear).Exec();
    UpdateClubSummaries(aClubYear);
    SetProgress(100);
    transaction.Commit();
  } catch (const std::exception& e) {
    RunFailed("DeleteAllSessionRecords", e.what());
    return;
  }
  SetMessage("The Club Session records for " + aClubYear + " have been deleted for all members of " + clubs + ".");
  SetProgress(0);
  RefreshSharedCalendar();
}

void TFormSessionModDlg::DeleteASessionDate(TDateTime aDate) {
  const std::string clubs = CheckedClubsText();
  const std::string kind = Kind();
  const std::string date = DateToStr(aDate);
  if (!AskYesNo("Are you sure you want to delete the " + kind + " date of " + date + LineBreak + "from " + clubs +
                "?"))
    return;
  const std::string year = GetClubYearEncompassingADate(aDate);
  std::string deleted;
  try {
    TDatabaseTransaction transaction;
    SetMessage("Deleting the " + kind + " record...");
    // A club's general date and club night on one day are two rows: only
    // the chosen kind goes.
    TRavirQuery("delete from Club_Session where Session_Date = :vSession_Date and IsClubDate = :vClub "
                "and Club_Name in (" + clubs + ")")
        .Date("vSession_Date", aDate)
        .Bool("vClub", ClubDates())
        .Exec();
    SetMessage("The Club Session record for " + date + " has been deleted" + LineBreak + "from " + clubs + ".");
    SetProgress(50);
    if (ClubDates()) {
      SetMessage("Deleting the Person Session records...");
      const auto start = std::chrono::steady_clock::now();
      const int32_t rows = TRavirQuery("delete from Person_Session where Session_Date = :vSession_Date "
                                       "and Club_Name in (" + clubs + ")")
                               .Date("vSession_Date", aDate)
                               .Exec();
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      char text[64];
      std::snprintf(text, sizeof text, "%d rows deleted in %.3f seconds", rows, seconds);
      deleted = text;
      SetMessage(deleted);
      SetProgress(100);
      SetMessage("The Person Session records for " + date + " have been deleted" + "from all members of " + clubs +
                 ".");
      RenumberWeeks(year);
      SetMessage("Renumbering is complete. ");
    }
    UpdateClubSummaries(year);
    transaction.Commit();
  } catch (const std::exception& e) {
    RunFailed("DeleteASessionDate", e.what());
    return;
  }
  SetMessage("Refreshing Home Page... ");
  SetProgress(0);
  RefreshSharedCalendar();
  SetMessage(deleted.empty() ? std::string("Process complete. ") : deleted + LineBreak + "Process complete. ");
}

void TFormSessionModDlg::AddASessionDate(const std::string& aClubYear, TDateTime aDate) {
  const std::string clubs = CheckedClubsText();
  const std::string kind = Kind();
  const std::string date = DateToStr(aDate);
  {
    TRavirQuery there("select Club_Name from Club_Session where Session_Date = :vSession_Date "
                      "and Club_Year = :vClub_Year and Club_Name in (" + clubs + ") order by Club_Name");
    there.Date("vSession_Date", aDate).Str("vClub_Year", aClubYear);
    ksdb::TKSDBQuery& r = there.Open();
    if (!r.Eof()) {
      const std::string club = r.Fields().Fields(0)->AsString();
      r.Close();
      ShowWarningMessage("There is already a Club Session record for " + date + LineBreak + " in Club Year " +
                         aClubYear + " for " + club + ".");
      return;
    }
  }
  if (!AskYesNo("Are you sure you want to add a " + kind + " Date of " + date + LineBreak + "for the " + aClubYear +
                " Club Year for " + clubs + "?"))
    return;
  try {
    TDatabaseTransaction transaction;
    SetMessage("Adding a " + kind + " date record...");
    std::vector<std::pair<std::string, int32_t>> added;
    {
      TRavirQuery active("select Club_Name from Gen_Club_Name where Club_Year = :vClub_Year "
                         "and Club_Status = 'Active' and Club_Name in (" + clubs + ") order by Club_Name");
      active.Str("vClub_Year", aClubYear);
      for (ksdb::TKSDBQuery& r = active.Open(); !r.Eof(); r.Next())
        added.emplace_back(r.Fields().Fields(0)->AsString(), 0);
    }
    const TDateTime now = UiNow();
    TRavirQuery insert(
        "insert into Club_Session (Club_Year, Club_Name, Session_Date, Meeting_Day, Week_Number, Quarter, "
        "IsClubDate, Theme, Note, Responsibilities, Created, Created_By, Modified, Modified_By) values "
        "(:vClub_Year, :vClub_Name, :vSession_Date, :vMeeting_Day, 0, :vQuarter, :vClub, :vTheme, :vNote, "
        ":vResponsibilities, :vCreated, :vCreated_By, :vModified, :vModified_By)");
    TRavirQuery id("select Session_ID from Club_Session where Session_Date = :vSession_Date "
                   "and Club_Name = :vClub_Name and Club_Year = :vClub_Year");
    for (auto& [club, sessionID] : added) {
      insert.Str("vClub_Year", aClubYear)
          .Str("vClub_Name", club)
          .Date("vSession_Date", aDate)
          .Str("vMeeting_Day", GetDayOfWeekName(aDate))
          .Str("vQuarter", cbQuarter->Text())
          .Bool("vClub", ClubDates())
          .Str("vTheme", edTheme->Text())
          .Str("vNote", edNote->Text())
          .Str("vResponsibilities", edResponsibilities->Text())
          .Stamp("vCreated", now)
          .Int("vCreated_By", CurrentUserID())
          .Stamp("vModified", now)
          .Int("vModified_By", CurrentUserID())
          .Exec();
      id.Query().Close();
      id.Date("vSession_Date", aDate).Str("vClub_Name", club).Str("vClub_Year", aClubYear);
      sessionID = id.IntScalar();
    }
    if (ClubDates()) {
      // Every primary member first: a leader-in-training whose primary club
      // is among the clubs keeps that club's row whatever the club order.
      for (bool lits : {false, true})
        for (const auto& [club, sessionID] : added) AddMemberRows(aClubYear, club, sessionID, aDate, lits);
      SetMessage("Person Session record insert complete. Now beginning renumbering process...");
      RenumberWeeks(aClubYear);
      SetMessage("Renumbering is complete. ");
    }
    UpdateClubSummaries(aClubYear);
    transaction.Commit();
  } catch (const std::exception& e) {
    RunFailed("AddASessionDate", e.what());
    return;
  }
  RefreshSharedCalendar();
  SetProgress(0);
  SetMessage("Process complete. Remember to review the new session date record under Admin > Club Setup > Club "
             "Calendars.");
}

void TFormSessionModDlg::AddMemberRows(const std::string& aClubYear, const std::string& aClub_Name,
                                       int32_t aSession_ID, TDateTime aDate, bool aLITs) {
  // The table's key is (Person_ID, Session_Date): a member with a row on
  // the date, of whatever club, gets none here.
  std::unordered_set<int32_t> present;
  {
    TRavirQuery q("select Person_ID from Person_Session where Session_Date = :vSession_Date");
    q.Date("vSession_Date", aDate);
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) present.insert(r.Fields().Fields(0)->AsInteger());
  }
  struct TMember {
    int32_t id;
    std::string type, status, team, color;
  };
  std::vector<TMember> members;
  {
    TRavirQuery q(std::string("select P.Person_ID, P.Member_Type, P.Status, R.Team_Name, R.Team_Color "
                              "from Role R inner join Person P on (P.Person_ID = R.Person_ID) "
                              "where R.Club_Year = :vClub_Year and R.Club_Name = :vClub_Name and ") +
                  (aLITs ? "R.Role_Name = 'Leader-in-Training'"
                         : "R.IsPrimary = True and R.Role_Name <> 'Leader-in-Training'"));
    q.Str("vClub_Year", aClubYear).Str("vClub_Name", aClub_Name);
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) {
      TMember m;
      m.id = r.FieldByName("Person_ID")->AsInteger();
      m.type = r.FieldByName("Member_Type")->AsString();
      m.status = r.FieldByName("Status")->IsNull() ? std::string() : r.FieldByName("Status")->AsString();
      m.team = r.FieldByName("Team_Name")->AsString();
      m.color = r.FieldByName("Team_Color")->AsString();
      if (m.color.empty()) m.color = "None";
      members.push_back(std::move(m));
    }
  }
  // The dues fees of the year with their balances, and the latest payment
  // applied to each.
  std::map<int32_t, Currency> balances;
  {
    TRavirQuery q("select Fee_ID, Balance_Due from Fee where For_Dues = True and Club_Year = :vClub_Year");
    q.Str("vClub_Year", aClubYear);
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next())
      balances[r.Fields().Fields(0)->AsInteger()] = r.Fields().Fields(1)->AsCurrency();
  }
  std::map<int32_t, int32_t> latestPayment;
  {
    TRavirQuery q("select Fee_ID, Payment_ID from Fee_Payment");
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) {
      const int32_t fee = r.Fields().Fields(0)->AsInteger();
      if (balances.count(fee) == 0) continue;
      int32_t& latest = latestPayment[fee];
      latest = std::max(latest, r.Fields().Fields(1)->AsInteger());
    }
  }
  TRavirQuery insert(
      "insert into Person_Session (Person_ID, Session_ID, Club_Year, Session_Date, Week_Number, Member_Type, "
      "Person_Status, Club_Name, Team_Name, Team_Color, Attend, Attend_Excused, Uniform, Bible, Handbook, Visitors, "
      "Visitors_Num, SS_Attend, SS_Attend_Excused, Bonus, Custom_Chkbox1, Custom_Chkbox2, Offering, Other_Points, "
      "Game_Points, Req_Section_Points, Extra_Section_Points, Req_Section_Num, Extra_Section_Num, Sections, Points, "
      "Points_Spent, Dues_Pd, Dues_Pd_Amt, Payment_ID, Note, Created, Created_By, Modified, Modified_By) values "
      "(:vPerson_ID, :vSession_ID, :vClub_Year, :vSession_Date, 0, :vMember_Type, :vPerson_Status, :vClub_Name, "
      ":vTeam_Name, :vTeam_Color, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, :vDues_Pd, 0, "
      ":vPayment_ID, :vNote, :vCreated, :vCreated_By, :vModified, :vModified_By)");
  const std::string addedNote = "session added " + DateToStr(Today());
  const TDateTime now = UiNow();
  const size_t total = members.size();
  size_t done = 0;
  for (const TMember& m : members) {
    SetProgress(total == 0 ? 0 : static_cast<int>(++done * 100 / total));
    if (!present.insert(m.id).second) continue;
    int duesPaid = 0;
    int32_t payment = 0;
    std::string note;
    const int32_t fee = GetDuesFeeID(m.id, aClubYear);
    const auto balance = balances.find(fee);
    if (fee < 1 || balance == balances.end() || !(balance->second > Currency())) {
      note = addedNote;
      if (fee >= 1) {
        // A prepaid week names the payment that paid the fee, as every
        // paid row of the dues engine does.
        duesPaid = 1;
        const auto latest = latestPayment.find(fee);
        payment = latest == latestPayment.end() ? 0 : latest->second;
      }
    }
    insert.Int("vPerson_ID", m.id)
        .Int("vSession_ID", aSession_ID)
        .Str("vClub_Year", aClubYear)
        .Date("vSession_Date", aDate)
        .Str("vMember_Type", m.type)
        .Str("vClub_Name", aClub_Name)
        .Str("vTeam_Name", m.team)
        .Str("vTeam_Color", m.color)
        .Int("vDues_Pd", duesPaid)
        .Int("vPayment_ID", payment)
        .Str("vNote", note)
        .Stamp("vCreated", now)
        .Int("vCreated_By", CurrentUserID())
        .Stamp("vModified", now)
        .Int("vModified_By", CurrentUserID());
    // A member without a status fails the column's NOT NULL, as a post
    // would, and the whole addition with it.
    if (m.status.empty()) insert.Query().ParamByName("vPerson_Status")->Clear();
    else insert.Str("vPerson_Status", m.status);
    insert.Exec();
  }
  SetProgress(0);
}

void TFormSessionModDlg::RenumberWeeks(const std::string& aClubYear) {
  SetMessage("Now renumbering the Club Session Week Numbers...");
  struct TDate {
    int32_t id;
    TDateTime date;
    std::string club;
    int week;
  };
  std::vector<TDate> dates;
  {
    TRavirQuery q("select Session_ID, Session_Date, Club_Name from Club_Session where Club_Year = :vClub_Year "
                  "and IsClubDate = True and Club_Name in (" + CheckedClubsText() + ") "
                  "order by Club_Name, Session_Date");
    q.Str("vClub_Year", aClubYear);
    std::string club;
    int week = 0;
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) {
      TDate d{r.Fields().Fields(0)->AsInteger(), r.Fields().Fields(1)->AsDateTime(), r.Fields().Fields(2)->AsString(),
              0};
      week = d.club == club ? week + 1 : 1;
      club = d.club;
      d.week = week;
      dates.push_back(std::move(d));
    }
  }
  TRavirQuery clubWeek("update Club_Session set Week_Number = :vWeek_Number where Session_ID = :vSession_ID");
  size_t done = 0;
  for (const TDate& d : dates) {
    clubWeek.Int("vWeek_Number", d.week).Int("vSession_ID", d.id).Exec();
    SetProgress(static_cast<int>(++done * 100 / dates.size()));
  }
  SetMessage("Club Session records have been updated for all selected clubs.");
  SetMessage("Now renumbering the Person Session Week Numbers...");
  TRavirQuery memberWeek(
      "update Person_Session set Week_Number = :vWeek_Number "
      "where Session_Date = :vSession_Date and Club_Name = :vClub_Name");
  done = 0;
  for (const TDate& d : dates) {
    memberWeek.Int("vWeek_Number", d.week).Date("vSession_Date", d.date).Str("vClub_Name", d.club).Exec();
    SetProgress(static_cast<int>(++done * 100 / dates.size()));
  }
  SetMessage("All affected Person Session records have been updated.");
  SetMessage("Renumbering is Complete.");
  SetProgress(0);
}

}  // namespace ks

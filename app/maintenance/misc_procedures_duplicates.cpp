// The removal of duplicate club dates (one transaction) and of duplicate
// session rows of a member on one date, with the relink of the rows that
// named them; both in maintenance mode, released on every way out unless
// the user had switched it on before.
#include <exception>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/foundation/database_transaction.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/maintenance/misc_procedures_dialog.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

struct TMiscClubDate {
  int32_t Session_ID = 0;
  std::string Club_Name;
  TDateTime Session_Date = 0;
};

}  // namespace

void TFormDBMiscUtils::cxButtonDeleteDupClub_SessionRecordsClick(TPersistent*) {
  if (FProcedureRunning) return;
  TRunning running(*this);
  if (!AskYesNo("This procedure will delete duplicate Club_Session records for all Club Years. It was created to "
                "clean up errant duplicate records found in the Club_Session table. This procedure will loop through "
                "all Club_Session records and keep the first one of a specific Club_Name and Session_Date and delete "
                "any others with the same Club_Name and Session_Date. The Club_Session.Session_ID of the valid record "
                "will then be propagated to Person_Session records with a matching Club_Name and Session_Date as well "
                "as Visitor records with a matching Club_Name and Date_Visited.\r\rIt is only necessary to run this "
                "if you HAVE duplicates. You can check for duplicates by expanding all nodes under Admin > Club Setup "
                "> Club Calendars and examining the records for each club.\r\rDo you want to run this procedure?"))
    return;
  std::string failure;
  bool invoked = false;
  {
    TCursorGuard cursor;
    invoked = InvokeMaintenanceMode();
    try {
      TDatabaseTransaction transaction;
      // The club dates in date order (the first one made first among equal
      // dates): the first row of a club and date reached is the one kept.
      std::vector<TMiscClubDate> dates;
      {
        TRavirQuery q("select Session_ID, Club_Name, Session_Date from Club_Session order by Session_Date, Session_ID");
        for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next())
          dates.push_back({r.FieldByName("Session_ID")->AsInteger(), r.FieldByName("Club_Name")->AsString(),
                           r.FieldByName("Session_Date")->AsDateTime()});
      }
      TRavirQuery others(
          "select Session_ID from Club_Session where Club_Name = :vClub_Name and Session_Date = :vSession_Date and "
          "Session_ID <> :vSession_ID");
      others.Query().Prepare();
      TRavirQuery remove(
          "delete from Club_Session where Club_Name = :vClub_Name and Session_Date = :vSession_Date and Session_ID "
          "<> :vSession_ID");
      remove.Query().Prepare();
      TRavirQuery sessions(
          "update Person_Session set Session_ID = :vSession_ID where Club_Name = :vClub_Name and Session_Date = "
          ":vSession_Date");
      sessions.Query().Prepare();
      TRavirQuery visitors(
          "update Visitor set Session_ID = :vSession_ID where Club_Visited = :vClub_Name and Date_Visited = "
          ":vSession_Date");
      visitors.Query().Prepare();
      // The rows that named a deleted duplicate by its ID name the kept row.
      std::vector<std::unique_ptr<TRavirQuery>> byID;
      for (const char* table : {"Person_Session", "Visitor", "Payment", "Fee_Payment"}) {
        byID.push_back(std::make_unique<TRavirQuery>(std::string("update ") + table +
                                                     " set Session_ID = :vSession_ID where Session_ID = :vOld_ID"));
        byID.back()->Query().Prepare();
      }
      cxProgressBar1->SetPosition(0);
      cxProgressBar1->SetMax(static_cast<int>(dates.size()));
      AddLogLine("Now looping through each Club_Session record looking for and removing duplicates...");
      std::set<int32_t> deleted;
      for (const TMiscClubDate& d : dates) {
        if (deleted.count(d.Session_ID) != 0) continue;
        others.Query().Close();
        others.Str("vClub_Name", d.Club_Name).Date("vSession_Date", d.Session_Date).Int("vSession_ID", d.Session_ID);
        std::vector<int32_t> duplicates;
        for (ksdb::TKSDBQuery& o = others.Open(); !o.Eof(); o.Next()) duplicates.push_back(o.Fields().Fields(0)->AsInteger());
        others.Query().Close();
        if (!duplicates.empty()) {
          remove.Str("vClub_Name", d.Club_Name).Date("vSession_Date", d.Session_Date).Int("vSession_ID", d.Session_ID);
          remove.Exec();
          for (int32_t old : duplicates) {
            deleted.insert(old);
            for (auto& q : byID) q->Int("vSession_ID", d.Session_ID).Int("vOld_ID", old).Exec();
          }
          cxProgressBar1->SetMax(cxProgressBar1->Max() - static_cast<int>(duplicates.size()));
        }
        for (TRavirQuery* q : {&sessions, &visitors}) {
          q->Int("vSession_ID", d.Session_ID).Str("vClub_Name", d.Club_Name).Date("vSession_Date", d.Session_Date);
          q->Exec();
        }
        cxProgressBar1->StepIt();
        if (Application != nullptr) Application->ProcessMessages();
      }
      AddLogLine(" ");
      AddLogLine("Process Complete.");
      BeforeCommit();
      transaction.Commit();
    } catch (const std::exception& e) {
      failure = e.what();
    }
  }
  ReleaseMaintenanceMode(invoked);
  if (!failure.empty()) ShowErrorMessage("The transaction has been rolled back due to the following error: \r" + failure);
}

void TFormDBMiscUtils::cxButtonDeleteDupPerson_SessionRecordsClick(TPersistent*) {
  if (FProcedureRunning) return;
  TRunning running(*this);
  if (!AskYesNo("This procedure will delete duplicate Person_Session records in the Current Club Year for all "
                "members. It was created to clean up problems encountered when a club ran the Data Merge utility "
                "because they wanted to combine two different databases, which normally works as long as a specific "
                "Club Name is only used once each week (e.g. Sparks is only used on Wednesday and Trek only used on "
                "Sunday). In their case they were running TWO full clubs on two separate nights each week and thus "
                "there were duplicate club names and records.\r\rThe objective here is to delete duplicates, but if "
                "there are two records for the same date, keep the one with an Attend value = 1.\r\rDo you want to "
                "run this procedure?"))
    return;
  const bool invoked = InvokeMaintenanceMode();
  struct TRelease {
    TFormDBMiscUtils& Form;
    bool Invoked;
    ~TRelease() { Form.ReleaseMaintenanceMode(Invoked); }
  } release{*this, invoked};
  const std::string year = CurrentClubYear();
  cxProgressBar1->SetPosition(0);
  cxProgressBar1->SetMax(TRavirQuery("select Count(Person_ID) from Person").IntScalar());
  AddLogLine("Now looping through each member's set of session records looking for and removing duplicates...");
  {
    // Within a member and date the first row is kept: attended before not
    // attended, then paid before unpaid.
    TRavirQuery rows(
        "select Person_ID, Session_Date, Attend, Dues_Pd, Session_ID from Person_Session where Club_Year = "
        ":vClub_Year order by Person_ID, Session_Date, Attend desc, Dues_Pd desc");
    rows.Str("vClub_Year", year);
    struct TKept {
      int32_t Person_ID;
      TDateTime Session_Date;
      int32_t Session_ID;
    };
    std::vector<TKept> duplicated;
    int32_t lastPerson = -1;
    TDateTime lastDate = -1;
    int32_t keptSession = 0;
    for (ksdb::TKSDBQuery& r = rows.Open(); !r.Eof(); r.Next()) {
      const int32_t person = r.FieldByName("Person_ID")->AsInteger();
      const TDateTime date = r.FieldByName("Session_Date")->AsDateTime();
      const int32_t session = r.FieldByName("Session_ID")->AsInteger();
      if (person != lastPerson) cxProgressBar1->StepIt();
      if (person == lastPerson && date == lastDate) {
        if (session != keptSession && (duplicated.empty() || duplicated.back().Person_ID != person ||
                                       duplicated.back().Session_Date != date))
          duplicated.push_back({person, date, keptSession});
        continue;
      }
      lastPerson = person;
      lastDate = date;
      keptSession = session;
    }
    rows.Query().Close();
    TRavirQuery remove(
        "delete from Person_Session where Person_ID = :vPerson_ID and Session_Date = :vSession_Date and Session_ID "
        "<> :vSession_ID");
    remove.Query().Prepare();
    for (const TKept& k : duplicated)
      remove.Int("vPerson_ID", k.Person_ID).Date("vSession_Date", k.Session_Date).Int("vSession_ID", k.Session_ID).Exec();
  }
  cxProgressBar1->SetPosition(cxProgressBar1->Max());
  AddLogLine("Done");
  AddLogLine(" ");
  AddLogLine("Now updating all Person_Session records to the correct Session_IDs...");
  TRavirQuery members(
      "select P.Person_ID, P.First_Name, P.Last_Name, R.Club_Name from Person P, Role R where P.Person_ID = "
      "R.Person_ID and R.IsPrimary = True and R.Club_Year = :vClub_Year");
  members.Str("vClub_Year", year);
  ksdb::TKSDBQuery& m = members.Open();
  cxProgressBar1->SetPosition(0);
  cxProgressBar1->SetMax(members.RowCount());
  for (m.First(); !m.Eof(); m.Next()) {
    try {
      RelinkSessionIDs(m.FieldByName("Person_ID")->AsInteger(), m.FieldByName("Club_Name")->AsString());
    } catch (const std::exception& e) {
      AddLogLine(std::string("... >> ") + e.what() + " (" + m.FieldByName("First_Name")->AsString() + " " +
                 m.FieldByName("Last_Name")->AsString() + "). Open this member's record, then open the Roles " +
                 "dialog from the right-click popup menu, and make corrections.");
    }
    cxProgressBar1->StepIt();
    if (Application != nullptr) Application->ProcessMessages();
  }
  cxProgressBar1->SetPosition(0);
  AddLogLine(" ");
  AddLogLine("Process Complete.");
}

}  // namespace ks

// The optimize procedure's leader checks: a service row of the current
// club year for every active leader, and the trainings added to every
// leader automatically.
#include <vector>

#include "app/foundation/dm1.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/main_routines.h"
#include "app/maintenance/database_utilities_dialog.h"
#include "app/maintenance/row_checks_common.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/data/fields.h"
#include "platform/ui/application.h"

namespace ks {

namespace {

// The members of the current club year's primary roles other than
// "Clubber", by filing name.
struct TLeaderRole {
  int32_t ID;
  std::string Mailing, Club, Role;
};

std::vector<TLeaderRole> LeaderRoles(const std::string& aYear, bool aActiveOnly) {
  std::vector<TLeaderRole> roles;
  TRavirQuery q(std::string("select R.Person_ID, P.Filing_Name, P.Mailing_Name, R.Club_Name, R.Role_Name from Role "
                            "R, Person P where P.Person_ID = R.Person_ID and R.Club_Year = :vClub_Year and "
                            "R.IsPrimary = True and ((R.Role_Name is null) or (R.Role_Name <> :vClubber))") +
                (aActiveOnly ? " and P.Status = :vStatus" : "") + " order by Filing_Name");
  q.Str("vClub_Year", aYear).Str("vClubber", "Clubber");
  if (aActiveOnly) q.Str("vStatus", "Active");
  for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next())
    roles.push_back({r.FieldByName("Person_ID")->AsInteger(), r.FieldByName("Mailing_Name")->AsString(),
                     r.FieldByName("Club_Name")->AsString(), r.FieldByName("Role_Name")->AsString()});
  return roles;
}

}  // namespace

void TFormDatabaseUtilitiesDlg::RunServiceHistoryVerification() {
  TMainWindowRoutines& main = RowChecksMain();
  TDatabaseUtilitiesState& state = DatabaseUtilitiesState();
  const std::string year = CurrentClubYear();
  SetStatus("Leader Service History verification process underway...");
  AddLogLine("Verifying Leader Service History records for each active leader...");
  RowChecksPause(1000);
  const std::vector<TLeaderRole> roles = LeaderRoles(year, false);
  ksdb::TKSDBTable& admin = *DM1()->tblAdministration;
  if (!admin.Active()) admin.Open();
  const std::string church = admin.FieldByName("Church_Name")->AsString();
  state.CancelRequested = false;
  StartTableProgress(roles.size());
  bool cancelled = false;
  for (const TLeaderRole& l : roles) {
    if (GetPersonStatus(l.ID) == "Active") {
      SetStatus("Verifying Leader Service History for: " + l.Mailing);
      const int32_t rows = TRavirQuery(
                               "select count(*) from Leader_Service where Person_ID = :vPerson_ID and Club_Year = "
                               ":vClub_Year")
                               .Int("vPerson_ID", l.ID)
                               .Str("vClub_Year", year)
                               .IntScalar();
      if (rows == 0 && LeftAsCheckedOut(l.ID, l.Mailing)) {
        // His totals come back with his rows at the check-in.
      } else {
        if (rows == 0) {
          const std::string primary = main.GetPrimaryClubNameForMember(l.ID);
          ksdb::TKSDBTable& service = *DM1()->tblLeader_Service;
          if (!service.Active()) service.Open();
          service.Append();
          service.FieldByName("Person_ID")->SetAsInteger(l.ID);
          service.FieldByName("Club_Year")->SetAsString(year);
          service.FieldByName("Club_Name")->SetAsString(primary);
          service.FieldByName("Leadership_Role")->SetAsString(l.Role);
          service.FieldByName("Church_Name")->SetAsString(church);
          service.FieldByName("From_Date")->SetAsDateTime(TClubCalendarRoutines::GetFirstDateInClubYearForClub(year, l.Club));
          service.FieldByName("To_Date")->SetAsDateTime(TClubCalendarRoutines::GetLastDateInClubYearForClub(year, l.Club));
          service.FieldByName("Yr_Count")->SetAsInteger(0);
          service.FieldByName("Service_Pin")->SetAsInteger(0);
          StampCreatedAndModified(&service);
          service.Post();
          AddLogLine(" - a " + year + " " + primary + " \"" + l.Role + "\" Service record was added for " + l.Mailing);
        }
        // Only totals that differ are written, so that a leader whose
        // totals stand keeps his change stamp.
        TRavirQuery stored("select Yrs_of_Service, Service_Pin_Yrs from Person where Person_ID = :vPerson_ID");
        stored.Int("vPerson_ID", l.ID);
        ksdb::TKSDBQuery& s = stored.Open();
        const auto differs = [&s](const char* aField, int32_t aValue) {
          return s.Eof() || s.FieldByName(aField)->IsNull() || s.FieldByName(aField)->AsInteger() != aValue;
        };
        const bool years = differs("Yrs_of_Service", GetTotalYearsOfService(l.ID));
        const bool pins = differs("Service_Pin_Yrs", GetServicePinYears(l.ID));
        stored.Query().Close();
        if (years) UpdatePersonYearsOfService(l.ID);
        if (pins) UpdatePersonServicePinYears(l.ID);
      }
    }
    cxProgressBar1->StepBy(1);
    if (CancelConfirmed("Do you want to cancel the Service History verification procedure?")) {
      cancelled = true;
      break;
    }
  }
  SetStatus("The Service History verification process completed successfully");
  if (cancelled) AddLogLine("The Service History verification process was cancelled.");
  AddLogLine("Done.");
  cxProgressBar1->SetPosition(0);
  RowChecksPause(1000);
}

void TFormDatabaseUtilitiesDlg::RunLeaderTrainingVerification() {
  TDatabaseUtilitiesState& state = DatabaseUtilitiesState();
  const std::string year = CurrentClubYear();
  SetStatus("Leadership Training records verification is underway...");
  AddLogLine("");
  AddLogLine("Verifying the auto-add Leadership Training records for each active leader...");
  RowChecksPause(1000);
  struct TTraining {
    std::string Description, Required, BaseClub;
  };
  std::vector<TTraining> trainings;
  {
    TRavirQuery q("select Description, Required, Base_Club from Gen_Training where AutoAdd = True order by Description");
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next())
      trainings.push_back({r.FieldByName("Description")->AsString(), r.FieldByName("Required")->AsString(),
                           r.FieldByName("Base_Club")->AsString()});
  }
  if (trainings.empty()) {
    AddLogLine("No Leadership Training records are set up to be automatically added.");
    AddLogLine("Done.");
    return;
  }
  const std::vector<TLeaderRole> roles = LeaderRoles(year, true);
  state.CancelRequested = false;
  StartTableProgress(roles.size());
  bool cancelled = false;
  for (const TLeaderRole& l : roles) {
    SetStatus("Verifying Leadership Training records for: " + l.Mailing);
    const std::string base = GetBaseClubOfClubName(year, l.Club);
    bool lockNoted = false;
    for (const TTraining& t : trainings) {
      if (t.BaseClub != "Ravir" && t.BaseClub != base) continue;
      const int32_t has = TRavirQuery(
                              "select count(*) from Leader_Training where Person_ID = :vPerson_ID and Description = "
                              ":vDescription")
                              .Int("vPerson_ID", l.ID)
                              .Str("vDescription", t.Description)
                              .IntScalar();
      if (has > 0) continue;
      if (lockNoted || LeftAsCheckedOut(l.ID, l.Mailing)) {
        lockNoted = true;
        continue;
      }
      const TDateTime now = UiNow();
      TRavirQuery(
          "insert into Leader_Training (Person_ID, Description, Required, Created, Created_By, Modified, "
          "Modified_By) values (:vPerson_ID, :vDescription, :vRequired, :vCreated, :vCreated_By, :vModified, "
          ":vModified_By)")
          .Int("vPerson_ID", l.ID)
          .Str("vDescription", t.Description)
          .Str("vRequired", t.Required)
          .Stamp("vCreated", now)
          .Int("vCreated_By", CurrentUserID())
          .Stamp("vModified", now)
          .Int("vModified_By", CurrentUserID())
          .Exec();
      AddLogLine(" - \"" + t.Description + "\" was added for " + l.Mailing);
    }
    cxProgressBar1->StepBy(1);
    if (CancelConfirmed("Do you want to cancel the Leadership Training records verification?")) {
      cancelled = true;
      break;
    }
  }
  SetStatus("The Leadership Training records verification process completed successfully");
  if (cancelled) AddLogLine("The Leadership Training records verification process was cancelled.");
  AddLogLine("Done.");
  cxProgressBar1->SetPosition(0);
  RowChecksPause(1000);
}

}  // namespace ks

// The import's last passes: the new church names, school names and postal
// codes added to their lookup tables, the imported members registered for
// the current club year, and the clean-up of the empty dates the staging
// left and of orphaned rows.
#include <set>
#include <string>
#include <vector>

#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_tables.h"
#include "app/main/main_routines.h"
#include "app/maintenance/data_import_dialog.h"
#include "app/maintenance/import_pass_steps.h"
#include "engine/access/query.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

// The lookup keys are without regard to case, so a value is new only when
// no row holds it in any case.
std::set<std::string> UpperValuesOf(const std::string& aSql) {
  std::set<std::string> values;
  TRavirQuery q(aSql);
  for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) values.insert(UpperCase(r.Fields().Fields(0)->AsString()));
  return values;
}

// Every distinct non-empty value of aSource that aTable lacks, inserted.
void AddMissingLookupValues(const std::string& aSource, const std::string& aTable, const std::string& aColumn) {
  std::set<std::string> known = UpperValuesOf("select " + aColumn + " from " + aTable);
  std::vector<std::string> missing;
  {
    TRavirQuery q("select distinct " + aColumn + " from " + aSource + " where " + aColumn + " <> null");
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) {
      const std::string value = r.Fields().Fields(0)->AsString();
      if (!Trim(value).empty() && known.insert(UpperCase(value)).second) missing.push_back(value);
    }
  }
  for (const std::string& value : missing)
    TRavirQuery("insert into " + aTable + " (" + aColumn + ") values (:vValue)").Str("vValue", value).Exec();
}

// Option.ProRateAnnualDues switched off while it lives, and put back to
// what it was however the registrations end.
class TFullAnnualDues {
 public:
  TFullAnnualDues() {
    ksdb::TKSDBTable& option = Row();
    FWasOn = !option.IsEmpty() && option.FieldByName("ProRateAnnualDues")->AsBoolean();
    if (FWasOn) Set(false);
  }
  ~TFullAnnualDues() {
    if (!FWasOn) return;
    try {
      Set(true);
    } catch (const std::exception& e) {
      WriteErrorLog("FormDataImportDlg.RegisterImportedMembers: the option ProRateAnnualDues could not be set back: " +
                    std::string(e.what()));
    }
  }
  TFullAnnualDues(const TFullAnnualDues&) = delete;
  TFullAnnualDues& operator=(const TFullAnnualDues&) = delete;

 private:
  static ksdb::TKSDBTable& Row() {
    ksdb::TKSDBTable& option = OpenShared(DM1()->tblOption);
    if (option.State() == dsEdit || option.State() == dsInsert) option.Cancel();
    option.Refresh();
    option.First();
    return option;
  }
  static void Set(bool aValue) {
    ksdb::TKSDBTable& option = Row();
    option.Edit();
    option.FieldByName("ProRateAnnualDues")->SetAsBoolean(aValue);
    option.Post();
  }
  bool FWasOn = false;
};

}  // namespace

// ---- lookups

void TFormDataImportDlg::AddChurchNamesToLookup() {
  AddMissingLookupValues("Household", "Gen_Church_Name", "Church_Name");
}

void TFormDataImportDlg::AddSchoolNamesToLookup() {
  AddMissingLookupValues("Person", "Gen_School_Name", "School_Name");
}

void TFormDataImportDlg::AddPostalCodesToLookup() {
  SetMessage("Now adding unique City/State/Zip values to the Generic Lookup table...");
  std::set<std::string> known = UpperValuesOf("select Postal_Code from Default_CSZ");
  struct TPlace {
    std::string Postal_Code, City, State;
  };
  std::vector<TPlace> missing;
  {
    TRavirQuery q("select distinct Postal_Code, City, State from Household"
                  " where Postal_Code <> null and City <> null and State <> null");
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) {
      TPlace p{r.FieldByName("Postal_Code")->AsString(), r.FieldByName("City")->AsString(),
               r.FieldByName("State")->AsString()};
      if (Trim(p.Postal_Code).empty() || Trim(p.City).empty() || Trim(p.State).empty()) continue;
      // The first combination read for a code wins.
      if (known.insert(UpperCase(p.Postal_Code)).second) missing.push_back(p);
    }
  }
  for (const TPlace& p : missing)
    TRavirQuery("insert into Default_CSZ (Postal_Code, City, State) values (:vPostal_Code, :vCity, :vState)")
        .Str("vPostal_Code", p.Postal_Code)
        .Str("vCity", p.City)
        .Str("vState", p.State)
        .Exec();
}

// ---- registration

void TFormDataImportDlg::RegisterImportedMembers() {
  SetMessage("Now registering each imported member with a valid club name assigned...");
  const TFullAnnualDues fullDues;
  struct TRegistration {
    std::string Filing_Name, Club_Name;
    int32_t Person_ID;
    TDateTime Registration_Date;
  };
  std::vector<TRegistration> members;
  {
    TRavirQuery q("select I.Filing_Name, I.Person_ID, I.Registration_Date, I.Status, R.Club_Name"
                  " from Imported I, Role R where R.Person_ID = I.Person_ID and R.Club_Year = :vClub_Year"
                  " and R.IsPrimary = True order by I.Filing_Name");
    q.Str("vClub_Year", CurrentClubYear());
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) {
      const std::string status = r.FieldByName("Status")->AsString();
      if (status == "Graduated" || status == "Prospect" || status == "Archived") continue;
      TField* date = r.FieldByName("Registration_Date");
      members.push_back({r.FieldByName("Filing_Name")->AsString(), r.FieldByName("Club_Name")->AsString(),
                         r.FieldByName("Person_ID")->AsInteger(), date->IsNull() ? TDateTime(0) : date->AsDateTime()});
    }
  }
  const bool online = IsOnlineRegistration();
  const TDateTime from = DayOfMoment(cxDateEditInitialDataLoad->Date());
  cxProgressBar1->SetPosition(0);
  cxProgressBar1->SetMax(std::max<int>(static_cast<int>(members.size()), 1));
  for (const TRegistration& m : members) {
    SetMessage("Registering: " + m.Filing_Name);
    if (online || m.Registration_Date >= from) {
      if (TMainWindowRoutines* main = FormMain())
        main->UpdatePersonRegistration(m.Person_ID, m.Club_Name, "Yes", m.Registration_Date);
    }
    cxProgressBar1->StepIt();
    LetImportMessagesThrough();
  }
  SetMessage("Registrations have been completed successfully.");
  cxProgressBar1->SetPosition(0);
  PauseImportOneSecond();
}

// ---- the clean-up

void TFormDataImportDlg::CleanUpImportedDates() {
  try {
    TRavirQuery("update Person set Baptism_Date = NULL where Baptism_Date < :vFirst_Date;\n"
                "update Person set ReBirth_Date = NULL where ReBirth_Date < :vFirst_Date")
        .Date("vFirst_Date", EncodeDate(1900, 1, 1))
        .Exec();
  } catch (const std::exception& e) {
    ShowInformationMessage("Trying set 12/30/1899 date values to null: " + std::string(e.what()));
  }
}

void TFormDataImportDlg::CleanUpOrphanRecords() {
  SetMessage("Now cleaning up any orphaned records...");
  if (TMainWindowRoutines* main = FormMain()) main->RunOrphanRecordCleanup(cxMemoLog, cxProgressBar1, "FormDataImportDlg");
}

}  // namespace ks

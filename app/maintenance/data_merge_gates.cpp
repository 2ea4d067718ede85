// The wizard's drive checks and gates: Run can be pressed only while the
// chosen procedure can run safely.  The gates raise nothing; they disable
// Run and say why in the message line, the status box, step 4's text or a
// message box.
#include <filesystem>
#include <set>
#include <system_error>

#include "app/foundation/browse_folder.h"
#include "app/foundation/dm0.h"
#include "app/foundation/drives.h"
#include "app/foundation/error_log.h"
#include "app/foundation/general_helpers.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/maintenance/data_merge_dialog.h"
#include "platform/data/fields.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace fs = std::filesystem;

namespace {

const char* const kNoDataFound = "<no data found>";

}  // namespace

const char* const kSameDriveErrorText =
    "The drive letter representing your USB flash drive (where the Secondary database will be created) must be "
    "different from this Primary Database drive letter.\r\n\r\nTry again and select a different drive for the data "
    "you want to check out.";

namespace {

const std::string kSameDrive = kSameDriveErrorText;
const std::string kImportant =
    "                           * * * IMPORTANT! * * * \r\n\r\n                           * * * Read This! * * * "
    "\r\n\r\nThe Secondary database drive letter MUST be different from this Primary Database, otherwise you would "
    "end up overwriting your live Primary Database!\r\n\r\nTry again and select a different drive letter "
    "representing the USB flash drive where the Secondary DB should be created.";

// The folder as a canonical path without a trailing "/" (a symbolic link
// or a trailing "/" does not hide it).
std::string Canonical(const std::string& aPath) {
  std::error_code ec;
  std::string path = fs::weakly_canonical(fs::absolute(fs::path(aPath), ec), ec).lexically_normal().string();
  if (ec) path = fs::path(aPath).lexically_normal().string();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool Within(const std::string& aInner, const std::string& aOuter) {
  return aInner.size() > aOuter.size() && aInner.compare(0, aOuter.size(), aOuter) == 0 &&
         (aOuter == "/" || aInner[aOuter.size()] == '/');
}

// The data folder T is the live one, lies inside it or holds it.
bool OverlapsLiveData(const std::string& aFolder) {
  const std::string t = Canonical(aFolder);
  const std::string live = Canonical(DataPath());
  return t == live || Within(t, live) || Within(live, t);
}

std::string WithoutTrailingSlash(std::string aRoot) {
  while (aRoot.size() > 1 && aRoot.back() == '/') aRoot.pop_back();
  return aRoot;
}

int32_t DistinctKeysAbove0(const std::string& aDatabase, const std::string& aTable, std::vector<int32_t>* aKeys) {
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(aDatabase);
  q.SetSQL("select distinct Checkout_Key from " + aTable + " where Checkout_Key > 0");
  q.Open();
  int32_t n = 0;
  for (; !q.Eof(); q.Next()) {
    if (aKeys != nullptr) aKeys->push_back(q.Fields().Fields(0)->AsInteger());
    ++n;
  }
  return n;
}

}  // namespace

bool OverlapsLiveDataFolder(const std::string& aFolder) { return OverlapsLiveData(aFolder); }

void TFormDataMergeDlg::CheckTargetDrive(const std::string& aPath) {
  if (aPath.empty() || FBackupWindowOpen || !IsPrimaryDatabase()) return;
  const std::string target = aPath + "Keystead/Data";
  if (!OverlapsLiveData(target)) {
    ksdb::TKSDBTable& admin = Administration();
    if (admin.FieldByName("Checkout_Path")->AsString() != target) {
      if (admin.State() != dsEdit) admin.Edit();
      admin.FieldByName("Checkout_Path")->SetAsString(target);
      admin.Post();
    }
    FTargetDriveAccepted = true;
    FPreviousDrivePath = aPath;
    return;
  }
  FTargetDriveAccepted = false;
  ShowErrorMessage(kSameDrive);
  const std::string chosen = BrowseForFolderFromHome("Select the drive where the Secondary database will be created.");
  if (!chosen.empty() && !OverlapsLiveData(chosen)) {
    ksdb::TKSDBTable& admin = Administration();
    if (admin.State() != dsEdit) admin.Edit();
    admin.FieldByName("Checkout_Path")->SetAsString(chosen);
    admin.Post();
    UpdateRunButton();
    return;
  }
  ShowErrorMessage(kSameDrive);
  cxButtonRun->SetEnabled(false);
  SetDrivePathQuietly(FPreviousDrivePath);
  FTargetDriveAccepted = false;
  FSecondaryFound = false;
}

void TFormDataMergeDlg::cxGrid1Enter(TPersistent*) {
  const std::string root = DrivePath();
  if (root.empty() || DriveOfPath(DataPath()) != root) return;
  ShowErrorMessage(kImportant);
  cxButtonRun->SetEnabled(false);
  FTargetDriveAccepted = false;
  FSecondaryFound = false;
  SetDrivePathQuietly("");
  if (cxDBShellComboBoxDrive->CanFocus()) cxDBShellComboBoxDrive->SetFocus();
}

void TFormDataMergeDlg::CheckTargetDriveSpace() {
  const std::string root = DrivePath();
  const std::string drive = WithoutTrailingSlash(root);
  const int64_t required = GetFolderSize(DataPath()) / 1000000 + 100;
  const int64_t free = root.empty() ? 0 : DriveFreeBytes(root) / 1000000;
  FEnoughSpace = true;
  if (free > 0 && free < required) {
    cxButtonRun->SetEnabled(false);
    FEnoughSpace = false;
    ShowWarningMessage("There is not enough space available on drive " + drive +
                       "\r\n\r\nThe space needed to create a Secondary DB is: " + std::to_string(required) +
                       "MB\r\nThe available space on drive " + drive + " is only: " + std::to_string(free) +
                       "MB\r\n\r\nSolution: Close this Check-out/Check-in dialog and delete some files from drive " +
                       drive + " and then try again to perform the Check-out procedure.");
  } else if (free == 0) {
    cxButtonRun->SetEnabled(false);
    FEnoughSpace = false;
    FTargetDriveAccepted = false;
    cxMemoStatus->SetText("");
    AddStatusLine("No storage device located for drive " + drive);
  }
  if (IsPrimaryDatabase()) {
    cxLabelReqSpace->SetCaption("Req Space: " + std::to_string(required) + " MB");
    cxLabelFreeSpace->SetCaption("Free Space: " + std::to_string(free) + " MB");
  }
}

void TFormDataMergeDlg::CheckUsersAndVersion() {
  cxMemoStatus->SetText("");
  if (CheckInChosen()) {
    ShowCheckinStatus();
  } else {
    ShowCheckedOutGroups();
  }
  TMainWindowRoutines* main = FormMain();
  FUsersLoggedIn = main != nullptr ? main->GetCountOfUsersLoggedIn() : 0;
  if (FUsersLoggedIn >= 2) {
    cxButtonRun->SetEnabled(false);
    cxLabelMemberCount->SetVisible(false);
    AddStatusLine(
        "- To run a Check-out or Check-in procedure, you must be the only user logged in. There are currently " +
        std::to_string(FUsersLoggedIn) + " users logged in.  Note that you can log users off under Admin > Users.");
    cxLabelStep4->SetCaption(CheckInChosen()
                                 ? "Step 4. [ Unable to run Check-in because more than one user is logged in ]"
                                 : "Step 4. [ Unable to run Check-out because more than one user is logged in ]");
    return;
  }
  if (!CheckInChosen()) return;
  CheckSecondaryVersion();
  if (FSecondaryVersion.empty() || FSecondaryVersion == kNoDataFound) return;
  const std::string primary = Administration().FieldByName("Version")->AsString();
  FVersionMismatch = FSecondaryVersion != primary;
  if (!FVersionMismatch) {
    UpdateRunButton();
    return;
  }
  AddVersionMismatchLines();
  if (IsPrimaryDatabase()) cxLabelStep4->SetCaption("Step 4. [ Unable to run Check-in due to a version mismatch ]");
  if (!FVersionWarningShown) {
    FVersionWarningShown = true;
    ShowWarningMessage("Version mismatch! The Import DB version is: " + FSecondaryVersion + " and the Primary DB version is: " +
                       primary + ". For this procedure to function accurately, you must update all databases to the lastest version.");
  }
  cxButtonRun->SetEnabled(false);
}

void TFormDataMergeDlg::UpdateRunButton() {
  bool enabled = false;
  if (CheckOutChosen()) {
    bool selected = false;
    if (cxRadioButtonHouseholdNames->Checked()) {
      ksdb::TKSDBQuery q(nullptr);
      q.SetDatabaseName(RavirDatabaseName);
      q.SetSQL("select count(*) as n from Household_Checkout where IsSelected = True");
      q.Open();
      selected = q.FieldByName("n")->AsInteger() > 0;
    } else {
      selected = FNumberOfMembersSelected > 0;
    }
    enabled = FUsersLoggedIn == 1 && FTargetDriveAccepted && FClubYearGatePassed && selected && FEnoughSpace;
    const std::string noSpace =
        "Step 4. [ Unable to proceed with Check-out because there is not enough space on the target drive. ]";
    if (!FEnoughSpace) {
      cxLabelMemberCount->SetVisible(false);
      cxLabelStep4->SetCaption(noSpace);
    } else if (cxLabelStep4->Caption() == noSpace) {
      // A drive with room chosen since.
      cxLabelStep4->SetCaption("Step 4. Click \"Run\" to begin the check-out procedure");
    }
  } else if (CheckInChosen()) {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(RavirDatabaseName);
    q.SetSQL("select count(*) as n from Club_Checkout where IsSelected = True");
    q.Open();
    int32_t ticked = q.FieldByName("n")->AsInteger();
    q.Close();
    q.SetSQL("select count(*) as n from Household_Checkout where IsSelected = True");
    q.Open();
    ticked += q.FieldByName("n")->AsInteger();
    // The check-in copies rows by their column positions: a Secondary of
    // another version never runs.
    const bool sameVersion = FSecondaryFound && !FVersionMismatch && !FSecondaryVersion.empty() &&
                             FSecondaryVersion != kNoDataFound;
    enabled = FUsersLoggedIn == 1 && FClubYearGatePassed && ticked > 0 && sameVersion;
  }
  cxButtonRun->SetEnabled(enabled);
  cxLabelMemberCount->SetVisible(enabled);
}

void TFormDataMergeDlg::ShowCheckedOutGroups() {
  cxMemoStatus->SetText("");
  if (!IsPrimaryDatabase()) {
    AddStatusLine(
        "- Use the Check-out procedure when you are ready to return this Secondary database so its data may be "
        "checked back into the Primary Database.");
    PanelLegend->SetVisible(false);
    cxMemoStatus->SetHeight(cxPageControlStep3->Top() + cxPageControlStep3->Height() - cxMemoStatus->Top());
    return;
  }
  const bool households = FCheckoutBasis == "Household Names";
  std::vector<int32_t> keys;
  int32_t groups = 0;
  if (households) {
    groups = DistinctKeysAbove0(RavirDatabaseName, "Household_Checkout", &keys);
  } else {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(RavirDatabaseName);
    q.SetSQL("select count(*) as n from Club_Checkout where Checkout_Key > 0");
    q.Open();
    groups = q.FieldByName("n")->AsInteger();
  }
  if (groups == 0) {
    AddStatusLine("There are no Secondary Databases checked out.");
  } else if (groups == 1) {
    AddStatusLine("1 Secondary Db Group is currently checked out.");
  } else {
    AddStatusLine(std::to_string(groups) + " Secondary Db Groups are currently checked out.");
  }
  if (FCheckoutBasis == "Club Names") {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(RavirDatabaseName);
    q.SetSQL("select SecondaryDb_Name from Club_Checkout where IsCheckedOut = True");
    q.Open();
    for (; !q.Eof(); q.Next()) AddStatusLine("- " + q.Fields().Fields(0)->AsString());
  } else if (households) {
    for (int32_t key : keys) {
      ksdb::TKSDBQuery q(nullptr);
      q.SetDatabaseName(RavirDatabaseName);
      q.SetSQL("select Letter from Household_Checkout where Checkout_Key = :vCheckout_Key order by Letter");
      q.ParamByName("vCheckout_Key")->SetAsInteger(key);
      q.Open();
      std::string line = "- Households starting with: ";
      for (; !q.Eof(); q.Next()) line += q.Fields().Fields(0)->AsString() + ", ";
      AddStatusLine(line);
    }
  }
}

void TFormDataMergeDlg::AddVersionMismatchLines() {
  const std::string line = "- VERSION MISMATCH! The Secondary DB version is: " + FSecondaryVersion +
                           " and the Primary DB version is: " +
                           Administration().FieldByName("Version")->AsString() +
                           ". You must update the Secondary DB to the lastest version.";
  const TStringList lines = StatusLines();
  for (int i = 0; i < lines.Count(); ++i) {
    if (lines[i] == line) return;
  }
  AddStatusLine(" ");
  AddStatusLine(line);
}

void TFormDataMergeDlg::ShowCheckinStatus() {
  if (FUsersLoggedIn > 1) return;
  cxMemoStatus->SetText("");
  if (FSecondaryVersion.empty() || FSecondaryVersion == kNoDataFound) {
    AddStatusLine("No data was found in the selected path.");
    return;
  }
  const int32_t keys = DistinctKeysAbove0(RavirDatabaseName, "Club_Checkout", nullptr) +
                       DistinctKeysAbove0(RavirDatabaseName, "Household_Checkout", nullptr);
  if (keys == 0) {
    AddStatusLine("There are no Secondary Databases checked out.");
    return;
  }
  AddStatusLine("The secondary database is ready to be checked in.");
  const TStringList ready = cxMemoStatus->Lines();
  ShowCheckedOutGroups();
  TStringList lines = ready;
  const TStringList groups = cxMemoStatus->Lines();
  for (int i = 1; i < groups.Count(); ++i) lines.Add(groups[i]);
  cxMemoStatus->SetLines(lines);
  // A refresh shows the check-in status after the version check: the
  // mismatch stays in the box.
  if (FVersionMismatch) AddVersionMismatchLines();
}

void TFormDataMergeDlg::FindSecondaryCheckoutKey() {
  if (!IsPrimaryDatabase()) return;
  std::error_code ec;
  if (!fs::exists(fs::path(DrivePath() + "Keystead/Data") / "Administration.dat", ec)) return;
  try {
    if (!tblClub_Checkout->Active()) tblClub_Checkout->Open();
    if (tblClub_Checkout->State() == dsEdit || tblClub_Checkout->State() == dsInsert) tblClub_Checkout->Cancel();
    if (!tblHousehold_Checkout->Active()) tblHousehold_Checkout->Open();
    cxLabelCheckoutKey->SetCaption("");
  } catch (const std::exception& e) {
    WriteErrorLog(std::string("FormDataMergeDlg.FindSecondaryCheckoutKey: ") + e.what());
    return;
  }
  const bool households = FCheckoutBasis == "Household Names";
  bool severalKeys = false;
  try {
    if (CheckInChosen() && FSecondaryFound) {
      std::vector<int32_t> keys;
      ksdb::TKSDBQuery q(nullptr);
      q.SetDatabaseName("Import");
      q.SetSQL(std::string("select distinct Checkout_Key from ") + (households ? "Household_Checkout" : "Club_Checkout") +
               " where Checkout_Key <> null");
      q.Open();
      for (; !q.Eof(); q.Next()) keys.push_back(q.Fields().Fields(0)->AsInteger());
      q.Close();
      if (keys.empty()) {
        ShowErrorMessage(
            "To check in a Secondary Database the system needs to find a matching Checkout_Key in the "
            "..\\Keystead\\DATA folder on the drive specified in Step 2, but no Checkout_Key was found. You will need "
            "to select a different drive letter that contains the ..\\Keystead\\DATA folder of the Secondary DB you "
            "intend to Check-in.");
        cxLabelCheckoutKey->SetVisible(false);
        FCheckoutKey = 0;
      } else if (keys.size() == 1) {
        FCheckoutKey = keys.front();
        FCheckoutTimestamp = GetCheckedoutTimestampFromKey(FCheckoutKey);
        cxLabelCheckoutKey->SetVisible(true);
      } else {
        severalKeys = true;
        ShowErrorMessage(
            "The Club Check-in procedure expected to find a single Checkout_Key in the Secondary Database on the "
            "drive specified in Step 2 but " +
            std::to_string(keys.size()) +
            " were found. \r\n\r\nThe Club Check-in process cannot continue. Please contact Tech Support.");
        cxMemoStatus->SetText("");
        AddStatusLine(
            "The Club Check-in procedure found more than one Checkout_Key and therefore cannot continue. Contact "
            "Tech Support.");
        cxLabelCheckoutKey->SetVisible(false);
        FCheckoutKey = 0;
      }
    }
    if (FCheckoutKey > 0) {
      cxLabelCheckoutKey->SetCaption("Checkout Key: " + std::to_string(FCheckoutKey));
      ksdb::TKSDBTable* table = households ? tblHousehold_Checkout : tblClub_Checkout;
      const std::string name = households ? "Household_Checkout" : "Club_Checkout";
      ExecWithKey(RavirDatabaseName, "update " + name + " set IsSelected = False", 0, false);
      ExecWithKey(RavirDatabaseName, "update " + name + " set IsSelected = True where Checkout_Key = :vCheckout_Key",
                  FCheckoutKey);
      table->Refresh();
    }
    // The box keeps why the check-in cannot go on.
    if (!severalKeys) ShowCheckinStatus();
  } catch (const std::exception& e) {
    WriteErrorLog(std::string("FormDataMergeDlg.FindSecondaryCheckoutKey: ") + e.what());
    FCheckoutKey = 0;
  }
}

void TFormDataMergeDlg::SetCheckoutClubValues() {
  CheckTargetDrive(DrivePath());
  cxLabelCheckoutKey->SetCaption("");
  ExecWithKey(RavirDatabaseName, "update Club_Checkout set IsSelected = False", 0, false);
  ExecWithKey(RavirDatabaseName, "update Household_Checkout set IsSelected = False", 0, false);
  tblClub_Checkout->Close();
  TMainWindowRoutines* main = FormMain();
  if (!IsPrimaryDatabase() && main != nullptr && main->GetNumberOfCheckedOutMembers() > 0) {
    std::vector<int32_t> keys;
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(RavirDatabaseName);
    q.SetSQL("select distinct Checkout_Key from Person where Checkout_Key <> null");
    q.Open();
    for (; !q.Eof(); q.Next()) keys.push_back(q.Fields().Fields(0)->AsInteger());
    q.Close();
    if (keys.size() != 1) {
      const std::string text = "FormDataMergeDlg.SetCheckoutClubValues: A Secondary DB should have one distinct "
                               "Checkout_Key, but " + std::to_string(keys.size()) + " were found.";
      WriteErrorLog(text);
      ShowErrorMessage(text);
    }
    FCheckoutKey = keys.empty() ? 0 : keys.front();
    cxLabelCheckoutKey->SetCaption("Key: " + std::to_string(FCheckoutKey));
    ExecWithKey(RavirDatabaseName,
                "update Club_Checkout set IsSelected = True where Checkout_Key = :vCheckout_Key", FCheckoutKey);
    if (tblClub_Checkout->Active()) {
      tblClub_Checkout->Refresh();
    } else {
      tblClub_Checkout->Open();
    }
  }
  ShowCheckedOutGroups();
}

void TFormDataMergeDlg::cxButtonRefreshClick(TPersistent*) {
  if (FBackupWindowOpen) return;
  if (CheckInChosen()) {
    if (!FSuppressEvents && IsPrimaryDatabase()) {
      CheckSecondaryDrive(DrivePath());
      CheckUsersAndVersion();
    }
    if (FSecondaryFound) {
      FindSecondaryCheckoutKey();
    } else {
      tblClub_Checkout->Close();
    }
  } else if (CheckOutChosen()) {
    CheckTargetDriveSpace();
    if (tblAdministration->Active()) {
      CheckTargetDrive(DrivePath());
      CheckUsersAndVersion();
    }
  }
  UpdateRunButton();
  for (ksdb::TKSDBTable* t : {tblClub_Checkout, tblHousehold_Checkout}) {
    if (t->Active()) {
      t->Refresh();
    } else {
      t->Open();
    }
  }
}

void TFormDataMergeDlg::cxDBShellComboBoxDrivePropertiesCloseUp(TPersistent*) {
  if (FSuppressEvents || FExiting || FBackupWindowOpen) return;
  cxDBShellComboBoxDrive->PostEditValue();
  ksdb::TKSDBTable& admin = Administration();
  if (admin.State() == dsEdit) admin.Post();
  if (DrivePath().empty()) return;
  if (CheckInChosen()) {
    CheckSecondaryDrive(DrivePath());
    FindSecondaryCheckoutKey();
  }
  cxButtonRefreshClick(this);
}

void TFormDataMergeDlg::cxDBShellComboBoxDriveExit(TPersistent*) {
  if (FBackupWindowOpen) return;
  if (FDriveChanged && !FSuppressEvents) {
    if (CheckInChosen()) {
      CheckSecondaryDrive(DrivePath());
    } else if (CheckOutChosen()) {
      CheckTargetDrive(DrivePath());
    }
    UpdateRunButton();
  }
  FDriveChanged = false;
  CheckUsersAndVersion();
  if (CheckOutChosen()) CheckTargetDriveSpace();
}

void TFormDataMergeDlg::cxDBShellComboBoxDrivePropertiesEditValueChanged(TPersistent*) {
  if (FSuppressEvents || FExiting || FBackupWindowOpen) {
    FDrivePath = DrivePath();
    return;
  }
  if (DrivePath() == FDrivePath) return;
  FPreviousDrivePath = FDrivePath;
  FDrivePath = DrivePath();
  FDriveChanged = true;
  if (CheckInChosen()) FCheckoutKey = 0;
  cxButtonRefreshClick(this);
}

}  // namespace ks

// The check-out wizard's tests: the business fixture's folder as the sample
// administrator, version 5.8.0.5, the only user logged in, and "drives"
// that are folders of the test's directory listed in a mount table of the
// test: the DATA folder's drive (the test's directory), two USB sticks, a
// network share, and a memory file system that is no drive.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/foundation/drives.h"
#include "app/foundation/session_state.h"
#include "app/maintenance/data_merge_dialog.h"
#include "platform/ui/application.h"
#include "platform/ui/forms.h"
#include "tests/app/main/business_fixture.h"

namespace kstest::foundation {

// The wizard with the check-in's drive and version checks answered by the
// test.
class TTestDataMergeDlg : public ks::TFormDataMergeDlg {
 public:
  using TFormDataMergeDlg::TFormDataMergeDlg;
  bool SecondaryOnDrive = false;
  std::string SecondaryVersion = "<no data found>";
  // A Secondary on the drive is opened as "Import".
  void CheckSecondaryDrive(const std::string& aPath) override {
    dbImport->Close();
    FSecondaryFound = SecondaryOnDrive && std::filesystem::exists(aPath + "Keystead/Data/Administration.dat");
    if (FSecondaryFound) {
      dbImport->SetDirectory(aPath + "Keystead/Data");
      dbImport->Open();
    }
  }
  void CheckSecondaryVersion() override { FSecondaryVersion = SecondaryVersion; }
  ks::TDateTime GetCheckedoutTimestampFromKey(int32_t aKey) override { return aKey; }
};

class DataMergeTest : public BusinessTest {
 protected:
  using Dlg = TTestDataMergeDlg;

  void SetUp() override {
    BusinessTest::SetUp();
    ks::SetVersion("5.8.0.5", 5080005);
    ks::SetIsPrimaryDatabase(true);
    Exec("update DB_User set Is_Logged_In = False");
    Exec("update DB_User set Is_Logged_In = True where User_ID = 100");
    Exec("update Administration set Version = '5.8.0.5', Checkout_Basis = ''");
    Exec("update Person set IsCheckedOut = False, Checkout_Key = null where IsCheckedOut = null");
    for (const char* folder : {"usb1", "usb2", "share", "memory"}) std::filesystem::create_directories(Dir().File(folder));
    FTop = std::filesystem::canonical(Dir().path()).string();
    std::ofstream table(Dir().File("mountinfo"));
    table << "21 1 8:1 / " << FTop << " rw,relatime - ext4 /dev/sda1 rw\n"
          << "22 21 0:20 / " << FTop << "/memory rw - tmpfs tmpfs rw\n"
          << "23 21 8:17 / " << FTop << "/usb1 rw - vfat /dev/sdb1 rw\n"
          << "24 21 8:33 / " << FTop << "/usb2 rw - vfat /dev/sdc1 rw\n"
          << "25 21 0:40 / " << FTop << "/share rw - nfs4 server:/export rw\n";
    table.close();
    ks::SetMountTableFile(Dir().File("mountinfo"));
    ks::SetFreeSpaceProbe([](const std::string&) -> int64_t { return 8000000000; });
    FExeName = ks::Application->ExeName;
    ks::Application->ExeName = Dir().File("keystead");
  }
  void TearDown() override {
    delete FWindow;
    FWindow = nullptr;
    ks::SetMountTableFile("");
    ks::SetFreeSpaceProbe(nullptr);
    ks::Application->ExeName = FExeName;
    BusinessTest::TearDown();
  }

  // The wizard, made as the administration window makes it, shown, with
  // Check-Out chosen.
  Dlg& Window() {
    if (FWindow == nullptr) {
      FWindow = ks::MakeForm<Dlg>(ks::Application);
      FWindow->FInterfaceMode = "CheckOutIn";
      FWindow->FSuppressEvents = false;
      FWindow->Show();
      // Out of the waiting state, as after the first choice, on the page
      // of saved groups; Check-In can be chosen whatever keys are out.
      ui().Click(FWindow->cxRadioButtonCheckOut);
      FWindow->FSuppressEvents = true;
      FWindow->cxRadioButtonExistingGroups->SetChecked(true);
      FWindow->cxPageControlStep3->SetActivePage(FWindow->cxTabSheetExistingGroups);
      FWindow->FSuppressEvents = false;
      FWindow->cxRadioButtonCheckIn->SetEnabled(true);
    }
    return *FWindow;
  }
  void CloseWindow() {
    delete FWindow;
    FWindow = nullptr;
  }

  // The root path of a drive of the test, and of the DATA folder's drive.
  std::string Root(const char* aFolder) { return FTop + "/" + aFolder + "/"; }
  std::string DataDrive() { return FTop + "/"; }

  // A copy of the DATA folder as a Secondary on the drive; its Keystead
  // folder.
  std::string CopyToDrive(const char* aDrive) {
    const std::string copy = Dir().File(std::string(aDrive) + "/Keystead/Data");
    std::filesystem::create_directories(copy);
    Dm0().KSDBDatabase1->CloseDataSets();
    CopyDataFolder(DataFolder(), copy);
    return copy;
  }
  // Runs aSql on the database "Import".
  static void ExecImport(const std::string& aSql) {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName("Import");
    q.SetSQL(aSql);
    q.ExecSQL();
  }

  static std::vector<std::string> Lines(const ks::TStringList& aList) {
    std::vector<std::string> lines;
    for (int i = 0; i < aList.Count(); ++i) lines.push_back(aList[i]);
    return lines;
  }
  static bool Has(const std::vector<std::string>& aLines, const std::string& aLine) {
    for (const std::string& l : aLines) {
      if (l == aLine) return true;
    }
    return false;
  }

 private:
  Dlg* FWindow = nullptr;
  std::string FTop;
  std::string FExeName;
};

}  // namespace kstest::foundation

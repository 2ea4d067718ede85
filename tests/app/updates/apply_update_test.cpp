// "&Apply the Update": the clean-up, the system backup and program copy,
// the download over HTTPS, the publisher signature and the start of the
// installer; the refusals, which end the program without starting
// anything; and a failed backup, which ends the apply with the program
// still running.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/foundation/dm0.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/maintenance/database_utilities_dialog.h"
#include "engine/access/database.h"
#include "engine/access/session.h"
#include "platform/ui/application.h"
#include "tests/app/updates/apply_update_fixture.h"

namespace kstest::foundation {
namespace {

namespace fs = std::filesystem;
using namespace ks;

const char* const kFailureBox =
    "A problem was encountered while trying to download the update file. The Keystead Database application must "
    "now close. Please restart the app, log in and try again to apply the update. If a problem persists, contact "
    "Technical Support at: support@keystead.example \r\r";

// Records each new status text at every pump; At runs at each pump.
class TStatusRecorder {
 public:
  template <class Ui>
  TStatusRecorder(Ui& Driver, TFormAccountAndUpdateInfo* Window, std::function<void(const std::string&)> At = {})
      : FAtNextPump([&Driver](std::function<void()> Fn) { Driver.AtNextPump(std::move(Fn)); }),
        FWindow(Window),
        FAt(std::move(At)) {
    Arm();
  }
  ~TStatusRecorder() { *FAlive = false; }
  std::vector<std::string> Texts;

 private:
  void Arm() {
    std::shared_ptr<bool> alive = FAlive;
    FAtNextPump([this, alive] {
      if (!*alive) return;
      const std::string text = FWindow->lblStatus->Caption();
      if (Texts.empty() || Texts.back() != text) Texts.push_back(text);
      if (FAt) FAt(text);
      Arm();
    });
  }
  std::function<void(std::function<void()>)> FAtNextPump;
  TFormAccountAndUpdateInfo* FWindow;
  std::function<void(const std::string&)> FAt;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

// Whether Wanted appear in Texts in this order (others between them).
bool InOrder(const std::vector<std::string>& Texts, const std::vector<std::string>& Wanted) {
  size_t at = 0;
  for (const std::string& t : Texts)
    if (at < Wanted.size() && t == Wanted[at]) ++at;
  return at == Wanted.size();
}

std::string Joined(const std::vector<std::string>& Texts) {
  std::string out;
  for (const std::string& t : Texts) out += t + "\n";
  return out;
}

TEST_F(ApplyUpdateTest, AValidOfferIsBackedUpDownloadedCheckedAndStartedAndTheProgramEnds) {
  https::THttpsServer web(Dir().File("server.pem"), Dir().File("server.key"));
  web.ServeFile("/dl/updateKSdb5806", installer_);
  web.ServeFile("/dl/updateKSdb5806.sig", signature_);
  web.Start();
  TMakerServer server({true, false, Offer("updateKSdb5806", web.Url("/dl/updateKSdb5806"))});
  for (const std::string& f : {program_ + "/updateKSdb5700", program_ + "/KSdb v5700 01-01-2026.bkp",
                               program_ + "/CopyOf_Keystead5700", program_ + "/dbsys.cfg",
                               DataFolder() + "/temp_Item.dat", DataFolder() + "/uninst.log"})
    std::ofstream(f) << "old";
  TFormManager manager;
  SetFormManager(&manager);
  struct TUnset {
    ~TUnset() { SetFormManager(nullptr); }
  } unset;
  auto* record = new TForm(Application);
  manager.AddWindow(record, true);
  record->Show();
  TComponentRef<TForm> recordRef(record);

  TFormAccountAndUpdateInfo* w = Connect(server);
  ASSERT_NE(w, nullptr);
  bool maintenanceDuringBackup = false, maintenanceAtDownload = true;
  Dm0().KSDBDatabase1->OnBackupProgress = [&](TPersistent*, const std::string&, uint16_t) {
    maintenanceDuringBackup = maintenanceDuringBackup || main_->FInMaintenanceMode;
  };
  TStatusRecorder status(ui(), w, [&](const std::string& Text) {
    if (Text.rfind("Downloading", 0) == 0) maintenanceAtDownload = main_->FInMaintenanceMode;
  });
  Exec("delete from Error_Log");
  ui().Click(w->cxButtonApplyUpdate);
  Dm0().KSDBDatabase1->OnBackupProgress = nullptr;

  EXPECT_TRUE(InOrder(status.Texts, {"Invoking Maintenance Mode...",
                                     "Deleting any old/existing update installation files...",
                                     "Deleting any old/existing temp_ files...",
                                     "Deleting any old/existing system backup files...", "Backup Complete",
                                     "Making a copy of the current executable...",
                                     "Downloading the \"updateKSdb5806\" installation file. Please wait...",
                                     "Download succesful.", "Now exiting KSdb to launch the installation wizard"}))
      << Joined(status.Texts);
  EXPECT_EQ(ErrorLog(), "");
  EXPECT_TRUE(maintenanceDuringBackup) << "no other copy writes while the backup reads";
  EXPECT_FALSE(maintenanceAtDownload);
  EXPECT_EQ(w->cxProgressBarDownload->Max(), static_cast<int>(fs::file_size(installer_)));
  EXPECT_TRUE(w->LinkWasUsed());

  // The clean-up.
  for (const std::string& f : {program_ + "/updateKSdb5700", program_ + "/KSdb v5700 01-01-2026.bkp",
                               program_ + "/CopyOf_Keystead5700", program_ + "/dbsys.cfg",
                               DataFolder() + "/temp_Item.dat", DataFolder() + "/uninst.log"})
    EXPECT_FALSE(fs::exists(f)) << f;
  EXPECT_EQ(w->memoInstructions->Text(),
            "Read me first.\r\n... uninst.log was deleted from the Data folder\r\n"
            "... dbsys.cfg was deleted from the Keystead folder");

  // The system backup: every table, with its description.
  const std::string backup = program_ + "/KSdb v5805 " + DateTextForFileNames(Application->Now()) + ".bkp";
  ASSERT_TRUE(fs::exists(backup)) << Joined(ProgramFolderFiles(""));
  std::string description;
  TDateTime when = 0;
  TStringList tables, all;
  ASSERT_TRUE(Dm0().KSDBDatabase1->BackupInfo(backup, description, when, tables));
  EXPECT_EQ(description, "This backup was created by the system before applying the 5.8.0.6 update.");
  Dm0().KSDBDatabase1->Session()->GetTableNames(RavirDatabaseName, all);
  EXPECT_EQ(tables.Count(), all.Count());

  // The program copy keeps the program's mode, and a copy already there
  // stays as it is.
  const std::string copy = program_ + "/CopyOf_Keystead5805";
  struct stat copied {}, running {};
  ASSERT_EQ(stat(copy.c_str(), &copied), 0);
  ASSERT_EQ(stat("/proc/self/exe", &running), 0);
  EXPECT_EQ(copied.st_mode & 07777, running.st_mode & 07777);
  EXPECT_EQ(static_cast<uintmax_t>(copied.st_size), static_cast<uintmax_t>(running.st_size));
  std::ofstream(copy, std::ios::trunc) << "kept";
  w->CopyExecutable();
  EXPECT_EQ(fs::file_size(copy), 4u);

  // The installer ran as a process of its own session, started by this
  // program itself (no shell between).
  ASSERT_TRUE(MarkerAppears());
  const std::vector<std::string> fields = MarkerFields();
  ASSERT_GE(fields.size(), 4u);
  EXPECT_EQ(fields[1], std::to_string(getpid())) << "its parent is the program";
  EXPECT_EQ(fields[2], fields[3]) << "it leads its own session";
  EXPECT_NE(fields[3], std::to_string(getsid(0)));
  EXPECT_EQ(fs::status(program_ + "/updateKSdb5806").permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_FALSE(fs::exists(program_ + "/updateKSdb5806.part"));

  // The end: every window closed, the user logged out, one log row.
  EXPECT_TRUE(recordRef.Get() == nullptr || !recordRef.Get()->Visible());
  EXPECT_EQ(Value("select Is_Logged_In from DB_User where User_ID = 100"), "False");
  EXPECT_EQ(server.Rows("select LinkWasUsed from Connection_Log"), "True");
  EXPECT_TRUE(main_->Ended);
  delete recordRef.Get();
}

// ---- refusals

enum class TWeb { Usual, OtherHost, UnknownCA };
enum class TSigner { Publisher, SecondPublisher, SelfSigned, NoCodeSigning, Expired };

struct TRefusal {
  const char* Name;
  std::string Error;  // part of the error log's message
  TWeb Web = TWeb::Usual;
  TSigner Signer = TSigner::Publisher;
  bool HttpLink = false;
  bool RedirectToHttp = false;
  bool NoSignature = false;
  bool ChangedAfterSigning = false;
  const char* UnsetSetting = nullptr;
  std::string FileName = "updateKSdb5806";
  uint64_t Limit = 0;
};

class ApplyUpdateRefusalTest : public ApplyUpdateTest, public ::testing::WithParamInterface<TRefusal> {};

TEST_P(ApplyUpdateRefusalTest, TheFileIsNeverStartedAndTheProgramEndsAfterTheBox) {
  const TRefusal& c = GetParam();
  std::string cert = Dir().File("server.pem"), key = Dir().File("server.key");
  if (c.Web != TWeb::Usual) {
    const https::TCertificate other = https::MakeCertificate({"Other CA", true});
    const bool elsewhere = c.Web == TWeb::OtherHost;
    const std::string host = elsewhere ? "updates.example.org" : "localhost";
    https::MakeCertificate({host, false, https::TUse::Server, {host}}, elsewhere ? &ca_ : &other)
        .WritePem(cert = Dir().File("case.pem"), key = Dir().File("case.key"));
  }
  switch (c.Signer) {
    case TSigner::Publisher: break;
    case TSigner::SecondPublisher: Sign(Signer("Another Publisher")); break;
    case TSigner::SelfSigned: Sign(Signer(kPublisher, https::TUse::CodeSigning, true)); break;
    case TSigner::NoCodeSigning: Sign(Signer(kPublisher, https::TUse::None)); break;
    case TSigner::Expired: Sign(Signer(kPublisher, https::TUse::CodeSigning, false, -86400 * 400, -86400)); break;
  }
  if (c.ChangedAfterSigning) std::ofstream(installer_, std::ios::app) << "echo changed\n";
  if (c.UnsetSetting != nullptr) SettingsFile().WriteString("Keystead", c.UnsetSetting, "");
  if (c.Limit > 0) SetInstallerDownloadLimit(c.Limit);

  https::THttpsServer web(cert, key);
  web.ServeFile("/dl/updateKSdb5806", installer_);
  if (!c.NoSignature) web.ServeFile("/dl/updateKSdb5806.sig", signature_);
  web.Start();
  std::string link = web.Url("/dl/updateKSdb5806");
  if (c.HttpLink) link = "http://localhost:" + std::to_string(web.Port()) + "/dl/updateKSdb5806";
  if (c.RedirectToHttp) {
    web.Redirect("/moved", "http://localhost:" + std::to_string(web.Port()) + "/dl/updateKSdb5806");
    link = web.Url("/moved");
  }
  TMakerServer server({true, false, Offer(c.FileName, link)});
  TFormAccountAndUpdateInfo* w = Connect(server);
  ASSERT_NE(w, nullptr);
  Exec("delete from Error_Log");
  TStatusRecorder status(ui(), w);
  ui().Expect(Box::Error(kFailureBox).Prefix());
  ui().Click(w->cxButtonApplyUpdate);

  EXPECT_TRUE(InOrder(status.Texts, {"Backup Complete", "The download failed."})) << Joined(status.Texts);
  EXPECT_FALSE(w->cxProgressBarDownload->Visible());
  EXPECT_TRUE(w->cxButtonClose->Enabled());
  const std::string log = ErrorLog();
  EXPECT_EQ(log.rfind("FormAccountAndUpdateInfo.ApplyUpdate: ", 0), 0u) << log;
  EXPECT_NE(log.find(c.Error), std::string::npos) << log;
  EXPECT_EQ(server.Rows("select LinkWasUsed from Connection_Log"), "True");
  EXPECT_EQ(Value("select Is_Logged_In from DB_User where User_ID = 100"), "False");
  EXPECT_TRUE(main_->Ended);
  EXPECT_FALSE(fs::exists(marker_));
  EXPECT_TRUE(ProgramFolderFiles("updateKSdb").empty()) << Joined(ProgramFolderFiles("updateKSdb"));
  EXPECT_FALSE(fs::exists(Dir().File("updateKSdb1")));
}

const TRefusal kRefusals[] = {
    {.Name = "HttpLink", .Error = "is not a secure (https:) address", .HttpLink = true},
    {.Name = "RedirectToHttp", .Error = "is not a secure (https:) address", .RedirectToHttp = true},
    {.Name = "CertificateForAnotherHost", .Error = "was not accepted", .Web = TWeb::OtherHost},
    {.Name = "CertificateOfAnUnknownCA", .Error = "was not accepted", .Web = TWeb::UnknownCA},
    {.Name = "NoSignatureFile", .Error = "could not be fetched: The server answered 404", .NoSignature = true},
    {.Name = "SecondPublisher", .Error = "it was not made by Quorvel Systems Test Publisher",
     .Signer = TSigner::SecondPublisher},
    {.Name = "SelfSignedSigner", .Error = "signature of the downloaded update file is not valid",
     .Signer = TSigner::SelfSigned},
    {.Name = "ChangedAfterSigning", .Error = "signature of the downloaded update file is not valid",
     .ChangedAfterSigning = true},
    {.Name = "SignerWithoutCodeSigning", .Error = "is not one for signing programs",
     .Signer = TSigner::NoCodeSigning},
    {.Name = "ExpiredSigner", .Error = "signature of the downloaded update file is not valid",
     .Signer = TSigner::Expired},
    {.Name = "PublisherNameUnset", .Error = "publisher of update files is not configured",
     .UnsetSetting = "UpdatePublisherName"},
    {.Name = "PublisherCAFileUnset", .Error = "publisher of update files is not configured",
     .UnsetSetting = "UpdatePublisherCAFile"},
    {.Name = "NameClimbingOut", .Error = "The update file name offered by the server is not valid.",
     .FileName = "../updateKSdb1"},
    {.Name = "NameWithAFolder", .Error = "The update file name offered by the server is not valid.",
     .FileName = "updateKSdb/x"},
    {.Name = "NameOfAnotherFile", .Error = "The update file name offered by the server is not valid.",
     .FileName = "evil.sh"},
    {.Name = "BodyOverTheLimit", .Error = "larger than allowed", .Limit = 16},
};

INSTANTIATE_TEST_SUITE_P(Cases, ApplyUpdateRefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<TRefusal>& i) { return std::string(i.param.Name); });

// ---- a failed backup

TEST_F(ApplyUpdateTest, AFailedBackupEndsTheApplyWithNothingDownloadedAndTheProgramRunning) {
  https::THttpsServer web(Dir().File("server.pem"), Dir().File("server.key"));
  web.ServeFile("/dl/updateKSdb5806", installer_);
  web.ServeFile("/dl/updateKSdb5806.sig", signature_);
  web.Start();
  TMakerServer server({true, false, Offer("updateKSdb5806", web.Url("/dl/updateKSdb5806"))});
  // A program folder nobody can write, root included: a path below a file.
  std::ofstream(Dir().File("plain")) << "x";
  SetExePath(Dir().File("plain") + "/program");
  TFormAccountAndUpdateInfo* w = Connect(server);
  ASSERT_NE(w, nullptr);
  TStatusRecorder status(ui(), w);
  ui().Click(w->cxButtonApplyUpdate);

  EXPECT_EQ(w->lblStatus->Caption(), "Backup failed. Please contact Tech Support.") << Joined(status.Texts);
  EXPECT_TRUE(w->cxButtonClose->Enabled());
  EXPECT_FALSE(w->LinkWasUsed());
  EXPECT_FALSE(main_->FInMaintenanceMode);
  EXPECT_EQ(Value("select InMaintenanceMode from Administration"), "False");
  EXPECT_FALSE(main_->Ended);
  EXPECT_TRUE(web.Requests().empty()) << "nothing is downloaded";
  EXPECT_EQ(server.LogRows(), 0);
  CloseWith(w);
  EXPECT_EQ(server.Rows("select LinkWasUsed from Connection_Log"), "False");
  EXPECT_FALSE(fs::exists(marker_));
}

TEST_F(ApplyUpdateTest, DeleteTempFilesOverAnUnreadableDataFolderIsLoggedAndGoesOn) {
  TMakerServer server({true, false, Offer("updateKSdb5806", "https://localhost:1/x")});
  TFormAccountAndUpdateInfo* w = Connect(server);
  ASSERT_NE(w, nullptr);
  Exec("delete from Error_Log");
  const std::string data = DataPath();
  std::ofstream(Dir().File("plain")) << "x";
  SetDataPath(Dir().File("plain"));
  EXPECT_NO_THROW(w->DeleteTemp_Files());
  SetDataPath(data);
  const std::string log = ErrorLog();
  EXPECT_EQ(log.rfind("TFormAccountAndUpdateInfo.DeleteTemp_Files: ", 0), 0u) << log;
  CloseWith(w);
}

}  // namespace
}  // namespace kstest::foundation

// The apply's tests: the update check's folder and maker's server, a
// program folder of the test's own, the local HTTPS server serving a
// signed installer (a small script that writes a marker file), and the
// certificates made for them at run time.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/updates/account_update_info_window.h"
#include "platform/ui/application.h"
#include "tests/app/updates/update_check_fixture.h"
#include "tests/support/https_server.h"

namespace kstest::foundation {

inline constexpr const char* kPublisher = "Quorvel Systems Test Publisher";

class ApplyUpdateTest : public UpdateCheckTest {
 protected:
  void SetUp() override {
    UpdateCheckTest::SetUp();
    namespace fs = std::filesystem;
    program_ = Dir().File("program");
    fs::create_directories(program_);
    oldExe_ = ks::Application->ExeName;
    oldExePath_ = ks::ExePath();
    ks::Application->ExeName = program_ + "/keystead";
    std::ofstream(ks::Application->ExeName) << "program";
    ks::SetExePath(program_);
    ks::SetInstallerDownloadLimit(uint64_t{1} << 30);

    ca_ = https::MakeCertificate({"Keystead Test CA", true});
    ca_.WritePem(Dir().File("ca.pem"));
    https::MakeCertificate({"localhost", false, https::TUse::Server, {"localhost"}}, &ca_)
        .WritePem(Dir().File("server.pem"), Dir().File("server.key"));
    publisher_ = Signer(kPublisher);

    marker_ = Dir().File("marker");
    installer_ = Dir().File("served-installer");
    std::ofstream(installer_) << "#!/bin/sh\n"
                              << "cat /proc/$$/stat > '" << marker_ << ".tmp'\n"
                              << "mv '" << marker_ << ".tmp' '" << marker_ << "'\n";
    signature_ = Dir().File("served-installer.sig");
    Sign(publisher_);

    ks::TRegistryIniFile& s = SettingsFile();
    s.WriteString("Keystead", "UpdateTrustedCAFile", Dir().File("ca.pem"));
    s.WriteString("Keystead", "UpdatePublisherCAFile", Dir().File("ca.pem"));
    s.WriteString("Keystead", "UpdatePublisherName", kPublisher);
  }
  void TearDown() override {
    ks::SetInstallerDownloadLimit(uint64_t{1} << 30);
    ks::Application->ExeName = oldExe_;
    ks::SetExePath(oldExePath_);
    UpdateCheckTest::TearDown();
  }

  // Seconds since 1970 of the virtual clock.
  static int64_t Now() { return static_cast<int64_t>(std::llround((ks::Application->Now() - 25569.0) * 86400.0)); }

  // A code-signing certificate of the CA (or self-signed) valid around
  // the virtual clock.
  https::TCertificate Signer(const std::string& Name, https::TUse Use = https::TUse::CodeSigning,
                             bool SelfSigned = false, int64_t From = -86400 * 30, int64_t To = 86400 * 365) {
    return https::MakeCertificate({Name, false, Use, {}, Now() + From, Now() + To}, SelfSigned ? nullptr : &ca_);
  }
  void Sign(const https::TCertificate& By) {
    std::ofstream(signature_, std::ios::binary) << https::SignDetached(installer_, By);
  }

  // The offer of 5.8.0.6 with this file name and link.
  static std::vector<std::string> Offer(const std::string& FileName, const std::string& Link) {
    return {"INSERT INTO \"Version\" VALUES (5000, 5899, 1, '5.8.0.6', 'Read me first.', '" + FileName + "', '" +
            Link + "')"};
  }

  // The information window connected to Server, or nullptr.
  ks::TFormAccountAndUpdateInfo* Connect(TMakerServer& Server) {
    PointAt(Server.Port());
    ks::TFormAccountAndUpdateInfo* w = OpenInfo();
    EXPECT_TRUE(w->Connected()) << ErrorLog();
    EXPECT_TRUE(w->cxButtonApplyUpdate->Enabled());
    return w->Connected() ? w : nullptr;
  }

  // The fields of /proc/<pid>/stat after the command name.
  std::vector<std::string> MarkerFields() {
    std::ifstream in(marker_);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::string> fields;
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return fields;
    std::istringstream rest(text.substr(close + 1));
    for (std::string f; rest >> f;) fields.push_back(f);
    return fields;
  }
  // Waits for the installer's marker (it runs as a process of its own).
  bool MarkerAppears() {
    for (int i = 0; i < 1000 && !std::filesystem::exists(marker_); ++i) usleep(10000);
    return std::filesystem::exists(marker_);
  }
  std::vector<std::string> ProgramFolderFiles(const std::string& Prefix) {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(program_)) {
      const std::string name = e.path().filename().string();
      if (name.rfind(Prefix, 0) == 0) found.push_back(name);
    }
    return found;
  }

  std::string program_, oldExe_, oldExePath_;
  https::TCertificate ca_, publisher_;
  std::string marker_, installer_, signature_;
};

}  // namespace kstest::foundation

// The Keystead Database program: the Qt host and backend under the
// application, then the program entry.
#include <filesystem>
#include <string_view>
#include <system_error>

#include "app/foundation/session_state.h"
#include "app/keystead/program.h"
#include "platform/qt/qtapp.h"
#include "platform/ui/application.h"

int main(int argc, char** argv) {
  // Without a display the login would wait, unseen, for a user who cannot
  // reach it: the host says so and ends the process instead.
  ks::qt::TQtHost host(argc, argv, ks::qt::TNoDisplay::Refuse);
  ks::TApplication app(ks::qt::MakeQtBackend());
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  app.ExeName = ec ? std::string(argv[0]) : exe.string();
  // --check-start: start as far as the login window and end there (the
  // check of an installed copy).
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--check-start") ks::SetStartCheckOnly(true);
  }
  return ks::RunKeysteadProgram();
}

// The crash reporter: the record of exceptions that escaped every handler.
//
// While one exists, the application's dispatch hands it every exception it
// catches (except the silent abort).  It appends a report to "bugreport.txt"
// (time, program version, exception class and message, and the recent UI
// events) in ReportFolder: by default the user's own XDG state folder
// ($XDG_STATE_HOME or ~/.local/state, under "Quorvel Systems").  It then shows the error box
// unless the application's OnException handles the exception.  Nothing is
// e-mailed.  A failure to write the report never hides the exception.
#pragma once

#include <functional>
#include <string>

#include "platform/ui/uitypes.h"

namespace ks {

class TCrashReporter : public TComponent {
 public:
  explicit TCrashReporter(TComponent* owner);
  ~TCrashReporter() override;
  std::string ClassName() const override { return "TCrashReporter"; }

  // Empty: the default folder described above.
  std::string ReportFolder;
  // The file reports are appended to.
  std::string ReportFile() const;

  // Writes the report of `e` (class name as given); false when it could not
  // be written.
  bool Report(const Exception& e, const std::string& className);

  // The program's hooks; the reporter needs none.
  std::function<void(TPersistent* sender, const Exception& e)> OnException;
  std::function<void(TPersistent* sender, const Exception& e, bool& handled)> OnExceptionAction;
};

}  // namespace ks

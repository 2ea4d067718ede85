#include "app/updates/update_frame.h"

#include "app/foundation/dm0.h"
#include "app/updates/form_updates.h"
#include "engine/access/table.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"

namespace ks {

namespace {

void LetFrameMessagesThrough() {
  if (Application != nullptr) Application->ProcessMessages();
}

void FramePause(uint32_t Ms) {
  if (Application != nullptr) Application->Sleep(Ms);
}

}  // namespace

void RunInUpdateFrame(TFormUpdates& Window, int Number, const std::vector<std::string>& ChangeList,
                      const std::function<void()>& Work, TUpdateClosing Closing) {
  RunInUpdateFrame(Window, Number, std::string(), ChangeList, Work, Closing);
}

void RunInUpdateFrame(TFormUpdates& Window, int Number, const std::string& Release,
                      const std::vector<std::string>& ChangeList, const std::function<void()>& Work,
                      TUpdateClosing Closing) {
  Window.Show();
  const int start = Window.LogLineCount();
  Window.AddLogLine("");
  Window.AddLogLine("Update " + std::to_string(Number) + ": " + Release);
  for (const std::string& line : ChangeList) Window.AddLogLine(line);
  LetFrameMessagesThrough();
  if (Work) Work();

  Window.cxProgressBar1->SetPosition(0);
  if (Closing == TUpdateClosing::Standard) Window.AddLogLine(" ");
  // The lines as the body wrote them, from its heading to the last: a line
  // wider than the box is still one line here.
  TStringList& description = Window.DescriptionList();
  description.Clear();
  const std::vector<std::string>& log = Window.Log();
  for (size_t i = static_cast<size_t>(start) + 1; i < log.size(); ++i) description.Add(log[i]);
  if (Closing != TUpdateClosing::DoneWritten) Window.AddLogLine("Done. ");
  FramePause(500);
  LetFrameMessagesThrough();
  Window.cxProgressBar1->SetPosition(0);
}

void RequireShippedTable(const std::string& Name) {
  ksdb::TKSDBTable table(nullptr);
  table.SetDatabaseName(RavirDatabaseName);
  table.SetTableName(Name);
  if (!table.Exists()) {
    throw Exception("The shipped content table " + Name + " is missing. This update needs the maker's content files.");
  }
}

}  // namespace ks

// Shows every window layout under the Qt backend and writes a PNG of each:
//   ks_layoutshots <forms folder> <output folder>
// A layout that does not load, or shows nothing, makes the run fail, so CI
// catches a window that cannot show.  Handlers stay unbound: the windows'
// behaviour is the program's, only their look is checked here.
#include <filesystem>
#include <iostream>
#include <memory>
#include <set>

#include "engine/access/registration.h"
#include "platform/chart/chart.h"
#include "platform/grid/grid.h"
#include "platform/report/output.h"
#include "platform/qt/qtapp.h"
#include "platform/ui/ui.h"

namespace {

// A window of whatever class the layout names.
class TLayoutForm : public ks::TForm {
 public:
  TLayoutForm(ks::TComponent* owner, std::string className) : TForm(owner), className_(std::move(className)) {}
  std::string ClassName() const override { return className_; }

 private:
  std::string className_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: ks_layoutshots <forms folder> <output folder>\n";
    return 2;
  }
  ks::qt::TQtHost qt(argc, argv);
  const std::string forms = argv[1], out = argv[2];
  std::filesystem::create_directories(out);
  // Every layer's component kinds that layouts may name.
  ks::RegisterChartClasses(ks::TClassRegistry::Instance());
  ks::RegisterGridClasses(ks::TClassRegistry::Instance());
  ks::RegisterReportClasses(ks::TClassRegistry::Instance());
  ksdb::RegisterAccessClasses(ks::TClassRegistry::Instance());
  ks::TLayoutStore::Instance().AddFolder(forms);
  ks::TApplication app(ks::qt::MakeQtBackend());
  app.Title = "Keystead Database";
  int failed = 0, shown = 0;
  app.OnException = [&](ks::TPersistent*, const ks::Exception& e) {
    std::cerr << "ks_layoutshots: " << e.Message() << "\n";
    ++failed;
  };
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(forms)) {
    if (entry.path().extension() == ".form") names.insert(entry.path().stem().string());
  }
  for (const std::string& name : names) {
    auto* form = new TLayoutForm(&app, name);
    try {
      form->LoadFromResources();
      ks::DiscardLayout(form);
      form->EndLoading();
      form->Show();
      app.ProcessMessages();
      const std::string file = out + "/" + name + ".png";
      std::string error;
      if (!ks::qt::SaveControlPng(*form, file, error)) {
        std::cerr << "ks_layoutshots: " << name << ": " << error << "\n";
        ++failed;
      } else {
        std::cout << file << " " << form->ClientWidth() << "x" << form->ClientHeight() << "\n";
        ++shown;
      }
      form->Hide();
    } catch (const std::exception& e) {
      std::cerr << "ks_layoutshots: " << name << ": " << e.what() << "\n";
      ks::DiscardLayout(form);
      ++failed;
    }
    delete form;
  }
  if (shown == 0) {
    std::cerr << "ks_layoutshots: no layout in " << forms << "\n";
    return 1;
  }
  return failed == 0 ? 0 : 1;
}

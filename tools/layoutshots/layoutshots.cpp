// Shows every window layout under the Qt backend and writes a PNG of each:
//   ks_layoutshots <forms folder> <output folder>
// A layout that does not load, or shows nothing, makes the run fail, so CI
// catches a window that cannot show.  Handlers stay unbound: the windows'
// behaviour is the program's, only their look is checked here.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <set>

#include "platform/chart/chart.h"
#include "platform/grid/grid.h"
#include "platform/report/output.h"
#include "platform/qt/qtbackend.h"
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

// True when the picture holds more than one colour.
bool ShowsSomething(const QImage& image) {
  if (image.isNull()) return false;
  const QRgb first = image.pixel(0, 0);
  for (int y = 0; y < image.height(); y += 2) {
    for (int x = 0; x < image.width(); x += 2) {
      if (image.pixel(x, y) != first) return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: ks_layoutshots <forms folder> <output folder>\n";
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication qt(argc, argv);
  const std::string forms = argv[1], out = argv[2];
  std::filesystem::create_directories(out);
  // Every layer's component kinds that layouts may name.
  ks::RegisterChartClasses(ks::TClassRegistry::Instance());
  ks::RegisterGridClasses(ks::TClassRegistry::Instance());
  ks::RegisterReportClasses(ks::TClassRegistry::Instance());
  ks::TLayoutStore::Instance().AddFolder(forms);
  ks::TApplication app(std::make_unique<ks::qt::TQtBackend>());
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
      const QImage image = ks::qt::TQtBackend::WidgetOf(form)->grab().toImage();
      const std::string file = out + "/" + name + ".png";
      if (!ShowsSomething(image)) {
        std::cerr << "ks_layoutshots: " << name << " shows nothing\n";
        ++failed;
      } else if (!image.save(QString::fromStdString(file))) {
        std::cerr << "ks_layoutshots: cannot write " << file << "\n";
        ++failed;
      } else {
        std::cout << file << " " << image.width() << "x" << image.height() << "\n";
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

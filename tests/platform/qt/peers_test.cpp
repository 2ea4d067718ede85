// Every control kind of the layouts gets its widget when its window shows,
// of the Qt class that presents it, placed at the core's geometry.
#include <QWidget>

#include "platform/chart/chart.h"
#include "tests/platform/qt/qt_test.h"

namespace kstest {
namespace {

using namespace ks;

// Builds one control of each listed kind by name through the class registry, lays them out on a
// single form and shows it. Each control is then matched with its widget by Qt class, geometry and
// visibility. After that the same form is used for two changes made while it is showing: a button
// added late and a control hidden through the core.
class PeersTest : public QtUiTest {};

TEST_F(PeersTest, EveryControlKindGetsItsWidgetAtTheCoreGeometry) {
  // Needed before the loop, which looks up "TChart" by name and stops at a kind the registry does
  // not know.
  RegisterChartClasses(TClassRegistry::Instance());
  // Core class name first, then the Qt class its widget must inherit from; a subclass of that
  // class passes too.
  const std::pair<const char*, const char*> kinds[] = {
      {"TLabel", "QWidget"},           {"TImage", "QLabel"},           {"TBevel", "QFrame"},
      {"TPanel", "QFrame"},            {"TGroupBox", "QGroupBox"},     {"TSplitter", "QFrame"},
      {"TScrollBox", "QFrame"},        {"TButton", "QPushButton"},     {"TDropDownButton", "QPushButton"},
      {"TCheckBox", "QCheckBox"},      {"TRadioButton", "QRadioButton"}, {"TRadioGroup", "QGroupBox"},
      {"TEdit", "QLineEdit"},          {"TButtonEdit", "QLineEdit"},   {"TMemo", "QPlainTextEdit"},
      {"TRichView", "QTextBrowser"},   {"TSpinEdit", "QLineEdit"},     {"TCurrencyEdit", "QLineEdit"},
      {"TDateEdit", "QLineEdit"},      {"TComboBox", "QComboBox"},     {"TMRUEdit", "QComboBox"},
      {"TCheckComboBox", "QComboBox"}, {"TImageComboBox", "QComboBox"}, {"TColorComboBox", "QComboBox"},
      {"TListBox", "QListWidget"},     {"TCheckListBox", "QListWidget"}, {"TMonthCalendar", "QCalendarWidget"},
      {"TPageControl", "QTabWidget"},  {"TStatusBar", "QFrame"},       {"TProgressBar", "QProgressBar"},
      {"TToolBar", "QFrame"},          {"TDBEdit", "QLineEdit"},       {"TDBCheckBox", "QCheckBox"},
      {"TDBImage", "QLabel"},          {"TDBText", "QWidget"},         {"TDBNavigator", "QFrame"},
      {"TChart", "QWidget"},
  };
  auto* form = new TForm(Application);
  form->SetName("FormKinds");
  form->SetClientWidth(900);
  form->SetClientHeight(700);
  std::vector<std::pair<TControl*, const char*>> made;
  int i = 0;
  for (const auto& [kind, qtClass] : kinds) {
    const TClassInfo* info = TClassRegistry::Instance().Find(kind);
    ASSERT_TRUE(info != nullptr && info->create) << kind;
    auto* c = dynamic_cast<TControl*>(info->create(form));
    ASSERT_NE(c, nullptr) << kind;
    c->SetName(std::string("c") + kind);
    c->SetParent(form);
    // Six columns in steps of 145 by 95 leave gaps of 5 between controls of 140 by 90. Index 7,
    // for example, lands in column 1, row 1, at 155, 105. The last index, 36, ends at 580 + 90 =
    // 670, still inside the client height of 700.
    c->SetBounds(10 + (i % 6) * 145, 10 + (i / 6) * 95, 140, 90);
    made.emplace_back(c, qtClass);
    ++i;
  }
  form->Show();
  for (const auto& [c, qtClass] : made) {
    QWidget* w = W(c);
    ASSERT_NE(w, nullptr) << c->ClassName();
    EXPECT_TRUE(w->inherits(qtClass)) << c->ClassName() << " is a " << w->metaObject()->className();
    // Compares with the bounds the core holds now, not with the numbers passed to SetBounds, so a
    // control that adjusts its own size still has to agree with its widget.
    EXPECT_EQ(w->geometry(), QRect(c->Left(), c->Top(), c->Width(), c->Height())) << c->ClassName();
    EXPECT_TRUE(w->isVisible()) << c->ClassName();
  }
  // A control added to a shown window gets its widget at the next pump.
  auto* late = new TButton(form);
  late->SetName("btnLate");
  late->SetParent(form);
  Application->ProcessMessages();
  ASSERT_NE(W(late), nullptr);
  EXPECT_TRUE(W(late)->inherits("QPushButton"));
  made.front().first->Hide();
  EXPECT_FALSE(W(made.front().first)->isVisible());
}

}  // namespace
}  // namespace kstest

// Editors under Qt: Windows-1252 text crosses at the widget unchanged, a
// character the code page lacks is refused whether typed or pasted, and
// typing goes in at the caret.
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "tests/platform/qt/qt_test.h"

namespace kstest {
namespace {

using namespace ks;

class EditorsTest : public QtUiTest {
 protected:
  void SetUp() override {
    QtUiTest::SetUp();
    form = new TForm(Application);
    form->SetName("FormEdits");
    form->SetClientWidth(300);
    form->SetClientHeight(120);
    edit = new TEdit(form);
    edit->SetName("editName");
    edit->SetParent(form);
    edit->SetBounds(10, 10, 200, 21);
    memo = new TMemo(form);
    memo->SetName("memoNotes");
    memo->SetParent(form);
    memo->SetBounds(10, 40, 200, 60);
    form->Show();
    line = qobject_cast<QLineEdit*>(W(edit));
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(form->ActiveControl(), edit);
  }
  TForm* form = nullptr;
  TEdit* edit = nullptr;
  TMemo* memo = nullptr;
  QLineEdit* line = nullptr;
};

TEST_F(EditorsTest, AccentedNamePassesThroughTheEditAndBackUnchanged) {
  const std::string name = "Zo\xEB \xC5ngstr\xF6m-M\xFCller \x80";  // Zoë Ångström-Müller €
  edit->SetText(name);
  EXPECT_EQ(line->text(), QString::fromUtf8("Zo\u00EB \u00C5ngstr\u00F6m-M\u00FCller \u20AC"));
  edit->SetText("");
  Keys(line, QString::fromUtf8("Zo\u00EB \u00C5ngstr\u00F6m-M\u00FCller \u20AC"));
  EXPECT_EQ(edit->Text(), name);
  EXPECT_EQ(qt::FromQt(line->text()).value_or(""), name);
}

TEST_F(EditorsTest, CharacterOutsideWindows1252IsRefusedTypedOrPasted) {
  edit->SetText("Ann");
  int changes = 0;
  edit->OnChange = [&](TPersistent*) { ++changes; };
  Keys(line, QString::fromUtf8("\u03A9"));  // Ω
  EXPECT_EQ(edit->Text(), "Ann");
  EXPECT_EQ(line->text(), "Ann");
  QGuiApplication::clipboard()->setText(QString::fromUtf8("\u0141\u00F3d\u017A"));  // Łódź
  Key(line, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(edit->Text(), "Ann");
  EXPECT_EQ(line->text(), "Ann");
  EXPECT_EQ(changes, 0);
  // A paste the code page holds is taken.
  QGuiApplication::clipboard()->setText(QString::fromUtf8(" Andr\u00E9"));
  Key(line, Qt::Key_End);
  Key(line, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(edit->Text(), "Ann Andr\xE9");
  EXPECT_EQ(changes, 1);
}

TEST_F(EditorsTest, TypingGoesInAtTheCaretAndBackspaceRemovesBeforeIt) {
  edit->SetText("nn");
  Key(line, Qt::Key_Home);
  Keys(line, "A");
  EXPECT_EQ(edit->Text(), "Ann");
  Key(line, Qt::Key_End);
  Key(line, Qt::Key_Backspace);
  EXPECT_EQ(edit->Text(), "An");
  // Lines of a memo cross as CR LF in the core.
  memo->SetText("one\r\ntwo");
  auto* plain = qobject_cast<QPlainTextEdit*>(W(memo));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->toPlainText(), "one\ntwo");
  Key(line, Qt::Key_Tab);
  ASSERT_EQ(form->ActiveControl(), memo);
  plain->moveCursor(QTextCursor::End);
  Key(plain, Qt::Key_Return);
  Keys(plain, "3");
  EXPECT_EQ(memo->Text(), "one\r\ntwo\r\n3");
}

}  // namespace
}  // namespace kstest

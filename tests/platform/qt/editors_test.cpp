// Editors under Qt: Windows-1252 text crosses at the widget unchanged, a
// character the code page lacks is refused whether typed or pasted, and
// typing goes in at the caret, and the selection is the same in the core
// and the widget.
#include <QCalendarWidget>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>

#include "tests/platform/qt/qt_test.h"

namespace kstest {
namespace {

using namespace ks;

// Drives single-line, memo, number and date editors through their real Qt widgets and checks that
// the widget and the core control agree afterwards. The fixture builds one form with an edit and a
// memo, shows it and keeps the edit's QLineEdit in line; keys are sent to that widget and results
// are read back from the control. The core side holds one byte per character with CR LF line ends,
// while Qt holds Unicode with bare LF, so most expectations come in such pairs. The tests start
// with the edit active, which SetUp asserts.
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
  // The last byte tells Windows-1252 from Latin-1: 0x80 is the euro sign in the first and a
  // control character in the second, so a plain byte-to-code-point copy would fail here.
  const std::string name = "Zo\xEB \xC5ngstr\xF6m-M\xFCller \x80";  // Zoë Ångström-Müller €
  edit->SetText(name);
  EXPECT_EQ(line->text(), QString::fromUtf8("Zo\u00EB \u00C5ngstr\u00F6m-M\u00FCller \u20AC"));
  edit->SetText("");
  // The same text now goes the other way, typed key by key into an emptied line, so the core's
  // text can come from the widget alone.
  Keys(line, QString::fromUtf8("Zo\u00EB \u00C5ngstr\u00F6m-M\u00FCller \u20AC"));
  EXPECT_EQ(edit->Text(), name);
  EXPECT_EQ(qt::FromQt(line->text()).value_or(""), name);
}

TEST_F(EditorsTest, CharacterOutsideWindows1252IsRefusedTypedOrPasted) {
  edit->SetText("Ann");
  int changes = 0;
  // The handler is set after SetText, so the count covers just what typing and pasting cause.
  edit->OnChange = [&](TPersistent*) { ++changes; };
  Keys(line, QString::fromUtf8("\u03A9"));  // Ω
  EXPECT_EQ(edit->Text(), "Ann");
  EXPECT_EQ(line->text(), "Ann");
  // The ó in this word does exist in the code page (0xF3) while its neighbours do not; the text
  // staying "Ann" shows that the paste is refused whole rather than stripped of its bad
  // characters.
  QGuiApplication::clipboard()->setText(QString::fromUtf8("\u0141\u00F3d\u017A"));  // Łódź
  Key(line, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(edit->Text(), "Ann");
  EXPECT_EQ(line->text(), "Ann");
  EXPECT_EQ(changes, 0);
  // A paste the code page holds is taken.
  QGuiApplication::clipboard()->setText(QString::fromUtf8(" Andr\u00E9"));
  // The caret goes to the end first, so the pasted text with its leading space gives "Ann
  // Andr\xE9". The whole paste counts as one change.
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
  // Tab is sent to the edit's line and must move the core's active control on to the memo before
  // keys are sent there.
  Key(line, Qt::Key_Tab);
  ASSERT_EQ(form->ActiveControl(), memo);
  plain->moveCursor(QTextCursor::End);
  // Return adds a bare LF in Qt's document, which must come back as CR LF in the core's text.
  Key(plain, Qt::Key_Return);
  Keys(plain, "3");
  EXPECT_EQ(memo->Text(), "one\r\ntwo\r\n3");
}

TEST_F(EditorsTest, NumberArrowsKeyStepsAndTheDateCalendarReachTheCore) {
  auto* spin = new TSpinEdit(form);
  spin->SetParent(form);
  spin->SetBounds(220, 10, 70, 21);
  auto* date = new TDateEdit(form);
  date->SetParent(form);
  date->SetName("editBorn");
  date->SetBounds(220, 40, 90, 21);
  Application->ProcessMessages();
  auto* spinLine = qobject_cast<QLineEdit*>(W(spin));
  auto* dateLine = qobject_cast<QLineEdit*>(W(date));
  ASSERT_NE(spinLine, nullptr);
  ASSERT_NE(dateLine, nullptr);
  auto* up = spinLine->findChild<QToolButton*>("stepUp");
  auto* down = spinLine->findChild<QToolButton*>("stepDown");
  ASSERT_NE(up, nullptr);
  ASSERT_NE(down, nullptr);
  // Stacked inside the line's right end.
  EXPECT_EQ(up->geometry().right(), down->geometry().right());
  EXPECT_LT(up->geometry().bottom(), down->geometry().top());
  EXPECT_LE(up->geometry().right(), spinLine->width());
  up->click();
  up->click();
  down->click();
  EXPECT_EQ(spin->Text(), "1");
  EXPECT_EQ(spinLine->text(), "1");
  // The keys step through the core's dispatch, as the headless tests drive them.
  spinLine->setFocus();
  form->SetActiveControl(spin);
  Key(spinLine, Qt::Key_Up);
  Key(spinLine, Qt::Key_PageUp);
  EXPECT_EQ(spin->Text(), "12");

  form->SetActiveControl(date);
  date->SetDate(EncodeDate(2026, 12, 16));
  Application->ProcessMessages();
  auto* drop = dateLine->findChild<QToolButton*>("dropDown");
  ASSERT_NE(drop, nullptr);
  drop->click();
  QCalendarWidget* calendar = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "editBornCalendar") calendar = qobject_cast<QCalendarWidget*>(w);
  ASSERT_NE(calendar, nullptr);
  EXPECT_TRUE(calendar->isVisible());
  EXPECT_EQ(calendar->selectedDate(), QDate(2026, 12, 16));
  emit calendar->clicked(QDate(2027, 1, 5));
  EXPECT_FALSE(calendar->isVisible());
  EXPECT_EQ(date->Date(), EncodeDate(2027, 1, 5));
  EXPECT_EQ(dateLine->text(), "1/5/2027");
  // The calendar offers no day after the editor's latest date.
  date->SetMaxDate(EncodeDate(2027, 1, 20));
  drop->click();
  EXPECT_EQ(calendar->maximumDate(), QDate(2027, 1, 20));
  emit calendar->clicked(QDate(2027, 1, 25));
  EXPECT_EQ(date->Date(), EncodeDate(2027, 1, 5));
  date->SetMaxDate(0);
  // Alt+Down drops it down again; a read-only editor keeps it closed.
  Key(dateLine, Qt::Key_Down, Qt::AltModifier);
  EXPECT_TRUE(calendar->isVisible());
  calendar->hide();
  date->ReadOnly = true;
  drop->click();
  EXPECT_FALSE(calendar->isVisible());
}

TEST_F(EditorsTest, TheSelectionIsKeptBothWaysAndReachesTheClipboard) {
  // The core's selection shows in the widget.
  edit->SetText("Ann Reed");
  edit->Select(4, 4);
  EXPECT_EQ(line->selectedText(), "Reed");
  edit->SelectAll();
  EXPECT_EQ(line->selectedText(), "Ann Reed");
  // The user's selection comes back: Shift+Left from the end.
  Key(line, Qt::Key_End);
  EXPECT_EQ(edit->SelStart(), 8);
  EXPECT_EQ(edit->SelLength(), 0);
  Key(line, Qt::Key_Left, Qt::ShiftModifier);
  Key(line, Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_EQ(edit->SelStart(), 6);
  EXPECT_EQ(edit->SelText(), "ed");
  edit->CutToClipboard();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "ed");
  EXPECT_EQ(line->text(), "Ann Re");

  // A memo counts a line break as two characters in the core, one in the
  // widget; the pointer's release and the key's release reach the memo.
  memo->SetText("one\r\ntwo\r\nthree");
  auto* plain = qobject_cast<QPlainTextEdit*>(W(memo));
  ASSERT_NE(plain, nullptr);
  memo->Select(5, 3);
  EXPECT_EQ(plain->textCursor().selectedText(), "two");
  int mouseUps = 0, keyUps = 0;
  memo->OnMouseUp = [&](TPersistent*, TMouseButton, TShiftState, int, int) { ++mouseUps; };
  memo->OnKeyUp = [&](TPersistent*, TKey&, TShiftState) { ++keyUps; };
  form->SetActiveControl(memo);
  QTextCursor c = plain->textCursor();
  c.setPosition(4);
  c.setPosition(13, QTextCursor::KeepAnchor);
  plain->setTextCursor(c);
  EXPECT_EQ(memo->SelStart(), 5);
  EXPECT_EQ(memo->SelText(), "two\r\nthree");
  Key(plain, Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_EQ(memo->SelText(), "two\r\nthre");
  EXPECT_EQ(keyUps, 1);
  ClickOn(plain->viewport());
  EXPECT_EQ(mouseUps, 1);
  memo->SelectAll();
  memo->CopyToClipboard();
  EXPECT_EQ(qt::FromQt(QGuiApplication::clipboard()->text()).value_or(""), memo->Text());
}

}  // namespace
}  // namespace kstest

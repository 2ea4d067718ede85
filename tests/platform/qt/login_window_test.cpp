// The login layout as a real window: Qt's key and mouse events reach the
// core through the same entry points the headless driver uses.
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

#include "tests/platform/qt/qt_test.h"
#include "tests/platform/ui/test_forms.h"
#include "tests/support/temp_dir.h"

namespace kstest {
namespace {

using namespace ks;

class LoginWindowTest : public QtUiTest {};

TEST_F(LoginWindowTest, TypingEnablesLogInAndTheButtonEndsTheModalLoop) {
  TempDir dir;
  auto* login = MakeForm<TFormLogin>(Application);
  bool checked = false;
  std::string png;
  Soon([&] {
    auto* user = qobject_cast<QLineEdit*>(W(login->editUserName));
    auto* password = qobject_cast<QLineEdit*>(W(login->editPassword));
    ASSERT_NE(user, nullptr);
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    ASSERT_EQ(login->ActiveControl(), login->editUserName);
    Keys(user, "ann");
    Key(user, Qt::Key_Tab);  // the core moves the focus
    EXPECT_EQ(login->ActiveControl(), login->editPassword);
    EXPECT_FALSE(login->btnOK->Enabled());
    Keys(password, "Secret1");
    EXPECT_EQ(login->editUserName->Text(), "ann");
    EXPECT_EQ(login->editPassword->Text(), "Secret1");
    EXPECT_TRUE(login->btnOK->Enabled());
    EXPECT_TRUE(W(login->btnOK)->isEnabled());
    EXPECT_EQ(qobject_cast<QPushButton*>(W(login->btnOK))->text(), "Log In");
    const QImage shot = W(login)->grab().toImage();
    EXPECT_EQ(shot.size(), QSize(470, 420));
    png = ScreenshotPath(dir.path(), "login-window.png");
    EXPECT_TRUE(shot.save(QString::fromStdString(png)));
    checked = true;
    ClickOn(W(login->btnOK));
  });
  TComponentRef<TForm> ref(login);
  EXPECT_EQ(login->ShowModal(), mrOk);
  EXPECT_TRUE(checked);
  Application->ProcessMessages();
  EXPECT_EQ(ref.Get(), nullptr);  // the window frees itself on closing
}

TEST_F(LoginWindowTest, EscapeCancelsAndTheCloseBoxGivesCancel) {
  for (bool closeBox : {false, true}) {
    SCOPED_TRACE(closeBox ? "close box" : "Escape");
    auto* login = MakeForm<TFormLogin>(Application);
    Soon([&] {
      if (closeBox) W(login)->close();
      else Key(W(login->editUserName), Qt::Key_Escape);
    });
    EXPECT_EQ(login->ShowModal(), mrCancel);
    Application->ProcessMessages();
  }
}

}  // namespace
}  // namespace kstest

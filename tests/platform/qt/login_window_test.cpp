// The login layout as a real window: Qt's key and mouse events reach the
// core through the same entry points the headless driver uses.
#include <QAccessible>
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

// Runs the login form in two ways and checks both sides of it, the core controls and their Qt
// widgets. Where the form is modal, the steps are queued with Soon before ShowModal, run inside
// its event loop and end it by closing the window, which is how the modal result comes back. The
// screen reader test shows the form without a modal loop instead, flattens Qt's accessibility tree
// into a list and searches that list by role and name.
class LoginWindowTest : public QtUiTest {};

TEST_F(LoginWindowTest, TypingEnablesLogInAndTheButtonEndsTheModalLoop) {
  TempDir dir;
  auto* login = MakeForm<TFormLogin>(Application);
  // Set after the last ASSERT in the queued steps. A failing ASSERT leaves only the lambda, so
  // this flag tells the outer body that the steps ran through.
  bool checked = false;
  std::string png;
  // The lambda holds references to locals of this body. They stay alive because ShowModal blocks
  // in this scope while the steps run.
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
    // A user name alone does not enable the button; it takes text in the password too. The enabled
    // state is then read from the core control and from the widget.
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
  // Taken while the form is alive, since the raw pointer must not be used once the form is gone;
  // the reference reads null then.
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
      // QWidget::close sends the window a close event, as its close box would, while the other
      // branch sends Escape to the focused editor's widget. Both have to come out of ShowModal as
      // mrCancel.
      if (closeBox) W(login)->close();
      else Key(W(login->editUserName), Qt::Key_Escape);
    });
    EXPECT_EQ(login->ShowModal(), mrCancel);
    Application->ProcessMessages();
  }
}

// What a screen reader reads of the login window, through Qt's own
// accessibility interface: every label's text, each field named by its
// label, the buttons with their captions and access keys, and of the
// password only that it is one.
TEST_F(LoginWindowTest, AScreenReaderReadsLabelsFieldsAndButtonsButNeverThePassword) {
  auto* login = MakeForm<TFormLogin>(Application);
  login->cxLabelChurchName->SetCaption("Millbrook Community Church");
  login->cxLabelDemo->SetCaption("To explore the sample data, log in with the user name demo");
  login->cxLabelDemo->SetVisible(true);
  // The ampersand marks x as the access key. In the tree it must vanish from the name, giving
  // "Exit", and turn up as the key binding "Alt+X".
  login->btnCancel->SetCaption("E&xit");
  auto* panel = dynamic_cast<TPanel*>(login->FindComponent("Panel1"));
  ASSERT_NE(panel, nullptr);
  panel->SetCaption("now loading, please wait...");
  login->Show();
  QApplication::processEvents();
  Keys(W(login->editUserName), "ann");
  login->editPassword->SetFocus();
  Keys(W(login->editPassword), "Secret1");
  // Makes sure the password really is in the box. With an empty box the searches for "Secret" at
  // the end would pass without proving anything.
  ASSERT_EQ(login->editPassword->Text(), "Secret1");

  struct Node {
    QAccessible::Role role;
    // `value` joins two sources: the Value text, then "|" and the content of the text interface if
    // the node has one. A field whose text interface reports ann therefore ends in "|ann".
    std::string name, value, keys;
    bool password;
  };
  std::vector<Node> nodes;
  // A std::function, because the lambda calls itself by name. It goes depth first, a parent before
  // its children, and skips a null or invalid node with all below it.
  std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
    if (node == nullptr || !node->isValid()) return;
    Node n{node->role(), node->text(QAccessible::Name).toStdString(), node->text(QAccessible::Value).toStdString(), "",
           node->state().passwordEdit != 0};
    if (QAccessibleActionInterface* actions = node->actionInterface()) {
      n.keys = actions->keyBindingsForAction(QAccessibleActionInterface::pressAction()).join(",").toStdString();
    }
    // A screen reader can fetch text by either route, so both are recorded and a password showing
    // up in just one is still caught.
    if (QAccessibleTextInterface* text = node->textInterface()) n.value += "|" + text->text(0, text->characterCount()).toStdString();
    nodes.push_back(n);
    for (int i = 0; i < node->childCount(); ++i) walk(node->child(i));
  };
  walk(QAccessible::queryAccessibleInterface(W(login)));
  // Gives the first match or null. The pointer leads into `nodes`, so nothing may be added to the
  // vector after the walk.
  auto find = [&](QAccessible::Role role, const std::string& name) -> const Node* {
    for (const Node& n : nodes)
      if (n.role == role && n.name == name) return &n;
    return nullptr;
  };
  for (const char* label : {"User Name:", "Password:", "Millbrook Community Church", "Local Data Path:",
                            "To explore the sample data, log in with the user name demo"}) {
    EXPECT_NE(find(QAccessible::StaticText, label), nullptr) << label;
  }
  EXPECT_NE(find(QAccessible::Dialog, "Welcome.  Please log in."), nullptr);
  EXPECT_NE(find(QAccessible::Pane, "now loading, please wait..."), nullptr);
  const Node* user = find(QAccessible::EditableText, "User Name:");
  ASSERT_NE(user, nullptr);
  EXPECT_NE(user->value.find("ann"), std::string::npos);
  EXPECT_FALSE(user->password);
  const Node* password = find(QAccessible::EditableText, "Password:");
  ASSERT_NE(password, nullptr);
  EXPECT_TRUE(password->password);
  const Node* logIn = find(QAccessible::Button, "Log In");
  ASSERT_NE(logIn, nullptr);
  const Node* exit = find(QAccessible::Button, "Exit");
  ASSERT_NE(exit, nullptr);
  EXPECT_EQ(exit->keys, "Alt+X");
  // The data path's box is named after its label, its folder button by what
  // it does; neither after the path it holds.
  const Node* path = nullptr;
  // Accepts either of two roles, which `find` cannot do; if several nodes match, the last one is
  // kept.
  for (const Node& n : nodes)
    if ((n.role == QAccessible::ComboBox || n.role == QAccessible::EditableText) && n.name == "Local Data Path:") path = &n;
  EXPECT_NE(path, nullptr);
  bool browse = false;
  for (const Node& n : nodes) browse = browse || ((n.role == QAccessible::Button || n.role == QAccessible::PushButton) &&
                                                  n.name == "Browse");
  EXPECT_TRUE(browse);
  // Goes over the whole tree, not just the password field, as the text could also surface in the
  // name or value of another node.
  for (const Node& n : nodes) {
    EXPECT_EQ(n.name.find("Secret"), std::string::npos) << n.name;
    EXPECT_EQ(n.value.find("Secret"), std::string::npos) << n.name << ": " << n.value;
    // No empty filler in place of a control that shows text.
    if (n.role == QAccessible::Client) ADD_FAILURE() << "a filler object " << n.name;
  }
  // The form was shown but never closed here, so the test deletes it itself.
  delete login;
}

}  // namespace
}  // namespace kstest

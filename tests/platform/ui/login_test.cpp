// The login layout driven headless by handlers of the test's own: the
// enabling rule of "Log In", modal results, the minute timer on the virtual
// clock, an unexpected box, and the data-aware photo.
#include <gtest/gtest.h>

#include "tests/platform/ui/test_forms.h"
#include "tests/platform/ui/ui_test.h"

namespace kstest {
namespace {

using namespace ks;

class LoginTest : public TUiTest {};

TEST_F(LoginTest, LogInFollowsTheEnablingRuleAsTextIsTypedAndFocusMoves) {
  auto* f = MakeForm<TFormLogin>(Application);
  ui().OnFailure = nullptr;  // the refused click below is expected
  TModalResult result = mrNone;
  ui().ExpectModal<TFormLogin>([](TFormLogin& d, TUiDriver& drv) {
    EXPECT_EQ(d.ActiveControl(), d.editUserName);  // first in the tab order
    EXPECT_FALSE(drv.Click(d.btnOK));              // disabled: a user cannot click it
    drv.Type(d.editUserName, "ann");
    EXPECT_FALSE(d.btnOK->Enabled());  // the rule runs on leaving the edit, not while typing
    drv.Focus(d.editPassword);         // leaving the user name: still no password
    EXPECT_FALSE(d.btnOK->Enabled());
    drv.Type(d.editPassword, "s");     // each key released in the password
    EXPECT_TRUE(d.btnOK->Enabled());
    drv.Key(d.editPassword, VK_BACK);
    EXPECT_EQ(d.editPassword->Text(), "");
    EXPECT_FALSE(d.btnOK->Enabled());
    drv.Type(d.editPassword, "secret");
    drv.Focus(d.editUserName);
    drv.Key(d.editUserName, VK_BACK);
    drv.Key(d.editUserName, VK_BACK);
    drv.Key(d.editUserName, VK_BACK);
    drv.Focus(d.editPassword);  // leaving the emptied user name
    EXPECT_FALSE(d.btnOK->Enabled());
    drv.Type(d.editUserName, "Ann");
    drv.Key(d.editUserName, VK_TAB);  // Tab moves on and runs the exit handler
    EXPECT_EQ(d.ActiveControl(), d.editPassword);
    EXPECT_TRUE(d.btnOK->Enabled());
    drv.Click(d.btnOK);
  });
  result = f->ShowModal();
  EXPECT_EQ(result, mrOk);
  EXPECT_FALSE(f->Visible());
  // The refused click is a failure of the script, reported and recorded.
  ASSERT_EQ(ui().Failures().size(), 1u);
  EXPECT_EQ(ui().Failures()[0], "cannot click FormLogin.btnOK: it is disabled");
}

TEST_F(LoginTest, ModalResultsCloseTheWindow) {
  struct Case {
    const char* what;
    std::function<void(TFormLogin&, TUiDriver&)> drive;
    TModalResult result;
  } cases[] = {
      {"Exit button", [](TFormLogin& d, TUiDriver& drv) { drv.Click(d.btnCancel); }, mrCancel},
      {"Escape", [](TFormLogin& d, TUiDriver& drv) { drv.Key(d.editUserName, VK_ESCAPE); }, mrCancel},
      {"Enter on the default button",
       [](TFormLogin& d, TUiDriver& drv) {
         drv.Type(d.editUserName, "ann");
         drv.Type(d.editPassword, "pw");
         drv.Key(d.editPassword, VK_RETURN);
       },
       mrOk},
      {"close box", [](TFormLogin& d, TUiDriver& drv) { drv.CloseWindow(&d); }, mrCancel},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TComponentRef<TFormLogin> f(MakeForm<TFormLogin>(Application));
    ui().ExpectModal<TFormLogin>(c.drive);
    EXPECT_EQ(f->ShowModal(), c.result);
    EXPECT_FALSE(f->Visible());
    // The close handler asked for the window to be freed: at the next pump.
    ui().Pump();
    EXPECT_EQ(f.Get(), nullptr);
  }
  EXPECT_TRUE(ui().Failures().empty());
}

TEST_F(LoginTest, TheMinuteTimerFiresExactlyAtEachMinute) {
  auto* f = MakeForm<TFormLogin>(Application);
  f->Show();
  const TDateTime start = Application->Now();
  ui().Advance(59999);
  EXPECT_TRUE(f->ticks.empty());
  ui().Advance(1);
  ui().Advance(4 * 60000 + 30000);
  ASSERT_EQ(f->ticks.size(), 5u);
  for (size_t i = 0; i < f->ticks.size(); ++i) {
    const double ms = (f->ticks[i] - start) * 86400000.0;
    EXPECT_NEAR(ms, 60000.0 * static_cast<double>(i + 1), 0.5) << "tick " << i;
  }
  // Sleep moves the clock and fires nothing; the next pump catches up once.
  Application->Sleep(120000);
  EXPECT_EQ(f->ticks.size(), 5u);
  ui().Pump();
  EXPECT_EQ(f->ticks.size(), 6u);
  f->Timer1->SetEnabled(false);
  ui().Advance(10 * 60000);
  EXPECT_EQ(f->ticks.size(), 6u);
  delete f;
}

TEST_F(LoginTest, UnexpectedBoxFailsAndTheTranscriptNamesIt) {
  auto* f = MakeForm<TFormLogin>(Application);
  f->loginAnswer = "Your login privileges have expired. Please contact your System Administrator";
  std::vector<std::string> failures;
  ui().OnFailure = [&](const std::string& m) { failures.push_back(m); };
  ui().ExpectModal<TFormLogin>([](TFormLogin& d, TUiDriver& drv) {
    drv.Type(d.editUserName, "ann");
    drv.Type(d.editPassword, "secret");
    drv.Click(d.btnOK);
    EXPECT_EQ(d.ActiveControl(), d.editUserName);  // the handler refocused it
    drv.Click(d.btnCancel);
  });
  ui().Expect(Box::Error("Invalid User Name or Password.")).Answer(mrOk);
  EXPECT_EQ(f->ShowModal(), mrCancel);
  ui().VerifyAllUsed();
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_EQ(failures[0],
            "unexpected box Error \"Your login privileges have expired. Please contact your System Administrator\" "
            "[OK]; expected box Error \"Invalid User Name or Password.\"");
  EXPECT_EQ(failures[1], "expected box Error \"Invalid User Name or Password.\" was never shown");
  const std::string report = ui().Report();
  EXPECT_NE(report.find("box Error \"Your login privileges have expired. Please contact your System Administrator\" "
                        "[OK] -> mrOk UNEXPECTED"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("type FormLogin.editPassword \"\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\""),
            std::string::npos)
      << report;
  EXPECT_EQ(report.find("secret"), std::string::npos) << "a password in the report";
  EXPECT_NE(report.find("FormLogin TFormLogin 470x420"), std::string::npos) << report;
  EXPECT_NE(report.find("editUserName \"ann\""), std::string::npos) << report;
  delete f;
}

TEST_F(LoginTest, PopupMenuRadioItemsAndTheTempLabel) {
  auto* f = MakeForm<TFormLogin>(Application);
  ui().OnFailure = nullptr;  // the missing item below is expected
  f->Show();
  ui().Menu(f->PopupMenu1, "Open the Database RESTORE utility after log in");
  EXPECT_TRUE(f->mnuRestore->Checked());
  ui().Menu(f->PopupMenu1, "Open the Database REPAIR utility after log in");
  EXPECT_TRUE(f->mnuRepair->Checked());
  EXPECT_FALSE(f->mnuRestore->Checked());  // checking one unchecks the other
  EXPECT_FALSE(ui().Menu(f->PopupMenu1, "Open the Database BACKUP utility"));
  ASSERT_EQ(ui().Failures().size(), 1u);
  EXPECT_EQ(ui().Failures()[0], "cannot click \"Open the Database BACKUP utility\" of FormLogin.PopupMenu1: it has no "
                                "item \"Open the Database BACKUP utility\"");
  EXPECT_FALSE(f->cxLabelTempPath->IsShowing());
  ui().Click(dynamic_cast<TControl*>(f->FindComponent("LabelLocalDataPath")));
  EXPECT_TRUE(f->cxLabelTempPath->IsShowing());
  EXPECT_EQ(f->Height(), 506);
  delete f;
}

}  // namespace
}  // namespace kstest

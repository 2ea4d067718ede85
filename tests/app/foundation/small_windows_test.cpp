// The maintenance message and the about box.
#include <gtest/gtest.h>

#include "app/foundation/formsmallwindows.h"
#include "app/foundation/session_state.h"
#include "tests/platform/ui/ui_test.h"

namespace kstest {
namespace {

using namespace ks;

// Opens the two windows on the test's own clock and message loop, and uses a TComponentRef to see
// that each one is gone after it closes.
class SmallWindowsTest : public TUiTest {};

TEST_F(SmallWindowsTest, TheMaintenanceMessageStaysOnTopAndClosesItselfAfterAMinute) {
  TComponentRef<TFormMaintenanceModeMessageDlg> msg(MakeForm<TFormMaintenanceModeMessageDlg>(Application));
  EXPECT_TRUE(msg->Visible());
  EXPECT_EQ(msg->FormStyle(), TFormStyle::fsStayOnTop);
  // 59,999 ms leave the message open, and the one more below completes the 60,000.
  ui().Advance(59999);
  ASSERT_NE(msg.Get(), nullptr);
  EXPECT_TRUE(msg->Visible());
  ui().Advance(1);
  ui().Pump();
  EXPECT_EQ(msg.Get(), nullptr);
}

TEST_F(SmallWindowsTest, TheAboutBoxShowsTheVersion) {
  SetVersion("1.0.0.1", 1001);
  TComponentRef<TFormAboutBox> about(MakeForm<TFormAboutBox>(Application));
  EXPECT_EQ(about->lblVersion->Caption(), "Version: 1.0.0.1");
  // The click has to be arranged first, because ShowModal returns only once the box is closed.
  ui().ExpectModal<TFormAboutBox>([](TFormAboutBox& d, TUiDriver& drv) { drv.Click(d.OKButton); });
  EXPECT_EQ(about->ShowModal(), mrOk);
  ui().Pump();
  EXPECT_EQ(about.Get(), nullptr);
  ResetSessionState();
}

}  // namespace
}  // namespace kstest

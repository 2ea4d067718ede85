// The login window's tests: the data modules over a copy of the starting
// DATA folder, the main window's routines without a window, and the sample
// accounts with hash forms made at the hash function's minimum limits (the
// program's own limits cost a tenth of a second per check).
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/formlogin.h"
#include "app/main/main_routines.h"
#include "tests/app/foundation/foundation_fixture.h"

namespace kstest::foundation {

// The sample accounts.
inline constexpr const char* DemoPassword = "Welcome2026";  // 100, "Administrator"
inline constexpr const char* LeaderPassword = "Leader2026";  // 101, "User"
inline constexpr const char* KioskPassword = "Kiosk2026";    // 102, "Kiosk"

// "2026-11-11": a date as an SQL text literal takes it.
inline std::string IsoDate(ks::TDateTime aDate) {
  int y = 0, m = 0, d = 0;
  ks::DecodeDate(aDate, y, m, d);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
  return text;
}

// A hash form of Typed at the minimum limits.
std::string FastHashForm(const std::string& Typed);

class LoginTest : public FoundationTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  ks::TMainWindowRoutines& Main() { return *FMain; }
  // Stores the hash form (or, AsTyped, the text itself) as the password.
  void SetPassword(int UserID, const std::string& Typed, bool AsTyped = false);
  // Runs Sql with the parameter :vMoment.
  void ExecAt(const std::string& Sql, ks::TDateTime Moment);
  // The first column of the first row of Sql as text ("" without a row).
  std::string Value(const std::string& Sql);
  // A box the script expects and the button that answers it (mrNone: the
  // box's default).
  struct TAnswer {
    ks::Box box;
    ks::TModalResult answer = ks::mrNone;
    TAnswer(ks::Box b, ks::TModalResult a = ks::mrNone) : box(std::move(b)), answer(a) {}
  };
  // Shows a new login window modally with Script driving it; the boxes it
  // shows meanwhile are expected in order.
  ks::TModalResult RunLogin(std::function<void(ks::TFormLogin&, ks::TUiDriver&)> Script,
                            const std::vector<TAnswer>& Boxes = {});
  // Types the name and the password and clicks "Log In".
  static void LogIn(ks::TFormLogin& d, ks::TUiDriver& drv, const std::string& Name, const std::string& Password);

 private:
  std::unique_ptr<ks::TMainWindowRoutines> FMain;
};

}  // namespace kstest::foundation

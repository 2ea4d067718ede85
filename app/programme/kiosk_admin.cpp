// The kiosk's menu, the name and password it asks for, its options page
// and its colour styles.
#include <exception>

#include "app/foundation/error_log.h"
#include "app/foundation/login_accounts.h"
#include "app/foundation/main_window_services.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/formmain.h"
#include "app/main/main_routines.h"
#include "app/programme/kiosk.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

struct TStyleName {
  const char* Shown;
  const char* Stored;
};
// Holds just the styles whose two names differ. A Shown name must be spelled as in StyleNames, or
// Created cannot select it.
constexpr TStyleName kRenamedStyles[] = {
    {"Winter", "Xmas2008Blue"}, {"BlueSky", "MoneyTwins"}, {"Spring", "Springtime"}, {"Summer", "Summer2008"}};

}  // namespace

// Built on the first call and then handed out by reference, so callers share one list.
const std::vector<std::string>& TFormKiosk::StyleNames() {
  static const std::vector<std::string> names = {
      "Native", "Black", "Blue", "BlueSky", "Caramel", "Coffee", "DarkSide", "GlassOceans", "iMaginary",
      "London Liquid Sky", "McSkin", "Stardust", "Valentine", "Office 2010 Black", "Office 2010 Blue",
      "Office 2010 Silver", "Office 2007 Black", "Office 2007 Blue", "Office 2007 Silver", "Office 2007 Green",
      "Spring", "Summer", "Winter"};
  return names;
}

// Turns "Winter" into "Xmas2008Blue" for DB_User; a name without a pair, such as "Black", is
// stored as it is.
std::string TFormKiosk::StoredStyleName(const std::string& aStyle) {
  for (const TStyleName& s : kRenamedStyles)
    if (aStyle == s.Shown) return s.Stored;
  return aStyle;
}

// The reverse of StoredStyleName, with the same rule for names that have no pair.
std::string TFormKiosk::StyleFromStoredName(const std::string& aStored) {
  for (const TStyleName& s : kRenamedStyles)
    if (aStored == s.Stored) return s.Shown;
  return aStored;
}

// ---- the menu and the credentials

void TFormKiosk::btnMenuClick(TPersistent*) {
  PopupMenuKiosk->Popup();
}

// The three menu commands meet here. Edited options and ticked marks are written before the page
// changes, so asking for a password does not lose them. aAction is only kept for btnContinueClick,
// which compares it with the same literal words once the account is accepted.
void TFormKiosk::ShowCredentials(const std::string& aAction, const std::string& aExplanation) {
  if (PageControl1->ActivePage() == tsOptions) SaveOptions();
  ApplyMarks();
  FLastActionButtonClicked = aAction;
  FSecondsElapsed = 0;
  PageControl1->SetActivePage(tsCredentials);
  editUserName->Clear();
  editPassword->Clear();
  editUserName->SetVisible(true);
  editPassword->SetVisible(true);
  lblCredentials->SetCaption(aExplanation);
  if (editUserName->CanFocus()) editUserName->SetFocus();
}

void TFormKiosk::mnuAdminOptionsClick(TPersistent*) {
  ShowCredentials("Admin", "To access the Admin Options you must provide the name and password of an Admin or Kiosk user.");
}

void TFormKiosk::mnuExitKioskClick(TPersistent*) {
  ShowCredentials("Exit", "To exit the Kiosk mode you must provide the name and password of an Admin or Kiosk user.");
}

void TFormKiosk::mnuTerminateClick(TPersistent*) {
  ShowCredentials("Terminate",
                  "To exit the application you must provide the name and password of an Admin or Kiosk user.");
}

// Accepts the typed account only if exactly one matches, its number is not 0, it is active and its
// type is other than "User". A blank name or an empty password is refused without a lookup. The
// texts are copied before the edits are cleared, as the lookup still needs them.
bool TFormKiosk::CredentialsAreValid() {
  const std::string name = editUserName->Text();
  const std::string password = editPassword->Text();
  // Neither edit keeps what was typed.
  editUserName->Clear();
  editPassword->Clear();
  if (Trim(name).empty() || password.empty()) return false;
  TLoginAccount account = FindLoginAccount(*Query1, name, password);
  Query1->Close();
  return account.Count == 1 && account.UserID != 0 && account.ActiveInd == "Yes" && account.AccountType != "User";
}

void TFormKiosk::btnContinueClick(TPersistent*) {
  if (!CredentialsAreValid()) {
    FSecondsElapsed = 0;
    FBoxOpen = true;
    ShowInformationMessage("Invalid name and/or password.");
    FBoxOpen = false;
    if (editUserName->CanFocus()) editUserName->SetFocus();
    return;
  }
  // A timeout now would take the options page away from the person typing, or act on a kiosk that
  // is being left. btnCloseOptionsClick starts the timer again.
  Timer1->SetEnabled(false);
  if (FLastActionButtonClicked == "Admin") {
    // Change events raised while the controls are filled must not count as edits, or SaveOptions
    // would rewrite an untouched row.
    FLoadingOptions = true;
    OpenKioskRow();
    memoEditInstructions->SetText(tblKiosk->FieldByName("Instructions")->AsString());
    // The field holds milliseconds and the control seconds: 45000 shows as 45.
    spinResetInterval->SetValue(FTimerResetInterval / 1000);
    FLoadingOptions = false;
    FOptionsChanged = false;
    PageControl1->SetActivePage(tsOptions);
    return;
  }
  // Null when the main window is of another class; the switch of users is then left out, and the
  // other steps still run.
  TFormMain* main = dynamic_cast<TFormMain*>(FormMain());
  if (FLastActionButtonClicked == "Exit") {
    Hide();
    SetAlign(TAlign::alNone);
    SetBounds(Left(), Top(), 1024, 600);
    // Cleared before the users are switched, so that the switch already finds it off.
    if (FormMain() != nullptr) FormMain()->SetNeedToInvokeKioskMode(false);
    if (main != nullptr) main->ActionSwitchUsersExecute(this);
    return;
  }
  if (FLastActionButtonClicked == "Terminate") {
    CloseQueries();
    if (memTableMembers != nullptr) {
      // The table has to be closed before it can be deleted. A failed delete is only logged, so
      // that the logout and the end of the program still follow.
      memTableMembers->Close();
      memTableMembers->SetExclusive(true);
      try {
        memTableMembers->DeleteTable();
      } catch (const std::exception& e) {
        WriteErrorLog(std::string("FormKiosk.Terminate: ") + e.what());
      }
    }
    if (FormMain() != nullptr) {
      FormMain()->LogoutUser();
      FormMain()->EndRunningProgram();
    }
  }
}

void TFormKiosk::btnCancelClick(TPersistent*) {
  editUserName->Clear();
  editPassword->Clear();
  PageControl1->SetActivePage(tsSearch);
  FSecondsElapsed = 0;
}

// ---- the options page

void TFormKiosk::memoEditInstructionsChange(TPersistent*) {
  if (!FLoadingOptions) FOptionsChanged = true;
}

void TFormKiosk::spinResetIntervalChange(TPersistent*) {
  if (!FLoadingOptions) FOptionsChanged = true;
}

// Applies the style before storing it. A failed update is logged and does not take back the skin
// already applied.
void TFormKiosk::cbStyleSelect(TPersistent*) {
  if (FLoadingOptions || cbStyle->ItemIndex() < 0) return;
  const std::string style = cbStyle->Items[cbStyle->ItemIndex()];
  if (auto* main = dynamic_cast<TFormMain*>(FormMain())) main->ApplySkin(style);
  try {
    TRavirQuery q("update DB_User set Style = :vStyle where User_ID = :vUser");
    q.Str("vStyle", StoredStyleName(style)).Int("vUser", CurrentUserID());
    q.Exec();
  } catch (const std::exception& e) {
    WriteErrorLog(std::string("FormKiosk.Style: ") + e.what());
  }
}

// Writes the row only after a real change. The interval is kept between 10 and 90 seconds: 5 is
// stored as 10, 120 as 90. The row is then read again, so the running interval and the
// instructions shown follow what the table holds, also after a failed save.
void TFormKiosk::SaveOptions() {
  if (FOptionsChanged && tblKiosk->Active() && tblKiosk->Locate("User_ID", Variant(CurrentUserID()), {})) {
    try {
      int seconds = static_cast<int>(spinResetInterval->Value());
      if (seconds < 10) seconds = 10;
      if (seconds > 90) seconds = 90;
      tblKiosk->Edit();
      tblKiosk->FieldByName("Instructions")->SetAsString(memoEditInstructions->Text());
      tblKiosk->FieldByName("Reset_Interval")->SetAsInteger(seconds);
      StampCreatedAndModified(tblKiosk);
      tblKiosk->Post();
    } catch (const std::exception& e) {
      // A row left in edit by a failed Post is given up here, before OpenKioskRow moves the table
      // again.
      if (IsEditMode(tblKiosk->State())) tblKiosk->Cancel();
      WriteErrorLog(std::string("FormKiosk.SaveOptions: ") + e.what());
    }
  }
  FOptionsChanged = false;
  OpenKioskRow();
  ShowInstructions();
}

// Saving comes first, so that the timer restarts with the new interval.
void TFormKiosk::btnCloseOptionsClick(TPersistent*) {
  SaveOptions();
  PageControl1->SetActivePage(tsSearch);
  StartResetTimer();
}

}  // namespace ks

// The main window's shell: the layout of the start and of Switch Users,
// the per-user size, position, tab position and skin, the screen checks,
// the status texts, the main tabs with their lists, and the "Windows" list.
#include <algorithm>
#include <string>
#include <utility>

#include "app/foundation/app_settings.h"
#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/general_helpers.h"
#include "app/foundation/messages.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_tables.h"
#include "app/main/dm_actions_and_images.h"
#include "app/main/formmain.h"
#include "engine/access/database.h"
#include "engine/access/table.h"
#include "platform/data/fields.h"
#include "platform/ui/application.h"
#include "platform/ui/canvas.h"
#include "platform/ui/containers.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/fontmetrics.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/menus.h"

namespace ks {

namespace {

// The skins of the Style menu: the button's caption and the name it passes.
struct TSkinButton {
  const char* Caption;
  // Completes the component names of the action and the menu item, and is the text handed to
  // ApplySkin. The "London Liquid Sky" row gives ActionSkinLondonLiquidSky and
  // dxBarButtonSkinLondonLiquidSky.
  const char* Name;
};
// For the mark in the Style menu to work, each Name must be what ButtonNameOfStyle returns for the
// style stored after a click. "Winter" is stored as "Xmas2008Blue" and comes back as "Winter";
// "Springtime" is stored and looked up unchanged.
constexpr TSkinButton kSkinButtons[] = {
    {"Black", "Black"},
    {"Blue", "Blue"},
    {"McSkin", "McSkin"},
    {"Caramel", "Caramel"},
    {"Coffee", "Coffee"},
    {"DarkSide", "DarkSide"},
    {"GlassOceans", "GlassOceans"},
    {"iMaginary", "iMaginary"},
    {"Stardust", "Stardust"},
    {"Valentine", "Valentine"},
    {"London Liquid Sky", "LondonLiquidSky"},
    {"Office 2007 Green", "Office2007Green"},
    {"Office 2007 Black", "Office2007Black"},
    {"Office 2007 Blue", "Office2007Blue"},
    {"Office 2007 Silver", "Office2007Silver"},
    {"Office 2010 Black", "Office2010Black"},
    {"Office 2010 Blue", "Office2010Blue"},
    {"Office 2010 Silver", "Office2010Silver"},
    {"Winter", "Winter"},
    {"BlueSky", "BlueSky"},
    {"Spring", "Springtime"},
    {"Summer", "Summer2008"},
};
constexpr const char* kSkinActionPrefix = "ActionSkin";
// ActionStyleMenuUpdate finds a skin's item again by this prefix plus its name, so a renamed item
// would lose its mark.
constexpr const char* kSkinButtonPrefix = "dxBarButtonSkin";
constexpr int kStyleGroup = 2;

// The skin a passed name sets.
std::string SkinOfName(const std::string& aName) {
  // A name not listed here passes through unchanged. ApplyUserSkin depends on that, because it
  // sends a stored result such as "Xmas2008Blue" through this function a second time.
  if (aName == "Winter") return "Xmas2008Blue";
  if (aName == "BlueSky") return "MoneyTwins";
  if (aName == "Spring") return "Springtime";
  if (aName == "Summer") return "Summer2008";
  return aName;
}

// The name whose button marks a stored style.
std::string ButtonNameOfStyle(const std::string& aStyle) {
  // An empty style marks the iMaginary button, although ApplyUserSkin applies Office2010Blue when
  // the user's row holds no style.
  if (aStyle.empty()) return "iMaginary";
  if (aStyle == "Xmas2008Blue") return "Winter";
  if (aStyle == "MoneyTwins") return "BlueSky";
  return aStyle;
}

// The average character width of a font, as the widths of the status texts
// are counted.
int AverageCharWidth(const TFont& aFont) {
  static const std::string kAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // The text has 52 letters, so dividing by 26 gives twice the average, and adding 1 before
  // halving rounds it to the nearest pixel. A width of 364 gives 14, then 15 / 2 = 7; a width of
  // 390 gives 15, then 16 / 2 = 8. The lower bound of 1 keeps the panels in FormResize from
  // getting zero width.
  return std::max(1, (TextWidth(aFont, kAlphabet) / 26 + 1) / 2);
}

// Has to match the names under which ShowNotAvailableOnTab creates its labels, since
// NotAvailableLabel searches by this prefix plus the tab's name.
const char* const kNotAvailableLabelPrefix = "LabelNotAvailable";

// A table that is closed or merely browsing is left alone, so callers can pass any table, even
// null, without checking its state first.
void PostIfEditing(ksdb::TKSDBTable* aTable) {
  if (aTable != nullptr && aTable->Active() && (aTable->State() == dsEdit || aTable->State() == dsInsert)) aTable->Post();
}

// True when the tab and every tab that holds it are the selected pages.
bool TabShown(const TTabSheet* aTab) {
  // Climbs through the parents. Controls that are not tab sheets are passed over, and a sheet that
  // belongs to no page control counts as not shown.
  for (const TControl* c = aTab; c != nullptr; c = c->Parent())
    if (auto* sheet = dynamic_cast<const TTabSheet*>(c))
      if (sheet->PageControl() == nullptr || sheet->PageControl()->ActivePage() != sheet) return false;
  return true;
}

// The current user's DB_User row, located; null when it is missing.
ksdb::TKSDBTable* LocatedUserRow() {
  // The result points to the shared DB_User table with its cursor moved to the user's row, not to
  // a copy. Read what is needed before calling anything that may move that cursor again.
  if (DM1() == nullptr) return nullptr;
  ksdb::TKSDBTable& users = RefreshedShared(DM1()->tblDB_User);
  return users.Locate("User_ID", Variant(CurrentUserID()), {}) ? &users : nullptr;
}

// Writes one field of the current user's row and posts it at once. Without such a row the value is
// dropped silently.
void StoreUserText(const char* aField, const std::string& aValue) {
  ksdb::TKSDBTable* users = LocatedUserRow();
  if (users == nullptr) return;
  users->Edit();
  users->FieldByName(aField)->SetAsString(aValue);
  users->Post();
}

}  // namespace

// ---- the layout

void TFormMain::CreateSkinMenu() {
  // The form owns the items and actions made here, and their names let FindComponent reach them
  // later.
  auto* native = new TMenuItem(this);
  native->SetName("dxBarButtonSkinNative");
  native->SetAction(ActionStyleNative);
  native->RadioItem = true;
  native->GroupIndex = kStyleGroup;
  mnuStyle->Add(native);
  // The native action alone carries the update handler, which sets the mark for the whole group,
  // so the skin actions need none of their own.
  ActionStyleNative->OnUpdate = [this](TPersistent* Sender) { ActionStyleMenuUpdate(Sender); };
  for (const TSkinButton& skin : kSkinButtons) {
    auto* action = new TAction(this);
    action->SetName(std::string(kSkinActionPrefix) + skin.Name);
    action->SetCaption(skin.Caption);
    action->GroupIndex = kStyleGroup;
    action->SetActionList(ActionList1);
    // Captured by value, so the handler keeps its own copy after the loop has moved on.
    const std::string name = skin.Name;
    action->OnExecute = [this, name](TPersistent*) { ApplySkin(name); };
    auto* item = new TMenuItem(this);
    item->SetName(std::string(kSkinButtonPrefix) + skin.Name);
    item->SetAction(action);
    item->RadioItem = true;
    item->GroupIndex = kStyleGroup;
    mnuStyle->Add(item);
  }
}

void TFormMain::CreateNotAvailableLabels() {
  // A tab whose window no unit registered says so instead of staying blank.
  for (int i = 0; i < ComponentCount(); ++i) {
    auto* tab = dynamic_cast<TTabSheet*>(Components(i));
    if (tab == nullptr || tab->PageControl() == nullptr) continue;
    bool nested = false;
    for (int c = 0; c < tab->ControlCount(); ++c) nested = nested || dynamic_cast<TPageControl*>(tab->Controls(c));
    if (nested || tab->Owner() != this) continue;
    const int list = TFormManager::ListNumberOfTabSheet(tab->Name());
    if (list >= 0 && !TFormManager::ListClassRegistered(list)) {
      TFormManager::ShowNotAvailableOnTab(this, tab, TFormManager::kListNotAvailableText);
    }
  }
}

TLabel* TFormMain::NotAvailableLabel(const std::string& aTabSheetName) const {
  // Gives null when the tab has no such label, or when the component of that name is not a label.
  return dynamic_cast<TLabel*>(FindComponent(kNotAvailableLabelPrefix + aTabSheetName));
}

void TFormMain::InitializeMainFormLayout() {
  // Stays set when this method returns, both after a failed login and at the normal end.
  MainFormIsLoading = true;
  PanelHeaderBackground->SetHeight(0);
  PanelHeaderBackground->Hide();
  SetBorderStyle(TBorderStyle::bsSizeable);
  SetWindowState(TWindowState::wsNormal);
  // Runs after the plain wsNormal above, so a stored size or the maximized fallback has the last
  // word, except for the first-time login below.
  RestoreMainFormSizeAndPosition();
  ksdb::TKSDBTable& admin = OpenShared(DM1()->tblAdministration);
  admin.First();
  // On a first login the window opens maximized whatever the user's row says.
  if (!admin.IsEmpty() && admin.FieldByName("FirstTimeLogin")->AsBoolean()) SetWindowState(TWindowState::wsMaximized);
  TSizeConstraints limits = Constraints();
  // The work area is the upper limit for the window's size from here on, however large the stored
  // size was.
  limits.MaxWidth = Application->Backend().WorkAreaWidth();
  limits.MaxHeight = Application->Backend().WorkAreaHeight();
  SetConstraints(limits);
  OneClubSessionPerWeek = !admin.IsEmpty() && admin.FieldByName("OneClubSessionPerWeek")->AsBoolean();
  PanelBackground->SetAlign(TAlign::alClient);
  SetInventoryTabVisibility();
  SelectFirstMainTab();
  SetdxBarListWindowsCaption();
  cxProgressBar->Hide();
  ksdb::TKSDBTable& option = OpenShared(DM1()->tblOption);
  option.First();
  FAutoCheckAttend = !option.IsEmpty() && option.FieldByName("AutoCheckAttend")->AsBoolean();
  cxMemo1->Hide();
  // The home page's steps: its layout before the login's result, its sizes,
  // refresh and Notes image after it.
  InitializeHomePageLayout();
  // After a failed login the window has its basic layout, but nothing below runs: no skin, no
  // update offer and no admin access check.
  if (FLoginFailed) return;
  // The controls are enabled only if they are disabled at this point, which keeps the disable and
  // enable calls balanced. Right after a restore this step and the user's skin are both left out.
  if (!FDatabaseWasJustRestored && admin.ControlsDisabled()) admin.EnableControls();
  InitializeHomePageAfterLogin();
  if (!FDatabaseWasJustRestored) ApplyUserSkin();
  OfferUpdateCheck();
  TabSheetAdministration->SetTabVisible(CurrentAdminAccess() != 0);
  LoadSpeedCheckValues();
  CheckScreenResolution();
}

void TFormMain::OfferUpdateCheck() {
  if (!UpdateCheckReminderDue()) return;
  if (TForm* check = TFormManager::CreateDialog("TFormCheckForUpdates", Application)) ShowModalAndFree(check);
}

void TFormMain::RestoreMainFormSizeAndPosition() {
  ksdb::TKSDBTable* users = LocatedUserRow();
  if (users == nullptr) return;
  const int width = users->FieldByName("FormMain_Width")->AsInteger();
  // A width below 940, which includes a row where no size was ever saved and the field reads as 0,
  // opens the window maximized instead of tiny.
  if (width >= 940) {
    SetWindowState(TWindowState::wsNormal);
    const int top = std::max(0, users->FieldByName("FormMain_Top")->AsInteger());
    const int left = std::max(0, users->FieldByName("FormMain_Left")->AsInteger());
    // Height and width are cut to the present screen, since they may have been saved on a larger
    // one. A stored width of 1920 becomes 1366 on a screen 1366 wide.
    const int height = std::min(users->FieldByName("FormMain_Height")->AsInteger(), Screen.Height());
    SetBounds(left, top, std::min(width, Screen.Width()), height);
  } else {
    SetWindowState(TWindowState::wsMaximized);
  }
  const int page = users->FieldByName("PgCtrlCalendarAndNotesPageIndex")->AsInteger();
  // The stored index is checked against the present number of pages; one out of range leaves the
  // current page as it is.
  if (page >= 0 && page < cxPageControlClubCalendarAndNotes->PageCount())
    cxPageControlClubCalendarAndNotes->SetActivePageIndex(page);
  // Kept last because it runs a tab position action, and SaveMainTabPosition then locates and
  // posts the same user row that the lines above read from.
  SetTabPositionFromText(users->FieldByName("Main_Tab_Position")->AsString());
}

void TFormMain::FormShow(TPersistent*) {
  // Restores the user's own size once kiosk mode has been used and left again. Ordinary shows do
  // not touch the size.
  if (FKioskWasInvoked && !FInKioskMode) RestoreMainFormSizeAndPosition();
}

void TFormMain::FormResize(TPersistent*) {
  const int chars = Width() >= 1000 ? 30 : 20;
  const int narrow = Width() >= 1000 ? 30 : 15;
  // Panel widths are counted in characters. With an average of 7 pixels, a window of 1000 or more
  // gives the user name 30 * 7 = 210 pixels; a narrower one gives it 140, and the date and
  // database 105 each.
  const int average = AverageCharWidth(StatusBar1->Font());
  dxBarStaticUserName->SetWidth(chars * average);
  dxBarStaticDate->SetWidth(narrow * average);
  dxBarStaticDatabase->SetWidth(narrow * average);
  if (Height() < 640) {
    // The value 28 doubles as the sign that a low window shrank the side tabs from 30. Top and
    // bottom tabs use 26, which neither branch matches, so they keep their height.
    if (cxPageControlMain->TabHeight >= 29) cxPageControlMain->TabHeight = 28;
  } else if (cxPageControlMain->TabHeight == 28) {
    // Back from a low window: the side tabs' own height.
    cxPageControlMain->TabHeight = 30;
  }
}

void TFormMain::FormKeyDown(TPersistent*, TKey& Key, TShiftState Shift) {
  // Ctrl+Shift+F5 shows or hides the list of window sizes. Clearing Key marks the keystroke as
  // handled.
  if (Key == VK_F5 && (Shift & ssCtrl) != 0 && (Shift & ssShift) != 0) {
    dxBarListItemFormSize->Visible = !dxBarListItemFormSize->Visible;
    Key = 0;
  }
}

void TFormMain::FormKeyUp(TPersistent*, TKey&, TShiftState) {}

void TFormMain::dxBarListItemFormSizeClick(TPersistent* Sender) {
  auto* item = dynamic_cast<TMenuItem*>(Sender);
  if (item == nullptr) return;
  // The caption is the size: "1366 x 768".
  const std::string caption = item->PlainCaption();
  // For "1366 x 768" the separator is found at 4, so the width is the first four characters and
  // the height starts at 4 + 3 = 7. Both parts must begin with a number, because stoi throws
  // otherwise.
  const size_t x = caption.find(" x ");
  if (x == std::string::npos) return;
  // Leaves the maximized state first, so that the bounds set next apply to a normal window.
  SetWindowState(TWindowState::wsNormal);
  SetBounds(Left(), Top(), std::stoi(caption.substr(0, x)), std::stoi(caption.substr(x + 3)));
}

void TFormMain::ActionSetMainFormToNetbookSizeExecute(TPersistent*) {
  SetWindowState(TWindowState::wsNormal);
  SetBounds(Left(), Top(), 1024, 600);
}

void TFormMain::CheckScreenResolution() {
  const int width = Screen.Width(), height = Screen.Height();
  // Both limits must be met: 1024 x 600 passes exactly, while 1280 x 599 brings the notice. The
  // notice only advises and changes nothing.
  if (width >= 1024 && height >= 600) return;
  const std::string twoBreaks = std::string(LineBreak) + LineBreak;
  ShowInformationMessage(
      "Notice: Your desktop resolution is currently set to: " + std::to_string(width) + " x " +
      std::to_string(height) + ". " + twoBreaks +
      "A higher desktop resolution will provide a larger workspace and enable you to " +
      "see much more of your data (though the text will be slightly smaller)." + twoBreaks +
      "The Keystead Database REQUIRES a minimum resolution of 1024 x 600 to " +
      "display all of the tabs, buttons, text, and data." + twoBreaks +
      "We strongly recommend that you change your settings now. To do this, " + "follow the instructions below: " +
      twoBreaks + "Open your desktop's display settings and choose a resolution of at least 1024 x 600.");
}

void TFormMain::SetInventoryTabVisibility() { TabSheetInventory->SetTabVisible(IsPrimaryDatabase()); }

// Resets the inner page controls too, so each of these main tabs starts at its first page when it
// is opened.
void TFormMain::SelectFirstMainTab() {
  cxPageControlMain->SetActivePage(TabSheetHome);
  cxPageControlLeaders->SetActivePageIndex(0);
  cxPageControlLedger->SetActivePageIndex(0);
  cxPageControlPayments->SetActivePageIndex(0);
  cxPageControlInventory->SetActivePageIndex(0);
  cxPageControlDonations->SetActivePageIndex(0);
}

// ---- the tab positions

void TFormMain::SetTabPosition(TTabPosition aPosition, const char* aStoredText, bool WarnOnNarrowScreen,
                               const char* aSize) {
  // The warning does not stop the change; the position is applied and saved afterwards. aSize
  // appears in the message text only, and the test is on a width of 1024 for both sides.
  if (WarnOnNarrowScreen && Screen.Width() < 1024) {
    ShowWarningMessage(std::string("Positioning the tabs on the left or right when your screen resolution is less "
                                   "than ") +
                       aSize +
                       " is not recommended because the toolbars may not be able to display all of their buttons." +
                       LineBreak + LineBreak +
                       "You may adjust your screen resolution in your desktop's display settings.");
  }
  // Tabs at the left or right are rotated and 30 high; those at the top or bottom are upright and
  // 26 high. FormResize relies on these two heights.
  const bool side = aPosition == TTabPosition::tpLeft || aPosition == TTabPosition::tpRight;
  cxPageControlMain->TabPosition = aPosition;
  cxPageControlMain->Rotate = side;
  cxPageControlMain->TabHeight = side ? 30 : 26;
  cxPageControlMain->MarkChanged();
  SaveMainTabPosition(aStoredText);
}

void TFormMain::ActionSetTabPositionLeftExecute(TPersistent*) {
  SetTabPosition(TTabPosition::tpLeft, "tpLeft", true, "1024x768");
}
void TFormMain::ActionSetTabPositionRightExecute(TPersistent*) {
  SetTabPosition(TTabPosition::tpRight, "tpRight", true, "1024x600");
}
void TFormMain::ActionSetTabPositionTopExecute(TPersistent*) {
  SetTabPosition(TTabPosition::tpTop, "tpTop", false, "");
}
void TFormMain::ActionSetTabPositionBottomExecute(TPersistent*) {
  SetTabPosition(TTabPosition::tpBottom, "tpBottom", false, "");
}

void TFormMain::SaveMainTabPosition(const std::string& aPosition) {
  // The field and the four check marks are set even when the user's row is missing; only the
  // stored copy is lost then.
  FMainTabPosition = aPosition;
  ActionSetTabPositionLeft->SetChecked(aPosition == "tpLeft");
  ActionSetTabPositionRight->SetChecked(aPosition == "tpRight");
  ActionSetTabPositionTop->SetChecked(aPosition == "tpTop");
  ActionSetTabPositionBottom->SetChecked(aPosition == "tpBottom");
  StoreUserText("Main_Tab_Position", aPosition);
}

void TFormMain::SetTabPositionFromText(const std::string& aText) {
  // Goes through the actions, so a stored position takes the same route as a choice from the menu,
  // including the narrow-screen warning for left and right. An empty or unknown text ends up at
  // the left.
  if (aText == "tpRight") ActionSetTabPositionRight->Execute();
  else if (aText == "tpTop") ActionSetTabPositionTop->Execute();
  else if (aText == "tpBottom") ActionSetTabPositionBottom->Execute();
  else ActionSetTabPositionLeft->Execute();
}

// ---- skins

void TFormMain::ApplySkin(const std::string& aSkinName) {
  // "Office11" is treated as the native look, so SaveUserSkin stores "Native" for it.
  if (aSkinName == "Native" || aSkinName == "Office11") {
    FUsesNativeStyle = true;
    FSkinName.clear();
    SetSkin("Native");
  } else {
    FUsesNativeStyle = false;
    FSkinName = SkinOfName(aSkinName);
    SetSkin(FSkinName);
  }
  // Every change is stored, also the one ApplyUserSkin makes at startup, so a user without a style
  // has Office2010Blue in the row afterwards.
  SaveUserSkin();
}

void TFormMain::SaveUserSkin() {
  // The native flag is tested first, because FSkinName is empty in that case and would otherwise
  // be stored as Office2010Blue. FStoredStyle is also what the Style menu takes its mark from.
  FStoredStyle = FUsesNativeStyle                              ? std::string("Native")
                 : FSkinName.empty() || FSkinName == "Office11" ? std::string("Office2010Blue")
                                                                : FSkinName;
  StoreUserText("Style", FStoredStyle);
}

void TFormMain::ApplyUserSkin() {
  ksdb::TKSDBTable* users = LocatedUserRow();
  // Without a user row the present look stays and nothing is stored.
  if (users == nullptr) return;
  const std::string stored = users->FieldByName("Style")->AsString();
  // A new account has none: the look SaveUserSkin would store for it.
  ApplySkin(stored.empty() ? std::string("Office2010Blue") : stored);
}

void TFormMain::ActionStyleNativeExecute(TPersistent*) { ApplySkin("Native"); }

void TFormMain::ActionStyleMenuUpdate(TPersistent*) {
  // Marks only: opening the menu never changes the look.
  TAction* marked = ActionStyleNative;
  if (FStoredStyle != "Native") {
    const std::string name = ButtonNameOfStyle(FStoredStyle);
    // When no button exists for the stored style, the native action chosen above remains the one
    // marked.
    if (auto* item = dynamic_cast<TMenuItem*>(FindComponent(kSkinButtonPrefix + name)))
      if (auto* action = dynamic_cast<TAction*>(item->Action())) marked = action;
  }
  // This runs on each update of the native action, so the mark is set only when it changes. The
  // other marks are left to the shared group index, which allows one checked entry.
  if (!marked->Checked()) marked->SetChecked(true);
}

// ---- the status bar

void TFormMain::SetStatusBar() {
  // Right after a restore or during shutdown the texts stay as they are, and the database is not
  // asked for its state.
  if (FDatabaseWasJustRestored || FApplicationIsTerminating || DM0() == nullptr) return;
  dxStatusBarVersion->SetText("Version " + Version());
  const ksdb::TKSDBDatabase& db = *DM0()->KSDBDatabase1;
  // A change of the session's private folder hands the open tables to the
  // session's own database: open tables mean a connected folder too.
  const bool connected = db.Connected() || (DM1() != nullptr && DM1()->tblAdministration->Active());
  dxStatusBarData->SetText(connected ? "   Data: " + db.Directory() : std::string("  [ Database is not connected ]"));
}

void TFormMain::StatusBar1DrawPanel(TStatusBar*, TStatusPanel* Panel, const TRect& Rect, TCanvas& Canvas) {
  // This handler draws the database panel only; its icon tells the primary from a secondary
  // database.
  if (Panel != dxBarStaticDatabase) return;
  int x = Rect.Left + 2;
  if (TDMActionsAndImages* images = DMActionsAndImages()) {
    const TImageList& list = *images->ImageList16px;
    // Centres the icon: in a panel 20 high an icon of 16 starts 2 pixels down. An icon taller than
    // the panel starts at its top edge, not above it.
    const int top = Rect.Top + std::max(0, (Rect.Height() - list.Height) / 2);
    Canvas.StretchDraw(Bounds(x, top, list.Width, list.Height),
                       list.Image(IsPrimaryDatabase() ? ImagePrimaryDatabase : ImageSecondaryDatabase));
    // Moves the text past the icon and a gap of 4: with the panel at 0 and an icon 16 wide, the
    // text starts at 2 + 16 + 4 = 22. Without the image module it starts at 2.
    x += list.Width + 4;
  }
  Canvas.Font = StatusBar1->Font();
  Canvas.TextRect(Rect, x, Rect.Top + (Rect.Height() - Canvas.TextHeight(Panel->Text())) / 2, Panel->Text());
}

void TFormMain::StatusBar1Click(TPersistent*) {
  if (StatusBar1->HitPanel() == UserPanel) ShowUsersLoggedIn();
}

// ---- the tabs

void TFormMain::cxPageControlMainPageChanging(TPersistent*, bool&) {
  // Runs while the check-in tab is still the active page, so changes pending in its list are
  // posted before the page goes away. The switch itself is never refused here.
  if (cxPageControlMain->ActivePage() == TabSheetCheckIn && FormManager() != nullptr)
    FormManager()->PostCheckInListChanges();
}

void TFormMain::cxPageControlMainChange(TPersistent*) {
  if (DM1() == nullptr || FormManager() == nullptr) return;
  TCursorGuard hourglass;
  TDM1& dm1 = *DM1();
  RefreshedShared(dm1.tblAdministration);
  // Edits begun on the tab being left are posted now, so they are not still pending in these
  // shared tables when the new tab shows its data.
  for (ksdb::TKSDBTable* table : {dm1.tblAdministration, dm1.tblOption, dm1.tblDB_User, dm1.tblPhoto_Home,
                                  dm1.tblOrder_Default})
    PostIfEditing(table);
  // The home page's own refreshes of Home and Reports follow this handler
  // (CreateHomePage chains them).
  TTabSheet* page = cxPageControlMain->ActivePage();
  if (page == TabSheetHome) return;
  if (page == TabSheetAdministration) {
    ShowAdministrationTab();
    return;
  }
  // CanFocus is asked first because setting the focus to a control that cannot take it raises an
  // error.
  if (page == TabSheetCheckIn && TabSheetCheckIn->CanFocus()) TabSheetCheckIn->SetFocus();
  if (page == TabSheetReports) CheckChurchAddressComplete();
  FormManager()->DisplayListOnTabSheet(page);
}

void TFormMain::ShowAdministrationTab() {
  // Without the window the tab shows its label; the advice below points
  // into that window, so it waits for it.
  if (!TFormManager::FormClassRegistered("TFormAdmin")) return;
  FormManager()->OpenAdminForm();
  ksdb::TKSDBTable& admin = OpenShared(DM1()->tblAdministration);
  admin.First();
  if (admin.IsEmpty()) return;
  // Stops at the first blank field, so one warning appears even if all four are empty. A field
  // holding only spaces counts as blank.
  for (const char* field : {"Address_Line1", "City", "State", "Postal_Code"}) {
    if (!Trim(admin.FieldByName(field)->AsString()).empty()) continue;
    ShowWarningMessage(
        "There is a blank field in your church's address record. Please correct this by filling in the Address "
        "Line1, City, State, and Zip Code fields under > Admin > General > Club and Church Info.");
    return;
  }
}

void TFormMain::DisplayNestedList(TPageControl* aPageControl, TTabSheet* aParentTab) {
  // An inner page can change while its tab is hidden, as when SelectFirstMainTab resets the pages
  // behind Home. No list is loaded then; cxPageControlMainChange asks for it when the main tab is
  // opened.
  if (FormManager() == nullptr || !TabShown(aParentTab)) return;
  FormManager()->DisplayListOnTabSheet(aPageControl->ActivePage());
}

void TFormMain::cxPageControlLeadersChange(TPersistent*) { DisplayNestedList(cxPageControlLeaders, TabSheetLeaders); }
void TFormMain::cxPageControlLedgerChange(TPersistent*) { DisplayNestedList(cxPageControlLedger, TabSheetLedger); }
void TFormMain::cxPageControlPaymentsChange(TPersistent*) {
  DisplayNestedList(cxPageControlPayments, TabSheetLedgerPayments);
}
void TFormMain::cxPageControlDonationsChange(TPersistent*) {
  DisplayNestedList(cxPageControlDonations, TabSheetDonations);
}
void TFormMain::cxPageControlInventoryChange(TPersistent*) {
  DisplayNestedList(cxPageControlInventory, TabSheetInventory);
}

void TFormMain::TabSheetCheckInClick(TPersistent*) {
  if (TabSheetCheckIn->CanFocus()) TabSheetCheckIn->SetFocus();
  cxPageControlMain->MarkChanged();
}

// ---- the "Windows" list

void TFormMain::SetdxBarListWindowsCaption() {
  // The menu is rebuilt from scratch: the count line is at position 0, and window i of the list
  // follows at position i + 1.
  dxBarListWindows->Clear();
  const int count = FWindowsList.Count();
  auto* line = new TMenuItem(this);
  line->SetCaption(count == 0   ? std::string("No windows are open")
                   : count == 1 ? std::string("1 window is open")
                                : std::to_string(count) + " windows are open");
  line->Enabled = false;
  dxBarListWindows->Add(line);
  for (int i = 0; i < count; ++i) {
    auto* item = new TMenuItem(this);
    item->SetCaption(FWindowsList.Get(i));
    // Ties the item to its place in FWindowsList. The tag is an index, not a pointer, so it is
    // checked against the list again before each use.
    item->Tag = i;
    item->RadioItem = true;
    item->OnClick = [this](TPersistent* Sender) { WindowsItemClick(Sender); };
    dxBarListWindows->Add(item);
  }
  MarkActiveWindow();
}

bool TFormMain::OpenListedWindow(const TForm* aForm) const {
  // Asks the form manager whether the pointer still stands for an open window. Callers must do
  // this before using a form from the list, which may already have been freed.
  return aForm != nullptr && FormManager() != nullptr && FormManager()->WindowIsOpen(aForm);
}

void TFormMain::MarkActiveWindow() {
  // The window brought to the front last is the active one of the list.
  // A window freed before it left the list is passed over, never touched.
  const TForm* active = nullptr;
  for (int i = 0; i < FWindowsList.Count(); ++i) {
    auto* form = static_cast<TForm*>(FWindowsList.GetObject(i));
    // The test comes before ZOrder, so a freed form is not read. Of the open windows, the one with
    // the highest ZOrder wins.
    if (OpenListedWindow(form) && (active == nullptr || form->ZOrder() > active->ZOrder())) active = form;
  }
  // Starts at 1 to leave out the count line.
  for (int i = 1; i < dxBarListWindows->Count(); ++i) {
    TMenuItem* item = dxBarListWindows->Items(i);
    // The list may have become shorter since the menu was built, so a tag past its end is simply
    // not marked.
    const bool mark = item->Tag < FWindowsList.Count() && FWindowsList.GetObject(static_cast<int>(item->Tag)) == active;
    if (item->Checked() != mark) item->SetChecked(mark);
  }
}

void TFormMain::WindowsItemClick(TPersistent* Sender) {
  auto* item = dynamic_cast<TMenuItem*>(Sender);
  // A click on an item whose window has since left the list ends here if its index no longer
  // exists.
  if (item == nullptr || item->Tag < 0 || item->Tag >= FWindowsList.Count()) return;
  auto* form = static_cast<TForm*>(FWindowsList.GetObject(static_cast<int>(item->Tag)));
  if (!OpenListedWindow(form)) return;
  // A minimized window is restored first, since bringing it to the front alone would not open it
  // up.
  if (form->WindowState() == TWindowState::wsMinimized) form->Restore();
  form->Show();
  form->BringToFront();
  MarkActiveWindow();
}

void TFormMain::ActionWindowListUpdate(TPersistent* Sender) {
  if (auto* action = dynamic_cast<TAction*>(Sender)) action->SetEnabled(FWindowsList.Count() > 0);
  // Several actions can share this handler; the marks are refreshed for the cascade action alone,
  // so the list is not walked again for each of the others.
  if (Sender == ActionCascadeAll) MarkActiveWindow();
}

void TFormMain::ActionCascadeAllExecute(TPersistent*) {
  if (FormManager() != nullptr) FormManager()->CascadeWindows();
}
void TFormMain::ActionMinimizeAllExecute(TPersistent*) {
  if (FormManager() != nullptr) FormManager()->MinimizeWindows();
}
void TFormMain::ActionRestoreAllExecute(TPersistent*) {
  if (FormManager() != nullptr) FormManager()->RestoreWindows();
}

}  // namespace ks

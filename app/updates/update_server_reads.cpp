// The reads of the maker's server and the conditions of applying an update.
#include <cctype>

#include "app/foundation/app_settings.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/main_window_services.h"
#include "app/foundation/shared_tables.h"
#include "app/updates/account_update_info_window.h"
#include "app/updates/update_server_module.h"
#include "engine/access/database.h"
#include "engine/access/params.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/data/fields.h"
#include "platform/runtime/stringlist.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"

namespace ks {

int32_t TFormAccountAndUpdateInfo::VersionDigits(const std::string& aVersion) {
  std::string digits;
  for (char c : aVersion)
    if (c != '.') digits += c;
  bool valid = !digits.empty() && digits.size() <= 9;
  for (char c : digits) valid = valid && std::isdigit(static_cast<unsigned char>(c)) != 0;
  if (!valid) throw Exception("'" + digits + "' is not a valid integer value");
  return static_cast<int32_t>(std::stol(digits));
}

void TFormAccountAndUpdateInfo::CheckUpdateConditions() {
  const int32_t a = GetNumberOfCheckoutKeysInUse();
  IMainWindowServices* main = MainWindowServices();
  const int32_t n = main != nullptr ? main->GetCountOfUsersLoggedIn() : 0;
  const int32_t f = GetNumberOfFailedUpdates();
  memoConditions->SetText("");
  cxButtonApplyUpdate->SetEnabled(true);
  lblConditions->Hide();
  memoConditions->Hide();
  FUpdateWasDisabled = false;
  // The user of this copy is one of those logged in, also when the count
  // has not seen the login yet.
  const int32_t others = n > 1 ? n - 1 : 0;
  if (a + others + f <= 0) return;
  cxButtonApplyUpdate->SetEnabled(false);
  FUpdateWasDisabled = true;
  lblConditions->Show();
  memoConditions->Show();
  TStringList lines;
  if (a == 1) lines.Add("* There is a Secondary database currently checked out. ");
  if (a > 1) lines.Add("* There are " + std::to_string(a) + " Secondary databases currently checked out. ");
  if (a > 0) lines.Add("   Solution: Check in all Secondary databases, then you may apply the update.");
  if (n > 1) {
    lines.Add("* There are " + std::to_string(n) + " users currently logged in. ");
    lines.Add("   Solution: Check for updates again when there are no other users logged in. ");
    lines.Add("   Note: You can manually log users off under Admin > Users.");
  }
  if (f == 1) lines.Add("* There is a failed update. ");
  if (f > 1) lines.Add("* There are " + std::to_string(f) + " failed updates. ");
  if (f > 0) lines.Add("   Solution: Email " + FSettings.SupportEmail + " and request assistance.");
  memoConditions->SetLines(lines);
}

void TFormAccountAndUpdateInfo::StartRemoteDatabaseConnection() {
  TDM2& dm = EnsureDM2();
  const std::string& maker = FSettings.MakerDisplayName;
  try {
    dm.ApplySettings(FSettings);
    dm.KSDBDatabaseRemote->Open();
    Application->ProcessMessages();

    ksdb::TKSDBTable& admin = OpenShared(DM1()->tblAdministration);
    admin.First();
    const std::string version = admin.FieldByName("Version")->AsString();
    const int32_t digits = VersionDigits(version);

    ksdb::TKSDBQuery& offer = *dm.qryVersion;
    offer.Close();
    offer.ParamByName("vVersion")->SetAsInteger(digits);
    offer.Open();
    offer.First();
    if (!offer.IsEmpty()) {
      FNewVersion = offer.FieldByName("TextVersion")->AsString();
      lblUpdate->SetCaption("Updates are available! The next update will install version " + FNewVersion);
      TFont bold = lblUpdate->Font();
      bold.Style = fsBold;
      lblUpdate->SetFont(bold);
      memoInstructions->Show();
      memoInstructions->SetText(offer.FieldByName("Instructions")->AsString());
      FUpdateFilename = offer.FieldByName("UpdateFileName")->AsString();
      FDownloadLink = offer.FieldByName("DownloadLink")->AsString();
    } else {
      lblUpdate->SetCaption("There are no updates available. You have the latest version at: " + version + ".");
      memoInstructions->SetText("");
      memoInstructions->Hide();
      cxButtonApplyUpdate->SetEnabled(false);
      cxButtonApplyUpdate->Hide();
    }
    offer.Close();

    ksdb::TKSDBTable& news = *dm.tblNews;
    news.Close();
    news.Open();
    news.First();
    memoNews->SetText(news.IsEmpty() ? std::string() : news.FieldByName("News")->AsString());
    ksdb::TKSDBTable& message = *dm.tblGlobalMessage;
    message.Close();
    message.Open();
    message.First();
    const std::string text = message.IsEmpty() ? std::string() : message.FieldByName("MessageText")->AsString();
    lblGlobalMessage->SetCaption(text);
    lblGlobalMessage->SetVisible(!text.empty());
    if (!message.IsEmpty()) {
      TFont font = lblGlobalMessage->Font();
      font.Style = message.FieldByName("UseBold")->AsBoolean() ? static_cast<uint8_t>(fsBold | fsItalic) : uint8_t{0};
      lblGlobalMessage->SetFont(font);
      lblGlobalMessage->SetColor(message.FieldByName("UseYellowBackground")->AsBoolean() ? clYellow : clBtnFace);
    }

    // Stamped only once everything was read, so that a server that could
    // not answer leaves the reminder due.
    admin.Edit();
    admin.FieldByName("Last_CheckForUpdates")->SetAsDateTime(Application->Now());
    admin.Post();

    Timer1->SetEnabled(false);
    cxProgressBarConnection->SetPosition(0);
    cxPageControl1->SetActivePage(tsUpdateInfo);
    Timer2->SetEnabled(true);
    FConnected = true;
    Application->ProcessMessages();
  } catch (const std::exception& e) {
    FConnected = false;
    cxProgressBarConnection->SetPosition(0);
    Timer1->SetEnabled(false);
    WriteErrorLog("FormAccountAndUpdateInfo.FormCreate: " + WithoutSecrets(e.what()));
    lblHeading->SetCaption("The database was unable to connect to the server at " + maker + ". See comments below.");
    ShowFailureLines();
    dm.qryConnection_Log->Close();
    // A failed read leaves nothing open on the server.
    try {
      dm.CloseRemote();
    } catch (...) {
    }
  }
}

}  // namespace ks

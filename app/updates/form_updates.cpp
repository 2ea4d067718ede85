#include "app/updates/form_updates.h"

#include "app/foundation/dm1.h"
#include "app/foundation/log_report.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "engine/access/table.h"
#include "platform/data/fields.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/formatsettings.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

TUpdateBodyTable& ReplacedUpdateBodies() {
  static TUpdateBodyTable bodies;
  return bodies;
}

}  // namespace

void ReplaceUpdateBodies(const TUpdateBodyTable& Bodies) { ReplacedUpdateBodies() = Bodies; }

TUpdateBody TFormUpdates::BodyOf(int Number) const {
  // A replacement table that is not empty takes over completely: a number missing from it gives an
  // empty body, not the window's own. RunOneUpdate records an empty body as a failure.
  const TUpdateBodyTable& replaced = ReplacedUpdateBodies();
  if (!replaced.empty()) {
    auto it = replaced.find(Number);
    return it == replaced.end() ? TUpdateBody() : it->second;
  }
  if (Number < kFirstUpdateNumber || Number > kLastUpdateNumber) return {};
  // The table starts at the first number of the series, so update 337 is entry 337 - 321 = 16.
  const TOwnBody own = OwnBodies()[static_cast<size_t>(Number - kFirstUpdateNumber)];
  // Tested before wrapping, because a lambda around a null member pointer would still make a
  // non-empty function and pass RunOneUpdate's test.
  if (own == nullptr) return {};
  return [own](TFormUpdates& w) { (w.*own)(); };
}

const std::array<TFormUpdates::TOwnBody, kUpdateCount>& TFormUpdates::OwnBodies() {
  // RunUpdate321 to RunUpdate348; the bodies join this table as they are
  // built.
  static const std::array<TOwnBody, kUpdateCount> bodies = [] {
    std::array<TOwnBody, kUpdateCount> b{};
    auto put = [&b](int Number, TOwnBody Body) { b[static_cast<size_t>(Number - kFirstUpdateNumber)] = Body; };
    put(321, &TFormUpdates::RunUpdate321);
    put(322, &TFormUpdates::RunUpdate322);
    put(323, &TFormUpdates::RunUpdate323);
    put(324, &TFormUpdates::RunUpdate324);
    put(325, &TFormUpdates::RunUpdate325);
    put(326, &TFormUpdates::RunUpdate326);
    put(327, &TFormUpdates::RunUpdate327);
    put(328, &TFormUpdates::RunUpdate328);
    put(329, &TFormUpdates::RunUpdate329);
    put(330, &TFormUpdates::RunUpdate330);
    put(331, &TFormUpdates::RunUpdate331);
    put(332, &TFormUpdates::RunUpdate332);
    put(333, &TFormUpdates::RunUpdate333);
    put(334, &TFormUpdates::RunUpdate334);
    put(335, &TFormUpdates::RunUpdate335);
    put(336, &TFormUpdates::RunUpdate336);
    put(337, &TFormUpdates::RunUpdate337);
    put(338, &TFormUpdates::RunUpdate338);
    put(339, &TFormUpdates::RunUpdate339);
    put(340, &TFormUpdates::RunUpdate340);
    put(341, &TFormUpdates::RunUpdate341);
    put(342, &TFormUpdates::RunUpdate342);
    put(343, &TFormUpdates::RunUpdate343);
    put(344, &TFormUpdates::RunUpdate344);
    put(345, &TFormUpdates::RunUpdate345);
    put(346, &TFormUpdates::RunUpdate346);
    put(347, &TFormUpdates::RunUpdate347);
    put(348, &TFormUpdates::RunUpdate348);
    return b;
  }();
  return bodies;
}

std::string UpdatesLogFileName(const std::string& aVersion, TDateTime Moment) {
  std::string digits;
  for (char c : aVersion.substr(0, 7)) {
    if (c != '.') digits += c;
  }
  std::string date = DateToStr(Moment);
  // A slash cannot stand in a file name, so a date text of 3/14/2024 becomes 3-14-2024.
  for (char& c : date) {
    if (c == '/') c = '-';
  }
  return "KS Updates Log v" + digits + " " + date + ".txt";
}

void TFormUpdates::Created() {
  cxButtonClose->SetEnabled(false);
  cxCheckBoxSaveSQLLog->SetVisible(CurrentUserID() < 99);
  SetClientWidth(860);
  SetClientHeight(600);
  // The year is read from the first administration row when the session has none yet, and before
  // RunUpdates so that the bodies find it set.
  if (CurrentClubYear().empty()) {
    ksdb::TKSDBTable& admin = *DM1()->tblAdministration;
    admin.Open();
    admin.First();
    SetCurrentClubYear(admin.FieldByName("Current_Club_Year")->AsString());
    admin.Close();
  }
  FDescriptionList.Clear();
  if (Application != nullptr) {
    Application->ProcessMessages();
    Application->Sleep(1000);
  }
  RunUpdates();
}

// ---- the log

void TFormUpdates::AddLogLine(const std::string& aLine) {
  // Appended to the text itself: the memo's line list would drop an empty
  // last line.
  const std::string text = cxMemo1->Text();
  // The test is on the line list, not on the text, so an empty first line still counts as a line:
  // "" followed by "A" gives a break and then "A". The list must therefore grow only after the
  // text is set.
  cxMemo1->SetText(FLogLines.empty() ? aLine : text + "\r\n" + aLine);
  FLogLines.push_back(aLine);
}

TStringList TFormUpdates::LogLines() const {
  TStringList lines;
  for (const std::string& line : FLogLines) lines.Add(line);
  return lines;
}

void TFormUpdates::SetStatus(const std::string& aText) { cxLabelStatus->SetCaption(aText); }

// ---- the buttons

void TFormUpdates::cxButtonPrintClick(TPersistent*) {
  if (FRunning) return;
  TLogReportOptions options;
  options.Title = "Keystead Database Update Log";
  options.Page.LeftMargin = options.Page.RightMargin = Inches(0.75);
  options.Page.TopMargin = options.Page.BottomMargin = Inches(0.75);
  options.TitleFont = TFont{"Courier New", 9, fsBold, clBlack};
  options.BodyFont = TFont{"Courier New", 9, 0, clBlack};
  options.FooterFont = TFont{"Courier New", 8, 0, clBlack};
  options.FooterCentreText = "Version " + Version();
  options.PrintDateTime = UiNow();
  PrintLogLines(LogLines(), options);
}

void TFormUpdates::cxButtonSaveTheLogClick(TPersistent*) {
  if (FRunning) return;
  // Stay-on-top is lifted while the save dialog is open, so that this window cannot cover it, and
  // is put back afterwards.
  SetFormStyle(TFormStyle::fsNormal);
  SaveDialog1->FileName = UpdatesLogFileName(Version(), UiNow());
  const bool chosen = SaveDialog1->Execute();
  if (chosen) SaveLogLinesToFile(LogLines(), SaveDialog1->FileName);
  BringToFront();
  SetFormStyle(TFormStyle::fsStayOnTop);
}

void TFormUpdates::cxButtonCloseClick(TPersistent*) {
  if (FRunning) return;
  Close();
}

void TFormUpdates::FormCloseQuery(TPersistent*, bool& CanClose) {
  // The run cannot be left half way; afterwards a close request of the
  // window manager acts as Close.
  CanClose = !FRunning;
}

void TFormUpdates::FormClose(TPersistent*, TCloseAction& Action) {
  Table1->Close();
  Table2->Close();
  Query1->Close();
  Query2->Close();
  Query3->Close();
  Action = TCloseAction::caFree;
}

}  // namespace ks

#include "app/maintenance/data_purge_dialog.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/foundation/app_settings.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/log_report.h"
#include "app/foundation/main_window_services.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "platform/report/output.h"
#include "platform/report/richtext.h"
#include "platform/runtime/registryini.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

const char* const kPurgeCheckedOutCaption = "Data Purge: ** disabled because there are clubs checked out **";
const char* const kPurgeSecondUserCaption = "Data Purge: ** disabled because more than 1 user is logged in **";
const char* const kPurgeSecondUserMessage =
    "<<< Functions are disabled because more than one user is logged in. Click Tools > Invoke Maintenance Mode. >>>";
const char* const kPurgeQuestion = "Are you sure you want to purge All DATA?";
const char* const kInstructionsHeader =
    "Getting started with the Keystead Database after the running the Data Purge Procedure";

const char* const kBuiltInChecklist[] = {
    "Use this document as your Getting Started Checklist when you are ready to go live with KSdb.",
    "",
    "The Data Purge removes all of the sample data, and every record you have entered so far, from the database. "
    "Right after the purge you will create a new user account with Administrative privileges: remember its User "
    "Name and Password, because it will be the only account that can log in. The program then closes; start KSdb "
    "again and log in with the new User Name and Password.",
    "",
    "Then work through the steps below in their order, ticking each one off as you finish it. Each step has the "
    "least you need to begin (Just the Basics) and what you can add once the clubs are running (Beyond the "
    "Basics).",
    "",
    "1. Set up your calendar and club structure (Admin tab)",
    "Just the Basics:",
    "   - Run the New Year Setup to create your club year and its first and last club nights.",
    "   - Name the clubs you run, with the day and the time each one meets.",
    "   - Assign the grades and genders that belong in each club.",
    "Beyond the Basics:",
    "   - Enter the nights your clubs do not meet (holidays, church events, school breaks).",
    "   - Add the team colours and team names each club uses for its games.",
    "Tip: Your calendar drives attendance and points, so finish this step before you enter members.",
    "_____",
    "",
    "2. Set up your dues and points (Admin tab)",
    "Just the Basics:",
    "   - Enter the registration fee and the dues each club charges for the year.",
    "   - Set the points a clubber earns for attending a club night.",
    "Beyond the Basics:",
    "   - Add the bonus points for uniforms, Bibles, handbooks and bringing a friend.",
    "   - Add the other fees you charge (trips, camps, store credit) and whether dues are pro-rated.",
    "Tip: Dues set now are charged to every member you register later.",
    "_____",
    "",
    "3. Work with your Calendar details (Admin tab)",
    "Just the Basics:",
    "   - Check the club dates the program made and mark the special nights.",
    "   - Set the club night the program opens on (the Current Club Date).",
    "Beyond the Basics:",
    "   - Add your church's events to the calendar so leaders see them on the home page.",
    "   - Enter the notes leaders should read before a club night.",
    "Tip: A date can be changed later without losing the attendance taken on it.",
    "_____",
    "",
    "4. Work with your club details (Admin tab)",
    "Just the Basics:",
    "   - Choose the handbooks each club uses and the award each handbook earns.",
    "   - Check the sections each handbook requires.",
    "Beyond the Basics:",
    "   - Set up the attendance awards and the extra awards your clubs give.",
    "   - Enter the leader roles and the trainings your leaders take.",
    "Tip: Leaders can take over this step once their own accounts exist.",
    "_____",
    "",
    "5. Set up your inventory (Inventory tab)",
    "Just the Basics:",
    "   - Enter the stock you have on hand for the items you sell or hand out.",
    "   - Check the prices of the items your club store sells.",
    "Beyond the Basics:",
    "   - Set order levels and quantities so the program proposes your orders.",
    "   - Enter your customer number and the ship-to address for supply orders.",
    "Tip: Every count was set to zero by the purge.",
    "_____",
    "",
    "6. Enter your Member Data:",
    "Just the Basics:",
    "   - Add your households and members, or bring them in with the Data Import.",
    "   - Register each member for the club year; the program assigns the club from the grade.",
    "   - Record the dues and fees each household has paid.",
    "Beyond the Basics:",
    "   - Add the handbooks each clubber works in and the sections already completed.",
    "   - Add your leaders with their roles, and the emergency contacts of each household.",
    "   - Add the user accounts of your secretaries and leaders under Admin > Users.",
    "Tip: Make a backup (Admin > Database Utilities) once your members are entered, and keep it off this PC.",
    "_____",
    "",
    "For more help, read the user guide, and visit the message forums and the questions page on the Keystead web "
    "site.",
};

// The text of a file, or false.
bool ReadWholeFile(const std::string& aPath, std::string& aText) {
  std::ifstream in(aPath, std::ios::binary);
  if (!in) return false;
  aText.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return static_cast<bool>(in) || in.eof();
}

// The paragraphs of rich text as plain lines.
std::vector<std::string> PlainLines(const std::vector<TRichParagraph>& aParagraphs) {
  std::vector<std::string> lines;
  for (const TRichParagraph& p : aParagraphs) {
    std::string line;
    for (const TRichRun& run : p.Runs) {
      for (char c : run.Text) {
        if (c == '\n') {
          lines.push_back(line);
          line.clear();
        } else {
          line += c;
        }
      }
    }
    lines.push_back(line);
  }
  return lines;
}

// Rich text with plain lines added as paragraphs of their own.
std::string WithRichLines(const std::string& aRich, const std::vector<std::string>& aLines) {
  std::string text = aRich;
  const size_t close = text.find_last_of('}');
  std::string tail;
  for (const std::string& line : aLines) {
    tail += "\\par ";
    for (char c : line) {
      if (c == '\\' || c == '{' || c == '}') tail += '\\';
      tail += c;
    }
    tail += '\n';
  }
  if (close == std::string::npos) return text + tail;
  return text.substr(0, close) + tail + text.substr(close);
}

std::string JoinLines(const std::vector<std::string>& aLines) {
  std::string text;
  for (size_t i = 0; i < aLines.size(); ++i) text += (i > 0 ? "\r\n" : "") + aLines[i];
  return text;
}

}  // namespace

const std::string& BuiltInChecklistText() {
  static const std::string text = JoinLines(std::vector<std::string>(std::begin(kBuiltInChecklist), std::end(kBuiltInChecklist)));
  return text;
}

void TFormDataPurgeDlg::Created() {
  LoadChecklist();
  ShowForumLink();
  if (GetNumberOfCheckoutKeysInUse() > 0) {
    FGate = kPurgeCheckedOutCaption;
    SetCaption(kPurgeCheckedOutCaption);
  }
  IMainWindowServices* main = MainWindowServices();
  if (main != nullptr && main->GetCountOfUsersLoggedIn() > 1) {
    FGate = kPurgeSecondUserCaption;
    SetCaption(kPurgeSecondUserCaption);
    LabelStatus->SetCaption(kPurgeSecondUserMessage);
    LabelStatus->Show();
  }
  cbReady->SetChecked(false);
  UpdateRunButton();
  Show();
  BringToFront();
}

void TFormDataPurgeDlg::LoadChecklist() {
  const std::string path = (std::filesystem::path(ExePath()) / ChecklistFileName).string();
  std::string rich;
  if (!std::filesystem::is_regular_file(path) || !ReadWholeFile(path, rich)) {
    memoChecklist->SetText(BuiltInChecklistText());
    FChecklistPrintText = BuiltInChecklistText();
    return;
  }
  const std::vector<std::string> added = {" ", " ", "Document: " + path + " ", " "};
  std::vector<std::string> lines = PlainLines(ParseRichText(rich));
  lines.insert(lines.end(), added.begin(), added.end());
  memoChecklist->SetText(JoinLines(lines));
  FChecklistPrintText = rich.rfind("{\\rtf", 0) == 0 ? WithRichLines(rich, added) : JoinLines(lines);
}

void TFormDataPurgeDlg::ShowForumLink() {
  std::string address;
  if (TRegistryIniFile* ini = SettingsIniFile()) address = ini->ReadString(SettingsSection, "ForumAddress", "");
  LabelForumLink->SetCaption(address);
  // Without an address the tip would point nowhere.
  LabelTip->SetVisible(!address.empty());
  LabelForumLink->SetVisible(!address.empty());
  LabelTipEnd->SetVisible(!address.empty());
}

void TFormDataPurgeDlg::UpdateRunButton() { btnRun->SetEnabled(FGate.empty() && cbReady->Checked()); }

void TFormDataPurgeDlg::cbReadyClick(TPersistent*) { UpdateRunButton(); }

TReportLayout TFormDataPurgeDlg::InstructionsLayout() const {
  TReportLayout l;
  l.Name = "ppReportInstructions";
  l.DocumentName = kInstructionsHeader;
  l.Page.LeftMargin = l.Page.TopMargin = l.Page.RightMargin = l.Page.BottomMargin = Millimetres(6.35);
  l.Preview.Maximized = true;
  l.Preview.Zoom = TPreviewZoom::Actual;
  const TUnits width = l.Page.Width() - l.Page.LeftMargin - l.Page.RightMargin;

  l.PageHeader.Height = Inches(0.4);
  TReportItem header = MakeLabel("lblHeader", 0, Inches(0.05), width, Inches(0.3), kInstructionsHeader);
  header.Font = TFont{"Arial", 12, fsBold, clBlack};
  header.Alignment = TTextAlignment::Center;
  l.PageHeader.Add(header);

  l.Detail.Grows = true;
  l.Detail.Height = Inches(0.2);
  TReportItem text = MakeLabel("ppRichText1", 0, 0, width, Inches(0.2), FChecklistPrintText);
  text.Kind = TReportItemKind::RichText;
  text.WordWrap = true;
  text.Font = TFont{"Arial", 11, 0, clBlack};
  l.Detail.Add(text);

  l.PageFooter.Height = Inches(0.3);
  TReportItem printed = MakeSystemValue("sysPrinted", 0, Inches(0.05), width / 2, Inches(0.2), TSystemValue::PrintDateTime);
  printed.Font = TFont{"Arial", 8, 0, clBlack};
  l.PageFooter.Add(printed);
  return l;
}

void TFormDataPurgeDlg::btnPrintClick(TPersistent*) {
  TReportRunOptions run;
  run.PrintDateTime = UiNow();
  FLastPrint = PrintReport(InstructionsLayout(), TReportDevice::Screen, run);
}

void TFormDataPurgeDlg::btnRunClick(TPersistent*) {
  if (!btnRun->Enabled()) return;
  if (!AskYesNo(kPurgeQuestion)) return;
  btnRun->SetEnabled(false);
  cbReady->SetEnabled(false);
  btnClose->SetEnabled(false);
  LabelStatus->SetCaption("");
  LabelStatus->Show();
  ProgressBar1->SetPosition(0);
  ProgressBar1->Show();
  TPurgeSink sink;
  sink.Owner = this;
  sink.Status = [this](const std::string& aText) { ShowStatus(aText); };
  sink.ProgressMax = [this](int aMax) { ProgressBar1->SetMax(aMax); };
  sink.Progress = [this](int aPosition) { ProgressBar1->SetPosition(aPosition); };
  sink.BeforeDelete = [this](int aPosition, const std::string& aTable) { BeforeDelete(aPosition, aTable); };
  PurgeAllSampleData(sink);
  FDataPurgedFlag = true;
}

void TFormDataPurgeDlg::ShowStatus(const std::string& aText) {
  LabelStatus->SetCaption(aText);
  if (Application != nullptr) Application->ProcessMessages();
}

void TFormDataPurgeDlg::btnCloseClick(TPersistent*) { Close(); }

void TFormDataPurgeDlg::LabelForumLinkClick(TPersistent*) {
  const std::string address = LabelForumLink->Caption();
  if (!address.empty() && Application != nullptr) Application->Backend().ShellOpen(address);
}

void TFormDataPurgeDlg::FormClose(TPersistent*, TCloseAction& Action) { Action = TCloseAction::caFree; }

void RegisterDataPurgeDialog() {
  TFormManager::RegisterDialogClass(DataPurgeDialogClass,
                                    [](TComponent* Owner) -> TForm* { return MakeForm<TFormDataPurgeDlg>(Owner); });
}

}  // namespace ks

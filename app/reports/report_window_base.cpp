#include "app/reports/report_window_base.h"

#include <algorithm>

#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/main_window_services.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/foundation/shared_tables.h"
#include "app/main/main_routines.h"
#include "engine/access/table.h"
#include "platform/data/fields.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

bool SortByFirstName = false;

namespace {

// Red sits in the lowest byte and blue in the third: Rgb(255, 250, 240) gives 0xF0FAFF.
constexpr TColor Rgb(int r, int g, int b) { return static_cast<TColor>(r | (g << 8) | (b << 16)); }

// Stops the main window's minute timer for its length.
class TMinuteTimerPause {
 public:
  TMinuteTimerPause() {
    // Without main window services there is no timer to stop, and the pause does nothing.
    if (IMainWindowServices* s = MainWindowServices()) s->SetMinuteTimerEnabled(false);
  }
  ~TMinuteTimerPause() {
    // Switches the timer on instead of restoring an earlier state, so pauses must not be nested:
    // the inner one would end the outer one early.
    if (IMainWindowServices* s = MainWindowServices()) s->SetMinuteTimerEnabled(true);
  }
  // A copy would start the timer again when it was destroyed, while the first pause was still
  // running.
  TMinuteTimerPause(const TMinuteTimerPause&) = delete;
  TMinuteTimerPause& operator=(const TMinuteTimerPause&) = delete;
};

}  // namespace

// The order is significant: Created adds the names to the combo in this order, and
// applyShadingColorComboChange uses the item index as an index into this list.
const std::vector<TNamedColor>& X11Colors() {
  static const std::vector<TNamedColor> colors = {
      {"Snow", Rgb(255, 250, 250)},
      {"GhostWhite", Rgb(248, 248, 255)},
      {"WhiteSmoke", Rgb(245, 245, 245)},
      {"Gainsboro", Rgb(220, 220, 220)},
      {"FloralWhite", Rgb(255, 250, 240)},
      {"OldLace", Rgb(253, 245, 230)},
      {"Linen", Rgb(250, 240, 230)},
      {"AntiqueWhite", Rgb(250, 235, 215)},
      {"PapayaWhip", Rgb(255, 239, 213)},
      {"BlanchedAlmond", Rgb(255, 235, 205)},
      {"Bisque", Rgb(255, 228, 196)},
      {"PeachPuff", Rgb(255, 218, 185)},
      {"NavajoWhite", Rgb(255, 222, 173)},
      {"Moccasin", Rgb(255, 228, 181)},
      {"Cornsilk", Rgb(255, 248, 220)},
      {"Ivory", Rgb(255, 255, 240)},
      {"LemonChiffon", Rgb(255, 250, 205)},
      {"Seashell", Rgb(255, 245, 238)},
      {"Honeydew", Rgb(240, 255, 240)},
      {"MintCream", Rgb(245, 255, 250)},
      {"Azure", Rgb(240, 255, 255)},
      {"AliceBlue", Rgb(240, 248, 255)},
      {"Lavender", Rgb(230, 230, 250)},
      {"LavenderBlush", Rgb(255, 240, 245)},
      {"MistyRose", Rgb(255, 228, 225)},
      {"White", Rgb(255, 255, 255)},
      {"Black", Rgb(0, 0, 0)},
      {"DarkSlateGray", Rgb(47, 79, 79)},
      {"DimGray", Rgb(105, 105, 105)},
      {"SlateGray", Rgb(112, 128, 144)},
      {"LightSlateGray", Rgb(119, 136, 153)},
      {"Gray", Rgb(190, 190, 190)},
      {"LightGray", Rgb(211, 211, 211)},
      {"MidnightBlue", Rgb(25, 25, 112)},
      {"Navy", Rgb(0, 0, 128)},
      {"CornflowerBlue", Rgb(100, 149, 237)},
      {"DarkSlateBlue", Rgb(72, 61, 139)},
      {"SlateBlue", Rgb(106, 90, 205)},
      {"MediumSlateBlue", Rgb(123, 104, 238)},
      {"LightSlateBlue", Rgb(132, 112, 255)},
      {"MediumBlue", Rgb(0, 0, 205)},
      {"RoyalBlue", Rgb(65, 105, 225)},
      {"Blue", Rgb(0, 0, 255)},
      {"DodgerBlue", Rgb(30, 144, 255)},
      {"DeepSkyBlue", Rgb(0, 191, 255)},
      {"SkyBlue", Rgb(135, 206, 235)},
      {"LightSkyBlue", Rgb(135, 206, 250)},
      {"SteelBlue", Rgb(70, 130, 180)},
      {"LightSteelBlue", Rgb(176, 196, 222)},
      {"LightBlue", Rgb(173, 216, 230)},
      {"PowderBlue", Rgb(176, 224, 230)},
      {"PaleTurquoise", Rgb(175, 238, 238)},
      {"DarkTurquoise", Rgb(0, 206, 209)},
      {"MediumTurquoise", Rgb(72, 209, 204)},
      {"Turquoise", Rgb(64, 224, 208)},
      {"Cyan", Rgb(0, 255, 255)},
      {"LightCyan", Rgb(224, 255, 255)},
      {"CadetBlue", Rgb(95, 158, 160)},
      {"MediumAquamarine", Rgb(102, 205, 170)},
      {"Aquamarine", Rgb(127, 255, 212)},
      {"DarkGreen", Rgb(0, 100, 0)},
      {"DarkOliveGreen", Rgb(85, 107, 47)},
      {"DarkSeaGreen", Rgb(143, 188, 143)},
      {"SeaGreen", Rgb(46, 139, 87)},
      {"MediumSeaGreen", Rgb(60, 179, 113)},
      {"LightSeaGreen", Rgb(32, 178, 170)},
      {"PaleGreen", Rgb(152, 251, 152)},
      {"SpringGreen", Rgb(0, 255, 127)},
      {"LawnGreen", Rgb(124, 252, 0)},
      {"Green", Rgb(0, 255, 0)},
      {"Chartreuse", Rgb(127, 255, 0)},
      {"MediumSpringGreen", Rgb(0, 250, 154)},
      {"GreenYellow", Rgb(173, 255, 47)},
      {"LimeGreen", Rgb(50, 205, 50)},
      {"YellowGreen", Rgb(154, 205, 50)},
      {"ForestGreen", Rgb(34, 139, 34)},
      {"OliveDrab", Rgb(107, 142, 35)},
      {"DarkKhaki", Rgb(189, 183, 107)},
      {"Khaki", Rgb(240, 230, 140)},
      {"PaleGoldenrod", Rgb(238, 232, 170)},
      {"LightGoldenrodYellow", Rgb(250, 250, 210)},
      {"LightYellow", Rgb(255, 255, 224)},
      {"Yellow", Rgb(255, 255, 0)},
      {"Gold", Rgb(255, 215, 0)},
      {"LightGoldenrod", Rgb(238, 221, 130)},
      {"Goldenrod", Rgb(218, 165, 32)},
      {"DarkGoldenrod", Rgb(184, 134, 11)},
      {"RosyBrown", Rgb(188, 143, 143)},
      {"IndianRed", Rgb(205, 92, 92)},
      {"SaddleBrown", Rgb(139, 69, 19)},
      {"Sienna", Rgb(160, 82, 45)},
      {"Peru", Rgb(205, 133, 63)},
      {"Burlywood", Rgb(222, 184, 135)},
      {"Beige", Rgb(245, 245, 220)},
      {"Wheat", Rgb(245, 222, 179)},
      {"SandyBrown", Rgb(244, 164, 96)},
      {"Tan", Rgb(210, 180, 140)},
      {"Chocolate", Rgb(210, 105, 30)},
      {"Firebrick", Rgb(178, 34, 34)},
      {"Brown", Rgb(165, 42, 42)},
      {"DarkSalmon", Rgb(233, 150, 122)},
      {"Salmon", Rgb(250, 128, 114)},
      {"LightSalmon", Rgb(255, 160, 122)},
      {"Orange", Rgb(255, 165, 0)},
      {"DarkOrange", Rgb(255, 140, 0)},
      {"Coral", Rgb(255, 127, 80)},
      {"LightCoral", Rgb(240, 128, 128)},
      {"Tomato", Rgb(255, 99, 71)},
      {"OrangeRed", Rgb(255, 69, 0)},
      {"Red", Rgb(255, 0, 0)},
      {"HotPink", Rgb(255, 105, 180)},
      {"DeepPink", Rgb(255, 20, 147)},
      {"Pink", Rgb(255, 192, 203)},
      {"LightPink", Rgb(255, 182, 193)},
      {"PaleVioletRed", Rgb(219, 112, 147)},
      {"Maroon", Rgb(176, 48, 96)},
      {"MediumVioletRed", Rgb(199, 21, 133)},
      {"VioletRed", Rgb(208, 32, 144)},
      {"Magenta", Rgb(255, 0, 255)},
      {"Violet", Rgb(238, 130, 238)},
      {"Plum", Rgb(221, 160, 221)},
      {"Orchid", Rgb(218, 112, 214)},
      {"MediumOrchid", Rgb(186, 85, 211)},
      {"DarkOrchid", Rgb(153, 50, 204)},
      {"DarkViolet", Rgb(148, 0, 211)},
      {"BlueViolet", Rgb(138, 43, 226)},
      {"Purple", Rgb(160, 32, 240)},
      {"MediumPurple", Rgb(147, 112, 219)},
      {"Thistle", Rgb(216, 191, 216)},
      {"DarkGray", Rgb(169, 169, 169)},
      {"DarkBlue", Rgb(0, 0, 139)},
      {"DarkCyan", Rgb(0, 139, 139)},
      {"DarkMagenta", Rgb(139, 0, 139)},
      {"DarkRed", Rgb(139, 0, 0)},
      {"LightGreen", Rgb(144, 238, 144)},
  };
  return colors;
}

TReportDataEntryAncestor::TReportDataEntryAncestor(TComponent* aOwner)
    : TReportDataEntryAncestor(aOwner, std::vector<std::string>{}) {}

TReportDataEntryAncestor::TReportDataEntryAncestor(TComponent* aOwner, const std::vector<std::string>& aList)
    : TReportDataEntryAncestor(aOwner, "Clubber", aList) {}

// The other constructors end here. The member type and the list are only stored; Created applies
// them once the criteria lists are filled.
TReportDataEntryAncestor::TReportDataEntryAncestor(TComponent* aOwner, const std::string& aMemberType,
                                                   const std::vector<std::string>& aList)
    : TReportDataEntryAncestorLayout(aOwner), FMemberType(aMemberType), FList(aList) {
  RegisterProgramComponentClasses();
}

TReportDataEntryAncestor::~TReportDataEntryAncestor() = default;

void TReportDataEntryAncestor::Created() {
  // Default field names for GetCriteriaWhereClause, set before SetupReport so that a report window
  // can replace them there. With the "R." prefix, a query using them needs a table under the alias
  // R.
  clubNameDBFieldName = "R.Club_Name";
  teamNameDBFieldName = "R.Team_Name";
  statusDBFieldName = "Status";
  memberTypeDBFieldName = "Member_Type";
  memberCodeDBFieldName = "Code";
  // The colour choice: the X11 colours by name, white at first.
  for (const TNamedColor& c : X11Colors()) applyShadingColorCombo->Items.Add(c.Name);
  applyShadingColorCombo->OnChange = [this](TPersistent* s) { applyShadingColorComboChange(s); };
  applyShadingColorCombo->SetColorValue(clWhite);
  // If setting the colour has not selected an item, the handler is run by hand to find the one for
  // white.
  if (applyShadingColorCombo->ItemIndex() < 0) applyShadingColorComboChange(applyShadingColorCombo);
  SetCaption("Report:  " + GetReportTitle());
  SetDefaultButton();
  // The order matters from here on. The lists must be filled before LoadSettings, because saved
  // checks are applied by position and an empty list would take none.
  SetupReport();
  FillCriteriaLists();
  LoadSettings();
  // LoadSettings may have changed the check box, so the combo and the print buttons are brought
  // into line after it.
  applyShadingColorCombo->SetEnabled(applyShadingCheckBox->Checked());
  EnablePrintButtons();
  // Comes after the saved settings, so the caller's selection is applied on top of the restored
  // criteria.
  PopulateCheckComboBoxSelections(FList, FMemberType);
  SizeToContents();
}

// Fits the window to its visible controls plus a margin of 8: if the rightmost one starts at 100
// and is 80 wide, the client width becomes 188. Hidden criteria take no room, and with nothing
// visible the size stays as it was.
void TReportDataEntryAncestor::SizeToContents() {
  int right = 0, bottom = 0;
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    if (!c->Visible()) continue;
    right = std::max(right, c->Left() + c->Width());
    bottom = std::max(bottom, c->Top() + c->Height());
  }
  if (right > 0) SetClientWidth(right + 8);
  if (bottom > 0) SetClientHeight(bottom + 8);
}

void TReportDataEntryAncestor::applyShadingColorComboChange(TPersistent*) {
  // The item shown and the colour value follow each other: a new item is
  // the user's choice of a name, else the value was set.
  if (FSyncingColor) return;
  // The setters below can raise the change event again; the flag makes such a nested call return
  // at once.
  FSyncingColor = true;
  const auto& colors = X11Colors();
  const int index = applyShadingColorCombo->ItemIndex();
  // FColorIndex holds the item from the last run. White is item 25: if the user then picks item 0,
  // the index differs and the colour becomes Snow. If only the colour value was set, the index is
  // unchanged and the other branch looks up the matching item.
  if (index != FColorIndex && index >= 0 && index < static_cast<int>(colors.size())) {
    applyShadingColorCombo->SetColorValue(colors[static_cast<size_t>(index)].Color);
  } else {
    // Stays -1 for a colour outside the list: no item is selected then, though the colour was a
    // valid setting.
    int found = -1;
    for (size_t i = 0; i < colors.size() && found < 0; ++i)
      if (colors[i].Color == applyShadingColorCombo->ColorValue()) found = static_cast<int>(i);
    applyShadingColorCombo->SetItemIndex(found);
  }
  FColorIndex = applyShadingColorCombo->ItemIndex();
  FSyncingColor = false;
}

void TReportDataEntryAncestor::PrepareReport() {
  // The query is opened before the titles are set, so SetReportTitles can draw on its data.
  BuildAndOpenQuery();
  SetReportTitles();
}

void TReportDataEntryAncestor::FillCriteriaLists() {
  // Clubs come first, because the team query reads the clubs checked.
  FillClubNames();
  FillTeamNames();
}

std::string TReportDataEntryAncestor::GetReportTitle() {
  TRavirQuery q("select Title from Report where ReportID = :vReportID");
  q.Int("vReportID", GetReportID());
  const Variant title = q.Scalar();
  // A null or empty result becomes an empty title.
  return title.IsNull() || title.IsEmpty() ? std::string() : title.AsString();
}

TColor TReportDataEntryAncestor::GetShadingColor() const {
  return applyShadingCheckBox->Checked() ? applyShadingColorCombo->ColorValue() : clWhite;
}

// Returns conditions to append to a WHERE clause that already has at least one, since the parts
// added here begin with " and ". Only visible criteria count: a hidden control has no effect even
// if it holds a value.
std::string TReportDataEntryAncestor::GetCriteriaWhereClause() const {
  std::string s;
  if (clubNameCheckComboBox->Visible()) s += BuildCheckComboAndInClause(clubNameCheckComboBox, clubNameDBFieldName);
  if (teamNameCheckComboBox->Visible()) s += BuildCheckComboAndInClause(teamNameCheckComboBox, teamNameDBFieldName);
  if (memberStatusCheckComboBox->Visible()) {
    s += BuildCheckComboAndInClause(memberStatusCheckComboBox, statusDBFieldName);
    // Checking no status is not the same as asking for all of them: it adds " and Status <>
    // 'Archived'" with the default field name. Archived members appear only when that status is
    // checked.
    if (memberStatusCheckComboBox->CheckedItems().empty()) s += " and " + statusDBFieldName + " <> 'Archived'";
  }
  // "Clubbers and Leaders" stands for both types and adds no condition. Other texts are compared
  // with the field as they are, so the combo's items must match the stored values.
  if (memberTypeComboBox->Visible() && memberTypeComboBox->Text() != "Clubbers and Leaders")
    s += " and (" + memberTypeDBFieldName + " = " + QuotedSqlText(memberTypeComboBox->Text()) + ") ";
  // A code made up only of spaces counts as no code.
  if (memberCodeText->Visible() && !Trim(memberCodeText->Text()).empty())
    s += " and (" + memberCodeDBFieldName + " = " + QuotedSqlText(memberCodeText->Text()) + ") ";
  return s;
}

void TReportDataEntryAncestor::FillClubNames() { FillClubNamesForYear(CurrentClubYear()); }

void TReportDataEntryAncestor::FillClubNamesForYear(const std::string& aClubYear) {
  FillCheckComboWithActiveClubNames(clubNameCheckComboBox, aClubYear);
}

void TReportDataEntryAncestor::FillTeamNames() { FillTeamNamesForYear(CurrentClubYear()); }

void TReportDataEntryAncestor::FillTeamNamesForYear(const std::string& aClubYear) {
  // DISTINCT is needed because several clubs can have a team of the same name. The checked clubs
  // go into the SQL text, the year goes in as a parameter.
  TRavirQuery q("Select Distinct Team_Name from Gen_Club_Team_Name where Club_Year = :vClub_Year " +
                BuildCheckComboAndInClause(clubNameCheckComboBox, "Club_Name"));
  q.Str("vClub_Year", aClubYear);
  ksdb::TKSDBQuery& rows = q.Open();
  // Cleared only after the query has opened, so a failing query leaves the old list in place.
  teamNameCheckComboBox->Items.Clear();
  for (; !rows.Eof(); rows.Next()) teamNameCheckComboBox->Items.Add(rows.FieldByName("Team_Name")->AsString());
  // No team stays checked: the text follows the (empty) checks.
  if (teamNameCheckComboBox->Items.Count() > 0) teamNameCheckComboBox->SetChecked(0, false);
  else teamNameCheckComboBox->SetText("");
}

// With Visitor and one more status checked, OnlyVisitor gives false, while the plain question
// gives true. With nothing checked both give false.
bool TReportDataEntryAncestor::IsVisitorStatusSelected(bool OnlyVisitor) const {
  const std::vector<std::string> checked = memberStatusCheckComboBox->CheckedItems();
  if (OnlyVisitor) return checked.size() == 1 && checked[0] == "Visitor";
  return std::find(checked.begin(), checked.end(), "Visitor") != checked.end();
}

int TReportDataEntryAncestor::GetCheckedClubCount() const {
  return static_cast<int>(clubNameCheckComboBox->CheckedItems().size());
}

std::string TReportDataEntryAncestor::GetFirstSelectedClubName() const {
  const std::vector<std::string> checked = clubNameCheckComboBox->CheckedItems();
  if (!checked.empty()) return checked[0];
  // With no club checked the first one in the list stands in, and an empty list gives an empty
  // name.
  return clubNameCheckComboBox->Items.Count() > 0 ? clubNameCheckComboBox->Items[0] : std::string();
}

void TReportDataEntryAncestor::SetDefaultButton() {
  TDM1* dm = DM1();
  ksdb::TKSDBTable& admin = *dm->tblAdministration;
  // If the table is already open, its current row is left alone.
  if (!admin.Active()) {
    admin.Open();
    admin.First();
  }
  ksdb::TKSDBTable& option = OpenShared(dm->tblOption);
  // Any other value, an empty one included, makes Preview the default, so exactly one of the two
  // buttons answers Enter.
  const bool print = option.FieldByName("Report_Default_Button")->AsString() == "Print";
  btnPrint->Default = print;
  btnPreview->Default = !print;
}

void TReportDataEntryAncestor::EnablePrintButtons() {
  const bool can = CanPrintReport();
  btnPrint->SetEnabled(can);
  btnPreview->SetEnabled(can);
}

void TReportDataEntryAncestor::SetPrintFileSettings(TReportLayout& aLayout) {
  const std::string title = GetReportTitle();
  // A path is filled in only when none is set, so a folder chosen earlier is kept.
  if (ReportPath().empty()) SetReportPath("($MyDocuments)");
  aLayout.AllowPrintToFile = true;
  aLayout.DocumentName = title;
  aLayout.FileTitle = title;
  aLayout.FileFolder = ReportPath();
  // Captures nothing and looks up the main window when it is called, so it does not depend on this
  // dialog still being there.
  aLayout.OnPrintDialogClose = [](const std::string& aFileName) {
    if (TMainWindowRoutines* main = FormMain()) main->SaveReportPath(aFileName);
  };
}

void TReportDataEntryAncestor::PrintOrPreview(TReportDevice aDevice) {
  TCursorGuard cursor;
  try {
    Application->ProcessMessages();
    PrepareReport();
    TMinuteTimerPause timer;
    TReportLayout layout = GetReportToPrint();
    SetPrintFileSettings(layout);
    layout.Preview.OnePage = true;
    PrintReport(layout, aDevice);
  } catch (const EAbort&) {
    // Stopped on purpose; the user was told already.
  } catch (const std::exception& e) {
    // Shown as advice (no rows: information); anything else is raised
    // again, after the cursor and the timer are back.
    HandleDataSetError(nullptr, e);
  }
  Application->ProcessMessages();
}

bool TReportDataEntryAncestor::NextBandShaded() {
  // Flips on each call, even with shading switched off, so it must be called once per band.
  // Starting from false, the first band is shaded, the second is not and the third is again.
  FShadeNext = !FShadeNext;
  return applyShadingCheckBox->Checked() && FShadeNext;
}

void TReportDataEntryAncestor::ApplyShading(TReportLayout& aLayout, const std::string& aShapeName) {
  // Without a shape of that name in the detail band there is nothing to colour, and the handler
  // below finds nothing to show either.
  if (TReportItem* shape = aLayout.Detail.Find(aShapeName)) {
    shape->Brush.Color = GetShadingColor();
    shape->Visible = false;
  }
  ResetShading();
  // A handler already on the band is kept and runs first, so shading can be added to a layout that
  // has its own.
  TBandEvent before = aLayout.Detail.BeforePrint;
  // Keeps the window's pointer, so the window must outlive the print run. The shape is looked up
  // by name in the band being printed, so no pointer into aLayout is held.
  aLayout.Detail.BeforePrint = [this, aShapeName, before](TReportBand& band, TReportContext& ctx) {
    if (before) before(band, ctx);
    if (TReportItem* shape = band.Find(aShapeName)) shape->Visible = NextBandShaded();
  };
}

void TReportDataEntryAncestor::btnPrintClick(TPersistent*) { PrintOrPreview(TReportDevice::Printer); }
void TReportDataEntryAncestor::btnPreviewClick(TPersistent*) { PrintOrPreview(TReportDevice::Screen); }
void TReportDataEntryAncestor::btnCloseClick(TPersistent*) { Close(); }

void TReportDataEntryAncestor::FormClose(TPersistent*, TCloseAction& Action) {
  // A window whose criteria cannot be stored still closes: the rows
  // posted before the failure stay.
  try {
    SaveSettings();
  } catch (const std::exception& e) {
    const std::string text = std::string("TReportDataEntryAncestor.SaveSettings: ") + e.what();
    // A failure to write the log is swallowed, so the user still sees the message about the
    // settings.
    try {
      WriteErrorLog(text);
    } catch (const std::exception&) {
    }
    ShowErrorMessage(text);
  }
  Action = TCloseAction::caFree;
}

// Refills the teams when the drop-down closes, so checking several clubs in one go costs a single
// query.
void TReportDataEntryAncestor::clubNameCheckComboBoxPropertiesCloseUp(TPersistent*) { FillTeamNames(); }

void TReportDataEntryAncestor::clubNameCheckComboBoxKeyDown(TPersistent*, TKey& Key, TShiftState) {
  if (Key != VK_DELETE) return;
  // Marks the key as handled, so Delete does nothing further in the combo.
  Key = 0;
  for (int i = 0; i < clubNameCheckComboBox->Items.Count(); ++i) clubNameCheckComboBox->SetChecked(i, false);
  // No drop-down closes here, so the team list has to be refilled directly.
  FillTeamNames();
}

void TReportDataEntryAncestor::applyShadingCheckBoxPropertiesChange(TPersistent*) {
  applyShadingColorCombo->SetEnabled(applyShadingCheckBox->Checked());
}

}  // namespace ks

#include "app/reports/handbook_status_report.h"

#include <algorithm>

#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/formexportdlg.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/scratch_tables.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/main/club_calendar_routines.h"
#include "app/main/main_routines.h"
#include "app/reports/report_text.h"
#include "platform/data/fields.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/sysutils.h"

namespace ks {

namespace {

constexpr int kSmallWidth = 706, kSmallHeight = 590, kDataWidth = 1014, kDataHeight = 820;

// The grid's columns that stay hidden.
const char* const kHiddenGridFields[] = {"id", "Person_ID", "Team_Name", "Team_Color", "Leader_Name", "Book_ID"};

const char* const kSortCaptions[] = {"First Name, Last Name ", "Last Name, First Name ", "Club Name, Last Name ",
                                     "Club Name, Team Color ", "Club Name, Team Name ", "Club Name, Leader Name "};

// Sets a parameter only where the statement names it, at every place it
// is named: a detail query would look an unset one up in its master.
template <class F>
void SetParam(ksdb::TKSDBQuery* aQuery, const std::string& aSql, const std::string& aName, F aSet) {
  if (aSql.find(":" + aName) == std::string::npos) return;
  aSet(aQuery->ParamByName(aName));
  ksdb::TKSDBParams& params = aQuery->Params();
  for (int i = 0; i < params.Count(); ++i)
    if (SameText(params.Item(i)->Name(), aName)) aSet(params.Item(i));
}

std::string AdminText(const char* aField) {
  ksdb::TKSDBTable& admin = *DM1()->tblAdministration;
  TField* f = admin.Active() ? admin.FindField(aField) : nullptr;
  return f == nullptr || f->IsNull() ? std::string() : f->AsString();
}

// ", " wherever a check combo's text has a bare comma.
}  // namespace

TReportCurrentHandbookStatus::~TReportCurrentHandbookStatus() {
  *FAlive = false;
  CloseQueries();
  if (dsMemTablePersonAward != nullptr) dsMemTablePersonAward->SetDataSet(nullptr);
  FreeScratchTable(memTablePersonAward);
}

void TReportCurrentHandbookStatus::Created() {
  // The names are people filled from the data, and a saved check would
  // mean whoever stands at that position now; the choice of names over
  // criteria would open on an empty choice.
  ExcludeFromSettings(cxCheckComboBoxMembers);
  ExcludeFromSettings(cxRadioButtonCriteria);
  ExcludeFromSettings(cxRadioButtonSpecificNames);
  for (const TNamedColor& c : X11Colors()) graphColorCombo->Items.Add(c.Name);
  graphColorCombo->OnChange = [this](TPersistent*) {
    const auto& colors = X11Colors();
    const int i = graphColorCombo->ItemIndex();
    if (i >= 0 && i < static_cast<int>(colors.size())) graphColorCombo->SetColorValue(colors[static_cast<size_t>(i)].Color);
  };
  graphColorCombo->SetItemIndex(graphColorCombo->Items.IndexOf("Blue"));
  graphColorCombo->SetColorValue(clBlue);
  TReportCurrentHandbookStatusLayout::Created();
  if (graphColorCombo->OnChange) graphColorCombo->OnChange(graphColorCombo);
  ReportTypeChanged();
}

void TReportCurrentHandbookStatus::SetupReport() {
  FLastClubDate = TClubCalendarRoutines::GetLastDateInClubYear(CurrentClubYear());
  FFirstClubDate = TClubCalendarRoutines::GetFirstDateInClubYear(CurrentClubYear());
  const char* sections =
      "select Person_ID, Book_ID, Section_ID, Unit_Order, Section_Order, Section_Name, Required, Completed, "
      "Completed_Date from Section where Person_ID = :Person_ID and Book_ID = :Book_ID and Required = ";
  qrySectionsReq->SetSQL(std::string(sections) + "'Yes' order by Unit_Order, Section_Order");
  qrySectionsExtra->SetSQL(std::string(sections) + "'No' order by Unit_Order, Section_Order");
  qryEntranceSections->SetSQL(
      "select S.Person_ID, S.Book_ID, S.Unit_Order, S.Section_Order, S.Section_Name, S.Completed, S.Completed_Date, "
      "B.Book_Name from Section S, Book B where S.Person_ID = :Person_ID and B.Person_ID = S.Person_ID "
      "and B.Book_ID = S.Book_ID and B.IsEntranceBooklet = True and B.IsCurrent = True and S.Required = 'Yes' "
      "order by S.Unit_Order, S.Section_Order");
  qryGen_Book_Award->SetSQL(
      "select Book_ID, Item_Number, Award_Name from Gen_Book_Award where Book_ID = :Book_ID "
      "and Effective < :vCompleted_Date and Expiration > :vCompleted_Date2 order by Award_Name");
  qryGen_Accum_Book_Award->SetSQL(
      "select Item_Number, Award_Name from Gen_Accum_Book_Award where Base_Club = :vBase_Club "
      "and Books_Completed = :vBooks_Completed and Effective < :vCompleted_Date and Expiration > :vCompleted_Date "
      "order by Award_Name");
  qryJourneyPinAward->SetSQL(
      "select Year_Num, Award_1_Item_Number, Award_2_Item_Number from Gen_Journey_Pin_Award "
      "where Effective <= :vDate and Expiration >= :vDate and Year_Num = :vCount");
  qryClubber->OnCalcFields = [this](TDataSet* d) { qryClubberCalcFields(d); };
  CreatePersonAwardTable();
}

void TReportCurrentHandbookStatus::CreatePersonAwardTable() {
  static int windows = 0;
  if (memTablePersonAward == nullptr) {
    memTablePersonAward = new ksdb::TKSDBTable(nullptr);
    memTablePersonAward->SetDatabaseName(MemoryDatabaseName);
    memTablePersonAward->SetTableName("memTablePersonAward" + std::to_string(++windows));
  }
  ksdb::TKSDBTable& t = *memTablePersonAward;
  t.Close();
  if (t.Exists()) t.DeleteTable();
  t.FieldDefs().Clear();
  t.IndexDefs().Clear();
  t.FieldDefs().Add("id", ftAutoInc, 0, true);
  t.FieldDefs().Add("Person_ID", ftInteger);
  t.FieldDefs().Add("Member_Name", ftString, 50);
  t.FieldDefs().Add("Status", ftString, 10);
  t.FieldDefs().Add("Member_Type", ftString, 10);
  t.FieldDefs().Add("Club_Name", ftString, 20);
  t.FieldDefs().Add("Team_Name", ftString, 20);
  t.FieldDefs().Add("Team_Color", ftString, 10);
  t.FieldDefs().Add("Leader_Name", ftString, 40);
  t.FieldDefs().Add("Grade", ftString, 3);
  t.FieldDefs().Add("Code", ftString, 5);
  t.FieldDefs().Add("Book_ID", ftInteger);
  t.FieldDefs().Add("Book_Name", ftString, 35);
  t.FieldDefs().Add("Percent_Complete", ftInteger);
  t.FieldDefs().Add("Completed_Date", ftString, 10);
  t.FieldDefs().Add("OnSchedule", ftBoolean);
  t.FieldDefs().Add("Item_Number", ftString, 10);
  t.FieldDefs().Add("Award_Name", ftString, 50);
  t.IndexDefs().Add("", "id", TIndexOptions{ixPrimary});
  t.IndexDefs().Add("ndxMember_Name", "Member_Name", TIndexOptions{});
  t.CreateTable(0, 1, 0, false, {}, {}, 4096, 512);
  t.SetIndexName("ndxMember_Name");
  t.Open();
}

// ---- the dialog

void TReportCurrentHandbookStatus::FillCriteriaLists() {
  TReportDataEntryAncestor::FillCriteriaLists();
  FillMemberNames();
}

void TReportCurrentHandbookStatus::FillMemberNames() {
  cxCheckComboBoxMembers->Items.Clear();
  const std::string type = memberTypeComboBox->Text();
  std::string sql = "Select Filing_Name from Person where ";
  if (type == "Clubber") sql += "Member_Type = 'Clubber' and ";
  else if (type == "Leader") sql += "Member_Type = 'Leader' and ";
  sql += "(Status = 'Active' or Status = 'Visitor') order by Filing_Name";
  qrySpecificNames->Close();
  qrySpecificNames->SetSQL(sql);
  qrySpecificNames->Open();
  for (; !qrySpecificNames->Eof(); qrySpecificNames->Next())
    cxCheckComboBoxMembers->Items.Add(qrySpecificNames->FieldByName("Filing_Name")->AsString());
  qrySpecificNames->Close();
}

void TReportCurrentHandbookStatus::FormShow(TPersistent*) {
  cxCheckComboBoxMembers->CheckOnly({});
  ReportTypeChanged();
}

TReportCurrentHandbookStatus::TType TReportCurrentHandbookStatus::ReportType() const {
  if (cxRadioButtonSummary->Checked()) return TType::Summary;
  if (cxRadioButtonQuickView->Checked()) return TType::QuickView;
  return TType::Detail;
}

bool TReportCurrentHandbookStatus::CanPrintReport() {
  if (cxRadioButtonSpecificNames->Checked()) return !cxCheckComboBoxMembers->CheckedItems().empty();
  return TReportDataEntryAncestor::CanPrintReport();
}

void TReportCurrentHandbookStatus::UpdateControls() {
  const bool criteria = cxRadioButtonCriteria->Checked();
  for (TControl* c : std::initializer_list<TControl*>{
           clubNameLabel, clubNameCheckComboBox, teamNameLabel, teamNameCheckComboBox, memberStatusLabel,
           memberStatusCheckComboBox, memberCodeLabel, memberCodeText, memberCodeNoteLabel, lblPercentBefore,
           cxSpinEdit1, lblPercentAfter})
    c->SetEnabled(criteria);
  cxCheckComboBoxMembers->SetEnabled(cxRadioButtonSpecificNames->Checked());
  const TType type = ReportType();
  if (type == TType::QuickView) cxRadioGroupSortBy->SetItemIndex(2);
  cxRadioGroupSortBy->SetEnabled(type != TType::QuickView);
  graphColorLabel->SetEnabled(type == TType::QuickView);
  graphColorCombo->SetEnabled(type == TType::QuickView);
  applyShadingCheckBox->SetEnabled(type == TType::Summary);
  applyShadingColorCombo->SetEnabled(type == TType::Summary && applyShadingCheckBox->Checked());
  cxLabelWarning->SetColor(type == TType::Detail ? clInfoBk : clYellow);
  EnablePrintButtons();
}

void TReportCurrentHandbookStatus::ReportTypeChanged() {
  const bool summary = ReportType() == TType::Summary;
  cxButtonShowData->SetVisible(summary);
  cxButtonShowData->SetEnabled(summary && FSummaryPrinted);
  if (!summary) ShowDataArea(false);
  else if (!cxGrid1->Visible()) ShowDataArea(false);
  UpdateControls();
}

void TReportCurrentHandbookStatus::ShowDataArea(bool aShow) {
  for (TControl* c : std::initializer_list<TControl*>{cxButtonPrint, cxButtonExport, cxLabelPrintingTip, lblAwardCounts,
                                                      cxMemoAwardCounts, cxGrid1})
    c->SetVisible(aShow);
  SetClientWidth(aShow ? kDataWidth : kSmallWidth);
  SetClientHeight(aShow ? kDataHeight : kSmallHeight);
}

void TReportCurrentHandbookStatus::cxRadioButtonSummaryClick(TPersistent*) { ReportTypeChanged(); }
void TReportCurrentHandbookStatus::cxRadioButtonDetailClick(TPersistent*) { ReportTypeChanged(); }
void TReportCurrentHandbookStatus::cxRadioButtonQuickViewClick(TPersistent*) { ReportTypeChanged(); }
void TReportCurrentHandbookStatus::cxRadioButtonCriteriaClick(TPersistent*) { UpdateControls(); }
void TReportCurrentHandbookStatus::cxRadioButtonSpecificNamesClick(TPersistent*) { UpdateControls(); }
void TReportCurrentHandbookStatus::cxCheckComboBoxMembersPropertiesEditValueChanged(TPersistent*) {
  EnablePrintButtons();
}

void TReportCurrentHandbookStatus::memberTypeComboBoxPropertiesChange(TPersistent*) {
  const std::string type = memberTypeComboBox->Text();
  if (type == "Clubbers and Leaders") {
    cxRadioButtonCriteria->SetCaption("All members that match the following conditions:");
    cxRadioButtonSpecificNames->SetCaption("Only those members selected below:");
  } else {
    cxRadioButtonCriteria->SetCaption("All " + type + "s that match the following conditions:");
    cxRadioButtonSpecificNames->SetCaption("Only those " + type + "s selected below:");
  }
  FillMemberNames();
  EnablePrintButtons();
}

// ---- the data area

void TReportCurrentHandbookStatus::cxButtonShowDataClick(TPersistent*) {
  TGridTableView* view = cxGrid1DBTableView1;
  dsMemTablePersonAward->SetDataSet(memTablePersonAward);
  view->DataController().BeginUpdate();
  while (view->ColumnCount() > 0) {
    TGridColumn* c = view->Columns(0);
    c->SetView(nullptr);
    delete c;
  }
  for (int i = 0; i < memTablePersonAward->FieldCount(); ++i) {
    const std::string name = memTablePersonAward->Fields().Fields(i)->FieldName();
    TGridColumn* c = view->CreateColumn();
    c->SetName("cxGrid1DBTableView1" + name);
    c->SetFieldName(name);
    c->Caption = name;
    c->SetWidth(name == "Member_Name" || name == "Award_Name" || name == "Book_Name" ? 150 : 80);
    c->SetVisible(std::find_if(std::begin(kHiddenGridFields), std::end(kHiddenGridFields), [&](const char* f) {
                    return SameText(f, name);
                  }) == std::end(kHiddenGridFields));
  }
  view->DataController().EndUpdate();
  view->DataController().Refresh();
  ShowDataArea(true);
}

void TReportCurrentHandbookStatus::cxButtonPrintClick(TPersistent*) {
  if (TMainWindowRoutines* main = FormMain()) main->PrintTheGrid(cxGrid1);
}

void TReportCurrentHandbookStatus::cxButtonExportClick(TPersistent*) {
  // The dialog frees itself when it closes.
  auto* dialog = MakeForm<TFormExportDlg>(Application);
  dialog->SetGrid(cxGrid1DBTableView1);
  dialog->SetFilename("Current_Hbk_Status_Rpt_Data");
  dialog->ShowModal();
}

// ---- the run

void TReportCurrentHandbookStatus::CloseQueries() {
  for (ksdb::TKSDBQuery* q : {qrySectionsReq, qrySectionsExtra, qryEntranceSections, qryGen_Book_Award,
                              qryGen_Accum_Book_Award, qryJourneyPinAward, qryBook, qryClubber, qryPreCheck,
                              qryMemTablePersonAward})
    if (q != nullptr) q->Close();
}

void TReportCurrentHandbookStatus::PreviewClosed() { CloseQueries(); }

void TReportCurrentHandbookStatus::SummaryPrinted() {
  FSummaryPrinted = true;
  cxButtonShowData->SetEnabled(ReportType() == TType::Summary);
}

void TReportCurrentHandbookStatus::PrepareReport() {
  switch (ReportType()) {
    case TType::Summary: FLayout = HandbookStatusSummaryLayout(*this); break;
    case TType::Detail: FLayout = HandbookStatusDetailLayout(*this); break;
    case TType::QuickView: FLayout = HandbookStatusQuickViewLayout(*this); break;
  }
  FLayout.Preview.Modal = false;
  std::shared_ptr<bool> alive = FAlive;
  FLayout.OnPreviewFormCreate = [this, alive](TForm& preview) {
    TNotifyEvent before = preview.OnDestroy;
    preview.OnDestroy = [this, alive, before](TPersistent* s) {
      if (before) before(s);
      if (*alive) PreviewClosed();
    };
  };
  TReportDataEntryAncestor::PrepareReport();
}

void TReportCurrentHandbookStatus::BuildAndOpenQuery() {
  CloseQueries();
  // The grid lets go of the award rows while a run makes them anew.
  dsMemTablePersonAward->SetDataSet(nullptr);
  CreatePersonAwardTable();
  FAwardRows.Clear();
  FMemberTexts.clear();
  ShowDataArea(false);
  {
    TGridTableView* view = cxGrid1DBTableView1;
    while (view->ColumnCount() > 0) {
      TGridColumn* c = view->Columns(0);
      c->SetView(nullptr);
      delete c;
    }
  }

  const TType type = ReportType();
  const bool names = cxRadioButtonSpecificNames->Checked();
  const bool entrance = cxCheckBoxIncludeEntranceBooklets->Checked();
  const int32_t percent = static_cast<int32_t>(cxSpinEdit1->Value());
  const int sort = std::clamp(cxRadioGroupSortBy->ItemIndex(), 0, 5);
  SortByFirstName = sort == 0;
  const std::string criteria = GetCriteriaWhereClause();
  const std::string year = CurrentClubYear();

  FMemberSql = HandbookStatusMemberSql(entrance, names, criteria, cxCheckComboBoxMembers->CheckedItems(),
                                       static_cast<THandbookStatusSort>(sort));
  qryClubber->SetSQL(FMemberSql);
  SetParam(qryClubber, FMemberSql, "vClub_Year", [&](auto* p) { p->SetAsString(year); });
  SetParam(qryClubber, FMemberSql, "vPercent", [&](auto* p) { p->SetAsInteger(percent); });
  CreateCalculatedFields();
  qryClubber->Open();
  if (qryClubber->IsEmpty()) throw ENoRecordsToDisplayError("No records match the selection criteria.");

  FBookSql = HandbookStatusBookSql(type == TType::Summary, !names, entrance);
  qryBook->SetSQL(FBookSql);
  SetParam(qryBook, FBookSql, "vFirstClubDate", [&](auto* p) { p->SetAsDate(FFirstClubDate); });
  for (const char* name : {"vPercent", "vEntrancePercent", "vMainPercent"})
    SetParam(qryBook, FBookSql, name, [&](auto* p) { p->SetAsInteger(percent); });

  const std::string check = HandbookStatusPreCheckSql(entrance, criteria);
  qryPreCheck->SetSQL(check);
  SetParam(qryPreCheck, check, "vClub_Year", [&](auto* p) { p->SetAsString(year); });
  SetParam(qryPreCheck, check, "vFirstClubDate", [&](auto* p) { p->SetAsDate(FFirstClubDate); });
  SetParam(qryPreCheck, check, "vPercent", [&](auto* p) { p->SetAsInteger(percent); });
  qryPreCheck->Open();
  const bool none = qryPreCheck->IsEmpty();
  qryPreCheck->Close();
  if (none) throw ENoRecordsToDisplayError("No records match the selection criteria.");

  qryBook->Open();
  // The sections follow each book only for the Detail pages, the book
  // awards only for the Summary: a closed detail is not read again at
  // every book.
  if (type == TType::Detail) {
    qrySectionsReq->Open();
    qrySectionsExtra->Open();
    qryEntranceSections->Open();
  }
  if (type != TType::Summary) return;
  // The date once for each bound: the master would be asked for a
  // parameter named twice.
  for (const char* name : {"vCompleted_Date", "vCompleted_Date2"})
    SetParam(qryGen_Book_Award, qryGen_Book_Award->SQL().Text(), name, [&](auto* p) { p->SetAsDate(FLastClubDate); });
  qryGen_Book_Award->Open();
}

void TReportCurrentHandbookStatus::SetReportTitles() {
  const std::string type = memberTypeComboBox->Text();
  const std::string status = memberStatusCheckComboBox->Text();
  const int32_t percent = static_cast<int32_t>(cxSpinEdit1->Value());
  const bool names = cxRadioButtonSpecificNames->Checked();
  TitleText = "Current Handbook Status as of  " + DateToStr(static_cast<double>(static_cast<int64_t>(UiNow())));
  SubtitleText = HandbookStatusSummarySubtitle(names, status, type, percent, memberCodeText->Text());
  QuickViewSubtitleText = HandbookStatusQuickViewSubtitle(status, type, percent);
  FooterText = "Current Club Date " + DateToStr(CurrentClubDate()) + "  Week " + IntToStr(CurrentWeekNumber());
  QuickViewFooterText = "Club Date " + DateToStr(CurrentClubDate()) + "  Week " + IntToStr(CurrentWeekNumber());
  SortText = std::string("Sorted by ") + kSortCaptions[std::clamp(cxRadioGroupSortBy->ItemIndex(), 0, 5)];
  ClubsText = CommaBlankOnce(clubNameCheckComboBox->Text());
  TeamsText = CommaBlankOnce(teamNameCheckComboBox->Text());
  ChurchName = AdminText("Club_Name");
  ChurchAddress = AdminText("Address_Line1");
  ChurchCityStatePostal = AdminText("City_State_Postal_Code");
  const std::pair<const char*, const std::string*> captions[] = {
      {"ppLabelTitle", &TitleText},         {"ppLabelSubTitle", &SubtitleText},
      {"ppLabelQuickViewSubTitle", &QuickViewSubtitleText},
      {"ppLabelFooterClubDate", &FooterText}, {"ppLabelQuickViewClubDate", &QuickViewFooterText},
      {"ppLabelSortBy", &SortText},          {"ppLabelClubs", &ClubsText},
      {"ppLabelTeams", &TeamsText},          {"ppLabelChurchName", &ChurchName},
      {"ppLabelAddressLine1", &ChurchAddress}, {"ppLabelCityStatePostal", &ChurchCityStatePostal}};
  for (const auto& [name, text] : captions)
    if (TReportItem* i = FLayout.FindItem(name)) i->Caption = *text;
}

}  // namespace ks

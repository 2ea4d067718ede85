#include "app/finances/ledger_payment_lists.h"

#include <exception>

#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/main_window_shell.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/main_routines.h"
#include "app/members/list_fields.h"
#include "platform/data/fields.h"
#include "platform/runtime/formatfloat.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

const char* const kPaymentsCR = "\r";

template <class T>
void RegisterLedgerPaymentList(int aListNo) {
  TFormManager::RegisterListClass(aListNo, [](TComponent* Owner, TTabSheet* Tab, int PersonID) -> TForm* {
    return MakeForm<T>(Owner, Tab, PersonID);
  });
}

}  // namespace

void RegisterLedgerPaymentLists() {
  RegisterLedgerPaymentList<TFormLedgerPaymentsReceivedList>(12);
  RegisterLedgerPaymentList<TFormLedgerPaymentsAppliedList>(13);
  RegisterLedgerPaymentList<TFormLedgerPaymentsUnappliedList>(14);
}

// ---- the base: set-up and selectors ------------------------------------------------------------

void TFormLedgerPaymentsListBase::SetupTheList() {
  FFilling = true;
  CurrentTV = cxGridTV;
  ShowListInView(CurrentTV, {cxGridBandedTV, cxGridCardView});
  DataSet = qryList;
  dsList->SetDataSet(qryList);
  CurrentTV->OnDblClick = [this](TPersistent*) { DoOpen(); };
  // Payments are entered in the household ledger; only the received list
  // deletes them.
  ActionNew->SetVisible(false);
  ActionDelete->SetVisible(CanDelete());
  FillBarComboWithClubYears(cbClubYear);
  if (cbClubYear->ItemIndex() < 0) cbClubYear->SetItemIndex(0);
  FillPaymentDates();
  const int date = cbClubDate->Items.IndexOf(DateToStr(CurrentClubDate()));
  cbClubDate->SetItemIndex(date >= 0 ? date : 0);
  qryList->SetSQL(ListSql());
  SetupFields();
  FFilling = false;
  Requery();
}

std::string TFormLedgerPaymentsListBase::ChosenDateText() const {
  const std::string date = cbClubDate->Text();
  return date == kAllDates ? std::string() : date;
}

std::string TFormLedgerPaymentsListBase::ChosenYearText() const { return cbClubYear->Text(); }

std::string TFormLedgerPaymentsListBase::ListSql() const {
  return SelectSql() + (ChosenDateText().empty() ? std::string() : DateSql()) + OrderSql();
}

std::string TFormLedgerPaymentsListBase::FilterText() const {
  const std::string year = ChosenYearText();
  if (year.empty() || year == kAllYears) return {};
  return "Club_Year = " + QuotedSqlText(year);
}

void TFormLedgerPaymentsListBase::ApplyFilter() {
  SetDataSetFilter(qryList, FilterText());
}

void TFormLedgerPaymentsListBase::Requery() {
  TCursorGuard cursor;
  // A date text that is not a date raises here, before the query closes.
  const std::string date = ChosenDateText();
  const TDateTime received = date.empty() ? TDateTime() : StrToDate(date);
  CurrentTV->DataController().BeginUpdate();
  try {
    qryList->Close();
    qryList->SetSQL(ListSql());
    if (!date.empty()) qryList->ParamByName("vDateReceived")->SetAsDate(received);
    ApplyFilter();
    qryList->Open();
  } catch (...) {
    CurrentTV->DataController().EndUpdate();
    throw;
  }
  CurrentTV->DataController().EndUpdate();
  Requeried();
}

void TFormLedgerPaymentsListBase::FillPaymentDates() {
  const std::string chosen = cbClubDate->Text();
  cbClubDate->Items.Clear();
  cbClubDate->Items.Add(kAllDates);
  TRavirQuery q("select distinct Date_Received from Payment where Club_Year = :vClub_Year order by Date_Received");
  q.Str("vClub_Year", CurrentClubYear());
  for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next())
    if (!r.Fields().Fields(0)->IsNull()) cbClubDate->Items.Add(DateToStr(r.Fields().Fields(0)->AsDateTime()));
  const int index = cbClubDate->Items.IndexOf(chosen);
  cbClubDate->SetItemIndex(index >= 0 ? index : 0);
}

void TFormLedgerPaymentsListBase::cbClubYearChange(TPersistent*) {
  if (FFilling) return;
  FFilling = true;
  FillBarComboWithClubDates(cbClubDate, ChosenYearText());
  FFilling = false;
  Requery();
}

void TFormLedgerPaymentsListBase::cbClubDateChange(TPersistent*) {
  if (!FFilling) Requery();
}

void TFormLedgerPaymentsListBase::SetClubYear() {
  const int index = cbClubYear->Items.IndexOf(CurrentClubYear());
  if (index < 0 || index == cbClubYear->ItemIndex()) return;
  FFilling = true;
  cbClubYear->SetItemIndex(index);
  FillBarComboWithClubDates(cbClubDate, ChosenYearText());
  FFilling = false;
  Requery();
}

void TFormLedgerPaymentsListBase::SetClubDate() {
  int index = cbClubDate->Items.IndexOf(DateToStr(CurrentClubDate()));
  if (index < 0) {
    if (!FirstDateWhenMissing()) return;
    index = 0;
  }
  if (index == cbClubDate->ItemIndex()) return;
  FFilling = true;
  cbClubDate->SetItemIndex(index);
  FFilling = false;
  Requery();
}

void TFormLedgerPaymentsListBase::RefreshTheList() {
  TCursorGuard cursor;
  FFilling = true;
  FillPaymentDates();
  FFilling = false;
  Requery();
  FNeedsRefreshing = false;
}

void TFormLedgerPaymentsListBase::DoOpen() {
  TFormManager* manager = FormManager();
  const int record = CurrentTV->FocusedRecord();
  if (manager == nullptr || record < 0) return;
  const int32_t household =
      CurrentTV->DataController().Value(record, CurrentTV->ColumnByFieldName("Household_ID")).AsInteger();
  if (household > 0) manager->OpenForm("TFormHouseholdLedger", household);
}

void TFormLedgerPaymentsListBase::ActionGenerateReceiptsReportExecute(TPersistent*) {
  TFormManager::ShowReport("TReportReceipts", "Receipts Report", {}, "Clubber");
}

// ---- Payments Received -------------------------------------------------------------------------

std::string TFormLedgerPaymentsReceivedList::SelectSql() const {
  return "select P.*, H.Filing_Name from Payment P, Household H where P.Household_ID = H.Household_ID ";
}
std::string TFormLedgerPaymentsReceivedList::DateSql() const { return " and Date_Received = :vDateReceived "; }
std::string TFormLedgerPaymentsReceivedList::OrderSql() const { return "order by H.Filing_Name, P.Date_Received desc "; }

void TFormLedgerPaymentsReceivedList::SetupFields() {
  CreateListFields(*qryDetail, {{"vMember_Name", 40}});
  qryDetail->OnCalcFields = [this](TDataSet* d) {
    const int32_t person = d->FieldByName("Person_ID")->AsInteger();
    if (person <= 0) return;
    auto it = FFirstNames.find(person);
    if (it == FFirstNames.end()) it = FFirstNames.emplace(person, GetPersonFirstName(person)).first;
    d->FieldByName("vMember_Name")->SetAsString(it->second);
  };
  ReopenDetail();
}

void TFormLedgerPaymentsReceivedList::ReopenDetail() {
  FFirstNames.clear();
  qryDetail->Close();
  qryDetail->Open();
}

void TFormLedgerPaymentsReceivedList::Requeried() {
  if (!FFilling && qryDetail->Active()) ReopenDetail();
}

void TFormLedgerPaymentsReceivedList::SetPrintLinkTitles() {
  TFormListAncestor::SetPrintLinkTitles();
  const std::string year = ChosenYearText();
  PrinterLink->ReportTitle = year == kAllYears ? std::string("Payments for All Club Years")
                                               : "Payments received on " + cbClubDate->Text() + " in " + year;
}

void TFormLedgerPaymentsReceivedList::ExpandPayments() {
  if (CurrentTV->DataController().RecordCount() > kExpandWithoutAsking &&
      !AskYesNo(std::string("Expanding all of the Payment grid's nodes may take several seconds. ") + kPaymentsCR +
                "You can expand individual nodes instantly by clicking the \"+\" next to each node." + kPaymentsCR + kPaymentsCR +
                "If you want to view all of the Payment details for a particular household,you should open the "
                "Household Ledger." +
                kPaymentsCR + kPaymentsCR + "Are you sure you want to expand all nodes?"))
    return;
  TCursorGuard cursor;
  cxGrid->ExpandAllDetails(true);
}

void TFormLedgerPaymentsReceivedList::DoDelete() {
  std::vector<int32_t> ids;
  const TGridColumn* key = CurrentTV->ColumnByFieldName("Payment_ID");
  for (int record : CurrentTV->SelectedRecords()) ids.push_back(CurrentTV->DataController().Value(record, key).AsInteger());
  if (ids.empty() && CurrentTV->FocusedRecord() >= 0)
    ids.push_back(CurrentTV->DataController().Value(CurrentTV->FocusedRecord(), key).AsInteger());
  TMainWindowRoutines* main = FormMain();
  if (main == nullptr || ids.empty()) return;
  const size_t k = ids.size();
  std::string question;
  if (k == 1) {
    if (!qryList->Locate("Payment_ID", Variant(ids.front()), {})) return;
    question = "Delete the " + DateToStr(qryList->FieldByName("Date_Received")->AsDateTime()) + " " +
               FormatFloat("$,0.00", qryList->FieldByName("Amount")->AsCurrency().ToDouble()) + " payment from the " +
               qryList->FieldByName("Filing_Name")->AsString() + " household?";
  } else if (k == 2) {
    question = "Are you sure you want to delete both Payments?";
  } else {
    question = "Are you sure you want to delete all " + IntToStr(static_cast<int64_t>(k)) + " Payments?";
  }
  if (!AskYesNo(question)) return;
  IMainWindowShell* shell = MainWindowShell();
  if (shell != nullptr) shell->LongProcessPrepare(nullptr, static_cast<int>(k));
  struct TCleanup {
    IMainWindowShell* Shell;
    ~TCleanup() {
      if (Shell != nullptr) Shell->LongProcessCleanup(nullptr);
    }
  } cleanup{shell};
  try {
    // The list's own table: the main window's scratch table may be in the
    // middle of another window's work.
    if (tblPayment->Active()) tblPayment->Refresh();
    else tblPayment->Open();
    for (int32_t id : ids) {
      if (shell != nullptr) shell->LongProcessProgress();
      if (!tblPayment->Locate("Payment_ID", Variant(id), {})) {
        const std::string text = "FormLedgerList.DeletePayment: FormMain.Table1 could not locate Payment_ID " + IntToStr(id);
        WriteErrorLog(text);
        ShowErrorMessage(text);
        continue;
      }
      // The routine reports its own failure.
      main->DeletePayment(tblPayment);
    }
    tblPayment->Close();
    ReopenDetail();
  } catch (const std::exception& e) {
    if (tblPayment->Active()) tblPayment->Close();
    WriteErrorLog(std::string("FormLedgerList.ActionDeleteExecute:(Payment): ") + e.what());
    ReopenDetail();
    if (TFormManager* manager = FormManager()) manager->RefreshAList(3);
    ShowErrorMessage(std::string("An error occurred while attempting to delete one or more Payments.") + kPaymentsCR + e.what());
    return;
  }
  CurrentTV->ClearSelection();
  RefreshTheList();
  if (TFormManager* manager = FormManager()) {
    manager->RefreshAList(3);
    manager->RefreshAList(11);
    manager->RefreshMemberAttendanceData();
  }
}

// ---- Applied Payments --------------------------------------------------------------------------

std::string TFormLedgerPaymentsAppliedList::SelectSql() const {
  return "select P.Payment_ID, P.Date_Received, P.Club_Year, P.Household_ID, P.Type, P.Reference, P.Amount, "
         "P.Unapplied_Amt as Unapplied, P.Payor, P.Note as Payment_Note, FP.Fee_ID, FP.Amount as Applied, "
         "F.Person_ID, F.For_Dues, F.Fee_Description, F.Note as Fee_Note from Payment P left outer join "
         "Fee_Payment FP on (P.Payment_ID = FP.Payment_ID) left outer join Fee F on (FP.Fee_ID = F.Fee_ID) ";
}
std::string TFormLedgerPaymentsAppliedList::DateSql() const {
  return "where Date_Received = :vDateReceived and FP.Amount > 0 ";
}
std::string TFormLedgerPaymentsAppliedList::OrderSql() const { return "order by Date_Received "; }

void TFormLedgerPaymentsAppliedList::SetupFields() {
  CreateListFields(*qryList, {{"vHousehold_Name", 60}, {"vMember_Name", 40}, {"vClub_Name", 30}});
  qryList->OnCalcFields = [this](TDataSet* d) { CalcRow(d); };
}

void TFormLedgerPaymentsAppliedList::Requeried() {
  FPersons.clear();
  FHouseholds.clear();
  FRead = false;
}

void TFormLedgerPaymentsAppliedList::CalcRow(TDataSet* d) {
  if (!FRead) {
    FRead = true;
    TRavirQuery households("select Household_ID, Filing_Name from Household");
    for (ksdb::TKSDBQuery& r = households.Open(); !r.Eof(); r.Next())
      FHouseholds[r.Fields().Fields(0)->AsInteger()] = r.Fields().Fields(1)->AsString();
    TRavirQuery persons("select Person_ID, First_Name from Person");
    for (ksdb::TKSDBQuery& r = persons.Open(); !r.Eof(); r.Next())
      FPersons[r.Fields().Fields(0)->AsInteger()].FirstName = r.Fields().Fields(1)->AsString();
  }
  const int32_t household = d->FieldByName("Household_ID")->AsInteger();
  auto h = FHouseholds.find(household);
  if (h == FHouseholds.end()) h = FHouseholds.emplace(household, GetHouseholdFilingName(household)).first;
  d->FieldByName("vHousehold_Name")->SetAsString(h->second);
  const int32_t person = d->FieldByName("Person_ID")->AsInteger();
  if (person <= 0) return;
  TPersonValues& v = FPersons[person];
  if (!v.ClubRead) {
    v.ClubRead = true;
    if (TMainWindowRoutines* main = FormMain()) v.ClubName = main->GetPrimaryClubNameForMember(person);
  }
  d->FieldByName("vMember_Name")->SetAsString(v.FirstName);
  d->FieldByName("vClub_Name")->SetAsString(v.ClubName);
}

void TFormLedgerPaymentsAppliedList::SetPrintLinkTitles() {
  TFormListAncestor::SetPrintLinkTitles();
  PrinterLink->ReportTitle = "Payment Amounts Applied on " + cbClubDate->Text() + " in " + ChosenYearText();
}

// ---- Unapplied Payments ------------------------------------------------------------------------

std::string TFormLedgerPaymentsUnappliedList::SelectSql() const {
  return "select P.*, H.Filing_Name from Payment P, Household H where P.Household_ID = H.Household_ID and "
         "P.Unapplied_Amt > 0.01 ";
}
std::string TFormLedgerPaymentsUnappliedList::DateSql() const { return "and P.Date_Received = :vDateReceived "; }
std::string TFormLedgerPaymentsUnappliedList::OrderSql() const { return "order by H.Filing_Name, P.Date_Received "; }

void TFormLedgerPaymentsUnappliedList::SetPrintLinkTitles() {
  TFormListAncestor::SetPrintLinkTitles();
  PrinterLink->ReportTitle = "Unapplied Payment Amounts received on " + cbClubDate->Text() + " in " + ChosenYearText();
}

}  // namespace ks

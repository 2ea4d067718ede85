#include "app/reports/receipts_report.h"

#include <exception>
#include <map>

#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/scratch_tables.h"
#include "app/foundation/session_state.h"
#include "app/main/club_calendar_routines.h"
#include "app/main/main_routines.h"
#include "platform/data/fields.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/formatfloat.h"
#include "platform/runtime/formatsettings.h"
#include "platform/runtime/sysutils.h"

namespace ks {

namespace {

std::string ReceiptsMoney(Currency c) { return FormatFloat("$#,##0.00", c.ToDouble()); }

std::string ReceiptsText(TDataSet* aDataSet, const char* aName) {
  TField* f = aDataSet->FindField(aName);
  return f == nullptr || f->IsNull() ? std::string() : f->AsString();
}

Currency ReceiptsFieldMoney(TDataSet* aDataSet, const char* aName) {
  TField* f = aDataSet->FindField(aName);
  return f == nullptr || f->IsNull() ? Currency() : f->AsCurrency();
}

bool IsActualPaymentType(const std::string& aType) { return aType != "Waived" && aType != "Discount"; }

struct TReceiptsFieldSpec {
  const char* Name;
  TFieldType Type;
  int Size;
};

void MakeReceiptsTable(ksdb::TKSDBTable& t, const std::string& aName, std::initializer_list<TReceiptsFieldSpec> aFields) {
  t.SetDatabaseName(MemoryDatabaseName);
  t.SetTableName(aName);
  t.FieldDefs().Clear();
  t.IndexDefs().Clear();
  t.FieldDefs().Add("PrimaryKey", ftAutoInc, 0, true);
  for (const TReceiptsFieldSpec& f : aFields) t.FieldDefs().Add(f.Name, f.Type, f.Size);
  t.IndexDefs().Add("", "PrimaryKey", TIndexOptions{ixPrimary});
  if (t.Exists()) t.DeleteTable();
  t.CreateTable(0, 1, 0, false, {}, {}, 4096, 512);
  t.Open();
}

void EmptyReceiptsTable(ksdb::TKSDBTable& t) {
  t.First();
  while (!t.IsEmpty()) t.Delete();
}

std::string ReceiptsMemoryTable(const ksdb::TKSDBTable* t) { return "\"\\Memory\\" + t->TableName() + "\""; }

}  // namespace

TReportReceipts::~TReportReceipts() {
  for (ksdb::TKSDBQuery* q : {qryPayment, qryApplied, qryDetail, qryOffering, qryTemp})
    if (q != nullptr) q->Close();
  FreeScratchTable(memTableDetail);
  FreeScratchTable(memTableOffering);
}

void TReportReceipts::SetupReport() {
  FSettingUp = true;
  // Every opening starts on the current club date.
  cxDateEditFrom->SetDate(CurrentClubDate());
  cxDateEditTo->SetDate(CurrentClubDate());
  // Named per window, so that two receipts windows keep their own rows.
  static int windows = 0;
  const std::string suffix = std::to_string(++windows);
  memTableDetail = new ksdb::TKSDBTable(nullptr);
  MakeReceiptsTable(*memTableDetail, "memTableDetail" + suffix,
            {{"Payment_ID", ftInteger, 0},
             {"Date_Received", ftDate, 0},
             {"Household_Name", ftString, 50},
             {"Person_ID", ftInteger, 0},
             {"Type", ftString, 12},
             {"Reference", ftString, 10},
             {"Amount", ftCurrency, 0},
             {"Unapplied", ftCurrency, 0},
             {"Applied", ftCurrency, 0},
             {"Payor", ftString, 50},
             {"Payment_Note", ftString, 50},
             {"Fee_ID", ftInteger, 0},
             {"For_Dues", ftBoolean, 0},
             // As wide as Fee.Fee_Description, so that no description is cut.
             {"Fee_Description", ftString, 55},
             {"Fee_Note", ftString, 50},
             {"vClub_Name", ftString, 20}});
  memTableOffering = new ksdb::TKSDBTable(nullptr);
  MakeReceiptsTable(*memTableOffering, "memTableOffering" + suffix,
            {{"Fund_ID", ftInteger, 0}, {"Fund", ftString, 40}, {"Date_Received", ftDate, 0}, {"Amount", ftCurrency, 0}});
  FDesign = ReceiptsLayout(qryPayment, qryOffering);
  FSettingUp = false;
}

// A date is taken when its editor is left (not at each keystroke, where a
// half-typed year would move the other date).
void TReportReceipts::cxDateEditFromPropertiesChange(TPersistent*) { KeepDatesInOrder(); }

void TReportReceipts::cxDateEditToPropertiesChange(TPersistent*) { KeepDatesInOrder(); }

void TReportReceipts::KeepDatesInOrder() {
  if (FSettingUp) return;
  if (cxDateEditFrom->Date() > cxDateEditTo->Date()) cxDateEditTo->SetDate(cxDateEditFrom->Date());
}

void TReportReceipts::PrepareReport() {
  KeepDatesInOrder();
  FLayout = FDesign;
  // "Summary": the title and the summary only.
  const bool detail = cxRadioGroupReportType->ItemIndex() != 0;
  for (TReportGroup& g : FLayout.Groups) {
    g.Header.Visible = detail;
    g.Footer.Visible = detail;
  }
  FLayout.Detail.Visible = detail;
  TReportDataEntryAncestor::PrepareReport();
  FillSummary();
}

void TReportReceipts::SetReportTitles() {
  const std::string from = cxDateEditFrom->Text(), to = cxDateEditTo->Text();
  FLayout.FindItem("ppLabelTitle")->Caption = "Receipts Report";
  FLayout.FindItem("ppLabelSubTitle")->Caption =
      SingleDay() ? "Payments received on " + from : "Payments received from " + from + " to " + to;
  FLayout.FindItem("ppLabelClubName")->Caption.clear();
  FLayout.FindItem("ppLabelReportType")->Caption.clear();
  ksdb::TKSDBTable& admin = *DM1()->tblAdministration;
  if (admin.Active()) {
    FLayout.FindItem("ppLabelChurchName")->Caption = ReceiptsText(&admin, "Club_Name");
    FLayout.FindItem("ppLabelAddressLine1")->Caption = ReceiptsText(&admin, "Address_Line1");
    FLayout.FindItem("ppLabelCityStatePostal")->Caption = ReceiptsText(&admin, "City_State_Postal_Code");
  }
}

void TReportReceipts::BuildAndOpenQuery() {
  qryPayment->Close();
  qryPayment->SetSQL(
      "select Payment.*, Household.Filing_Name from Payment, Household where Payment.Date_Received >= :vFrom_Date and "
      "Payment.Date_Received <= :vTo_Date and Payment.Household_ID = Household.Household_ID "
      "order by Date_Received, Type, Filing_Name ");
  qryPayment->ParamByName("vFrom_Date")->SetAsDate(cxDateEditFrom->Date());
  qryPayment->ParamByName("vTo_Date")->SetAsDate(cxDateEditTo->Date());
  qryPayment->Open();

  FillDetailTable();
  FillOfferingTable();
  ComputeFigures();
  if (qryPayment->IsEmpty() && memTableOffering->IsEmpty())
    throw ENoRecordsToDisplayError("No records match the selection criteria.");
}

void TReportReceipts::FillDetailTable() {
  qryDetail->Close();
  EmptyReceiptsTable(*memTableDetail);
  qryApplied->Close();
  qryApplied->SetSQL(
      "select P.Payment_ID, P.Date_Received, P.Household_ID, P.Type, P.Reference, P.Amount, "
      "P.Unapplied_Amt as Unapplied, P.Payor, P.Note as Payment_Note, FP.Fee_ID, FP.Amount as Applied, "
      "F.Person_ID, F.For_Dues, F.Fee_Description, F.Note as Fee_Note "
      "from Payment P inner join Fee_Payment FP on (P.Payment_ID = FP.Payment_ID) "
      "Left Outer Join Fee F on (FP.Fee_ID = F.Fee_ID) "
      "where P.Date_Received >= :vFrom_Date and P.Date_Received <= :vTo_Date order by P.Date_Received");
  qryApplied->ParamByName("vFrom_Date")->SetAsDate(cxDateEditFrom->Date());
  qryApplied->ParamByName("vTo_Date")->SetAsDate(cxDateEditTo->Date());
  qryApplied->Open();
  // The household names of the run, read once each.
  std::map<int32_t, std::string> households;
  for (qryPayment->First(); !qryPayment->Eof(); qryPayment->Next())
    households[qryPayment->FieldByName("Household_ID")->AsInteger()] = ReceiptsText(qryPayment, "Filing_Name");
  qryPayment->First();
  const std::string clubYear = CurrentClubYear();
  std::map<int32_t, std::string> clubs;
  ksdb::TKSDBTable& t = *memTableDetail;
  for (; !qryApplied->Eof(); qryApplied->Next()) {
    t.Append();
    for (const char* name : {"Payment_ID", "Date_Received", "Person_ID", "Type", "Reference", "Amount", "Unapplied",
                             "Applied", "Payor", "Payment_Note", "Fee_ID", "For_Dues", "Fee_Description", "Fee_Note"}) {
      TField* from = qryApplied->FieldByName(name);
      if (!from->IsNull()) t.FieldByName(name)->SetValue(from->Value());
    }
    const int32_t household = qryApplied->FieldByName("Household_ID")->AsInteger();
    const auto h = households.find(household);
    t.FieldByName("Household_Name")->SetAsString(h != households.end() ? h->second : std::string());
    TField* person = qryApplied->FieldByName("Person_ID");
    if (!person->IsNull() && person->AsInteger() > 0) {
      const int32_t id = person->AsInteger();
      auto c = clubs.find(id);
      if (c == clubs.end()) c = clubs.emplace(id, TClubCalendarRoutines::GetClubNameForClubber(id, clubYear)).first;
      t.FieldByName("vClub_Name")->SetAsString(c->second.substr(0, 20));
    }
    t.Post();
  }
  qryApplied->Close();
  qryDetail->SetSQL("select * from " + ReceiptsMemoryTable(memTableDetail) + " order by Date_Received, Household_Name");
  qryDetail->Open();
}

void TReportReceipts::FillOfferingTable() {
  qryOffering->Close();
  EmptyReceiptsTable(*memTableOffering);
  qryTemp->Close();
  qryTemp->SetSQL(
      "select sum(Amount) as Amount, Fund_ID from Donation where Date_Received >= :vFrom_Date and "
      "Date_Received <= :vTo_Date and Amount > 0 Group by Fund_ID ");
  qryTemp->ParamByName("vFrom_Date")->SetAsDate(cxDateEditFrom->Date());
  qryTemp->ParamByName("vTo_Date")->SetAsDate(cxDateEditTo->Date());
  qryTemp->Open();
  TMainWindowRoutines* main = FormMain();
  for (; !qryTemp->Eof(); qryTemp->Next()) {
    memTableOffering->Append();
    TField* fund = qryTemp->FieldByName("Fund_ID");
    if (!fund->IsNull()) {
      memTableOffering->FieldByName("Fund_ID")->SetAsInteger(fund->AsInteger());
      if (main != nullptr) memTableOffering->FieldByName("Fund")->SetAsString(main->GetFundName(fund->AsInteger()));
    }
    memTableOffering->FieldByName("Date_Received")->SetAsDateTime(cxDateEditFrom->Date());
    memTableOffering->FieldByName("Amount")->SetAsCurrency(ReceiptsFieldMoney(qryTemp, "Amount"));
    memTableOffering->Post();
  }
  qryTemp->Close();
  qryOffering->SetSQL("select * from " + ReceiptsMemoryTable(memTableOffering) + " order by Fund_ID");
  qryOffering->Open();
}

void TReportReceipts::ComputeFigures() {
  FFigures = TFigures{};
  for (qryPayment->First(); !qryPayment->Eof(); qryPayment->Next()) {
    const Currency amount = ReceiptsFieldMoney(qryPayment, "Amount"), unapplied = ReceiptsFieldMoney(qryPayment, "Unapplied_Amt");
    ++FFigures.AllCount;
    FFigures.AllAmount += amount;
    FFigures.AllUnapplied += unapplied;
    if (!IsActualPaymentType(ReceiptsText(qryPayment, "Type"))) continue;
    ++FFigures.ActualCount;
    FFigures.ActualAmount += amount;
    FFigures.ActualUnapplied += unapplied;
  }
  qryPayment->First();
  for (qryDetail->First(); !qryDetail->Eof(); qryDetail->Next()) {
    if (!IsActualPaymentType(ReceiptsText(qryDetail, "Type"))) continue;
    TField* dues = qryDetail->FieldByName("For_Dues");
    const bool forDues = !dues->IsNull() && dues->AsBoolean();
    (forDues ? FFigures.AppliedToDues : FFigures.AppliedToOther) += ReceiptsFieldMoney(qryDetail, "Applied");
  }
  qryDetail->First();
  TRavirQuery offerings(
      "select sum(Offering) from Person_Session where Session_Date >= :vFrom_Date and Session_Date <= :vTo_Date");
  offerings.Date("vFrom_Date", cxDateEditFrom->Date()).Date("vTo_Date", cxDateEditTo->Date());
  TRavirQuery donations(
      "select sum(Amount) from Donation where Date_Received >= :vFrom_Date and Date_Received <= :vTo_Date and "
      "AutoCreated = False");
  donations.Date("vFrom_Date", cxDateEditFrom->Date()).Date("vTo_Date", cxDateEditTo->Date());
  FFigures.ActualAndOfferings = FFigures.ActualAmount + offerings.MoneyScalar() + donations.MoneyScalar();
  for (qryOffering->First(); !qryOffering->Eof(); qryOffering->Next())
    FFigures.Offerings += ReceiptsFieldMoney(qryOffering, "Amount");
  qryOffering->First();
}

void TReportReceipts::FillSummary() {
  const std::string from = cxDateEditFrom->Text(), to = cxDateEditTo->Text();
  auto set = [this](const char* aName, const std::string& aText) { FLayout.FindItem(aName)->Caption = aText; };
  set("ppLabelSummaryHeading",
      SingleDay() ? "Report Summary for " + from + " " : "Report Summary for " + from + " to " + to + " ");
  set("ppLabelActualCount", std::to_string(FFigures.ActualCount));
  set("ppLabelActualAmount", ReceiptsMoney(FFigures.ActualAmount));
  set("ppLabelActualUnapplied", ReceiptsMoney(FFigures.ActualUnapplied));
  set("ppLabelAppliedToDues", ReceiptsMoney(FFigures.AppliedToDues));
  set("ppLabelAppliedToOther", ReceiptsMoney(FFigures.AppliedToOther));
  set("ppLabelActualAndOfferings", ReceiptsMoney(FFigures.ActualAndOfferings));
  set("ppLabelAllCount", std::to_string(FFigures.AllCount));
  set("ppLabelAllAmount", ReceiptsMoney(FFigures.AllAmount));
  set("ppLabelAllUnapplied", ReceiptsMoney(FFigures.AllUnapplied));
  if (TReportItem* sub = FLayout.FindItem("ppSubReportOffering"))
    if (TReportItem* sum = sub->SubReport->Summary.Find("ppLabelOfferingSum"))
      sum->Caption = FormatFloat("$0,000.00", FFigures.Offerings.ToDouble());
}

}  // namespace ks

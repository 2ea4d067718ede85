#include "app/reports/household_account_statement.h"

#include <algorithm>
#include <exception>
#include <set>

#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/general_helpers.h"
#include "app/foundation/scratch_tables.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_inventory.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/main_routines.h"
#include "platform/data/fields.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

// The page's top and left margins, which the envelope's window position
// is measured against, and the page header's height above the detail.
constexpr double kStatementTopMargin = 1.0, kStatementLeftMargin = 0.75, kStatementHeaderHeight = 1.0;
constexpr double kStatementLineStep = 0.19;

// aTable (of database "Memory") made afresh with a counting key first and
// then the columns of aSource (an open query) and aExtra; open.
void MakeScratchTable(ksdb::TKSDBTable& t, TDataSet& aSource,
                      const std::vector<std::pair<const char*, TFieldType>>& aExtra) {
  // The old table is dropped so that no rows or columns of the previous run stay. Its key count
  // starts afresh too, in step with the row ranges that BuildAndOpenQuery clears.
  t.Close();
  if (t.Exists()) t.DeleteTable();
  t.FieldDefs().Clear();
  t.IndexDefs().Clear();
  t.FieldDefs().Add("PrimaryKey", ftAutoInc, 0, true);
  for (int i = 0; i < aSource.FieldDefs().Count(); ++i) {
    const TFieldDef* d = aSource.FieldDefs()[i];
    // The table already has its own counting key, so a source column of that type becomes a plain
    // integer that accepts the copied value.
    t.FieldDefs().Add(d->Name(), d->DataType() == ftAutoInc ? ftInteger : d->DataType(), d->Size());
  }
  // Added columns come last, so that AppendCopy's column offset holds for the source's columns. A
  // string among them gets 30 characters.
  for (const auto& [name, type] : aExtra) t.FieldDefs().Add(name, type, type == ftString ? 30 : 0);
  t.IndexDefs().Add("", "PrimaryKey", TIndexOptions{ixPrimary});
  t.CreateTable(0, 1, 0, false, {}, {}, 4096, 512);
  t.Open();
}

// Copies aSource's current row into a new row of aTarget (whose columns
// after the key are aSource's, in order), leaving it in insert state.
void AppendCopy(ksdb::TKSDBTable& aTarget, TDataSet& aSource) {
  aTarget.Append();
  // Source column 0 goes to target column 1 and so on, because column 0 of the target is the
  // counting key. Nulls are skipped, which leaves the new row's column unset. The caller fills its
  // own columns and posts.
  for (int i = 0; i < aSource.FieldCount(); ++i) {
    TField* from = aSource.Fields().Fields(i);
    if (!from->IsNull()) aTarget.Fields().Fields(i + 1)->SetValue(from->Value());
  }
}

std::string HouseholdText(TDataSet* aDataSet, const char* aName) {
  TField* f = aDataSet->FindField(aName);
  return f == nullptr || f->IsNull() ? std::string() : f->AsString();
}

}  // namespace

TReportHouseholdAccountStatement::~TReportHouseholdAccountStatement() {
  for (ksdb::TKSDBQuery* q : {qryMember, qryFee, qryHousehold, qryList})
    if (q != nullptr) q->Close();
  FreeScratchTable();
}

// ---- set-up

void TReportHouseholdAccountStatement::SetupReport() {
  // The household names are people's households, filled from the data:
  // saved positions would check whoever stands there now.
  ExcludeFromSettings(cxCheckComboBoxHouseholds);
  ExcludeFromSettings(cxTextEditHousehold);
  // The scratch tables are named per window, so that two statements open
  // at once keep their own.
  static int windows = 0;
  // The counter is shared by all windows of the process and only grows: the first window uses
  // memHousehold1 and memStatementFee1, the second memHousehold2 and memStatementFee2.
  const std::string suffix = std::to_string(++windows);
  memHousehold = new ksdb::TKSDBTable(nullptr);
  memHousehold->SetDatabaseName(MemoryDatabaseName);
  memHousehold->SetTableName("memHousehold" + suffix);
  memHousehold->FieldDefs().Clear();
  memHousehold->IndexDefs().Clear();
  memHousehold->FieldDefs().Add("PrimaryKey", ftAutoInc, 0, true);
  memHousehold->FieldDefs().Add("Household_ID", ftInteger);
  memHousehold->IndexDefs().Add("", "PrimaryKey", TIndexOptions{ixPrimary});
  if (memHousehold->Exists()) memHousehold->DeleteTable();
  memHousehold->CreateTable(0, 1, 0, false, {}, {}, 4096, 512);
  memHousehold->Open();
  // One query each over all the run's households; the household's rows are
  // shown from the scratch tables as the households query moves.
  qryFee->SetDataSource(nullptr);
  qryMember->SetDataSource(nullptr);
  memFee = new ksdb::TKSDBTable(nullptr);
  memFee->SetDatabaseName(MemoryDatabaseName);
  memFee->SetTableName("memStatementFee" + suffix);
  memMember = new ksdb::TKSDBTable(nullptr);
  memMember->SetDatabaseName(MemoryDatabaseName);
  memMember->SetTableName("memStatementMember" + suffix);
  // The layout keeps these table objects as its data sources. A run may recreate the tables behind
  // them, but the objects have to stay the same for as long as the layout is used.
  FDesign = HouseholdAccountStatementLayout(qryHousehold, memFee, memMember);
}

void TReportHouseholdAccountStatement::FreeScratchTable() {
  ks::FreeScratchTable(memFee);
  ks::FreeScratchTable(memMember);
  ks::FreeScratchTable(memHousehold);
}

void TReportHouseholdAccountStatement::FillCriteriaLists() {
  cxCheckComboBoxHouseholds->Items.Clear();
  qryList->Close();
  qryList->SetSQL("select Filing_Name from Household where Status = 'Active' order by Filing_Name");
  qryList->Open();
  for (; !qryList->Eof(); qryList->Next())
    cxCheckComboBoxHouseholds->Items.Add(qryList->FieldByName("Filing_Name")->AsString());
  qryList->Close();
}

void TReportHouseholdAccountStatement::PopulateCheckComboBoxSelections(const std::vector<std::string>& aList,
                                                                       const std::string&) {
  if (aList.empty()) {
    cxRadioButtonStatus->SetChecked(true);
  } else if (aList.size() == 1) {
    cxTextEditHousehold->SetText(aList.front());
    cxRadioButtonHousehold->SetChecked(true);
  } else {
    cxRadioButtonSelected->SetChecked(true);
    cxCheckComboBoxHouseholds->CheckOnly({});
    for (const std::string& name : aList) {
      // Exact names only; one the list of Active households lacks (an
      // Inactive household of the fee list) is added, so that a statement
      // prints for every household handed over.
      int index = -1;
      for (int i = 0; i < cxCheckComboBoxHouseholds->Items.Count() && index < 0; ++i)
        if (cxCheckComboBoxHouseholds->Items[i] == name) index = i;
      if (index < 0) {
        cxCheckComboBoxHouseholds->Items.Add(name);
        index = cxCheckComboBoxHouseholds->Items.Count() - 1;
      }
      cxCheckComboBoxHouseholds->SetChecked(index, true);
    }
  }
  UpdateControlStates();
  EnablePrintButtons();
}

// Derives every state from the current choices, so it can be called after any change. The
// single-household button is enabled only while it is checked: PopulateCheckComboBoxSelections
// turns it on, and once another mode is chosen it cannot be clicked again until it is set from
// there.
void TReportHouseholdAccountStatement::UpdateControlStates() {
  const bool one = cxRadioButtonHousehold->Checked();
  cxRadioButtonHousehold->SetEnabled(one);
  cxTextEditHousehold->SetEnabled(one);
  cxComboBoxStatus->SetEnabled(cxRadioButtonStatus->Checked());
  cxCheckComboBoxHouseholds->SetEnabled(cxRadioButtonSelected->Checked());
  const bool members = cxCheckBoxMembers->Checked();
  if (!members) cxCheckBoxInactive->SetChecked(false);
  cxCheckBoxInactive->SetEnabled(members);
  lblInactiveNote->SetEnabled(members);
  const bool envelope = cxCheckBoxEnvelope->Checked();
  for (TControl* c : std::initializer_list<TControl*>{lblLeft, cxSpinEditLeft, lblTop, cxSpinEditTop})
    c->SetEnabled(envelope);
}

bool TReportHouseholdAccountStatement::CanPrintReport() {
  return !cxRadioButtonSelected->Checked() || !cxCheckComboBoxHouseholds->CheckedItems().empty();
}

void TReportHouseholdAccountStatement::cxRadioButtonSelectionClick(TPersistent*) {
  UpdateControlStates();
  EnablePrintButtons();
}

void TReportHouseholdAccountStatement::cxCheckComboBoxHouseholdsChange(TPersistent*) { EnablePrintButtons(); }
void TReportHouseholdAccountStatement::cxCheckBoxMembersClick(TPersistent*) { UpdateControlStates(); }
void TReportHouseholdAccountStatement::cxCheckBoxEnvelopeClick(TPersistent*) { UpdateControlStates(); }

// ---- the run

std::string TReportHouseholdAccountStatement::WhereClause() const {
  // Each mode returns text that begins with "where" and holds a single condition, so that
  // BuildAndOpenQuery can append another one with "and".
  if (cxRadioButtonHousehold->Checked()) return "where Filing_Name = " + QuotedSqlText(cxTextEditHousehold->Text());
  if (cxRadioButtonStatus->Checked()) return "where Status = " + QuotedSqlText(cxComboBoxStatus->Text());
  std::string names;
  for (const std::string& name : cxCheckComboBoxHouseholds->CheckedItems())
    names += (names.empty() ? "" : ",") + QuotedSqlText(name);
  // Ticking Adams and Baker gives where (Filing_Name in ('Adams','Baker')). With nothing ticked,
  // one quoted empty text stands in the list, because "in ()" would not be valid SQL.
  return "where (Filing_Name in (" + (names.empty() ? std::string("''") : names) + "))";
}

// The households with a fee in scope whose balance is not zero.
void TReportHouseholdAccountStatement::FillZeroBalanceTable() {
  // Emptying needs the table opened exclusively. It is then reopened shared, so that the
  // households query can read it through a subselect while it stays open here.
  ksdb::TKSDBTable& t = *memHousehold;
  t.Close();
  t.SetExclusive(true);
  t.Open();
  t.EmptyTable();
  t.Close();
  t.SetExclusive(false);
  t.Open();
  // The test is made on each fee, not on the household's sum: balances of 25.00 and -25.00 keep
  // the household in the run although they add up to zero. Fees without a household number above
  // zero are left out.
  std::string sql = "select distinct Household_ID from Fee where Household_ID > 0 and Balance_Due <> 0";
  if (cxCheckBoxCurrentYear->Checked()) sql += " and Club_Year = :vClub_Year";
  if (cxCheckBoxExcludeDues->Checked()) sql += " and For_Dues = False";
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(RavirDatabaseName);
  q.SetSQL(sql);
  if (cxCheckBoxCurrentYear->Checked()) q.ParamByName("vClub_Year")->SetAsString(CurrentClubYear());
  q.Open();
  for (; !q.Eof(); q.Next()) {
    t.Append();
    t.FieldByName("Household_ID")->SetAsInteger(q.Fields().Fields(0)->AsInteger());
    t.Post();
  }
  q.Close();
}

std::string TReportHouseholdAccountStatement::HouseholdIDs(const std::string& aWhere) const {
  // Repeats the where clause of the households query, so that fees, payments and members are read
  // for just the households that will be printed.
  return "(select Household_ID from Household " + aWhere + ")";
}

// The fees of every household of the run, each household's in the order
// received, with what was paid on each, the member's first name and
// whether it prints the asterisk (waived, or a discount applied to it).
void TReportHouseholdAccountStatement::LoadFees(const std::string& aHouseholds) {
  // The same scope goes into all four fee queries, each of which names the Fee table F, so the
  // sums, discounts and names cover the same fees as the printed rows.
  std::string scope = "F.Household_ID in " + aHouseholds;
  if (cxCheckBoxCurrentYear->Checked()) scope += " and F.Club_Year = :vClub_Year";
  if (cxCheckBoxExcludeDues->Checked()) scope += " and F.For_Dues = False";
  auto open = [&](ksdb::TKSDBQuery& q, const std::string& sql) {
    q.Close();
    q.SetDatabaseName(RavirDatabaseName);
    q.SetSQL(sql);
    if (cxCheckBoxCurrentYear->Checked()) q.ParamByName("vClub_Year")->SetAsString(CurrentClubYear());
    q.Open();
  };
  // Payments, discounts and names are gathered in maps first. Joining the payments to the fee rows
  // instead would repeat a fee for each payment and drop the fees that have none.
  std::map<int32_t, Currency> paid;
  std::set<int32_t> discounted;
  std::map<int32_t, std::string> names;
  {
    ksdb::TKSDBQuery q(nullptr);
    open(q, "select F.Fee_ID, Sum(FP.Amount) as Paid from Fee F, Fee_Payment FP where FP.Fee_ID = F.Fee_ID and " +
                scope + " group by F.Fee_ID");
    for (; !q.Eof(); q.Next()) paid[q.Fields().Fields(0)->AsInteger()] = q.Fields().Fields(1)->AsCurrency();
    open(q, "select distinct F.Fee_ID from Fee F, Fee_Payment FP, Payment P where FP.Fee_ID = F.Fee_ID and "
            "P.Payment_ID = FP.Payment_ID and P.Type = 'Discount' and " + scope);
    for (; !q.Eof(); q.Next()) discounted.insert(q.Fields().Fields(0)->AsInteger());
    open(q, "select distinct P.Person_ID, P.First_Name from Person P, Fee F where P.Person_ID = F.Person_ID and " + scope);
    for (; !q.Eof(); q.Next())
      names[q.Fields().Fields(0)->AsInteger()] = q.Fields().Fields(1)->IsNull() ? "" : q.Fields().Fields(1)->AsString();
    q.Close();
  }
  // Ordering by household puts its rows next to each other in memFee, which the row ranges below
  // depend on. The fee number settles the order of fees with the same date.
  open(*qryFee, "select F.Household_ID, F.Fee_ID, F.Person_ID, F.Fee_Description, F.Amount, F.Balance_Due, F.Note, "
                "F.Date_Received, F.Waived from Fee F where " + scope + " order by F.Household_ID, F.Date_Received, F.Fee_ID");
  MakeScratchTable(*memFee, *qryFee,
                   {{"vTotal_Paid", ftCurrency}, {"vMember_Name", ftString}, {"vMarked", ftBoolean}});
  TField* household = qryFee->FieldByName("Household_ID");
  TField* fee = qryFee->FieldByName("Fee_ID");
  TField* person = qryFee->FieldByName("Person_ID");
  TField* waived = qryFee->FieldByName("Waived");
  for (; !qryFee->Eof(); qryFee->Next()) {
    const int32_t id = fee->AsInteger();
    AppendCopy(*memFee, *qryFee);
    const auto p = paid.find(id);
    memFee->FieldByName("vTotal_Paid")->SetAsCurrency(p == paid.end() ? Currency() : p->second);
    const auto n = person->IsNull() ? names.end() : names.find(person->AsInteger());
    memFee->FieldByName("vMember_Name")->SetAsString(n == names.end() ? std::string() : n->second);
    memFee->FieldByName("vMarked")->SetAsBoolean(waived->AsBoolean() || discounted.count(id) > 0);
    memFee->Post();
    const int32_t row = memFee->FieldByName("PrimaryKey")->AsInteger();
    TRowRange& r = FFeeRows[household->AsInteger()];
    // A new range is 0 to -1, which marks it as empty. If a household's three fees get keys 5, 6
    // and 7, the first row sets both ends to 5 and the next two move Last to 6 and then 7.
    if (r.Last < r.First) r.First = row;
    r.Last = row;
  }
  qryFee->Close();

  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(RavirDatabaseName);
  // Neither the club year nor the dues choice applies here: the amount covers all payments of the
  // household. A household without payments gets no entry and counts as zero when printed.
  q.SetSQL("select Household_ID, Sum(Unapplied_Amt) as Total from Payment where Household_ID in " + aHouseholds +
           " group by Household_ID");
  q.Open();
  for (; !q.Eof(); q.Next()) FUnapplied[q.Fields().Fields(0)->AsInteger()] = q.Fields().Fields(1)->AsCurrency();
  q.Close();
}

// The members of every household of the run with their primary club of
// the club year, each household's by first name.
void TReportHouseholdAccountStatement::LoadMembers(const std::string& aHouseholds) {
  const std::string statuses = cxCheckBoxInactive->Checked() ? "('Active','Inactive')" : "('Active')";
  qryMember->Close();
  // Only people with a primary role in the current club year come through the join; a household
  // member without one is not listed. Sorting by household first keeps each household's rows
  // together for the ranges.
  qryMember->SetSQL(
      "select P.Household_ID, P.First_Name, P.Last_Name, P.Mailing_Name, P.Member_Type, R.Club_Name from Person P, "
      "Role R where R.Person_ID = P.Person_ID and R.Club_Year = :vClub_Year and R.IsPrimary = True and "
      "P.Household_ID in " + aHouseholds + " and P.Status in " + statuses +
      " order by P.Household_ID, P.First_Name");
  qryMember->ParamByName("vClub_Year")->SetAsString(CurrentClubYear());
  qryMember->Open();
  MakeScratchTable(*memMember, *qryMember, {});
  TField* household = qryMember->FieldByName("Household_ID");
  for (; !qryMember->Eof(); qryMember->Next()) {
    AppendCopy(*memMember, *qryMember);
    memMember->Post();
    const int32_t row = memMember->FieldByName("PrimaryKey")->AsInteger();
    TRowRange& r = FMemberRows[household->AsInteger()];
    if (r.Last < r.First) r.First = row;
    r.Last = row;
  }
  qryMember->Close();
}

// Narrows the scratch tables to the current household's rows.
void TReportHouseholdAccountStatement::ShowHouseholdRows() {
  const int32_t household = qryHousehold->FieldByName("Household_ID")->AsInteger();
  auto show = [household](ksdb::TKSDBTable* t, const std::map<int32_t, TRowRange>& rows) {
    if (t == nullptr || !t->Active()) return;
    const auto r = rows.find(household);
    // A household without rows gets the range 0 to -1, whose end lies before its start, so the
    // table shows nothing instead of keeping the previous household's rows.
    const TRowRange range = r == rows.end() ? TRowRange{} : r->second;
    t->SetRange({Variant(range.First)}, {Variant(range.Last)});
  };
  show(memFee, FFeeRows);
  show(memMember, FMemberRows);
}

void TReportHouseholdAccountStatement::BuildAndOpenQuery() {
  // The handler is detached first, so that opening or moving the households query cannot set
  // ranges on tables that are being rebuilt. It is attached again only after the loading is done.
  qryHousehold->AfterScroll = nullptr;
  qryMember->Close();
  qryFee->Close();
  qryHousehold->Close();
  FFeeRows.clear();
  FMemberRows.clear();
  FUnapplied.clear();
  std::string where = WhereClause();
  if (cxCheckBoxZeroBalance->Checked()) {
    FillZeroBalanceTable();
    where += " and Household_ID in (select Household_ID from \"\\Memory\\" + memHousehold->TableName() + "\")";
  }
  FHouseholdSql = "select * from Household " + where + " order by Filing_Name";
  qryHousehold->SetSQL(FHouseholdSql);
  qryHousehold->Open();
  if (qryHousehold->IsEmpty())
    throw ENoRecordsToDisplayError(std::string("No households match the selection criteria.\r\rNote: Be mindful of the \"") +
                                   ZeroBalanceCaption + "\" checkbox.");

  const std::string households = HouseholdIDs(where);
  LoadFees(households);
  if (cxCheckBoxMembers->Checked()) {
    LoadMembers(households);
  } else if (memMember->Active()) {
    memMember->Close();
  }
  qryHousehold->AfterScroll = [this](TDataSet*) { ShowHouseholdRows(); };
  qryHousehold->First();
  ShowHouseholdRows();
}

// The mailing name sits in the envelope's window when one is used: its
// position is given from the paper's edges, the detail starts below the
// top margin and the page header.
void TReportHouseholdAccountStatement::PlaceAddressBlock() {
  const bool envelope = cxCheckBoxEnvelope->Checked();
  // With an envelope setting of 2.5 inches from the top and 1.0 from the left, the name goes to
  // 2.5 - 1.0 - 1.0 = 0.5 in the detail band and 1.0 - 0.75 = 0.25 from its left edge.
  const double top = envelope ? cxSpinEditTop->Value() - kStatementTopMargin - kStatementHeaderHeight : 0.26;
  const double left = envelope ? cxSpinEditLeft->Value() - kStatementLeftMargin : 0.0;
  TReportItem* name = FLayout.FindItem("ppDBTextMailingName");
  TReportItem* street = FLayout.FindItem("ppDBTextAddressLine1");
  TReportItem* city = FLayout.FindItem("ppLabelCityLine");
  TReportItem* paragraph = FLayout.FindItem("ppMemoParagraph");
  TReportItem* fees = FLayout.FindItem("ppSubReportFees");
  TReportItem* members = FLayout.FindItem("ppSubReportMembers");
  name->Top = Inches(top);
  name->Left = Inches(left);
  street->Top = name->Top + Inches(kStatementLineStep);
  street->Left = name->Left;
  city->Top = street->Top + Inches(kStatementLineStep);
  city->Left = name->Left;
  // Without the envelope the paragraph comes to 0.26 + 0.75 = 1.01 inches; with it, 1.25 is left
  // from the name's top. Each item is placed from the one above it, so the order of these lines
  // matters.
  paragraph->Top = name->Top + Inches(envelope ? 1.25 : 0.75);
  fees->Top = paragraph->Top + paragraph->Height + Inches(0.2);
  members->Top = fees->Top + fees->Height + Inches(0.3);
}

void TReportHouseholdAccountStatement::ReadOpeningParagraph() {
  FOpeningParagraph.clear();
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(RavirDatabaseName);
  q.SetSQL("select Text_Value from Report_Text where ReportID = :vReportID and Text_Name = :vText_Name");
  q.ParamByName("vReportID")->SetAsInteger(AccountStatementReportID);
  q.ParamByName("vText_Name")->SetAsString(AccountStatementTextName);
  q.Open();
  const bool found = !q.IsEmpty();
  if (found) FOpeningParagraph = q.FieldByName("Text_Value")->AsString();
  q.Close();
  // A missing row does not stop the report: the paragraph stays empty, and the message is shown
  // even if writing the log fails.
  if (!found) {
    const std::string message = std::string("DM1.tblReport_Text could not locate \"") + AccountStatementTextName + "\"";
    try {
      WriteErrorLog("ReportHouseholdAccountStatement: " + message);
    } catch (const std::exception&) {
    }
    ShowErrorMessage("Error: " + message + ". Contact Tech Support.");
  }
  // Searching backwards from position 0 can match only at the very start, so a text beginning with
  // {\rtf is drawn as rich text and any other as plain.
  TReportItem* paragraph = FLayout.FindItem("ppMemoParagraph");
  // The administration window keeps the text as rich text or plain.
  paragraph->Kind = FOpeningParagraph.rfind("{\\rtf", 0) == 0 ? TReportItemKind::RichText : TReportItemKind::Memo;
  paragraph->Caption = FOpeningParagraph;
}

void TReportHouseholdAccountStatement::PrepareReport() {
  // The run works on a copy, which leaves the design's own address positions as the starting point
  // for the next run.
  FLayout = FDesign;
  PlaceAddressBlock();
  TReportDataEntryAncestor::PrepareReport();

  FLayout.FindItem("ppSubReportMembers")->Visible = cxCheckBoxMembers->Checked();
  ReadOpeningParagraph();
  ksdb::TKSDBTable& admin = *DM1()->tblAdministration;
  if (!admin.Active()) admin.Open();
  admin.First();
  FLayout.FindItem("ppLabelClubName")->Caption = HouseholdText(&admin, "Club_Name");
  FLayout.FindItem("ppLabelChurchName")->Caption = HouseholdText(&admin, "Church_Name");
  FLayout.FindItem("ppLabelAddressLine1")->Caption = HouseholdText(&admin, "Address_Line1");
  FLayout.FindItem("ppLabelCityStatePostal")->Caption = HouseholdText(&admin, "City_State_Postal_Code");

  // Each household's asterisks and footnote are its own.
  FLayout.Detail.BeforePrint = [this](TReportBand&, TReportContext&) { FAsteriskPrinted = false; };
  // The handlers hold a pointer to this window and read its datasets while printing, so the window
  // has to outlive the use of any layout copy that GetReportToPrint hands out.
  FLayout.FindItem("ppLabelCityLine")->OnGetText = [this](TReportItem&, std::string& text, TReportContext&) {
    text = HouseholdText(qryHousehold, "City") + ", " + HouseholdText(qryHousehold, "State") + "  " +
           HouseholdText(qryHousehold, "Postal_Code");
  };
  TReportLayout& fees = *FLayout.FindItem("ppSubReportFees")->SubReport;
  // Runs for each fee row: a marked fee shows its asterisk and also sets the flag that the summary
  // band reads later. Visible is set both ways, since the same label serves all rows.
  fees.Detail.BeforePrint = [this](TReportBand& band, TReportContext&) {
    const bool marked = memFee->FieldByName("vMarked")->AsBoolean();
    band.Find("ppLabelAsterisk")->Visible = marked;
    if (marked) FAsteriskPrinted = true;
  };
  fees.Detail.Find("ppDBTextDateReceived")->OnGetText = [this](TReportItem&, std::string& text, TReportContext&) {
    TField* f = memFee->FindField("Date_Received");
    if (f == nullptr || f->IsNull() || f->AsDateTime() == 0) text.clear();
  };
  // Runs after the household's fee rows, so the flag is complete by then. The footnote appears
  // only if a row was marked, the unapplied line only for an amount above zero.
  fees.Summary.BeforePrint = [this](TReportBand& band, TReportContext&) {
    const int32_t household = qryHousehold->FieldByName("Household_ID")->AsInteger();
    const auto found = FUnapplied.find(household);
    const Currency unapplied = found == FUnapplied.end() ? Currency() : found->second;
    TReportItem* line = band.Find("ppLabelUnapplied");
    line->Visible = unapplied > Currency();
    line->Caption = "  There are currently " + MoneyText(unapplied) + " in unapplied payments.";
    band.Find("ppLabelFootnote")->Visible = FAsteriskPrinted;
  };
}

}  // namespace ks

#include "app/foundation/shared_routines_lists.h"

#include "app/foundation/dm1.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_tables.h"
#include "engine/access/engine.h"
#include "engine/access/query.h"
#include "platform/data/dataset.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/editors.h"

namespace ks {

namespace {

// Appends without clearing, in the order of the query. Only column 0 is read, so a query passed
// here must select the displayed text first.
void AddFirstColumn(TRavirQuery& q, TStrings& aItems) {
  ksdb::TKSDBQuery& r = q.Open();
  for (r.First(); !r.Eof(); r.Next()) aItems.Add(r.Fields().Fields(0)->AsString());
}

void AddClubYears(TStrings& aItems) {
  TRavirQuery q("select distinct Club_Year from Club_Session order by Club_Year desc");
  AddFirstColumn(q, aItems);
}

// FillComboWithClubDates looks up the current date as DateToStr text, so the items must be made by
// that same call. The query sorts by the date itself, as the texts need not sort by time.
void AddClubDates(TStrings& aItems, const std::string& aClubYear) {
  TRavirQuery q(
      "select distinct Session_Date from Club_Session where Club_Year = :vClub_Year and IsClubDate = True "
      "order by Session_Date");
  q.Str("vClub_Year", aClubYear);
  ksdb::TKSDBQuery& r = q.Open();
  for (r.First(); !r.Eof(); r.Next()) aItems.Add(DateToStr(r.FieldByName("Session_Date")->AsDateTime()));
}

// Appends the items unchecked.
void AppendUnchecked(TCheckComboBox* aCheckCombo, TRavirQuery& q) {
  // Items already present keep their check marks: with 2 items before and 3 added, only indexes 2
  // to 4 are unchecked.
  const int first = aCheckCombo->Items.Count();
  AddFirstColumn(q, aCheckCombo->Items);
  for (int i = first; i < aCheckCombo->Items.Count(); ++i) aCheckCombo->SetChecked(i, false);
}

const char* const kActiveClubsSql =
    "select Club_Name, Logical_Order from Gen_Club_Name where Club_Year = :vClub_Year and Club_Status = 'Active' "
    "order by Logical_Order";

}  // namespace

std::string QuotedSqlText(const std::string& aText) { return ksdb::GetDefaultEngine()->QuotedSQLStr(aText); }

void UncheckAllCheckComboItems(TCheckComboBox* aCheckCombo) {
  for (int i = 0; i < aCheckCombo->Items.Count(); ++i) aCheckCombo->SetChecked(i, false);
}

std::string GetCheckedListBoxQuotedList(TCheckListBox* aCheckListBox) {
  std::string out;
  for (int i = 0; i < aCheckListBox->Items.Count(); ++i) {
    if (!aCheckListBox->Checked(i)) continue;
    if (!out.empty()) out += ", ";
    out += QuotedSqlText(aCheckListBox->Items[i]);
  }
  return out;
}

std::string GetCheckComboQuotedList(TCheckComboBox* aCheckCombo) {
  std::string out;
  for (const std::string& item : aCheckCombo->CheckedItems()) {
    if (!out.empty()) out += ", ";
    out += QuotedSqlText(item);
  }
  return out;
}

std::string BuildCheckComboInClause(TCheckComboBox* aCheckCombo, const std::string& aFieldName, bool aWithAnd) {
  const std::string list = GetCheckComboQuotedList(aCheckCombo);
  // Nothing checked means no restriction, since "in ()" is not valid SQL. With A and B checked,
  // field Club_Name and aWithAnd true, the result is " and Club_Name in ('A', 'B') ".
  if (list.empty()) return std::string();
  return (aWithAnd ? " and " : "") + aFieldName + " in (" + list + ") ";
}

std::string BuildCheckComboAndInClause(TCheckComboBox* aCheckCombo, const std::string& aFieldName) {
  return BuildCheckComboInClause(aCheckCombo, aFieldName, true);
}

std::string ClubYearAndMemberFilter(const std::string& aClubYear, int aPersonID) {
  std::string filter;
  if (!aClubYear.empty() && aClubYear != "(All)") filter = "Club_Year = " + QuotedSqlText(aClubYear);
  if (aPersonID > 0) filter += (filter.empty() ? "" : " and ") + std::string("Person_ID = ") + IntToStr(aPersonID);
  return filter;
}

void SetDataSetFilter(TDataSet* aDataSet, const std::string& aFilter) {
  aDataSet->SetFilteredValue(false);
  aDataSet->SetFilter(aFilter);
  aDataSet->SetFilteredValue(!aFilter.empty());
}

void FillComboWithClubYears(TComboBox* aCombo) {
  aCombo->Items.Clear();
  AddClubYears(aCombo->Items);
  aCombo->SetItemIndex(aCombo->Items.IndexOf(CurrentClubYear()));
}

void FillComboWithClubDates(TComboBox* aCombo, const std::string& aClubYear) {
  aCombo->Items.Clear();
  AddClubDates(aCombo->Items, aClubYear);
  aCombo->SetItemIndex(aCombo->Items.IndexOf(DateToStr(CurrentClubDate())));
}

void FillBarComboWithClubYears(TComboBox* aBarCombo) {
  aBarCombo->Items.Clear();
  aBarCombo->Items.Add("(All)");
  AddClubYears(aBarCombo->Items);
  aBarCombo->SetItemIndex(aBarCombo->Items.IndexOf(CurrentClubYear()));
}

void FillBarComboWithClubYearsAtCurrent(TComboBox* aBarCombo) {
  FillBarComboWithClubYears(aBarCombo);
  const int index = aBarCombo->Items.IndexOf(CurrentClubYear());
  aBarCombo->SetItemIndex(index >= 0 ? index : 0);
}

void FillBarComboWithClubDates(TComboBox* aBarCombo, const std::string& aClubYear) {
  aBarCombo->Items.Clear();
  aBarCombo->Items.Add("All Dates");
  // The text must match the entry that FillBarComboWithClubYears adds; with it, "All Dates" stays
  // the only choice.
  if (aClubYear != "(All)") AddClubDates(aBarCombo->Items, aClubYear);
  aBarCombo->SetItemIndex(0);
}

void FillBarCombosWithClubYearsAndDates(TComboBox* aYearCombo, TComboBox* aDateCombo, const std::string& aClubYear) {
  FillBarComboWithClubYears(aYearCombo);
  FillBarComboWithClubDates(aDateCombo, aClubYear);
}

void FillCheckComboWithActiveClubNames(TCheckComboBox* aCheckCombo, const std::string& aClubYear) {
  TRavirQuery q(kActiveClubsSql);
  q.Str("vClub_Year", aClubYear);
  AppendUnchecked(aCheckCombo, q);
}

void FillCheckComboWithClubNamesOnDate(TCheckComboBox* aCheckCombo, TDateTime aDate) {
  TRavirQuery q(
      "select distinct S.Club_Name from Club_Session S, Gen_Club_Name N where S.Session_Date = :vSession_Date "
      "and N.Club_Name = S.Club_Name and N.Club_Year = :vClub_Year and N.Club_Status = 'Active' "
      "order by S.Club_Name");
  q.Date("vSession_Date", aDate).Str("vClub_Year", CurrentClubYear());
  AppendUnchecked(aCheckCombo, q);
}

void FillCheckListBoxWithActiveClubNames(TCheckListBox* aCheckListBox, const std::string& aClubYear) {
  aCheckListBox->Clear();
  TRavirQuery q(kActiveClubsSql);
  q.Str("vClub_Year", aClubYear);
  AddFirstColumn(q, aCheckListBox->Items);
  for (int i = 0; i < aCheckListBox->Items.Count(); ++i) aCheckListBox->SetChecked(i, false);
}

void FillCheckComboWithTeamNames(TCheckComboBox* aCheckCombo, TCheckListBox* aClubCheckListBox,
                                 const std::string& aClubYear) {
  const std::string clubs = GetCheckedListBoxQuotedList(aClubCheckListBox);
  // Without a checked club the list in the query would be empty and the SQL invalid, so the combo
  // is left as it was.
  if (clubs.empty()) return;
  TRavirQuery q("select distinct Team_Name from Gen_Club_Team_Name where Club_Year = :vClub_Year and Club_Name in (" +
                clubs + ") order by Team_Name");
  q.Str("vClub_Year", aClubYear);
  aCheckCombo->Items.BeginUpdate();
  // Pairs BeginUpdate with EndUpdate on every way out, also when the query throws; otherwise the
  // items would stay in update mode.
  struct TEnd {
    TStrings& Items;
    ~TEnd() { Items.EndUpdate(); }
  } end{aCheckCombo->Items};
  const int first = aCheckCombo->Items.Count();
  aCheckCombo->Items.Add("(All Teams)");
  AddFirstColumn(q, aCheckCombo->Items);
  for (int i = first; i < aCheckCombo->Items.Count(); ++i) aCheckCombo->SetChecked(i, false);
}

void FillComboWithHouseholdPayors(TComboBox* aCombo, int32_t aHouseholdID) {
  aCombo->Items.Clear();
  TRavirQuery q("select distinct Payor from Payment where Household_ID = :vHousehold_ID order by Payor");
  q.Int("vHousehold_ID", aHouseholdID);
  AddFirstColumn(q, aCombo->Items);
  // Offers a blank payor at the top, unless a payment with an empty payor has already brought one
  // into the list.
  if (aCombo->Items.IndexOf("") < 0) aCombo->Items.Insert(0, "");
}

std::string GetEmailSeparator() {
  ksdb::TKSDBTable& user = OpenShared(DM1()->tblDB_User);
  const bool comma = user.Locate("User_ID", Variant(CurrentUserID()), {}) &&
                     user.FieldByName("Email_Separator")->AsString() == "Comma";
  return comma ? ", " : "; ";
}

std::string GetCarrierDomain(const std::string& aCarrier) {
  ksdb::TKSDBTable& carrier = OpenShared(DM1()->tblGen_Carrier_Domain);
  if (!carrier.Locate("Carrier", Variant(aCarrier), {})) return std::string();
  return carrier.FieldByName("Domain")->AsString();
}

std::string NormalizePhoneNumber(const std::string& aPhone) {
  std::string out;
  for (char c : aPhone) {
    if (c == '(' || c == ')' || c == '-' || c == '.' || c == ' ' || c == ',' || c == 'x') continue;
    out += c;
  }
  // The cut drops an extension: "(555) 123-4567 x89" becomes "555123456789" and then "5551234567".
  // A shorter or empty result is returned whole.
  return out.substr(0, 10);
}

}  // namespace ks

// The check-out data of the Primary: the member selection and its count,
// and the release of a key.  And the two changes the check-in makes to the
// copy it has merged, so that none of its members stays editable there.
#include <functional>

#include "app/foundation/database_transaction.h"
#include "app/foundation/dm0.h"
#include "app/foundation/error_log.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/maintenance/data_merge_dialog.h"
#include "platform/data/fields.h"

namespace ks {

namespace {

const char* const kAllColors = "(All Colors)";
const char* const kAllTeams = "(All Teams)";
const char* const kNoMembers =
    "There are no members (available for check-out) that meet the current selection criteria.";
const char* const kUnreadableGroup = "The saved selection of this group cannot be read.";

// The ticked items of a check combo box; none when its "all" item is
// ticked.
std::vector<std::string> TickedItems(TCheckComboBox* aCombo, const std::string& aAll) {
  std::vector<std::string> items;
  for (const std::string& item : aCombo->CheckedItems()) {
    if (item == aAll) return {};
    items.push_back(item);
  }
  return items;
}

std::vector<std::string> TickedClubs(TCheckListBox* aList) {
  std::vector<std::string> clubs;
  for (int i = 0; i < aList->Items.Count(); ++i) {
    if (aList->Checked(i)) clubs.push_back(aList->Items[i]);
  }
  return clubs;
}

}  // namespace

std::string StoredNameList(const std::vector<std::string>& aNames) {
  std::string text;
  for (const std::string& name : aNames) {
    if (!text.empty()) text += ", ";
    text += QuotedSqlText(name);
  }
  return text;
}

bool ParseStoredNameList(const std::string& aText, std::vector<std::string>& aNames) {
  aNames.clear();
  size_t i = 0;
  const auto skipBlanks = [&] {
    while (i < aText.size() && aText[i] == ' ') ++i;
  };
  skipBlanks();
  if (i == aText.size()) return true;
  for (;;) {
    if (i >= aText.size() || aText[i] != '\'') return false;
    ++i;
    std::string name;
    bool closed = false;
    while (i < aText.size()) {
      if (aText[i] == '\'') {
        if (i + 1 < aText.size() && aText[i + 1] == '\'') {
          name += '\'';
          i += 2;
          continue;
        }
        ++i;
        closed = true;
        break;
      }
      name += aText[i++];
    }
    if (!closed) return false;
    aNames.push_back(name);
    skipBlanks();
    if (i == aText.size()) return true;
    if (aText[i] != ',') return false;
    ++i;
    skipBlanks();
  }
}

void TFormDataMergeDlg::BuildSelectionFrom(const std::vector<std::string>& aClubs,
                                           const std::vector<std::string>& aColors,
                                           const std::vector<std::string>& aTeams, bool aExcludeArchived,
                                           bool aExcludeLIT) {
  FSelectionParams.clear();
  FSelectionSql.clear();
  FStoredSelectionText.clear();
  if (aClubs.empty()) return;
  // One text with the values as parameters (the statement run) and one
  // with them written in (the group row's record of it).
  std::string run, stored;
  const auto both = [&](const std::string& aText) {
    run += aText;
    stored += aText;
  };
  const auto value = [&](const std::string& aName, const std::string& aValue) {
    bool bound = false;
    for (const auto& p : FSelectionParams) bound = bound || p.first == aName;
    if (!bound) FSelectionParams.emplace_back(aName, aValue);
    run += ":" + aName;
    stored += QuotedSqlText(aValue);
  };
  const auto list = [&](const std::string& aPrefix, const std::vector<std::string>& aValues) {
    both("(");
    for (size_t n = 0; n < aValues.size(); ++n) {
      if (n > 0) both(", ");
      value(aPrefix + std::to_string(n + 1), aValues[n]);
    }
    both(")");
  };
  const auto year = [&] {
    run += ":vClub_Year";
    stored += ":vClub_Year";
  };
  both("select P.Person_ID from Person P, Role R where P.Person_ID = R.Person_ID and R.Club_Year = ");
  year();
  both(" and R.IsPrimary = True and P.IsCheckedOut = False");
  if (aExcludeArchived) {
    both(" and P.Status <> ");
    value("vStatus1", "Archived");
    both(" and P.Status <> ");
    value("vStatus2", "Graduated");
  }
  both(" and P.Person_ID in (select R2.Person_ID from Role R2 where R2.Club_Year = ");
  year();
  both(" and ((R2.IsPrimary = True and R2.Club_Name in ");
  list("vClub", aClubs);
  if (!aColors.empty()) {
    both(" and R2.Team_Color in ");
    list("vColor", aColors);
  }
  if (!aTeams.empty()) {
    both(" and R2.Team_Name in ");
    list("vTeam", aTeams);
  }
  if (aExcludeLIT) {
    both(" and R2.Person_ID not in (select R3.Person_ID from Role R3 where R3.Club_Year = ");
    year();
    both(" and R3.Role_Name = ");
    value("vRoleName", "Leader-in-Training");
    both(" and R3.Club_Name in ");
    list("vClub", aClubs);
    both(")");
  }
  both(")");
  if (!aExcludeLIT) {
    both(" or (R2.Role_Name = ");
    value("vRoleName", "Leader-in-Training");
    both(" and R2.Club_Name in ");
    list("vClub", aClubs);
    if (!aTeams.empty()) {
      both(" and R2.Team_Name in ");
      list("vTeam", aTeams);
    }
    both(")");
  }
  both("))");
  FSelectionSql = run;
  FStoredSelectionText = stored;
}

std::string TFormDataMergeDlg::BuildMemberSelectionSql() {
  if (cxRadioButtonExistingGroups->Checked()) {
    FClubNames.clear();
    FTeamColors.clear();
    FTeamNames.clear();
    FSelectionSql.clear();
    FSelectionParams.clear();
    FStoredSelectionText.clear();
    ksdb::TKSDBQuery group(nullptr);
    group.SetDatabaseName(RavirDatabaseName);
    group.SetSQL(
        "select SecondaryDb_Name, Club_Names, Team_Colors, Team_Names, ExcludeArchived, ExcludeClubberLIT "
        "from Club_Checkout where IsSelected = True");
    group.Open();
    if (group.Eof()) return {};
    const std::string name = group.FieldByName("SecondaryDb_Name")->AsString();
    std::vector<std::string> clubs, colors, teams;
    const bool readable = ParseStoredNameList(group.FieldByName("Club_Names")->AsString(), clubs) && !clubs.empty() &&
                          ParseStoredNameList(group.FieldByName("Team_Colors")->AsString(), colors) &&
                          ParseStoredNameList(group.FieldByName("Team_Names")->AsString(), teams);
    if (!readable) {
      WriteErrorLog("FormDataMergeDlg.BuildMemberSelectionSql: " + name);
      SetMessage(kUnreadableGroup);
      return {};
    }
    BuildSelectionFrom(clubs, colors, teams, group.FieldByName("ExcludeArchived")->AsBoolean(),
                       group.FieldByName("ExcludeClubberLIT")->AsBoolean());
    return FSelectionSql;
  }
  const std::vector<std::string> clubs = TickedClubs(cxCheckListBoxClubNames);
  const std::vector<std::string> colors = TickedItems(cxCheckComboBoxTeamColors, kAllColors);
  const std::vector<std::string> teams = TickedItems(cxCheckComboBoxTeamNames, kAllTeams);
  FClubNames = StoredNameList(clubs);
  FTeamColors = StoredNameList(colors);
  FTeamNames = StoredNameList(teams);
  BuildSelectionFrom(clubs, colors, teams, cxCheckBoxExcludeArchived->Checked(), cxCheckBoxExcludeLIT->Checked());
  return FSelectionSql;
}

std::string TFormDataMergeDlg::StoredMemberSelectionText() const { return FStoredSelectionText; }

void TFormDataMergeDlg::CountSelectedMembers(const std::string& aStatement) {
  if (cxRadioButtonHouseholdNames->Checked()) {
    int32_t households = 0;
    ksdb::TKSDBQuery sum(nullptr);
    sum.SetDatabaseName(RavirDatabaseName);
    sum.SetSQL("select Hh_Count from Household_Checkout where IsSelected = True");
    sum.Open();
    for (; !sum.Eof(); sum.Next()) households += sum.Fields().Fields(0)->AsInteger();
    FNumberOfHouseholdsSelected = households;
    cxLabelMemberCount->SetCaption("Households Selected: " + std::to_string(households));
    return;
  }
  const bool clubsChosen = cxRadioButtonClubNames->Checked();
  if (clubsChosen && TickedClubs(cxCheckListBoxClubNames).empty()) {
    FNumberOfMembersSelected = 0;
    cxLabelMemberCount->SetCaption("Members Selected: 0");
    return;
  }
  if (!clubsChosen && !cxRadioButtonExistingGroups->Checked()) return;
  SetMessage("");
  const std::string statement =
      !aStatement.empty() && aStatement == FSelectionSql ? aStatement : BuildMemberSelectionSql();
  int32_t members = 0;
  qrySelection->Close();
  if (!statement.empty()) {
    qrySelection->SetSQL(statement);
    qrySelection->ParamByName("vClub_Year")->SetAsString(CurrentClubYear());
    for (const auto& [name, text] : FSelectionParams) qrySelection->ParamByName(name)->SetAsString(text);
    qrySelection->Open();
    members = qrySelection->RecordCount();
  }
  FNumberOfMembersSelected = members;
  cxLabelMemberCount->SetCaption("Members Selected: " + std::to_string(members));
  if (members == 0 && !statement.empty()) SetMessage(kNoMembers);
}

int TFormDataMergeDlg::ExecWithKey(const std::string& aDatabase, const std::string& aSql, int32_t aKey,
                                   bool aWithKey) {
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(aDatabase);
  q.SetSQL(aSql);
  if (aWithKey) q.ParamByName("vCheckout_Key")->SetAsInteger(aKey);
  q.ExecSQL();
  return q.RowsAffected();
}

void TFormDataMergeDlg::ReleaseCheckoutKey(int32_t aKey) {
  for (ksdb::TKSDBTable* t : {tblClub_Checkout, tblHousehold_Checkout}) {
    if (t->Active() && (t->State() == dsEdit || t->State() == dsInsert)) t->Cancel();
  }
  {
    TDatabaseTransaction transaction(DM0()->KSDBDatabase1);
    try {
      ExecWithKey(RavirDatabaseName,
                  "update Person set IsCheckedOut = False, Checkout_Key = null, LockChanged = False "
                  "where Checkout_Key = :vCheckout_Key",
                  aKey);
      ExecWithKey(RavirDatabaseName,
                  "update Club_Checkout set IsSelected = False, IsCheckedOut = False, Checkout_Key = 0, "
                  "Member_Count = null, Checked_Out = null where Checkout_Key = :vCheckout_Key",
                  aKey);
      ExecWithKey(RavirDatabaseName,
                  "update Household_Checkout set IsSelected = False, Checkout_Key = null, Checked_Out = null "
                  "where Checkout_Key = :vCheckout_Key",
                  aKey);
      transaction.Commit();
    } catch (const std::exception& e) {
      transaction.Rollback(e.what());
      WriteErrorLog(std::string("FormDataMergeDlg.ReleaseCheckoutKey: ") + e.what());
      throw;
    }
  }
  for (ksdb::TKSDBTable* t : {tblClub_Checkout, tblHousehold_Checkout}) {
    if (t->Active()) t->Refresh();
  }
  FillCheckListBoxWithActiveClubNames(cxCheckListBoxClubNames, CurrentClubYear());
  ClearClubChoices();
}

void TFormDataMergeDlg::LockSecondaryCopy() {
  TDatabaseTransaction transaction(dbImport);
  try {
    ExecWithKey("Import", "update Person set IsCheckedOut = False where Checkout_Key = :vCheckout_Key", FCheckoutKey);
    ExecWithKey("Import",
                "update Club_Checkout set IsSelected = False, Checkout_Key = 0 where Checkout_Key = :vCheckout_Key",
                FCheckoutKey);
    transaction.Commit();
  } catch (const std::exception& e) {
    transaction.Rollback(e.what());
    WriteErrorLog(std::string("FormDataMergeDlg.LockSecondaryCopy: ") + e.what());
    throw;
  }
}

void TFormDataMergeDlg::ClearSecondaryGroupKeys() {
  TDatabaseTransaction transaction(dbImport);
  try {
    ExecWithKey("Import",
                "update Club_Checkout set IsSelected = False, Checkout_Key = null, Checked_Out = null; "
                "update Household_Checkout set IsSelected = False, Checkout_Key = null, Checked_Out = null",
                0, false);
    transaction.Commit();
  } catch (const std::exception& e) {
    transaction.Rollback(e.what());
    WriteErrorLog(std::string("FormDataMergeDlg.ClearSecondaryGroupKeys: ") + e.what());
    throw;
  }
}

}  // namespace ks

// The check-in's replay of the Secondary's deletion journal: every row the
// copy deleted is deleted from the Primary, as long as the journal entry
// names a table the program journals, with its own key columns, and a row
// of a member (or household) of the group being checked in.  Rows created
// and deleted again in the copy carry IDs above the check-out's marks and
// are passed over: such an ID may name another row in the Primary.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "app/foundation/error_log.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/main_routines.h"
#include "app/maintenance/checkin_steps.h"
#include "app/maintenance/data_merge_dialog.h"
#include "engine/access/query.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"

namespace ks {

namespace {

// The tables the program journals and the key columns each of them writes.
const std::map<std::string, std::vector<std::string>>& JournalledKeys() {
  static const std::map<std::string, std::vector<std::string>> keys = {
      {"Person", {"Person_ID"}},
      {"Contact", {"Contact_ID"}},
      {"Book", {"Book_ID;Person_ID"}},
      {"Award", {"Award_ID"}},
      {"Event", {"Event_ID"}},
      {"Donation", {"Donation_ID"}},
      {"Leader_Service", {"Leader_Service_ID"}},
      {"Leader_Training", {"Leader_Training_ID"}},
      {"Communication", {"Communication_ID"}},
      {"Person_Session", {"Person_ID;Session_ID"}},
      {"Photo", {"Photo_ID"}},
      {"Visitor", {"Visitor_ID"}},
      {"Fee", {"Fee_ID"}},
      // A deleted fee journals its applications by the fee alone.
      {"Fee_Payment", {"Fee_ID;Payment_ID", "Fee_ID"}},
      {"Payment", {"Payment_ID"}},
      {"Role", {"Role_ID"}},
  };
  return keys;
}

// The column naming the member a journalled row belongs to; empty for the
// tables checked by household or by fee.
std::string OwnerColumn(const std::string& aTable) {
  if (aTable == "Visitor") return "Brought_By_ID";
  if (aTable == "Payment" || aTable == "Fee_Payment" || aTable == "Person") return {};
  return "Person_ID";
}

bool ParseWholeNumber(const std::string& aText, int32_t& aValue) {
  const std::string t = Trim(aText);
  if (t.empty() || t.size() > 11) return false;
  size_t i = t[0] == '-' ? 1 : 0;
  if (i == t.size()) return false;
  for (size_t j = i; j < t.size(); ++j) {
    if (t[j] < '0' || t[j] > '9') return false;
  }
  const long long v = std::stoll(t);
  if (v < INT32_MIN || v > INT32_MAX) return false;
  aValue = static_cast<int32_t>(v);
  return true;
}

std::vector<std::string> SplitAtSemicolons(const std::string& aText) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : aText) {
    if (c == ';') {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  parts.push_back(part);
  return parts;
}

}  // namespace

void CheckinLetMessagesThrough() {
  if (Application != nullptr) Application->ProcessMessages();
}

std::unique_ptr<ksdb::TKSDBQuery> CheckinImportQuery(const std::string& aSql) {
  auto q = std::make_unique<ksdb::TKSDBQuery>(nullptr);
  q->SetDatabaseName("Import");
  q->SetSQL(aSql);
  return q;
}

void TFormDataMergeDlg::ReplayDeletionLog() {
  AddLogLine("Now processing the Deletion_Log of the Secondary database...");
  SetMessage("Now processing the Deletion_Log of the Secondary database...");
  FCheckinTouchedFees.clear();
  FCheckinTouchedPayments.clear();

  // The group as the Primary holds it before anything is replayed.
  struct TMember {
    int32_t Household = 0;
    bool LockChanged = false;
  };
  std::map<int32_t, TMember> members;
  std::set<int32_t> households, fees;
  {
    TRavirQuery q("select Person_ID, Household_ID, LockChanged from Person where Checkout_Key = :vKey");
    ksdb::TKSDBQuery& r = q.Int("vKey", FCheckoutKey).Open();
    for (; !r.Eof(); r.Next()) {
      TMember m;
      m.Household = r.FieldByName("Household_ID")->AsInteger();
      m.LockChanged = !r.FieldByName("LockChanged")->IsNull() && r.FieldByName("LockChanged")->AsBoolean();
      members[r.FieldByName("Person_ID")->AsInteger()] = m;
      households.insert(m.Household);
    }
  }
  {
    TRavirQuery q("select Fee_ID, Household_ID from Fee");
    ksdb::TKSDBQuery& r = q.Open();
    for (; !r.Eof(); r.Next()) {
      if (households.count(r.FieldByName("Household_ID")->AsInteger()) != 0)
        fees.insert(r.FieldByName("Fee_ID")->AsInteger());
    }
  }

  auto log = CheckinImportQuery(
      "select TableName, Primary_Key_Fields, Primary_Key_Values, Description, Person_ID, Household_ID from "
      "Deletion_Log order by TableName");
  log->Open();
  int total = 0;
  for (; !log->Eof(); log->Next()) ++total;
  log->First();
  if (total > 0) {
    cxProgressBar1->SetMin(0);
    cxProgressBar1->SetMax(total);
    cxProgressBar1->SetPosition(0);
    AddLogLine("   The following record(s) (if exist) are being removed from the Primary database: ");
  }
  const bool details = ShowDetailsInLog();
  std::set<int32_t> lockReported;
  TMainWindowRoutines* main = FormMain();

  for (; !log->Eof(); log->Next()) {
    const std::string table = log->FieldByName("TableName")->AsString();
    const std::string fields = log->FieldByName("Primary_Key_Fields")->AsString();
    const std::string values = log->FieldByName("Primary_Key_Values")->AsString();
    const std::string description = log->FieldByName("Description")->AsString();
    const int32_t person = log->FieldByName("Person_ID")->IsNull() ? 0 : log->FieldByName("Person_ID")->AsInteger();
    const int32_t household =
        log->FieldByName("Household_ID")->IsNull() ? 0 : log->FieldByName("Household_ID")->AsInteger();
    const auto advance = [&] {
      cxProgressBar1->SetPosition(cxProgressBar1->Position() + 1);
      CheckinLetMessagesThrough();
    };

    // Only a table the program journals, with the key columns it writes,
    // and whole numbers as values.
    const auto known = JournalledKeys().find(table);
    bool accepted = known != JournalledKeys().end();
    if (accepted) {
      accepted = false;
      for (const std::string& k : known->second) accepted = accepted || k == fields;
    }
    std::vector<std::string> columns = SplitAtSemicolons(fields);
    std::vector<std::string> texts = SplitAtSemicolons(values);
    std::vector<int32_t> keys;
    if (accepted && texts.size() == columns.size()) {
      for (const std::string& t : texts) {
        int32_t v = 0;
        if (!ParseWholeNumber(t, v)) break;
        keys.push_back(v);
      }
    }
    if (!accepted || keys.size() != columns.size()) {
      AddLogLine("    ... The Deletion_Log entry for table " + table + " (" + fields + ") was not replayed.");
      advance();
      continue;
    }
    const auto key = [&](const std::string& aColumn) -> int32_t {
      for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i] == aColumn) return keys[i];
      }
      return 0;
    };
    const bool hasPayment = table == "Payment" || fields == "Fee_ID;Payment_ID";

    // Rows created and deleted again in the copy.
    bool skip = person > FPersonMark;
    if ((table == "Fee" || table == "Fee_Payment") && key("Fee_ID") > FFeeMark) skip = true;
    if (hasPayment && key("Payment_ID") > FPaymentMark) skip = true;
    // Household rows: of a household of the group; member rows: of a
    // member of the group.
    const bool householdRow = table == "Payment" || (table == "Communication" && person <= 0) ||
                              ((table == "Fee" || table == "Fee_Payment") && person <= 0);
    const auto member = members.find(person);
    if (!skip) {
      if (householdRow) {
        if (table == "Fee" || table == "Fee_Payment") {
          skip = fees.count(key("Fee_ID")) == 0;
        } else {
          skip = households.count(household) == 0;
        }
      } else {
        skip = member == members.end();
        if (!skip && (table == "Fee" || table == "Fee_Payment")) skip = fees.count(key("Fee_ID")) == 0;
      }
    }
    if (!skip && member != members.end() && member->second.LockChanged) {
      if (lockReported.insert(person).second) {
        AddLogLine("    ... " + GetPersonMailingName(person) +
                   " was unlocked while it was checked out, so its deletions are not replayed.");
      }
      skip = true;
    }
    if (skip) {
      advance();
      continue;
    }

    if (details) AddLogLine("    - " + GetPersonMailingName(person) + "'s " + table + ": " + description);

    // The condition: every key column equals its value, the row belongs to
    // the entry's member or household.
    std::string where;
    for (size_t i = 0; i < columns.size(); ++i) {
      where += (where.empty() ? "" : " and ") + columns[i] + " = :vKey" + std::to_string(i);
    }
    const std::string owner = OwnerColumn(table);
    const bool byOwner = !householdRow && !owner.empty();
    if (byOwner) where += " and " + owner + " = :vOwner";
    const bool byHousehold = table == "Payment" || table == "Communication";
    if (byHousehold) where += " and Household_ID = :vHousehold";
    const auto bind = [&](TRavirQuery& q) -> TRavirQuery& {
      for (size_t i = 0; i < keys.size(); ++i) q.Int("vKey" + std::to_string(i), keys[i]);
      if (byOwner) q.Int("vOwner", person);
      if (byHousehold) q.Int("vHousehold", household);
      return q;
    };

    if (table == "Person") {
      if (main != nullptr) {
        const bool wasRunning = main->RunningMergeOrCheckin;
        main->RunningMergeOrCheckin = true;
        main->DeletePerson(person, GetPersonMailingName(person), false);
        main->RunningMergeOrCheckin = wasRunning;
      }
    } else if (table == "Payment") {
      TRavirQuery count("select Payment_ID from Payment where " + where);
      if (bind(count).RowCount() == 1) {
        const int32_t payment = key("Payment_ID");
        TRavirQuery applied("select Fee_ID from Fee_Payment where Payment_ID = :vPayment_ID");
        ksdb::TKSDBQuery& a = applied.Int("vPayment_ID", payment).Open();
        for (; !a.Eof(); a.Next()) FCheckinTouchedFees.insert(a.FieldByName("Fee_ID")->AsInteger());
        a.Close();
        TRavirQuery("delete from Fee_Payment where Payment_ID = :vPayment_ID").Int("vPayment_ID", payment).Exec();
        TRavirQuery del("delete from Payment where " + where);
        bind(del).Exec();
      }
    } else {
      if (table == "Fee_Payment") {
        TRavirQuery applied("select Fee_ID, Payment_ID from Fee_Payment where " + where);
        ksdb::TKSDBQuery& a = bind(applied).Open();
        for (; !a.Eof(); a.Next()) {
          FCheckinTouchedFees.insert(a.FieldByName("Fee_ID")->AsInteger());
          FCheckinTouchedPayments.insert(a.FieldByName("Payment_ID")->AsInteger());
        }
      }
      TRavirQuery del("delete from " + table + " where " + where);
      bind(del).Exec();
    }
    advance();
  }
  log->Close();
  cxProgressBar1->SetPosition(0);
  AddLogLine("Done.");
  AddLogLine("");
}

}  // namespace ks

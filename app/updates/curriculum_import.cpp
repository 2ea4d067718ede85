// The curriculum imports of the content updates: the temp_Gen_ tables an
// update ships, copied into the generic curriculum tables over one loop;
// the book-ID list they read; and the kiosk table.
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/dm0.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/shared_routines_inventory.h"
#include "app/updates/form_updates.h"
#include "app/updates/update_frame.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/data/fields.h"
#include "platform/runtime/sysutils.h"
#include "platform/runtime/variant.h"
#include "platform/ui/application.h"

namespace ks {

// What a found target row takes from the source row.
enum class TFoundRow {
  Unchanged,
  // The book rule: only when one of the compared columns differs.
  Book,
  // The section's names and orders, stamped by the program.
  Section,
  // The translation's item number.
  ItemNumber,
};

struct TFormUpdates::TCurriculumImport {
  const char* Target;
  // The columns read; a new row takes them all.
  std::vector<std::string> Columns;
  std::vector<std::string> Key;
  // Only the source rows of the books of the book-ID list.
  bool OfListedBooks;
  TFoundRow Found;
};

namespace {

// The columns whose difference makes a stored book change.
const std::vector<std::string>& ComparedBookColumns() {
  static const std::vector<std::string> columns = {
      "Book_Name",       "ClubOrder_BookOrder", "Base_Club",      "Book_Order",        "Used_By_Grades",
      "Required",        "Verse_Count",         "IsEntranceBooklet", "IsBibleReading", "CountsInAccumAward"};
  return columns;
}

bool SameValue(const TField& A, const TField& B) {
  if (A.IsNull() || B.IsNull()) return A.IsNull() == B.IsNull();
  return A.AsString() == B.AsString();
}

// A column the target lacks (a folder before the update that adds it) is
// left out.
void Copy(TDataSet& From, TDataSet& To, const std::string& Column) {
  TField* target = To.FindField(Column);
  if (target == nullptr) return;
  target->SetValue(From.FieldByName(Column)->Value());
}

std::string Joined(const std::vector<std::string>& Names, const char* Separator) {
  std::string text;
  for (const std::string& n : Names) {
    if (!text.empty()) text += Separator;
    text += n;
  }
  return text;
}

}  // namespace

void TFormUpdates::SetBookIDList(const std::vector<int>& BookIDs) {
  if (BookIDs.empty()) {
    FBookIDList.clear();
    return;
  }
  std::string list = "(";
  for (size_t i = 0; i < BookIDs.size(); ++i) list += (i ? "," : "") + std::to_string(BookIDs[i]);
  FBookIDList = list + ")";
}

void TFormUpdates::RunCurriculumImport(const TCurriculumImport& Import) {
  const std::string source = std::string("temp_") + Import.Target;
  RequireShippedTable(source);
  std::string sql = "select " + Joined(Import.Columns, ", ") + " from " + source;
  if (Import.OfListedBooks) {
    if (FBookIDList.empty()) throw Exception("The book-ID list is empty.");
    // Program text of whole numbers (SetBookIDList), never user input.
    sql += " where Book_ID in " + FBookIDList;
  }
  ksdb::TKSDBQuery& rows = *Query1;
  rows.Close();
  rows.SetSQL(sql);
  rows.Open();
  cxProgressBar1->SetMax(rows.RecordCount());
  cxProgressBar1->SetPosition(0);

  ksdb::TKSDBTable& target = *Table1;
  target.Close();
  target.SetExclusive(false);
  target.SetReadOnly(false);
  target.SetIndexName("");
  target.SetTableName(Import.Target);
  target.Open();
  const std::string keyFields = Joined(Import.Key, ";");
  for (; !rows.Eof(); rows.Next()) {
    std::vector<Variant> key;
    for (const std::string& k : Import.Key) key.push_back(rows.FieldByName(k)->Value());
    const Variant keyValues = key.size() == 1 ? key.front() : VarArrayOf(key);
    if (target.Locate(keyFields, keyValues, {})) {
      switch (Import.Found) {
        case TFoundRow::Unchanged:
          break;
        case TFoundRow::Book: {
          bool differs = false;
          for (const std::string& c : ComparedBookColumns())
            differs = differs || !SameValue(*target.FieldByName(c), *rows.FieldByName(c));
          if (!differs) break;
          target.Edit();
          for (const char* c : {"Book_Name", "ClubOrder_BookOrder", "Base_Club", "Book_Order", "Verse_Count",
                                "IsEntranceBooklet", "IsBibleReading", "CountsInAccumAward"})
            Copy(rows, target, c);
          target.FieldByName("Req_Section_Count")
              ->SetAsInteger(GetRequiredSectionCount(rows.FieldByName("Book_ID")->AsInteger()));
          if (target.FieldByName("Note")->AsString().empty()) Copy(rows, target, "Note");
          Copy(rows, target, "Modified");
          Copy(rows, target, "Modified_By");
          target.Post();
          break;
        }
        case TFoundRow::Section:
          target.Edit();
          for (const char* c : {"Unit_Order", "Unit_Name", "Section_Order", "Section_Num", "Section_Name",
                                "Group_Name", "Counts_In_Accum_Award"})
            Copy(rows, target, c);
          target.FieldByName("Modified")->SetAsDateTime(UiNow());
          target.FieldByName("Modified_By")->SetAsInteger(1);
          target.Post();
          break;
        case TFoundRow::ItemNumber:
          target.Edit();
          Copy(rows, target, "Item_Number");
          target.Post();
          break;
      }
    } else {
      target.Append();
      for (const std::string& c : Import.Columns) Copy(rows, target, c);
      target.Post();
    }
    cxProgressBar1->SetPosition(cxProgressBar1->Position() + 1);
    if (Application != nullptr) Application->ProcessMessages();
  }
  rows.Close();
  target.Close();
  cxProgressBar1->SetPosition(0);
}

void TFormUpdates::ImportGenBooks() {
  RunCurriculumImport({"Gen_Book",
                       {"Book_ID", "Book_Name", "ClubOrder_BookOrder", "Base_Club", "Book_Order", "Used_By_Grades",
                        "Required", "Req_Section_Count", "Verse_Count", "IsEntranceBooklet", "IsBibleReading",
                        "CountsInAccumAward", "Default_Award_Set", "Note", "Created", "Created_By", "Modified",
                        "Modified_By"},
                       {"Book_ID"},
                       false,
                       TFoundRow::Book});
}

void TFormUpdates::ImportGenSections() {
  RunCurriculumImport({"Gen_Section",
                       {"Section_ID", "Book_ID", "Unit_Order", "Section_Order", "Unit_Name", "Section_Num",
                        "Section_Name", "Section_Points", "Required", "Group_Name", "Award_1_Item_Number",
                        "Award_2_Item_Number", "Award_1", "Award_2", "Counts_In_Accum_Award", "Created", "Created_By",
                        "Modified", "Modified_By"},
                       {"Section_ID"},
                       true,
                       TFoundRow::Section});
}

void TFormUpdates::ImportGenBookAwards() {
  RunCurriculumImport({"Gen_Book_Award",
                       {"Book_ID", "Item_Number", "Award_Name", "Effective", "Expiration"},
                       {"Book_ID", "Item_Number"},
                       true,
                       TFoundRow::Unchanged});
}

void TFormUpdates::ImportGenBookClubs() {
  RunCurriculumImport(
      {"Gen_Book_Club", {"Book_ID", "Base_Club"}, {"Base_Club", "Book_ID"}, false, TFoundRow::Unchanged});
}

void TFormUpdates::ImportGenBookTranslations() {
  RunCurriculumImport({"Gen_Book_Translation",
                       {"Book_ID", "Translation", "Item_Number", "In_Use", "Note"},
                       {"Book_ID", "Translation"},
                       false,
                       TFoundRow::ItemNumber});
}

void TFormUpdates::ImportGenSectionGroups() {
  RunCurriculumImport({"Gen_Section_Group", {"Group_Name"}, {"Group_Name"}, false, TFoundRow::Unchanged});
}

void TFormUpdates::ImportGenSectionGroupAwards() {
  RunCurriculumImport({"Gen_Section_Group_Award",
                       {"Book_ID", "Award_Set", "Group_Name", "Item_Number", "Award_Name"},
                       {"Book_ID", "Award_Set", "Group_Name", "Item_Number"},
                       true,
                       TFoundRow::Unchanged});
}

void TFormUpdates::ImportGenAccumSectionAwards() {
  RunCurriculumImport({"Gen_Accum_Section_Award",
                       {"Book_ID", "Section_Count", "Award_Set", "Item_Number"},
                       {"Book_ID", "Section_Count", "Award_Set"},
                       true,
                       TFoundRow::Unchanged});
}

void TFormUpdates::CreateKioskTable() {
  auto kiosk = std::make_unique<ksdb::TKSDBTable>(nullptr);
  kiosk->SetDatabaseName(RavirDatabaseName);
  kiosk->SetTableName("Kiosk");
  kiosk->SetExclusive(true);
  if (kiosk->Exists()) return;
  ksdb::TKSDBFieldDefs& f = kiosk->FieldDefs();
  f.Clear();
  f.Add("User_ID", ftInteger);
  f.Add("Reset_Interval", ftSmallint);
  f.Add("AllowPrinting", ftBoolean);
  f.Add("Default_Label_Count", ftSmallint);
  f.Add("Instructions", ftMemo);
  f.Add("Created", ftDateTime);
  f.Add("Created_By", ftInteger);
  f.Add("Modified", ftDateTime);
  f.Add("Modified_By", ftInteger);
  kiosk->IndexDefs().Clear();
  kiosk->IndexDefs().Add("", "User_ID", TIndexOptions{ixPrimary, ixUnique});
  kiosk->CreateTable(0, 1, 0, false, {}, {}, 4096, 512);
}

void TFormUpdates::ImportShippedCurriculum() {
  ImportGenBooks();
  ImportGenSections();
  ImportGenBookTranslations();
  ImportGenBookClubs();
  ImportGenBookAwards();
  ImportGenSectionGroups();
  ImportGenSectionGroupAwards();
  ImportGenAccumSectionAwards();
}

}  // namespace ks

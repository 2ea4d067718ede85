#include "app/programme/handbook_propagation.h"

#include <algorithm>

#include "app/foundation/database_transaction.h"
#include "app/foundation/ravir_query.h"
#include "app/main/main_routines.h"
#include "engine/access/query.h"
#include "platform/data/fields.h"
#include "platform/runtime/sysutils.h"

namespace ks {

std::function<void(int32_t)> HandbookPropagationBeforeSections;

int32_t CountMemberBooks(int32_t aBook_ID) {
  TRavirQuery q("select count(*) from Book where Book_ID = :vBook_ID");
  q.Int("vBook_ID", aBook_ID);
  return q.IntScalar();
}

std::string RenameNotice(int32_t aMemberBooks, const std::string& aNewName) {
  if (aMemberBooks <= 0) return {};
  if (aMemberBooks == 1) return "One member is using this book, and it will be updated to the new Book Name: " + aNewName;
  return IntToStr(aMemberBooks) + " clubbers are using this book. \r\rAll of their records will be updated to the new Book Name: " +
         aNewName;
}

std::string SectionsNotice(int aSections) {
  return "The modifications made to " + IntToStr(aSections) +
         " generic Section record(s) have been propagated to the corresponding records of all assigned books. "
         "\r\rImportant! If you made changes to values in the \"Required\" or \"Points\" fields, you must run the "
         "\"Recalculate Total Points\" utility which is located under the Tools menu of the main application "
         "toolbar.";
}

void PropagateHandbookChanges(const THandbookPropagation& aChanges) {
  TDatabaseTransaction transaction;
  if (aChanges.BookChanged || !aChanges.OldName.empty()) {
    TRavirQuery book("select Book_Name, IsEntranceBooklet, Required from Gen_Book where Book_ID = :vBook_ID");
    book.Int("vBook_ID", aChanges.Book_ID);
    ksdb::TKSDBQuery& b = book.Open();
    if (!b.Eof()) {
      const std::string name = b.FieldByName("Book_Name")->AsString();
      const bool entrance = b.FieldByName("IsEntranceBooklet")->AsBoolean();
      const std::string required = b.FieldByName("Required")->AsString();
      b.Close();
      if (aChanges.BookChanged) {
        TRavirQuery flags("update Book set IsEntranceBooklet = :vEntrance, Required = :vRequired where Book_ID = :vBook_ID");
        flags.Bool("vEntrance", entrance).Str("vRequired", required).Int("vBook_ID", aChanges.Book_ID).Exec();
      }
      if (!aChanges.OldName.empty() && aChanges.OldName != name) {
        TRavirQuery books("update Book set Book_Name = :vName where Book_ID = :vBook_ID");
        books.Str("vName", name).Int("vBook_ID", aChanges.Book_ID).Exec();
        TRavirQuery persons(
            "update Person set Primary_Book = :vName where Primary_Book_ID = :vBook_ID and Primary_Book = :vOldName");
        persons.Str("vName", name).Int("vBook_ID", aChanges.Book_ID).Str("vOldName", aChanges.OldName).Exec();
      }
    }
  }
  if (HandbookPropagationBeforeSections) HandbookPropagationBeforeSections(aChanges.Book_ID);
  if (!aChanges.Sections.empty()) {
    TMainWindowRoutines* main = FormMain();
    if (main == nullptr) throw Exception("The main window's routines are not available");
    std::vector<int32_t> sections = aChanges.Sections;
    std::sort(sections.begin(), sections.end());
    sections.erase(std::unique(sections.begin(), sections.end()), sections.end());
    for (int32_t section : sections) main->UpdateMemberSection(section);
  }
  transaction.Commit();
}

}  // namespace ks

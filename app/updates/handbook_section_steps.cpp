// The handbook steps of the content updates: every member's book checked
// against the generic sections and its percentage, and the sections of two
// books added to the members who have them.
#include <set>
#include <string>
#include <vector>

#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/main_routines.h"
#include "app/updates/form_updates.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/data/fields.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"

namespace ks {

namespace {

const char* const kVerifyName = "FormDatabaseUtilitiesDlg.HandbookSectionVerification: ";
const char* const kAddName = "AddNewHandbookSection: ";

void LetStepMessagesThrough() {
  if (Application != nullptr) Application->ProcessMessages();
}

void StepPause(uint32_t Ms) {
  if (Application != nullptr) Application->Sleep(Ms);
}

// The generic sections of a book, in Section_ID order; Query2 of both steps.
void PrepareGenericSections(ksdb::TKSDBQuery& Query) {
  if (Query.Prepared()) return;
  Query.Close();
  Query.SetSQL("select Book_ID, Section_ID, Section_Name from Gen_Section where Book_ID = :vBook_ID order by "
               "Section_ID");
  Query.Prepare();
}

void ReopenSharedSection() {
  ksdb::TKSDBTable& section = *DM1()->tblSection;
  section.Close();
  section.Open();
}

void RefreshSharedSection() {
  ksdb::TKSDBTable& section = *DM1()->tblSection;
  if (section.Active()) section.Refresh();
}

void CloseShared(ksdb::TKSDBTable* Table) {
  if (Table->Active()) {
    if (IsEditMode(Table->State())) Table->Cancel();
    Table->Close();
  }
}

std::string PercentText(int32_t Value) { return std::to_string(Value); }

}  // namespace

int TFormUpdates::AddMissingSections(const std::string& BookRowsSql, bool Verifying, const std::vector<int>& BookIDs) {
  ksdb::TKSDBQuery& books = *Query1;
  books.Close();
  books.SetSQL(BookRowsSql);
  for (size_t i = 0; i < BookIDs.size(); ++i)
    books.ParamByName("vBook" + std::to_string(i + 1))->SetAsInteger(BookIDs[i]);
  books.Open();
  cxProgressBar1->SetMax(books.RecordCount());
  cxProgressBar1->SetPosition(0);
  ksdb::TKSDBQuery& generic = *Query2;
  ksdb::TKSDBQuery& stored = *Query3;
  stored.Close();
  stored.SetSQL("select Section_ID from Section where Person_ID = :vPerson_ID and Book_ID = :vBook_ID");
  stored.Prepare();
  int created = 0;
  for (; !books.Eof(); books.Next()) {
    const int32_t person = books.FieldByName("Person_ID")->AsInteger();
    const int32_t book = books.FieldByName("Book_ID")->AsInteger();
    std::set<int32_t> has;
    stored.Close();
    stored.ParamByName("vPerson_ID")->SetAsInteger(person);
    stored.ParamByName("vBook_ID")->SetAsInteger(book);
    stored.Open();
    for (; !stored.Eof(); stored.Next()) has.insert(stored.FieldByName("Section_ID")->AsInteger());
    stored.Close();
    generic.Close();
    generic.ParamByName("vBook_ID")->SetAsInteger(book);
    generic.Open();
    for (; !generic.Eof(); generic.Next()) {
      const int32_t section = generic.FieldByName("Section_ID")->AsInteger();
      if (has.count(section) != 0) continue;
      FormMain()->CreateSectionRecord(person, book, section);
      if (Verifying) {
        if (books.FieldByName("Completed")->AsString() == "Yes") {
          FormMain()->SetNewSectionAsCompleted(person, book, section,
                                               books.FieldByName("Completed_Date")->AsDateTime());
        }
        const std::string finding = books.FieldByName("Mailing_Name")->AsString() + " was missing " +
                                    generic.FieldByName("Section_Name")->AsString() + " from " +
                                    books.FieldByName("Book_Name")->AsString();
        AddLogLine("... " + finding);
        WriteErrorLog("Fixed: " + finding);
      }
      ++created;
      LetStepMessagesThrough();
      RefreshSharedSection();
    }
    generic.Close();
    cxProgressBar1->SetPosition(cxProgressBar1->Position() + 1);
    LetStepMessagesThrough();
  }
  books.Close();
  stored.UnPrepare();
  return created;
}

void TFormUpdates::CloseHandbookStepTables() {
  TDM1& dm = *DM1();
  for (ksdb::TKSDBTable* t : {dm.tblError_Log, dm.tblSection, dm.tblGen_Book, dm.tblGen_Section}) CloseShared(t);
  for (ksdb::TKSDBQuery* q : {Query1, Query2, Query3}) {
    q->Close();
    q->UnPrepare();
  }
}

void TFormUpdates::VerifyAllHandbookSections() {
  PrepareGenericSections(*Query2);
  ReopenSharedSection();
  AddLogLine(" ");
  AddLogLine("Verifying all Handbook Section records ...");
  LetStepMessagesThrough();
  int created = 0;
  try {
    // Every member's books, whatever his status.
    created = AddMissingSections(
        "select B.Person_ID, B.Book_ID, B.Book_Name, B.Completed, B.Completed_Date, P.Filing_Name, P.Mailing_Name "
        "from Book B inner join Person P on P.Person_ID = B.Person_ID order by P.Filing_Name",
        true);
    AddLogLine("Done.");

    AddLogLine(" ");
    AddLogLine("Verifying all Handbook percentages complete...");
    ksdb::TKSDBQuery& books = *Query1;
    books.Close();
    books.SetSQL("select Person_ID, Book_ID, Book_Name, Percent_Complete, Completed from Book where Person_Status in "
                 "(:vActive, :vVisitor)");
    books.ParamByName("vActive")->SetAsString("Active");
    books.ParamByName("vVisitor")->SetAsString("Visitor");
    books.Open();
    cxProgressBar1->SetMax(books.RecordCount());
    cxProgressBar1->SetPosition(0);
    // The member's row itself, edited and recomputed.
    ksdb::TKSDBTable& row = *Table2;
    row.Close();
    row.SetExclusive(false);
    row.SetTableName("Book");
    row.SetIndexName("");
    row.Open();
    for (; !books.Eof(); books.Next()) {
      const int32_t person = books.FieldByName("Person_ID")->AsInteger();
      const int32_t book = books.FieldByName("Book_ID")->AsInteger();
      const int32_t p = books.FieldByName("Percent_Complete")->AsInteger();
      const bool wasCompleted = books.FieldByName("Completed")->AsString() == "Yes";
      const std::string bookName = books.FieldByName("Book_Name")->AsString();
      if (!row.FindKey({Variant(person), Variant(book)})) continue;
      const std::string member = GetPersonFilingName(person);
      const std::string heading = "... " + bookName + " for " + member + " was ";
      if (p > 100) {
        row.Edit();
        row.FieldByName("Percent_Complete")->SetAsInteger(100);
        row.FieldByName("Modified")->SetAsDateTime(UiNow());
        row.FieldByName("Modified_By")->SetAsInteger(CurrentUserID());
        row.Post();
        AddLogLine(heading + "corrected from " + PercentText(p) + " to 100% complete.");
      }
      if (!wasCompleted) {
        FormMain()->UpdateBookPercentComplete(&row, false, true);
        const int32_t now = row.FieldByName("Percent_Complete")->AsInteger();
        if (now != p) AddLogLine(heading + "corrected from " + PercentText(p) + " to " + PercentText(now) + "% complete.");
      }
      // A book that reached 100% without being marked completed (the
      // recomputation marks it; the line tells the user so).
      if (!wasCompleted && row.FieldByName("Percent_Complete")->AsInteger() == 100) {
        const TDateTime date = FormMain()->GetLastCompletedReqSectionDate(person, book);
        row.Edit();
        row.FieldByName("Completed")->SetAsString("Yes");
        if (date == 0) row.FieldByName("Completed_Date")->Clear();
        else row.FieldByName("Completed_Date")->SetAsDateTime(date);
        row.FieldByName("Modified")->SetAsDateTime(UiNow());
        row.FieldByName("Modified_By")->SetAsInteger(CurrentUserID());
        row.Post();
        AddLogLine("... " + bookName + " for " + member + " showed " +
                   "100% but was not marked as \"Completed\" so this has been corrected.");
      }
      cxProgressBar1->SetPosition(cxProgressBar1->Position() + 1);
      LetStepMessagesThrough();
    }
    books.Close();
    row.Close();

    CloseHandbookStepTables();
    LetStepMessagesThrough();
    AddLogLine("Done.");
    AddLogLine(" ");
    if (created > 0) {
      AddLogLine(">>> IMPORTANT! As noted above, one or more handbook sections were missing. This procedure has "
                 "replaced the missing record(s) but you should review them to determine if they need to be marked "
                 "as completed. (If the book was already completed, then the newly inserted missing sections will "
                 "also be marked as completed.) If there are several, you may want to Save this log to you can use "
                 "it to follow up on the aforementioned clubbers.");
    }
    LetStepMessagesThrough();
    cxProgressBar1->SetPosition(0);
    StepPause(1000);
  } catch (const std::exception& E) {
    if (IsEditMode(Table2->State())) Table2->Cancel();
    Table2->Close();
    for (ksdb::TKSDBQuery* q : {Query1, Query2, Query3}) q->Close();
    WriteErrorLog(kVerifyName + std::string(E.what()));
    AddLogLine(" > Error: " + std::string(E.what()));
    CloseShared(DM1()->tblError_Log);
    CloseShared(DM1()->tblSection);
  }
}

void TFormUpdates::AddNewHandbookSection() {
  try {
    PrepareGenericSections(*Query2);
    ReopenSharedSection();
    AddLogLine(" ");
    AddLogLine("Adding the new Ravir GO sections to existing books...");
    LetStepMessagesThrough();
    AddMissingSections(
        "select B.Person_ID, B.Book_ID, B.Book_Name, B.Completed, B.Completed_Date, P.Filing_Name, P.Mailing_Name "
        "from Book B inner join Person P on P.Person_ID = B.Person_ID where B.Book_ID in (:vBook1, :vBook2) "
        "order by P.Filing_Name",
        false, {138, 157});
    CloseHandbookStepTables();
    LetStepMessagesThrough();
    cxProgressBar1->SetPosition(0);
    StepPause(1000);
  } catch (const std::exception& E) {
    for (ksdb::TKSDBQuery* q : {Query1, Query2, Query3}) q->Close();
    WriteErrorLog(kAddName + std::string(E.what()));
    AddLogLine(" > Error: " + std::string(E.what()));
    CloseShared(DM1()->tblError_Log);
    CloseShared(DM1()->tblSection);
  }
}

}  // namespace ks

// The optimize procedure's handbook checks: sections of books a member no
// longer has, missing sections, percentages and the primary handbook.
#include <algorithm>
#include <vector>

#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/main_routines.h"
#include "app/maintenance/database_utilities_dialog.h"
#include "app/maintenance/row_checks_common.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/data/fields.h"
#include "platform/runtime/sysutils.h"
#include "platform/runtime/variant.h"
#include "platform/ui/application.h"

namespace ks {

namespace {

const char* const kMissingSectionsImportant =
    ">>> IMPORTANT! As noted above, one or more handbook sections were missing. This procedure has replaced the "
    "missing record(s) but you should review them to determine if they need to be marked as completed. (If the book "
    "was already completed, then the newly inserted missing sections will also be marked as completed.) If there are "
    "several, you may want to Save this log to you can use it to follow up on the aforementioned clubbers.";

struct THandbookMember {
  int32_t ID;
  std::string Filing, Mailing;
};

std::vector<THandbookMember> HandbookMembersOf(const std::string& aSql, const std::string& aStatus) {
  std::vector<THandbookMember> members;
  TRavirQuery q(aSql);
  q.Str("vStatus", aStatus);
  for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next())
    members.push_back({r.FieldByName("Person_ID")->AsInteger(), r.FieldByName("Filing_Name")->AsString(),
                       r.FieldByName("Mailing_Name")->AsString()});
  return members;
}

// True when the recomputation would leave an open book as it is: the
// percentage of its completed required sections is already stored and not
// all of them are done.
bool PercentageStands(int32_t aPerson, int32_t aBook, int32_t aPercent) {
  const int32_t done = TRavirQuery(
                           "select count(*) from Section where Person_ID = :vPerson_ID and Book_ID = :vBook_ID and "
                           "Required = 'Yes' and Completed = 'Yes'")
                           .Int("vPerson_ID", aPerson)
                           .Int("vBook_ID", aBook)
                           .IntScalar();
  const int32_t required = TRavirQuery("select Req_Section_Count from Gen_Book where Book_ID = :vBook_ID")
                               .Int("vBook_ID", aBook)
                               .IntScalar();
  return required != 0 && done < required && done * 100 / required == aPercent;
}

}  // namespace

void TFormDatabaseUtilitiesDlg::BookAndSectionIntegrityCheck() {
  TDatabaseUtilitiesState& state = DatabaseUtilitiesState();
  SetStatus("Running Book and Section integrity check for all non-archived members...");
  AddLogLine("");
  AddLogLine("Now running a Book and Section integrity check for all non-archived members... ");
  const std::vector<THandbookMember> members = HandbookMembersOf(
      "select Person_ID, Filing_Name, Mailing_Name from Person where (Status is null) or (Status <> :vStatus) order "
      "by Filing_Name",
      "Archived");
  state.CancelRequested = false;
  StartTableProgress(members.size());
  int32_t fixed = 0;
  bool cancelled = false;
  for (const THandbookMember& m : members) {
    std::vector<int32_t> books;
    {
      TRavirQuery q(
          "select distinct Book_ID from Section S where S.Person_ID = :vPerson_ID and not S.Book_ID in (select "
          "B.Book_ID from Book B where B.Person_ID = :vPerson_ID) order by Book_ID");
      q.Int("vPerson_ID", m.ID);
      for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) books.push_back(r.FieldByName("Book_ID")->AsInteger());
    }
    if (!books.empty() && !LeftAsCheckedOut(m.ID, m.Mailing)) {
      for (int32_t book : books) {
        ++fixed;
        AddLogLine("... A problem is being fixed for " + m.Mailing);
        TRavirQuery("delete from Section where Person_ID = :vPerson_ID and Book_ID = :vBook_ID")
            .Int("vPerson_ID", m.ID)
            .Int("vBook_ID", book)
            .Exec();
      }
    }
    cxProgressBar1->StepBy(1);
    if (CancelConfirmed("Do you want to cancel the Book and Section Integrity check procedure?")) {
      cancelled = true;
      break;
    }
  }
  SetStatus("Book and Section integrity check completed");
  if (cancelled) AddLogLine("Book and Section integrity check was cancelled.");
  else if (fixed > 0) AddLogLine(IntToStr(fixed) + " problem(s) were found and fixed.");
  AddLogLine("Done.");
  cxProgressBar1->SetPosition(0);
  RowChecksPause(1000);
}

void TFormDatabaseUtilitiesDlg::VerifyHandbookSections() {
  TMainWindowRoutines& main = RowChecksMain();
  TDatabaseUtilitiesState& state = DatabaseUtilitiesState();
  SetStatus("Verifying all Handbook Sections for each Active or Visiting member...");
  AddLogLine(" ");
  AddLogLine("Verifying all Handbook Section records for each Active or Visiting member...");
  struct TBookRow {
    int32_t Person, Book;
    std::string Filing, Mailing, BookName, Completed;
    TDateTime CompletedDate;
  };
  std::vector<TBookRow> books;
  {
    TRavirQuery q(
        "select B.Person_ID, B.Book_ID, P.Filing_Name, P.Mailing_Name, B.Book_Name, B.Completed, B.Completed_Date "
        "from Book B, Person P where P.Person_ID = B.Person_ID and P.Status in ('Active', 'Visitor') order by "
        "Filing_Name, Book_ID");
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next())
      books.push_back({r.FieldByName("Person_ID")->AsInteger(), r.FieldByName("Book_ID")->AsInteger(),
                       r.FieldByName("Filing_Name")->AsString(), r.FieldByName("Mailing_Name")->AsString(),
                       r.FieldByName("Book_Name")->AsString(), r.FieldByName("Completed")->AsString(),
                       r.FieldByName("Completed_Date")->AsDateTime()});
  }
  state.CancelRequested = false;
  StartTableProgress(books.size());
  int32_t created = 0;
  bool cancelled = false;
  for (const TBookRow& b : books) {
    SetStatus("Now checking handbooks and sections for: " + b.Filing + " - " + b.BookName + "...  ");
    std::vector<std::pair<int32_t, std::string>> missing;
    {
      TRavirQuery q(
          "select G.Section_ID, G.Section_Name from Gen_Section G where G.Book_ID = :vBook_ID and not G.Section_ID "
          "in (select S.Section_ID from Section S where S.Person_ID = :vPerson_ID and S.Book_ID = :vBook_ID) order "
          "by Section_ID");
      q.Int("vBook_ID", b.Book).Int("vPerson_ID", b.Person);
      for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next())
        missing.emplace_back(r.FieldByName("Section_ID")->AsInteger(), r.FieldByName("Section_Name")->AsString());
    }
    if (!missing.empty() && !LeftAsCheckedOut(b.Person, b.Mailing)) {
      for (const auto& [section, name] : missing) {
        main.CreateSectionRecord(b.Person, b.Book, section);
        if (b.Completed == "Yes") main.SetNewSectionAsCompleted(b.Person, b.Book, section, b.CompletedDate);
        const std::string text = b.Mailing + " was missing " + name + " from " + b.BookName;
        AddLogLine("... " + text);
        WriteErrorLog("Fixed: " + text);
        ++created;
      }
    }
    cxProgressBar1->StepBy(1);
    if (CancelConfirmed("Do you want to cancel the Handbook Section verification procedure?")) {
      cancelled = true;
      break;
    }
  }
  AddLogLine("Done.");

  SetStatus("Verifying all Handbook percentages complete for each Active or Visiting member...");
  AddLogLine(" ");
  AddLogLine("Verifying all Handbook percentages complete...");
  std::vector<std::pair<int32_t, int32_t>> keys;
  {
    TRavirQuery q(
        "select Person_ID, Book_ID from Book where Person_Status in ('Active', 'Visitor') order by Person_ID, "
        "Book_ID");
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next())
      keys.emplace_back(r.FieldByName("Person_ID")->AsInteger(), r.FieldByName("Book_ID")->AsInteger());
  }
  StartTableProgress(keys.size());
  ksdb::TKSDBTable& book = *DM1()->tblBook;
  if (!book.Active()) book.Open();
  book.Refresh();
  for (const auto& [person, id] : keys) {
    if (!book.Locate("Person_ID;Book_ID", VarArrayOf({person, id}), {})) continue;
    const int32_t p = book.FieldByName("Percent_Complete")->AsInteger();
    const std::string name = book.FieldByName("Book_Name")->AsString();
    const std::string filing = GetPersonFilingName(person);
    if (p > 100) {
      book.Edit();
      book.FieldByName("Percent_Complete")->SetAsInteger(100);
      StampModified(&book);
      book.Post();
      AddLogLine("... " + name + " for " + filing + " was corrected from " + IntToStr(p) + " to 100% complete.");
    }
    if (book.FieldByName("Completed")->AsString() != "Yes" && !PercentageStands(person, id, p)) {
      main.UpdateBookPercentComplete(&book, false, false);
      const int32_t now = book.FieldByName("Percent_Complete")->AsInteger();
      if (now != p)
        AddLogLine("... " + name + " for " + filing + " was corrected from " + IntToStr(p) + " to " + IntToStr(now) +
                   "% complete.");
    }
    if (book.FieldByName("Percent_Complete")->AsInteger() == 100 && book.FieldByName("Completed")->AsString() != "Yes") {
      const TDateTime date = main.GetLastCompletedReqSectionDate(person, id);
      book.Edit();
      book.FieldByName("Completed")->SetAsString("Yes");
      if (date == 0) book.FieldByName("Completed_Date")->Clear();
      else book.FieldByName("Completed_Date")->SetAsDateTime(date);
      StampModified(&book);
      book.Post();
      AddLogLine("... " + name + " for " + filing +
                 " showed 100% but was not marked as \"Completed\" so this has been corrected.");
    }
    cxProgressBar1->StepBy(1);
    if (Application != nullptr) Application->ProcessMessages();
  }

  SetStatus("Handbook verification procedure completed successfully");
  if (cancelled) AddLogLine("Handbook verification was cancelled.");
  AddLogLine("Done.");
  AddLogLine(" ");
  if (created > 0) AddLogLine(kMissingSectionsImportant);
  cxProgressBar1->SetPosition(0);
  RowChecksPause(1000);
}

void TFormDatabaseUtilitiesDlg::ListMembersWithSeveralPrimaryBooks() {
  std::vector<std::pair<std::string, int32_t>> members;
  {
    TRavirQuery q(
        "select Person_ID, count(Book_ID) as Books from Book where IsPrimary = True group by Person_ID having "
        "count(Book_ID) > 1");
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) {
      const int32_t id = r.FieldByName("Person_ID")->AsInteger();
      members.emplace_back(GetPersonFilingName(id), id);
    }
  }
  std::sort(members.begin(), members.end());
  if (members.empty()) return;
  AddLogLine(" ");
  AddLogLine("Warning!: The following person(s) have more than one book marked as Primary.");
  AddLogLine("Solution: Open their member record and edit the assigned handbooks so that only one book is marked as "
             "the Primary.");
  AddLogLine(" ");
  AddLogLine("ID     Member Name");
  for (const auto& [filing, id] : members) AddLogLine(IntToStr(id) + "  " + filing);
}

void TFormDatabaseUtilitiesDlg::PrimaryBookVerification() {
  TDatabaseUtilitiesState& state = DatabaseUtilitiesState();
  SetStatus("Checking for members with more than one Primary Handbook...");
  AddLogLine("Now checking for members with more than one Primary Handbook...");
  ListMembersWithSeveralPrimaryBooks();
  AddLogLine("Done.");
  AddLogLine("");

  SetStatus("Verifying Primary Handbook values for each Active member...");
  AddLogLine("Verifying Primary Handbook values for all Active members...");
  const std::vector<THandbookMember> members = HandbookMembersOf(
      "select Person_ID, Filing_Name, Mailing_Name from Person where Status = :vStatus order by Filing_Name", "Active");
  state.CancelRequested = false;
  StartTableProgress(members.size());
  bool cancelled = false;
  for (const THandbookMember& m : members) {
    TRavirQuery primary("select Book_ID, Book_Name from Book where Person_ID = :vPerson_ID and IsPrimary = True");
    primary.Int("vPerson_ID", m.ID);
    ksdb::TKSDBQuery& r = primary.Open();
    if (primary.RowCount() == 1) {
      r.First();
      const int32_t id = r.FieldByName("Book_ID")->AsInteger();
      const std::string name = r.FieldByName("Book_Name")->AsString();
      TRavirQuery person("select Primary_Book_ID, Primary_Book from Person where Person_ID = :vPerson_ID");
      person.Int("vPerson_ID", m.ID);
      ksdb::TKSDBQuery& pr = person.Open();
      const bool stored = !pr.FieldByName("Primary_Book_ID")->IsNull();
      const int32_t old = pr.FieldByName("Primary_Book_ID")->AsInteger();
      const std::string oldName = pr.FieldByName("Primary_Book")->AsString();
      if (!stored || old != id) {
        TRavirQuery(
            "update Person set Primary_Book_ID = :vBook_ID, Primary_Book = :vBook_Name, Modified = :vModified, "
            "Modified_By = :vModified_By where Person_ID = :vPerson_ID")
            .Int("vBook_ID", id)
            .Str("vBook_Name", name)
            .Stamp("vModified", UiNow())
            .Int("vModified_By", CurrentUserID())
            .Int("vPerson_ID", m.ID)
            .Exec();
        AddLogLine("... " + m.Mailing + "'s person.primary_book corrected from \"" + oldName + "\" to \"" + name +
                   "\"");
      }
    }
    cxProgressBar1->StepBy(1);
    if (CancelConfirmed("Do you want to cancel the Primary Handbook verification procedure?")) {
      cancelled = true;
      break;
    }
  }
  SetStatus("Primary Handbook verification procedure completed successfully");
  if (cancelled) AddLogLine("Primary Handbook verification was cancelled.");
  AddLogLine("Done.");
  AddLogLine(" ");
  cxProgressBar1->SetPosition(0);
  RowChecksPause(1000);
}

}  // namespace ks

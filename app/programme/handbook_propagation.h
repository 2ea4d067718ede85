// The members' copies of a generic book after the book was saved: its
// flags, its name and its edited sections are carried into every member's
// Book and Section rows of it, all in one transaction.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ks {

struct THandbookPropagation {
  int32_t Book_ID = 0;
  // The book's row changed: its IsEntranceBooklet and Required reach the
  // members' books.
  bool BookChanged = false;
  // The name the book had before a rename; empty when it kept its name.
  std::string OldName;
  // The sections edited since the last save (a section named twice is
  // carried once).
  std::vector<int32_t> Sections;
};

// The members' Book rows of the book.
int32_t CountMemberBooks(int32_t aBook_ID);

// What a rename tells before it is carried out; empty for a book no member
// uses.
std::string RenameNotice(int32_t aMemberBooks, const std::string& aNewName);
// What is told once aSections edited sections were carried into the
// members' copies.
std::string SectionsNotice(int aSections);

// Carries aChanges into the members' copies in one transaction; on a
// failure nothing of it is kept and the failure is raised again.  A rename
// changes a member's Primary_Book only where Primary_Book_ID is this book
// and Primary_Book is the old name.
void PropagateHandbookChanges(const THandbookPropagation& aChanges);

// Called inside the transaction after the book's own rows and before the
// sections; empty in the program.
extern std::function<void(int32_t aBook_ID)> HandbookPropagationBeforeSections;

}  // namespace ks

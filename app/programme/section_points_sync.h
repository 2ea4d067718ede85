// Section point values of the generic books and of the members' copies of
// their sections.  A run sets the point value of the required and of the
// extra-credit generic sections of chosen books, then copies each generic
// section's value into the members' Section rows of that section.  Each
// book is done in one transaction, book after book: a failure rolls that
// book back and leaves the books before it done.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/runtime/datetime.h"

namespace ks {

struct TSectionPointsOptions {
  bool SetRequired = false;
  int RequiredPoints = 10;
  bool SetExtraCredit = false;
  int ExtraCreditPoints = 20;
  // False: every member copy ("All Sections*").  True: the incomplete
  // copies and those completed from From to To, both days included.
  bool SomeSections = false;
  TDateTime From = 0;
  TDateTime To = 0;
};

// What a run reports while it goes; any of them may be empty.
struct TSectionPointsFeedback {
  std::function<void(const std::string&)> Footnote;
  std::function<void(int aPosition, int aMax)> Progress;
  // The short pause between the generic update and the synchronisation.
  std::function<void()> Pause;
};

struct TSectionPointsResult {
  // Member copies of at least one book were synchronised.
  bool Synchronized = false;
  // The books done in full, in the order run.
  std::vector<int32_t> BooksDone;
  // Empty unless a book failed; that book and the ones after it are as
  // they were.
  std::string Error;
};

// Gives the generic sections of aBook_ID the values of aOptions' ticked
// boxes.  The rows changed.
int32_t UpdateGenericSectionPoints(int32_t aBook_ID, const TSectionPointsOptions& aOptions);

// Copies the point value of each generic section of aBook_ID into the
// members' copies that aOptions names.  The rows changed.
int32_t SynchronizeSectionPoints(int32_t aBook_ID, const TSectionPointsOptions& aOptions,
                                 const TSectionPointsFeedback& aFeedback = {});

// The generic update and the synchronisation of each book of aBooks, each
// book in one transaction.  Writes nothing to the error log and shows no
// box: the caller reports Error.
TSectionPointsResult RunSectionPointValues(const std::vector<int32_t>& aBooks, const TSectionPointsOptions& aOptions,
                                           const TSectionPointsFeedback& aFeedback = {});

// The completion message of a run with aOptions.
std::string SectionPointsCompleteMessage(const TSectionPointsOptions& aOptions);

// Called with each book's Book_ID inside its transaction, before its member
// copies are synchronised; empty in the program.
extern std::function<void(int32_t aBook_ID)> SectionPointsBeforeSync;

}  // namespace ks

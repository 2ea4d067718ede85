// A member's handbooks over the starting folder's curriculum: members of
// the test's own whose preferred translation is the church's ("KJV"),
// given books through AssignHandbookToMember with the books' KJV items
// ("KS" and the four digits of the book).
#pragma once

#include <memory>
#include <string>

#include "tests/app/main/section_fixture.h"

namespace kstest::foundation {

class HandbookTest : public SectionTest {
 protected:
  static std::string Item(int32_t aBook) {
    char text[16];
    std::snprintf(text, sizeof text, "KS%04d", static_cast<int>(aBook));
    return text;
  }
  // A member of the club whose translation is "KJV".
  int32_t Clubber(int32_t aID, const std::string& aFirst, const std::string& aClub) {
    Member(aID, aFirst, aClub);
    Exec("update Person set Translation = 'KJV' where Person_ID = " + std::to_string(aID));
    return aID;
  }
  bool Assign(int32_t aPerson, int32_t aBook, bool aPrimary = true) {
    return Main().AssignHandbookToMember(aBook, aPerson, 1, aPrimary ? 1 : 0, Item(aBook));
  }
  // A live result on the member's Book row.
  std::unique_ptr<ksdb::TKSDBQuery> BookRow(int32_t aPerson, int32_t aBook) {
    auto q = std::make_unique<ksdb::TKSDBQuery>(nullptr);
    q->SetDatabaseName(ks::RavirDatabaseName);
    q->SetSQL("select * from Book where Person_ID = " + std::to_string(aPerson) +
              " and Book_ID = " + std::to_string(aBook));
    q->SetRequestLive(true);
    q->Open();
    return q;
  }
  // Percent_Complete, Completed and Completed_Date of the member's book.
  std::string Progress(int32_t aPerson, int32_t aBook) {
    return Rows("select Percent_Complete, Completed, Completed_Date from Book where Person_ID = " +
                std::to_string(aPerson) + " and Book_ID = " + std::to_string(aBook));
  }
  // IsCurrent and IsPrimary of the member's book.
  std::string Flags(int32_t aPerson, int32_t aBook) {
    return Rows("select IsCurrent, IsPrimary from Book where Person_ID = " + std::to_string(aPerson) +
                " and Book_ID = " + std::to_string(aBook));
  }
  std::string PrimaryOf(int32_t aPerson) {
    return Rows("select Primary_Book, Primary_Book_ID from Person where Person_ID = " + std::to_string(aPerson));
  }
};

}  // namespace kstest::foundation

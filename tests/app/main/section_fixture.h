// Handbook progress over the starting folder's curriculum: a member gets a
// book by its Book row and the sections CreateSectionRecord copies from
// the curriculum; sections are completed and cleared by SQL, as a grid
// posts them, before the routine under test runs.
//
// The curriculum: book order * 100 + 1 is a club's entrance booklet (two
// sections), + 2 its handbook (four: "Unit 1" 1.1 and 1.2, "Unit 2" 2.1
// and 2.2).  Puggles 102 holds sections 3 to 6, Cubbies 202 9 to 12,
// Sparks 302 15 to 18 (award set "Jewels"), T&T 402 21 to 24, Trek 502
// 27 to 30; book 137 (T&T) sections 1301 to 1312 in three units of four.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tests/app/main/business_fixture.h"

namespace kstest::foundation {

class SectionTest : public BusinessTest {
 protected:
  static std::string Iso(ks::TDateTime aDate) { return IsoDate(aDate); }
  std::vector<int32_t> IDs(const std::string& aSql) {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(ks::RavirDatabaseName);
    q.SetSQL(aSql);
    q.Open();
    std::vector<int32_t> out;
    for (q.First(); !q.Eof(); q.Next()) out.push_back(q.Fields().Fields(0)->AsInteger());
    return out;
  }
  // The book's Book row and every curriculum section of it.
  void GiveBook(int32_t aPerson, int32_t aBook, const std::string& aSet = "Standard") {
    const std::string p = std::to_string(aPerson), b = std::to_string(aBook);
    Exec("insert into Book (Person_ID, Book_ID, Book_Name, Person_Status, Award_Set, IsPrimary, IsCurrent, "
         "Completed) values (" + p + ", " + b + ", 'Book " + b + "', 'Active', '" + aSet + "', True, True, 'No')");
    for (int32_t id : IDs("select Section_ID from Gen_Section where Book_ID = " + b + " order by Section_ID"))
      Main().CreateSectionRecord(aPerson, aBook, id);
  }
  void Complete(int32_t aPerson, int32_t aSection, ks::TDateTime aDate) {
    Exec("update Section set Completed = 'Yes', Completed_Date = '" + Iso(aDate) + "' where Person_ID = " +
         std::to_string(aPerson) + " and Section_ID = " + std::to_string(aSection));
  }
  void Clear(int32_t aPerson, int32_t aSection) {
    Exec("update Section set Completed = 'No', Completed_Date = NULL where Person_ID = " + std::to_string(aPerson) +
         " and Section_ID = " + std::to_string(aSection));
  }
};

}  // namespace kstest::foundation

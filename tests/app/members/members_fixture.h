// The member windows' tests: the business routines' fixture (club year
// 2026-2027, club date 2026-11-11, account 100, a household 9001 of the
// test's own) with this folder's windows registered.
#pragma once

#include "app/members/members_registration.h"
#include "tests/app/main/business_fixture.h"

namespace kstest::foundation {

class MembersTest : public BusinessTest {
 protected:
  void SetUp() override {
    BusinessTest::SetUp();
    ks::RegisterRegistrationWindows();
  }
};

}  // namespace kstest::foundation

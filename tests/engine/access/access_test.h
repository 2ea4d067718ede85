// What the access layer's tests share: a fixture that puts the process's one
// engine back to its defaults around each test, and the capture of every
// error text a test provokes, so that a check at the end of the run can
// look for keys in them.
#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <vector>

#include "engine/access/ksdbaccess.h"

namespace kstest::access {

// Every message ErrorOf has seen in this run.
std::vector<std::string>& CapturedErrors();

// The message F raises (captured), or "" when it raises nothing.
template <class F>
std::string ErrorOf(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    CapturedErrors().push_back(e.what());
    return e.what();
  }
  return std::string();
}

// The engine error code F raises, 0 for none or another exception.
template <class F>
int EngineErrorOf(F&& f) {
  try {
    f();
  } catch (const ksdb::EKSDBEngineError& e) {
    CapturedErrors().push_back(e.what());
    return e.ErrorCode();
  } catch (const std::exception& e) {
    CapturedErrors().push_back(e.what());
  }
  return 0;
}

class AccessTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetEngine(); }
  void TearDown() override { ResetEngine(); }
  // Inactive, default settings, no declarations, no handlers (engine events
  // included); the sessions
  // the test made are gone.
  static void ResetEngine();
  ksdb::TKSDBEngine& Engine() { return *ksdb::GetDefaultEngine(); }
};

}  // namespace kstest::access

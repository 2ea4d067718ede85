// Clean-up on a path that already carries an error of its own: the action
// runs, and a failure of its own is swallowed so that the first error is
// the one reported.
#pragma once

#include <exception>

namespace ksdb {

// Runs Action and swallows whatever it throws.
template <class Action>
void Quietly(Action&& action) {
  try {
    action();
  } catch (...) {
  }
}

// Runs Action and swallows an exception of the standard hierarchy (every
// error the engine raises); anything else goes on.
template <class Action>
void QuietlyOnFailure(Action&& action) {
  try {
    action();
  } catch (const std::exception&) {
  }
}

}  // namespace ksdb

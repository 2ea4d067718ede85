// Clean-up on a path that already carries an error of its own: the action
// runs, and a failure of its own is swallowed so that the first error is
// the one reported.
#pragma once

#include <exception>
#include <utility>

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

// The steps of a clean-up that must all run: each runs whatever the ones
// before it raised, and Raise then rethrows the first failure.
class TKSDBFirstFailure {
 public:
  template <class Action>
  void Run(Action&& action) {
    try {
      std::forward<Action>(action)();
    } catch (...) {
      if (!FFailure) FFailure = std::current_exception();
    }
  }
  bool Failed() const { return static_cast<bool>(FFailure); }
  void Raise() const {
    if (FFailure) std::rethrow_exception(FFailure);
  }

 private:
  std::exception_ptr FFailure;
};

}  // namespace ksdb

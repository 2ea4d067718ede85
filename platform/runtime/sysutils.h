// The runtime's exception classes.
//
// Every failure the program reports is an Exception (or a descendant) whose
// Message() is the English text the user sees.  EAbort is the silent abort:
// the application's dispatch swallows it without showing anything.
#pragma once

#include <exception>
#include <string>

namespace ks {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  ~Exception() override = default;

  const std::string& Message() const { return message_; }
  void SetMessage(std::string message) { message_ = std::move(message); }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// The silent abort.
class EAbort : public Exception {
 public:
  EAbort() : Exception("Operation aborted") {}
  explicit EAbort(std::string message) : Exception(std::move(message)) {}
};

// Raises the silent abort.
[[noreturn]] void Abort();

// The platform's database error, raised by the data-access classes.
class EDatabaseError : public Exception {
 public:
  using Exception::Exception;
};

// Raises EDatabaseError.  With a component name the message is prefixed as
// "%s: %s"; with an owner's name too, as "%s.%s: %s" (owner first).
[[noreturn]] void DatabaseError(const std::string& message);
[[noreturn]] void DatabaseError(const std::string& message, const std::string& componentName);
[[noreturn]] void DatabaseError(const std::string& message, const std::string& ownerName,
                                const std::string& componentName);

// The message text DatabaseError would raise, for callers that build first.
std::string DatabaseErrorText(const std::string& message, const std::string& ownerName,
                              const std::string& componentName);

}  // namespace ks

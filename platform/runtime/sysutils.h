// The runtime's exception classes.
//
// Every failure the program reports is an Exception (or a descendant) whose
// Message() is the English text the user sees.  EAbort is the silent abort:
// the application's dispatch swallows it without showing anything.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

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

// A text or value that does not convert ("'%s' is not a valid integer value").
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// The application's handler of exceptions that code catches to keep going
// (an event handler that failed inside a filter, say).  Until the desktop
// layer installs one, the default ignores EAbort and writes the message of
// anything else to standard error.
void SetApplicationExceptionHandler(std::function<void(const std::exception&)> handler);
void HandleApplicationException(const std::exception& e);

// A list index outside the list ("List index out of bounds (%d)").
class EListError : public Exception {
 public:
  using Exception::Exception;
};

// printf-style formatting into a std::string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Text routines over Windows-1252 bytes.  The case mapping is the fixed
// Windows-1252 table (ASCII letters, the accented Latin-1 letters and the
// few 0x8A..0x9F pairs), so it never depends on the process locale.
std::string UpperCase(const std::string& s);
std::string LowerCase(const std::string& s);
char UpCase(char c);
// <0, 0, >0 after mapping both sides to upper case.
int CompareText(std::string_view a, std::string_view b);
bool SameText(const std::string& a, const std::string& b);
std::string Trim(const std::string& s);       // spaces and control characters
std::string TrimLeft(const std::string& s);
std::string TrimRight(const std::string& s);

// Number texts.  The Str... routines raise EConvertError with the texts
// "'%s' is not a valid integer value" and "'%s' is not a valid floating point
// value"; the Try... routines answer false instead.
std::string IntToStr(int64_t value);
int32_t StrToInt(const std::string& s);
int64_t StrToInt64(const std::string& s);
int32_t StrToIntDef(const std::string& s, int32_t def);
bool TryStrToInt(const std::string& s, int32_t& value);
bool TryStrToInt64(const std::string& s, int64_t& value);

}  // namespace ks

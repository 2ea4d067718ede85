// The checks of a new password as it is typed, shared by the windows that
// set one: at least five characters, and a question when it is the name of
// the organisation whose clubs the program serves.
#pragma once

#include <string>

namespace ks {

inline constexpr size_t MinPasswordLength = 5;
inline constexpr const char* TooShortPasswordMessage = "The password must contain at least 5 characters.";

// Shows the error for a password shorter than five characters, or asks
// whether so weak a password is wanted; false when the user has to return
// to the field.
bool CheckNewPassword(const std::string& Typed);

}  // namespace ks

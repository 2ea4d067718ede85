// The one conversion pair between the program's Windows-1252 text and the
// UTF-8 of windows, file names and the console.
#pragma once

#include <optional>
#include <string>

namespace ks {

// Every Windows-1252 byte has a UTF-8 form; the five bytes the code page
// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of
// the same value so that no byte is lost on a round trip.
std::string Win1252ToUtf8(const std::string& text);

// Converts UTF-8 to Windows-1252.  Returns nothing when the text is not
// valid UTF-8 or holds a character Windows-1252 cannot hold: callers refuse
// such text rather than change it silently.
std::optional<std::string> Utf8ToWin1252(const std::string& text);

// As Utf8ToWin1252, replacing what cannot be held by '?' (for file names and
// messages from the operating system, where refusing is not an option).
std::string Utf8ToWin1252Lossy(const std::string& text);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates
// or code points past U+10FFFF).
bool IsValidUtf8(const std::string& text);

}  // namespace ks

// The line break of the program's message texts.
#pragma once

namespace ks {

inline constexpr const char* LineBreak = "\n";

}  // namespace ks

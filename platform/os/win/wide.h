// UTF-8 at our interfaces, UTF-16 at the system's: every name crosses here. The ANSI calls
// would read UTF-8 in the user's code page and fail on any name outside it.
#pragma once

#include <string>
#include <string_view>

namespace os::win {

// Invalid UTF-8 gives an empty string, which every caller treats as "no such path".
std::wstring widen(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string narrow(std::wstring_view text);
// The text of a system error code, without the trailing line break.
std::string errorText(unsigned long code);

}  // namespace os::win

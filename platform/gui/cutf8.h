// UTF-8 text as the toolkit edits and draws it. Text from patches and hosts may hold bytes that
// are not UTF-8: each such byte counts as one character of its own, so nothing is lost when the
// text is edited, and it is shown as U+FFFD (cairo refuses the whole string otherwise).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace utf8 {

// Bytes of the character starting at `pos`: a well-formed sequence (1..4) or 1 for a byte that
// does not start one; 0 at or past the end.
size_t charLength(std::string_view s, size_t pos);
// Start of the character before `pos` (0 at the start).
size_t previousChar(std::string_view s, size_t pos);
// Longest prefix of whole characters that is at most `maxBytes` long.
size_t fitPrefix(std::string_view s, size_t maxBytes);
bool isValid(std::string_view s);
// The text with every byte that is not part of a well-formed sequence replaced by U+FFFD.
std::string sanitize(std::string_view s);
// Up to 4 bytes into `out`; 0 for surrogates and values past U+10FFFF.
int encode(uint32_t codePoint, char* out);

}  // namespace utf8

/*
 * Byte-level UTF-8 helpers built on one decoder, charLength. Each byte that does not begin a
 * well-formed sequence counts as a character of one byte, so every forward walk advances at least
 * one byte and ends at the string's end. previousChar, fitPrefix, isValid and sanitize all walk
 * from the front with it, and encode goes the other way, from a code point to bytes.
 */
#include "platform/gui/cutf8.h"

namespace utf8 {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool inRange(unsigned char c, unsigned char lo, unsigned char hi) {
    return c >= lo && c <= hi;
}

}  // namespace

size_t charLength(std::string_view s, size_t pos) {
    if (pos >= s.size()) return 0;
    const auto at = [&](size_t i) -> unsigned char {
        // Bytes past the end read as 0, which fails every continuation range. A sequence cut short
        // by the end of the string therefore counts as one stray lead byte.
        return pos + i < s.size() ? static_cast<unsigned char>(s[pos + i]) : 0;
    };
    const unsigned char c = at(0);
    if (c < 0x80) return 1;
    // Second-byte ranges rule out overlong forms, surrogates and values past U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    size_t n = 0;
    if (inRange(c, 0xC2, 0xDF)) {
        n = 2;
    } else if (inRange(c, 0xE0, 0xEF)) {
        n = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (inRange(c, 0xF0, 0xF4)) {
        n = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 1;
    }
    // For example, E0 80 80 fails here, because the byte after E0 must be at least A0, and it
    // yields three one-byte characters.
    if (!inRange(at(1), lo, hi)) return 1;
    for (size_t i = 2; i < n; ++i) {
        if (!inRange(at(i), 0x80, 0xBF)) return 1;
    }
    return n;
}

size_t previousChar(std::string_view s, size_t pos) {
    // Boundaries depend on where decoding starts: walk from the front (texts are short).
    size_t start = 0;
    // This returns the last boundary strictly before pos. With "aé" (é at bytes 1–2), both pos 3
    // and pos 2 give 1, and a pos past the end gives the start of the last character.
    for (size_t i = 0; i < s.size() && i < pos; i += charLength(s, i)) start = i;
    return start;
}

size_t fitPrefix(std::string_view s, size_t maxBytes) {
    size_t end = 0;
    while (end < s.size()) {
        const size_t next = end + charLength(s, end);
        if (next > maxBytes) break;
        end = next;
    }
    return end;
}

bool isValid(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const size_t n = charLength(s, i);
        if (n == 1 && static_cast<unsigned char>(s[i]) >= 0x80) return false;
        i += n;
    }
    return true;
}

std::string sanitize(std::string_view s) {
    std::string out;
    // The output can exceed this, since each stray byte grows to three.
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const size_t n = charLength(s, i);
        if (n == 1 && static_cast<unsigned char>(s[i]) >= 0x80) {
            out += kReplacement;
        } else {
            out.append(s.substr(i, n));
        }
        i += n;
    }
    return out;
}

// out needs room for four bytes. On a 0 result nothing is written. For example, 0xE9 gives C3 A9,
// and 0x20AC gives E2 82 AC.
int encode(uint32_t cp, char* out) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    // This check sits after the two-byte case because every surrogate is at least 0x800.
    if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    if (cp > 0x10FFFF) return 0;
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

}  // namespace utf8

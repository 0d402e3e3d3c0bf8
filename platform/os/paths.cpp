// Path and name helpers that need no system call.
#include <algorithm>

#include "platform/os/files.h"
#include "platform/os/listing.h"

namespace os {

#ifdef _WIN32
// Windows accepts both '\\' and '/' when reading a path, but joinPath only ever adds
// kPathSeparator.
const char kPathSeparator = '\\';
const char kLibraryExtension[] = ".dll";
static bool isSeparator(char c) {
    return c == '\\' || c == '/';
}
#else
const char kPathSeparator = '/';
const char kLibraryExtension[] = ".so";
static bool isSeparator(char c) {
    return c == '/';
}
#endif

// Leading separators of b are dropped, and one is added only when needed, so joinPath("/a/", "/b")
// and joinPath("/a", "b") both give "/a/b".
std::string joinPath(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    size_t start = 0;
    while (start < b.size() && isSeparator(b[start])) ++start;
    std::string joined = a;
    if (!isSeparator(joined.back())) joined += kPathSeparator;
    joined.append(b, start, std::string::npos);
    return joined;
}

// Scans back for the last separator: "/x/y.txt" gives "/x/", and "y.txt" gives an empty string.
std::string folderOf(const std::string& path) {
    for (size_t i = path.size(); i > 0; --i) {
        if (isSeparator(path[i - 1])) return path.substr(0, i);
    }
    return {};
}

bool isAbsolutePath(const std::string& path) {
#ifdef _WIN32
    // A drive letter with its separator, or a server share; "\\x" alone is relative to the
    // current drive.
    if (path.size() >= 3 && path[1] == ':' && isSeparator(path[2])) return true;
    return path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1]);
#else
    return !path.empty() && path[0] == '/';
#endif
}

namespace {

// Only ASCII letters fold; the bytes of multibyte UTF-8 characters are compared exactly.
char foldCase(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Bytes of the UTF-8 character starting at pos; a stray byte counts as one character.
size_t characterLength(std::string_view text, size_t pos) {
    // The lead byte sets the expected length. Continuation bytes are then taken only while
    // present, so a cut-off sequence stops at the end of the text.
    const auto lead = static_cast<unsigned char>(text[pos]);
    size_t length = 1;
    if (lead >= 0xF0 && lead < 0xF8) {
        length = 4;
    } else if (lead >= 0xE0) {
        length = lead < 0xF0 ? 3 : 1;
    } else if (lead >= 0xC0) {
        length = 2;
    }
    size_t taken = 1;
    while (taken < length && pos + taken < text.size() &&
           (static_cast<unsigned char>(text[pos + taken]) & 0xC0) == 0x80) {
        ++taken;
    }
    return taken;
}

void sortNames(std::vector<std::string>& names) {
    // Without regard to ASCII case, as strcasecmp compares; ties by bytes.
    const auto folded = [](const std::string& a, const std::string& b) {
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
            const auto x = (unsigned char)foldCase(a[i]), y = (unsigned char)foldCase(b[i]);
            if (x != y) return int(x) - int(y);
        }
        // When two names are equal up to the shorter length, the shorter one sorts first.
        return int(a.size() > b.size()) - int(a.size() < b.size());
    };
    // Example: {"b", "a", "A"} sorts to {"A", "a", "b"}, because "A" and "a" fold equal and 'A' is
    // the smaller byte.
    std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        const int order = folded(a, b);
        return order != 0 ? order < 0 : a < b;
    });
}

}  // namespace

std::vector<std::string> listFiles(const std::string& folder, const std::string& pattern) {
    std::vector<std::string> names = detail::listEntries(folder, detail::EntryKind::file, pattern);
    sortNames(names);
    return names;
}

std::vector<std::string> listFolders(const std::string& folder) {
    std::vector<std::string> names = detail::listEntries(folder, detail::EntryKind::folder, "*");
    sortNames(names);
    return names;
}

bool matchesWildcard(std::string_view name, std::string_view pattern) {
    // This is tested before the general match, where "*.*" would require a dot in the name.
    if (pattern == "*.*") return true;
    // Greedy match that backs up to the last '*': linear in practice, never exponential.
    size_t n = 0, p = 0;
    size_t starPattern = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        // Trace of "*.kvp" on "Bass.kvp": the '*' remembers name position 0, and each mismatch
        // against '.' restarts one character later, until ".kvp" matches from position 4.
        if (p < pattern.size() && pattern[p] == '*') {
            starPattern = p++;
            starName = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            // '?' takes a whole UTF-8 character, so "?" matches "é" even though it is two bytes.
            n += characterLength(name, n);
            ++p;
        } else if (p < pattern.size() && foldCase(pattern[p]) == foldCase(name[n])) {
            ++n;
            ++p;
        } else if (starPattern != std::string_view::npos) {
            p = starPattern + 1;
            starName += characterLength(name, starName);
            n = starName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // Trailing '*'s match nothing, so "abc*" matches "abc".
    return p == pattern.size();
}

}  // namespace os

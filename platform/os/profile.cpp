// Profile files, parsed from the raw bytes on every call. Parsing keeps byte offsets into the
// file so a write can change one line and copy every other byte through unchanged.
#include "platform/os/profile.h"

#include <climits>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/os/files.h"

namespace os {
namespace {

#ifdef _WIN32
constexpr std::string_view kNewFileLineEnd = "\r\n";
#else
constexpr std::string_view kNewFileLineEnd = "\n";
#endif
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

enum class LineKind { blank, comment, section, key, other };

struct Line {
    size_t begin = 0;  // first byte of the line
    size_t end = 0;    // end of its text, before any "\r\n" or "\n"
    size_t next = 0;   // first byte of the following line
    LineKind kind = LineKind::blank;
    std::string_view name;   // section or key name, trimmed
    std::string_view value;  // key value, trimmed
    size_t valueBegin = 0;   // where a key's value text starts (after '=' and spaces)
    bool hasEquals = false;
};

// Splits the file into lines and classifies each. A NUL ends a line's meaningful text (the
// Windows calls see C strings); the bytes after it are still kept when writing.
class ProfileText {
public:
    explicit ProfileText(std::string_view text) : text_(text) {
        size_t pos = 0;
        if (text_.substr(0, kByteOrderMark.size()) == kByteOrderMark) pos = kByteOrderMark.size();
        while (pos < text_.size()) {
            Line line;
            line.begin = pos;
            const size_t newline = text_.find('\n', pos);
            line.end = newline == std::string_view::npos ? text_.size() : newline;
            line.next = newline == std::string_view::npos ? text_.size() : newline + 1;
            if (line.end > line.begin && text_[line.end - 1] == '\r') --line.end;
            classify(line);
            lines_.push_back(line);
            pos = line.next;
        }
    }

    const std::vector<Line>& lines() const { return lines_; }
    std::string_view text() const { return text_; }

    // Index of the first header naming the section, or -1.
    long findSection(std::string_view section) const {
        for (size_t i = 0; i < lines_.size(); ++i) {
            if (lines_[i].kind == LineKind::section && equalsNoCase(lines_[i].name, section)) {
                return long(i);
            }
        }
        return -1;
    }

    // Index of the first line of the key inside the section starting at header, or -1.
    long findKey(long header, std::string_view key) const {
        for (size_t i = size_t(header) + 1; i < lines_.size(); ++i) {
            if (lines_[i].kind == LineKind::section) break;
            if (lines_[i].kind == LineKind::key && equalsNoCase(lines_[i].name, key)) {
                return long(i);
            }
        }
        return -1;
    }

    // Last line of the section that is not blank (the header itself when it has none), so
    // keys added at its end go before the blank lines that separate it from the next one.
    long lastContentLine(long header) const {
        long last = header;
        for (size_t i = size_t(header) + 1; i < lines_.size(); ++i) {
            if (lines_[i].kind == LineKind::section) break;
            if (lines_[i].kind != LineKind::blank) last = long(i);
        }
        return last;
    }

    // The file's own line ending: that of its first line break.
    std::string_view lineEnd() const {
        const size_t newline = text_.find('\n');
        if (newline == std::string_view::npos) return kNewFileLineEnd;
        return (newline > 0 && text_[newline - 1] == '\r') ? "\r\n" : "\n";
    }

private:
    void classify(Line& line) const {
        std::string_view content = text_.substr(line.begin, line.end - line.begin);
        const size_t nul = content.find('\0');
        if (nul != std::string_view::npos) content = content.substr(0, nul);
        const std::string_view trimmed = trim(content);
        if (trimmed.empty()) {
            line.kind = LineKind::blank;
        } else if (trimmed.front() == ';') {
            line.kind = LineKind::comment;
        } else if (trimmed.front() == '[') {
            const size_t close = trimmed.rfind(']');
            if (close == std::string_view::npos) {
                line.kind = LineKind::other;
            } else {
                line.kind = LineKind::section;
                line.name = trim(trimmed.substr(1, close - 1));
            }
        } else {
            line.kind = LineKind::key;
            const size_t equals = content.find('=');
            if (equals == std::string_view::npos) {
                line.name = trimmed;
                line.valueBegin =
                    line.begin + size_t(trimmed.data() + trimmed.size() - content.data());
            } else {
                line.hasEquals = true;
                line.name = trim(content.substr(0, equals));
                const std::string_view rest = content.substr(equals + 1);
                line.value = trim(rest);
                size_t lead = 0;
                while (lead < rest.size() && isSpace(rest[lead])) ++lead;
                line.valueBegin = line.begin + equals + 1 + lead;
            }
        }
    }

    std::string_view text_;
    std::vector<Line> lines_;
};

std::string_view unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// Cut to the 260-byte buffer the Windows calls read into, backing off to a whole UTF-8
// character so the result stays valid text.
std::string_view limitLength(std::string_view value) {
    if (value.size() <= kMaxProfileValue) return value;
    size_t cut = kMaxProfileValue;
    while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
    return value.substr(0, cut);
}

// The stored value, or nullopt when the file, section or key is missing.
std::optional<std::string> lookUp(const std::string& section, const std::string& key,
                                  const std::string& path) {
    const std::string_view sectionName = trim(section);
    const std::string_view keyName = trim(key);
    if (keyName.empty()) return std::nullopt;
    const std::optional<std::string> contents = readFile(path);
    if (!contents) return std::nullopt;
    const ProfileText profile(*contents);
    const long header = profile.findSection(sectionName);
    if (header < 0) return std::nullopt;
    const long keyLine = profile.findKey(header, keyName);
    if (keyLine < 0) return std::nullopt;
    return std::string(limitLength(unquote(profile.lines()[size_t(keyLine)].value)));
}

bool hasLineBreakOrNul(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Quotes a value that would otherwise read back differently (surrounding spaces trimmed,
// surrounding quotes taken off).
std::string storedValue(std::string_view value) {
    const bool padded = !value.empty() && (isSpace(value.front()) || isSpace(value.back()));
    if (padded || unquote(value).size() != value.size()) {
        return "\"" + std::string(value) + "\"";
    }
    return std::string(value);
}

}  // namespace

std::string getProfileString(const std::string& section, const std::string& key,
                             const std::string& defaultValue, const std::string& path) {
    std::optional<std::string> value = lookUp(section, key, path);
    return value ? std::move(*value) : defaultValue;
}

int getProfileInt(const std::string& section, const std::string& key, int defaultValue,
                  const std::string& path) {
    const std::optional<std::string> value = lookUp(section, key, path);
    if (!value) return defaultValue;
    size_t pos = 0;
    bool negative = false;
    if (pos < value->size() && ((*value)[pos] == '-' || (*value)[pos] == '+')) {
        negative = (*value)[pos] == '-';
        ++pos;
    }
    // Accumulate the magnitude in 64 bits and stop growing once it is past the int range.
    const int64_t limit = negative ? -int64_t(INT_MIN) : int64_t(INT_MAX);
    int64_t magnitude = 0;
    for (; pos < value->size() && (*value)[pos] >= '0' && (*value)[pos] <= '9'; ++pos) {
        magnitude = magnitude * 10 + ((*value)[pos] - '0');
        if (magnitude > limit) magnitude = limit;
    }
    return int(negative ? -magnitude : magnitude);
}

bool writeProfileString(const std::string& section, const std::string& key,
                        const std::string& value, const std::string& path) {
    const std::string_view sectionName = trim(section);
    const std::string_view keyName = trim(key);
    // Anything here would either not read back or would break the file's structure.
    if (sectionName.empty() || keyName.empty() || hasLineBreakOrNul(section) ||
        hasLineBreakOrNul(key) || hasLineBreakOrNul(value) ||
        keyName.find('=') != std::string_view::npos || keyName.front() == ';' ||
        keyName.front() == '[') {
        return false;
    }

    std::string contents;
    if (fileExists(path)) {
        // Never replace a file we could not read: that would lose everything in it.
        std::optional<std::string> existing = readFile(path);
        if (!existing) return false;
        contents = std::move(*existing);
    }

    const ProfileText profile(contents);
    const std::string_view lineEnd = profile.lineEnd();
    const std::string keyValue = std::string(keyName) + "=" + storedValue(value);
    std::string updated;
    updated.reserve(contents.size() + keyValue.size() + sectionName.size() + 8);

    const long header = profile.findSection(sectionName);
    const long keyLine = header < 0 ? -1 : profile.findKey(header, keyName);
    if (keyLine >= 0) {
        // Keep the line's own spelling of the key and its spacing; replace the value only.
        const Line& line = profile.lines()[size_t(keyLine)];
        updated.append(contents, 0, line.valueBegin);
        if (!line.hasEquals) updated += '=';
        updated += storedValue(value);
        updated.append(contents, line.end, std::string::npos);
    } else if (header >= 0) {
        const Line& last = profile.lines()[size_t(profile.lastContentLine(header))];
        updated.append(contents, 0, last.next);
        // The section's last line may be the file's last, without a line break.
        if (last.next == 0 || contents[last.next - 1] != '\n') updated += lineEnd;
        updated += keyValue;
        updated += lineEnd;
        updated.append(contents, last.next, std::string::npos);
    } else {
        updated = contents;
        if (!updated.empty() && updated.back() != '\n') updated += lineEnd;
        updated += "[";
        updated += sectionName;
        updated += "]";
        updated += lineEnd;
        updated += keyValue;
        updated += lineEnd;
    }
    return writeFileAtomically(path, updated);
}

bool writeProfileInt(const std::string& section, const std::string& key, int value,
                     const std::string& path) {
    return writeProfileString(section, key, std::to_string(value), path);
}

}  // namespace os

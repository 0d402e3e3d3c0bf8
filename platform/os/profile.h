// Profile (".ini") files with the semantics of the Windows profile calls the editor was written
// against: case-insensitive, trimmed names and values, ';' comments, quoted values, first match
// wins, defaults for anything missing. Every call opens the file afresh.
#pragma once

#include <cstddef>
#include <string>

namespace os {

// Values longer than this many bytes are cut (the Windows calls read into 260-byte buffers).
constexpr size_t kMaxProfileValue = 259;

std::string getProfileString(const std::string& section, const std::string& key,
                             const std::string& defaultValue, const std::string& path);
// The value's leading decimal integer (optional sign, digits), saturated to the int range;
// a value without one reads as 0, a missing key as the default.
int getProfileInt(const std::string& section, const std::string& key, int defaultValue,
                  const std::string& path);

// Replaces the key's value in place, adds the key at the end of its section, or adds the
// section at the end of the file (creating the file, not its folder). Every other byte of the
// file is kept. False when the names or value cannot be stored so they read back (empty names,
// line breaks or NULs, '=' in a key) or the file cannot be read or written.
bool writeProfileString(const std::string& section, const std::string& key,
                        const std::string& value, const std::string& path);
bool writeProfileInt(const std::string& section, const std::string& key, int value,
                     const std::string& path);

}  // namespace os

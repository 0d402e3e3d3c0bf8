// The listing call each platform's file layer provides; the sorted listings of files.h are
// made from it. For platform/os only.
#pragma once

#include <string>
#include <vector>

namespace os::detail {

enum class EntryKind { file, folder };

// Names in the folder of that kind matching the pattern, in no particular order; links count as
// what they point to. Empty when the folder cannot be read.
std::vector<std::string> listEntries(const std::string& folder, EntryKind kind,
                                     const std::string& pattern);

}  // namespace os::detail

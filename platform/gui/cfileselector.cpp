// What the file selector checks on every platform; the dialogs themselves are the desktop's
// (x11/desktopdialog.cpp) or the system's (win32/filedialog.cpp).
#include "platform/gui/cfileselector.h"

#include <strings.h>

#include "platform/os/files.h"

namespace {

bool EndsWithSrp(const std::string& path) {
    return path.size() >= 4 && strcasecmp(path.c_str() + path.size() - 4, ".srp") == 0;
}

}  // namespace

std::string CFileSelector::checkedPath(std::string path, Kind k) {
    if (path.empty() || !os::isAbsolutePath(path) || path.back() == '/' ||
        path.back() == os::kPathSeparator)
        return {};
    if (path.find('\0') != std::string::npos) return {};
    if (k == Kind::kSave && !EndsWithSrp(path)) path += ".srp";
    if (path.size() >= kMaxPath) return {};
    if (!os::folderExists(os::folderOf(path)) || os::folderExists(path)) return {};
    if (k == Kind::kLoad && !os::fileExists(path)) return {};
    return path;
}

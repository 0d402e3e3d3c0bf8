#include <windows.h>
// After windows.h, which it needs.
#include <shlobj.h>

#include <atomic>

#include "platform/os/files.h"
#include "platform/os/listing.h"
#include "platform/os/win/wide.h"

namespace os {
namespace {

using win::narrow;
using win::widen;

bool isSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

// INVALID_FILE_ATTRIBUTES when there is no such path (or the name is no valid UTF-8).
DWORD attributesOf(const std::string& path) {
    const std::wstring wide = widen(path);
    return wide.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(wide.c_str());
}

// The attributes of what a link points to: opening follows it.
DWORD targetAttributes(const std::wstring& path) {
    HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return INVALID_FILE_ATTRIBUTES;
    BY_HANDLE_FILE_INFORMATION info{};
    const DWORD attributes =
        GetFileInformationByHandle(h, &info) ? info.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
    CloseHandle(h);
    return attributes;
}

}  // namespace

std::vector<std::string> detail::listEntries(const std::string& folder, detail::EntryKind kind,
                                             const std::string& pattern) {
    using detail::EntryKind;
    std::vector<std::string> names;
    const std::wstring wideFolder = widen(folder);
    if (wideFolder.empty()) return names;
    std::wstring search = wideFolder;
    if (!isSeparator(search.back())) search += L'\\';
    WIN32_FIND_DATAW found{};
    HANDLE find = FindFirstFileExW((search + L"*").c_str(), FindExInfoBasic, &found,
                                   FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring wideName = found.cFileName;
        if (wideName == L"." || wideName == L"..") continue;
        const std::string name = narrow(wideName);
        // The system's own matching also tries the short 8.3 names; ours sees the real ones.
        if (name.empty() || !matchesWildcard(name, pattern)) continue;
        DWORD attributes = found.dwFileAttributes;
        // Links count as what they point to, if anything.
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
            attributes = targetAttributes(search + wideName);
        if (attributes == INVALID_FILE_ATTRIBUTES) continue;
        const bool isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if ((kind == EntryKind::folder) == isFolder) names.push_back(name);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return names;
}

namespace {

struct Handle {
    HANDLE h;
    explicit Handle(HANDLE handle) : h(handle) {}
    ~Handle() {
        if (valid()) CloseHandle(h);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool valid() const { return h != INVALID_HANDLE_VALUE && h != nullptr; }
};

// The final path of an existing file (links followed), or empty.
std::wstring finalPath(const std::wstring& path) {
    Handle file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid()) return {};
    std::wstring resolved(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(file.h, resolved.data(), DWORD(resolved.size()), 0);
    if (length >= resolved.size()) {
        resolved.resize(length + 1);
        length = GetFinalPathNameByHandleW(file.h, resolved.data(), DWORD(resolved.size()), 0);
    }
    if (length == 0 || length >= resolved.size()) return {};
    resolved.resize(length);
    // "\\?\C:\..." to "C:\..."; "\\?\UNC\server\..." to "\\server\...".
    if (resolved.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\" + resolved.substr(7);
    if (resolved.rfind(L"\\\\?\\", 0) == 0) return resolved.substr(4);
    return resolved;
}

}  // namespace

bool fileExists(const std::string& path) {
    const DWORD attributes = attributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool folderExists(const std::string& path) {
    const DWORD attributes = attributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool isSymbolicLink(const std::string& path) {
    const std::wstring wide = widen(path);
    if (wide.empty()) return false;
    WIN32_FIND_DATAW found{};
    HANDLE find = FindFirstFileW(wide.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return false;
    FindClose(find);
    return (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
           found.dwReserved0 == IO_REPARSE_TAG_SYMLINK;
}

bool createFolder(const std::string& path) {
    const std::wstring wide = widen(path);
    if (wide.empty()) return false;
    // Make each missing ancestor in turn; one that appears meanwhile is as good as made. The
    // drive ("C:") or server share fails to be made and is passed over.
    for (size_t i = 1; i < wide.size(); ++i) {
        if (isSeparator(wide[i]) && !isSeparator(wide[i - 1]))
            CreateDirectoryW(wide.substr(0, i).c_str(), nullptr);
    }
    CreateDirectoryW(wide.c_str(), nullptr);
    return folderExists(path);
}

std::string documentsFolder() {
    wchar_t* path = nullptr;
    std::string folder;
    if (SHGetKnownFolderPath(FOLDERID_Documents, KF_FLAG_DONT_VERIFY, nullptr, &path) == S_OK)
        folder = narrow(path);
    CoTaskMemFree(path);
    return folder;
}

std::optional<std::string> readFile(const std::string& path, size_t maxBytes) {
    const std::wstring wide = widen(path);
    if (wide.empty()) return std::nullopt;
    // Others may go on writing, replacing or deleting the file while we read it.
    Handle file(CreateFileW(wide.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid() || GetFileType(file.h) != FILE_TYPE_DISK) return std::nullopt;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.h, &size) || uint64_t(size.QuadPart) > maxBytes) return std::nullopt;
    std::string contents(size_t(size.QuadPart), '\0');
    size_t filled = 0;
    for (;;) {
        // Read past the size asked for: the file may have grown since.
        if (filled == contents.size()) {
            if (contents.size() > maxBytes) break;
            contents.resize(std::min(maxBytes + 1, contents.size() + 4096));
        }
        DWORD got = 0;
        const DWORD want = DWORD(std::min<size_t>(contents.size() - filled, 1u << 30));
        if (!ReadFile(file.h, contents.data() + filled, want, &got, nullptr)) return std::nullopt;
        if (got == 0) break;
        filled += got;
    }
    if (filled > maxBytes) return std::nullopt;
    contents.resize(filled);
    return contents;
}

bool writeFileAtomically(const std::string& path, std::string_view contents) {
    std::wstring target = widen(path);
    if (target.empty() || isSeparator(target.back())) return false;
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        // Through a link its target is replaced; a folder is never replaced.
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            const std::wstring resolved = finalPath(target);
            if (!resolved.empty()) target = resolved;
        }
        if (GetFileAttributesW(target.c_str()) & FILE_ATTRIBUTE_DIRECTORY) return false;
    }

    // The temporary file sits in the same folder so the move cannot cross volumes.
    size_t cut = target.size();
    while (cut > 0 && !isSeparator(target[cut - 1]) && target[cut - 1] != L':') --cut;
    const std::wstring folder = target.substr(0, cut);
    static std::atomic<unsigned> counter{0};
    std::wstring temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = folder + L".kv-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                    std::to_wstring(counter.fetch_add(1)) + L".tmp";
        file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    if (file == INVALID_HANDLE_VALUE) return false;

    bool ok = true;
    while (ok && !contents.empty()) {
        DWORD written = 0;
        const DWORD chunk = DWORD(std::min<size_t>(contents.size(), 1u << 30));
        ok = WriteFile(file, contents.data(), chunk, &written, nullptr) && written > 0;
        contents.remove_prefix(written);
    }
    ok = ok && FlushFileBuffers(file);
    ok = CloseHandle(file) && ok;
    // ReplaceFile keeps the old file's attributes and permissions, as the POSIX version keeps
    // its mode; a file that is not there yet is simply moved into place.
    if (ok) {
        if (attributes == INVALID_FILE_ATTRIBUTES ||
            !ReplaceFileW(target.c_str(), temporary.c_str(), nullptr,
                          REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
            ok = MoveFileExW(temporary.c_str(), target.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        }
    }
    if (!ok) DeleteFileW(temporary.c_str());
    return ok;
}

}  // namespace os

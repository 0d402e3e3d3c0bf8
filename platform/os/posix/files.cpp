/*
 * Implements files.h on POSIX systems using stat, opendir/readdir, open/read/write and rename.
 * listEntries filters names with matchesWildcard before any stat call, and its results become the
 * sorted listings in paths.cpp. documentsFolder reads the XDG user-dirs.dirs file through readFile
 * and passes its text to documentsEntry. writeFileAtomically takes temporary names from a
 * process-wide atomic counter, writes through writeAll, then renames over the target.
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/os/files.h"
#include "platform/os/listing.h"

namespace os {
namespace {

bool statPath(const std::string& path, struct stat& info) {
    return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

}  // namespace

std::vector<std::string> detail::listEntries(const std::string& folder, detail::EntryKind kind,
                                             const std::string& pattern) {
    using detail::EntryKind;
    std::vector<std::string> names;
    if (folder.empty()) return names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        // The pattern is tested first, so stat runs only for names that could be returned.
        if (!matchesWildcard(name, pattern)) continue;
        // d_type is not filled on every file system, and links should count as what they
        // point to, so ask stat for anything that is not plainly a file or folder.
        bool isFile = entry->d_type == DT_REG;
        bool isFolder = entry->d_type == DT_DIR;
        // DT_UNKNOWN and DT_LNK entries land here; a link whose target is missing fails stat and
        // is counted as neither.
        if (!isFile && !isFolder) {
            struct stat info {};
            if (statPath(joinPath(folder, name), info)) {
                isFile = S_ISREG(info.st_mode);
                isFolder = S_ISDIR(info.st_mode);
            }
        }
        if ((kind == EntryKind::file && isFile) || (kind == EntryKind::folder && isFolder)) {
            names.push_back(name);
        }
    }
    ::closedir(dir);
    return names;
}

namespace {

// write may take only part of the buffer, so the loop resends the rest; an interrupted call is
// retried.
bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(size_t(written));
    }
    return true;
}

// Value of XDG_DOCUMENTS_DIR in a user-dirs.dirs file (shell syntax: NAME="$HOME/path"),
// with $HOME expanded; empty when it is not set to a usable absolute path.
std::string documentsEntry(const std::string& contents, const std::string& home) {
    // Example: with home "/home/u", the line XDG_DOCUMENTS_DIR="$HOME/Docs" yields "/home/u/Docs".
    std::string found;
    size_t pos = 0;
    while (pos < contents.size()) {
        size_t end = contents.find('\n', pos);
        if (end == std::string::npos) end = contents.size();
        std::string_view line(contents.data() + pos, end - pos);
        pos = end + 1;
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        constexpr std::string_view kName = "XDG_DOCUMENTS_DIR=";
        if (line.substr(0, kName.size()) != kName) continue;
        line.remove_prefix(kName.size());
        std::string value;
        if (!line.empty() && line.front() == '"') {
            for (size_t i = 1; i < line.size() && line[i] != '"'; ++i) {
                // Inside quotes a backslash takes the next character literally, so \" does not end
                // the value.
                if (line[i] == '\\' && i + 1 < line.size()) ++i;
                value += line[i];
            }
        } else {
            value.assign(line.begin(), std::find_if(line.begin(), line.end(), [](char c) {
                             return c == ' ' || c == '\t' || c == '\r' || c == '#';
                         }));
        }
        // $HOME expands only when followed by '/' or the end, so "$HOMEDIR/x" stays as written and
        // is then dropped for not starting with '/'.
        for (std::string_view prefix : {std::string_view("$HOME"), std::string_view("${HOME}")}) {
            if (value.compare(0, prefix.size(), prefix) == 0 &&
                (value.size() == prefix.size() || value[prefix.size()] == '/')) {
                value = home + value.substr(prefix.size());
                break;
            }
        }
        // Later lines win, as when the file is sourced by a shell.
        if (!value.empty() && value.front() == '/') found = value;
    }
    while (found.size() > 1 && found.back() == '/') found.pop_back();
    return found;
}

}  // namespace

bool fileExists(const std::string& path) {
    struct stat info {};
    return statPath(path, info) && S_ISREG(info.st_mode);
}

bool folderExists(const std::string& path) {
    struct stat info {};
    return statPath(path, info) && S_ISDIR(info.st_mode);
}

bool isSymbolicLink(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool createFolder(const std::string& path) {
    if (path.empty()) return false;
    // Make each missing ancestor in turn; one that appears meanwhile is as good as made.
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        // Searching from index 1 skips the root slash: for "/a/b/c" the parents tried are "/a"
        // then "/a/b", and a relative "a/b" gives "a".
        const std::string parent = path.substr(0, slash);
        if (!folderExists(parent)) ::mkdir(parent.c_str(), 0777);
    }
    if (!folderExists(path)) ::mkdir(path.c_str(), 0777);
    // mkdir results are not checked; this last test decides, so a folder made by someone else in
    // between also counts.
    return folderExists(path);
}

std::string documentsFolder() {
    const char* homeVariable = std::getenv("HOME");
    // An unset or empty HOME gives no documents folder at all, rather than a relative one.
    if (homeVariable == nullptr || homeVariable[0] == '\0') return {};
    std::string home = homeVariable;
    while (home.size() > 1 && home.back() == '/') home.pop_back();

    const char* configVariable = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is invalid and must be ignored.
    const std::string config = (configVariable != nullptr && configVariable[0] == '/')
                                   ? std::string(configVariable)
                                   : joinPath(home, ".config");
    // The settings file is read with a 1 MiB cap; a missing file or entry falls back to
    // $HOME/Documents.
    if (const auto contents = readFile(joinPath(config, "user-dirs.dirs"), 1u << 20)) {
        std::string configured = documentsEntry(*contents, home);
        if (!configured.empty()) return configured;
    }
    return joinPath(home, "Documents");
}

std::optional<std::string> readFile(const std::string& path, size_t maxBytes) {
    if (path.empty()) return std::nullopt;
    // O_NONBLOCK so that a FIFO in the file's place cannot hang us before the check below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    // fstat on the open descriptor checks the file actually opened, so a non-regular file, or one
    // already over maxBytes, is refused before reading.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || size_t(info.st_size) > maxBytes) {
        ::close(fd);
        return std::nullopt;
    }
    std::string contents;
    contents.resize(size_t(info.st_size));
    size_t filled = 0;
    for (;;) {
        // Read past the size stat gave: the file may have grown since.
        if (filled == contents.size()) {
            // The buffer never grows past maxBytes + 1, and filling that extra byte proves the
            // limit is exceeded. With maxBytes 10 and a 10-byte file, the buffer grows to 11, read
            // returns 0 and 10 bytes come back.
            if (contents.size() > maxBytes) break;
            contents.resize(std::min(maxBytes + 1, contents.size() + 4096));
        }
        const ssize_t got = ::read(fd, contents.data() + filled, contents.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0) break;
        filled += size_t(got);
    }
    ::close(fd);
    if (filled > maxBytes) return std::nullopt;
    contents.resize(filled);
    return contents;
}

bool writeFileAtomically(const std::string& path, std::string_view contents) {
    if (path.empty() || path.back() == '/') return false;
    std::string target = path;
    struct stat linkInfo {};
    // For a symbolic link, the rename targets its resolved path and the link stays in place; when
    // realpath fails, the link itself is replaced.
    if (::lstat(path.c_str(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode)) {
        if (char* resolved = ::realpath(path.c_str(), nullptr)) {
            target = resolved;
            std::free(resolved);
        }
    }

    // The temporary file sits in the same folder so the rename cannot cross file systems.
    static std::atomic<unsigned> counter{0};
    const std::string folder = folderOf(target);
    std::string temporary;
    int fd = -1;
    // O_EXCL makes each name a fresh file. A taken name (EEXIST) moves on to the next counter
    // value, for up to 100 tries, while any other error gives up.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = folder + ".kv-" + std::to_string(::getpid()) + "-" +
                    std::to_string(counter.fetch_add(1)) + ".tmp";
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;

    struct stat existing {};
    bool ok = true;
    // A target that exists but is not a regular file is never replaced; a regular one passes its
    // mode bits to the new file.
    if (::stat(target.c_str(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode))
            ok = false;
        else
            ::fchmod(fd, existing.st_mode & 07777);
    }
    // fsync runs before the rename, so the new contents are on disk before any reader can see them
    // under the name.
    ok = ok && writeAll(fd, contents) && ::fsync(fd) == 0;
    // close runs whether or not the earlier steps worked, and its own failure also fails the
    // write.
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    // On failure the temporary file is removed and the target keeps its old contents.
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    // Make the rename itself durable.
    const int folderFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

}  // namespace os

// Paths, folders and whole files. Paths are UTF-8 strings on every platform.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace os {

// Platform separator ('/' here, '\\' on Windows).
extern const char kPathSeparator;
// The extension of shared libraries (".so" here, ".dll" on Windows).
extern const char kLibraryExtension[];

bool fileExists(const std::string& path);
bool folderExists(const std::string& path);
// Whether the path itself is a symbolic link (whatever it points to, if anything).
bool isSymbolicLink(const std::string& path);
// Creates the folder and any missing parents; true when the folder exists afterwards.
bool createFolder(const std::string& path);

// Sorted names (not paths) of the regular files in the folder matching the wildcard pattern;
// empty when the folder cannot be read. Sorted without regard to case, ties by bytes.
std::vector<std::string> listFiles(const std::string& folder, const std::string& pattern = "*");
// Sorted names of the subfolders ("." and ".." left out).
std::vector<std::string> listFolders(const std::string& folder);

// '*' matches any run of characters, '?' exactly one (a whole UTF-8 character), letters match
// without regard to ASCII case, like the file search the editor was written against. "*.*"
// matches every name, dotted or not, for the same reason.
bool matchesWildcard(std::string_view name, std::string_view pattern);

// The user's documents folder (XDG_DOCUMENTS_DIR, else $HOME/Documents); empty when the home
// folder is unknown. The folder may not exist yet.
std::string documentsFolder();

// a + separator + b without doubling separators; either side empty gives the other.
std::string joinPath(const std::string& a, const std::string& b);
// The path cut after its last separator (separator kept); empty when there is none.
std::string folderOf(const std::string& path);
// Whether the path names the same place from any working folder ("/x"; "C:\x" or "\\server\x"
// on Windows).
bool isAbsolutePath(const std::string& path);

// Whole file contents; nullopt when it cannot be read or is larger than maxBytes.
std::optional<std::string> readFile(const std::string& path, size_t maxBytes = 64u << 20);
// Replaces the file so that readers see either the old or the new contents, never a mix:
// written to a temporary file beside it, flushed, then renamed over it. An existing file's
// permissions are kept; writing through a symbolic link replaces the link's target.
bool writeFileAtomically(const std::string& path, std::string_view contents);

}  // namespace os

// The preset library: the presets folder as a tree of folders and preset files, the preset that
// is current in it, stepping from preset to preset, and the naming of "Save As New Version".
// A plain model without views: the editor turns every folder into one menu. Not locked itself;
// the editor uses it under the rack model's lock. The display name of a path is
// PresetDisplayName (patches/PatchFormat.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace patches {

class PresetLibrary {
public:
    // A folder (with its children: subfolders first, then presets) or a preset file.
    class Entry {
    public:
        // What the menu shows: the folder's name, or the file name without its extension.
        const std::string& Text() const { return text_; }
        // The preset's real file name, extension included; empty for a folder.
        const std::string& FileName() const { return fileName_; }
        bool IsFolder() const { return folder_; }
        // The folder holding this entry; nullptr for the top level (the presets folder).
        const Entry* Parent() const { return parent_; }
        // Position among the parent's children, as in the parent's menu.
        size_t Index() const { return index_; }
        size_t Count() const { return children_.size(); }
        const Entry& Child(size_t i) const { return *children_[i]; }

    private:
        friend class PresetLibrary;
        std::string text_;
        std::string fileName_;
        bool folder_ = false;
        Entry* parent_ = nullptr;
        size_t index_ = 0;
        std::vector<std::unique_ptr<Entry>> children_;
    };

    // Folders nested deeper below the presets folder are not entered: a symbolic link that
    // leads back up would otherwise be followed for ever.
    static constexpr int kMaxDepth = 16;
    // Scanning stops taking folders past this many, so that several such links in one folder
    // cannot multiply into an endless menu.
    static constexpr int kMaxFolders = 10000;

    // The library of `presetsFolder` ('/' is appended when missing), scanned at once.
    explicit PresetLibrary(std::string presetsFolder);

    // Rebuilds the tree from disk; nothing is current afterwards. A missing or unreadable
    // presets folder gives an empty library; unreadable subfolders are shown empty.
    void Refresh();

    const std::string& Folder() const { return folder_; }
    const Entry& Root() const { return *root_; }
    // Grows whenever entries are added or rebuilt, so that menus built from the tree know to
    // be built again (entry pointers and indexes stay valid only while it is unchanged).
    uint64_t Revision() const { return revision_; }

    // The current preset, or nullptr.
    const Entry* Current() const { return current_; }
    // True for the current preset and every folder leading to it: the checked menu entries.
    bool IsChecked(const Entry& entry) const;
    // Makes a preset of this library current (a pick from the menu); nullptr or a folder makes
    // nothing current.
    void SetCurrent(const Entry* preset);

    // The full path: presets folder + every ancestor folder name + the file name.
    std::string PathOf(const Entry& entry) const;

    // Finds the preset at `path` and makes it current. Fails (nullptr, the current preset
    // unchanged) when the path does not lie inside the presets folder, has a ".." component or
    // names a folder or file without entry and `add` is false. With `add` the missing folders
    // and the preset are added in their sorted places (a preset just saved).
    const Entry* Select(const std::string& path, bool add);

    // The next (+1) or previous (-1) preset in menu order from the current one, made current:
    // into subfolders and out to the parents, without wrapping around. Nothing current starts
    // from the top level (+1 gives the first preset, -1 the last). nullptr, with nothing
    // changed, at either end.
    const Entry* Step(int direction);

private:
    void Scan(Entry& folder, const std::string& path, int depth, int& foldersLeft);
    Entry* FindOrAdd(Entry& folder, const std::string& name, bool isFolder, bool add);

    std::string folder_;
    std::unique_ptr<Entry> root_;
    const Entry* current_ = nullptr;
    uint64_t revision_ = 0;
};

// The path "Save As New Version" saves to: the file name's first '.' and everything after it
// become ".v<N>.srp", N one above the version the name carries (".v7" gives 8; no version, or
// one outside 1..999, gives 2) and then raised past every file or folder that already exists.
// Only the file name is looked at, never the folders above it. nullopt for an empty path, a
// path ending in '/', or when every version up to 1000 is taken.
std::optional<std::string> NextVersionPath(const std::string& path);

// The author line of the preset display: hidden for 5000 ms after the display timer was
// (re)started, then shown for 2000 ms, and so on; never for an author shorter than two
// characters.
constexpr int64_t kAuthorHiddenMs = 5000;
constexpr int64_t kAuthorShownMs = 2000;
bool AuthorLineShown(const std::string& author, int64_t msSinceRestart);

}  // namespace patches

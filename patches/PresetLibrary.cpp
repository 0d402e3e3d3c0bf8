/*
 * Keeps an in-memory tree of the presets folder and a cursor on the current preset. Refresh
 * rebuilds the tree through Scan, which adds the subfolders of each level before its .srp files.
 * Every Entry holds its parent and its index in that parent, which Step, PathOf and IsChecked
 * walk. Select maps a full path onto the tree, optionally inserting missing entries where a rescan
 * would place them, and makes the result current; revision_ grows when Refresh or FindOrAdd
 * changes the tree. NextVersionPath and AuthorLineShown are separate helpers for naming a new
 * preset version and for timing the author line.
 */
#include "patches/PresetLibrary.h"

#include <algorithm>
#include <cctype>

#include "platform/os/files.h"

namespace patches {
namespace {

// The highest version NextVersionPath proposes.
constexpr int kLastVersion = 1000;

// The order the folder listings give: without regard to case, ties by bytes.
bool ListedBefore(const std::string& a, const std::string& b) {
    // Case-insensitive first, so "apple" comes before "Banana"; a prefix comes before the longer
    // name, and names that differ only in case fall back to bytes, putting "B" before "b".
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const int x = std::tolower((unsigned char)a[i]), y = std::tolower((unsigned char)b[i]);
        if (x != y) return x < y;
    }
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// A preset's menu text: its file name without the extension.
std::string TextOfFile(const std::string& fileName) {
    // The last dot counts, so "Lead.v3.srp" gives "Lead.v3".
    const size_t dot = fileName.rfind('.');
    return dot == std::string::npos ? fileName : fileName.substr(0, dot);
}

// The first preset met from index `from` of the folder, walking in `direction` and entering
// subfolders from the matching end.
const PresetLibrary::Entry* FirstPreset(const PresetLibrary::Entry& folder, long from,
                                        int direction) {
    // Depth first: a subfolder is searched from its first child when walking forward and from its
    // last when walking back, and an empty subfolder yields nothing, so the walk moves on to its
    // sibling.
    for (long i = from; i >= 0 && i < (long)folder.Count(); i += direction) {
        const PresetLibrary::Entry& entry = folder.Child((size_t)i);
        if (!entry.IsFolder()) return &entry;
        const long start = direction > 0 ? 0 : (long)entry.Count() - 1;
        if (const PresetLibrary::Entry* found = FirstPreset(entry, start, direction)) return found;
    }
    return nullptr;
}

}  // namespace

PresetLibrary::PresetLibrary(std::string presetsFolder) : folder_(std::move(presetsFolder)) {
    // The trailing separator lets Scan append names directly and lets Select and PathOf treat
    // folder_ as a plain prefix.
    if (!folder_.empty() && folder_.back() != os::kPathSeparator) folder_ += os::kPathSeparator;
    Refresh();
}

void PresetLibrary::Refresh() {
    // Replacing root_ destroys every Entry of the old tree, so current_ is cleared and pointers
    // returned earlier no longer point into the tree.
    root_ = std::make_unique<Entry>();
    root_->folder_ = true;
    current_ = nullptr;
    ++revision_;
    // One folder budget for the whole scan, passed down by reference so nested scans draw on the
    // same count.
    int foldersLeft = kMaxFolders;
    if (!folder_.empty()) Scan(*root_, folder_, 0, foldersLeft);
}

void PresetLibrary::Scan(Entry& folder, const std::string& path, int depth, int& foldersLeft) {
    // At kMaxDepth subfolders are no longer entered, but files are still listed at every level
    // reached.
    if (depth < kMaxDepth) {
        for (const std::string& name : os::listFolders(path)) {
            if (name[0] == '.') continue;
            if (foldersLeft-- <= 0) break;
            auto child = std::make_unique<Entry>();
            child->text_ = name;
            child->folder_ = true;
            child->parent_ = &folder;
            // The index is the position the push below gives it, because children are appended in
            // order.
            child->index_ = folder.children_.size();
            Scan(*child, path + name + os::kPathSeparator, depth + 1, foldersLeft);
            folder.children_.push_back(std::move(child));
        }
    }
    for (const std::string& name : os::listFiles(path, "*.srp")) {
        auto child = std::make_unique<Entry>();
        // Drops the four characters of ".srp" to form the menu text.
        child->text_ = name.substr(0, name.size() - 4);
        child->fileName_ = name;
        child->parent_ = &folder;
        child->index_ = folder.children_.size();
        folder.children_.push_back(std::move(child));
    }
}

bool PresetLibrary::IsChecked(const Entry& entry) const {
    // True for the current preset and for every folder above it, up to the root.
    for (const Entry* e = current_; e != nullptr; e = e->parent_)
        if (e == &entry) return true;
    return false;
}

void PresetLibrary::SetCurrent(const Entry* preset) {
    // A folder or null clears the current preset, so current_ only ever points at a preset.
    current_ = preset != nullptr && !preset->IsFolder() ? preset : nullptr;
}

std::string PresetLibrary::PathOf(const Entry& entry) const {
    std::string path = entry.IsFolder() ? entry.text_ : entry.fileName_;
    // The walk stops below the root, whose text is no part of any path: preset Deep.srp in folder
    // Bass gives folder_ + "Bass" + separator + "Deep.srp", and the root itself gives folder_.
    for (const Entry* e = entry.parent_; e != nullptr && e->parent_ != nullptr; e = e->parent_)
        path = e->text_ + os::kPathSeparator + path;
    return entry.parent_ == nullptr ? folder_ : folder_ + path;
}

PresetLibrary::Entry* PresetLibrary::FindOrAdd(Entry& folder, const std::string& name,
                                               bool isFolder, bool add) {
    auto& children = folder.children_;
    // Folders are matched by text and presets by file name; a folder never matches a preset of the
    // same name.
    for (auto& child : children)
        if (child->folder_ == isFolder && (isFolder ? child->text_ : child->fileName_) == name)
            return child.get();
    if (!add) return nullptr;

    auto entry = std::make_unique<Entry>();
    entry->text_ = isFolder ? name : TextOfFile(name);
    entry->fileName_ = isFolder ? std::string() : name;
    entry->folder_ = isFolder;
    entry->parent_ = &folder;
    // Where a rescan would put it: folders before presets, each sorted as listed.
    const auto place = std::find_if(children.begin(), children.end(), [&](const auto& child) {
        // Finds the first child the new entry belongs before: a new folder goes before the first
        // preset, and a new preset never goes before a folder.
        if (child->folder_ != isFolder) return isFolder;
        return ListedBefore(name, isFolder ? child->text_ : child->fileName_);
    });
    Entry* added = children.insert(place, std::move(entry))->get();
    // The insertion shifts every later sibling, so all indexes are renumbered to keep Step's
    // neighbour arithmetic right.
    for (size_t i = 0; i < children.size(); ++i) children[i]->index_ = i;
    ++revision_;
    return added;
}

const PresetLibrary::Entry* PresetLibrary::Select(const std::string& path, bool add) {
    // Only paths strictly inside the presets folder can be selected.
    if (folder_.empty() || path.size() <= folder_.size() ||
        path.compare(0, folder_.size(), folder_) != 0)
        return nullptr;
    std::vector<std::string> parts;
    for (size_t start = folder_.size(); start <= path.size();) {
        size_t end = path.find(os::kPathSeparator, start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        // A doubled separator or "." names the same folder; ".." would leave the library.
        if (part == "..") return nullptr;
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
        start = end + 1;
    }
    // A path ending in a separator names a folder, not a preset.
    if (parts.empty() || path.back() == os::kPathSeparator) return nullptr;

    Entry* entry = root_.get();
    // Every part but the last is a folder; with add false a missing part ends the lookup and
    // current_ stays as it was.
    for (size_t i = 0; i < parts.size(); ++i) {
        const bool isFolder = i + 1 < parts.size();
        entry = FindOrAdd(*entry, parts[i], isFolder, add);
        if (entry == nullptr) return nullptr;
    }
    current_ = entry;
    return entry;
}

const PresetLibrary::Entry* PresetLibrary::Step(int direction) {
    direction = direction < 0 ? -1 : 1;
    const Entry* folder = current_ != nullptr ? current_->parent_ : root_.get();
    // Without a current preset the walk starts at the root's first child, or its last when walking
    // back.
    long from = current_ != nullptr ? (long)current_->index_ + direction
                                    : (direction > 0 ? 0 : (long)root_->Count() - 1);
    for (;;) {
        if (const Entry* found = FirstPreset(*folder, from, direction)) {
            current_ = found;
            return found;
        }
        // At the root there is no wrap-around: past the last or before the first preset, nullptr
        // is returned and current_ is left unchanged.
        if (folder->parent_ == nullptr) return nullptr;
        // Resumes at the neighbour of the folder just finished, one level up.
        from = (long)folder->index_ + direction;
        folder = folder->parent_;
    }
}

std::optional<std::string> NextVersionPath(const std::string& path) {
    const size_t slash = path.rfind(os::kPathSeparator);
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // A path ending in a separator has no file name to version.
    if (nameStart >= path.size()) return std::nullopt;

    // The first dot of the file name, so any later dots belong to the part that is replaced.
    size_t dot = path.find('.', nameStart);
    int version = 2;
    if (dot == std::string::npos) {
        dot = path.size();
    } else if (dot + 1 < path.size() && (path[dot + 1] == 'v' || path[dot + 1] == 'V')) {
        // Digits past the last version cannot give a usable one: stop counting there so that
        // a long number cannot overflow.
        long number = 0;
        for (size_t i = dot + 2; i < path.size() && std::isdigit((unsigned char)path[i]); ++i)
            number = std::min<long>(number * 10 + (path[i] - '0'), kLastVersion + 1);
        // Continues after the current version, so "Lead.v3.srp" starts at 4; no 'v' after the dot,
        // a bare "v", or a number of 1000 or more restarts at 2.
        version = number + 1 < 2 || number + 1 > kLastVersion ? 2 : int(number + 1);
    }

    // From "/p/Lead.v3.srp" the stem is "/p/Lead", giving "/p/Lead.v4.srp"; a name without a dot
    // keeps the whole path as stem.
    const std::string stem = path.substr(0, dot);
    for (; version <= kLastVersion; ++version) {
        std::string candidate = stem + ".v" + std::to_string(version) + ".srp";
        // A name taken by either a file or a folder is skipped; when every version up to 1000 is
        // taken the result is nullopt.
        if (!os::fileExists(candidate) && !os::folderExists(candidate)) return candidate;
    }
    return std::nullopt;
}

bool AuthorLineShown(const std::string& author, int64_t msSinceRestart) {
    // Characters, not bytes: a single accented letter is no author line either.
    const auto characters = std::count_if(author.begin(), author.end(),
                                          [](char c) { return ((unsigned char)c & 0xC0) != 0x80; });
    // Fewer than two characters, or a negative time, never shows.
    if (characters < 2 || msSinceRestart < 0) return false;
    // Each period shows nothing for kAuthorHiddenMs and then the author for kAuthorShownMs,
    // repeating from the restart.
    return msSinceRestart % (kAuthorHiddenMs + kAuthorShownMs) >= kAuthorHiddenMs;
}

}  // namespace patches

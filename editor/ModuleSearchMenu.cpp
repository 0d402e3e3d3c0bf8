/*
 * Turns an open module menu into a live search. Typed keys build a query, and each change rebuilds
 * the menu as a title line plus the module items that modulesearch::Find matches. The original
 * top-level entries are kept with a reference each, and Restore puts them back when the menu
 * closes or this object goes away.
 */
#include "editor/ModuleSearchMenu.h"

#include <algorithm>
#include <string>

#include "editor/ModuleSearch.h"

namespace {

// Drops the last UTF-8 character.
void PopCharacter(std::string& s) {
    while (!s.empty() && ((unsigned char)s.back() & 0xC0) == 0x80) s.pop_back();
    // UTF-8 continuation bytes (10xxxxxx) go first, then the lead byte: for "é", 0xC3 0xA9, both
    // bytes go.
    if (!s.empty()) s.pop_back();
}

}  // namespace

ModuleSearchMenu::ModuleSearchMenu(COptionMenu* m) : menu(m) {
    menu->setKeyListener(this);
}

ModuleSearchMenu::~ModuleSearchMenu() {
    Restore();
    menu->setKeyListener(nullptr);
}

void ModuleSearchMenu::Start() {
    query.clear();
    Show();
}

bool ModuleSearchMenu::menuKeyDown(COptionMenu*, const CKeyCode& key) {
    // Shortcuts are not typing.
    if (key.modifier & (kControl | kAlt | kApple)) return false;
    if (key.virt == kVKeyBack) {
        // Backspace outside a search is left to the menu.
        if (!Searching()) return false;
        PopCharacter(query);
    } else if (key.virt == kVKeySpace || key.character == ' ') {
        // Spaces only between words.
        if (query.empty()) return Searching();
        if (query.size() < kMaxQueryBytes) query += ' ';
    } else if (!key.virt && key.character > ' ' && key.character != 127 && key.text[0]) {
        // A character is added only if all of its bytes fit, so the query never ends in half a
        // UTF-8 character.
        if (query.size() + std::char_traits<char>::length(key.text) <= kMaxQueryBytes)
            query += key.text;
    } else {
        return false;
    }
    Show();
    return true;
}

void ModuleSearchMenu::menuClosed(COptionMenu*) {
    Restore();
}

void ModuleSearchMenu::Show() {
    // Only the first Show of a search keeps the original entries. remember() gives each one a
    // reference that outlives removeAllEntry below.
    if (!Searching()) {
        for (int i = 0; i < menu->getNbEntries(); ++i) {
            CMenuItem* item = menu->getEntry(i);
            item->remember();
            categories.push_back(item);
        }
    }
    // The classes in menu order: categories in turn, built-in classes before a library's.
    std::vector<CMenuItem*> items;
    std::vector<modulesearch::Candidate> candidates;
    for (CMenuItem* category : categories) {
        COptionMenu* sub = category->getSubmenu();
        for (int i = 0; sub && i < sub->getNbEntries(); ++i) {
            CMenuItem* item = sub->getEntry(i);
            // Only selectable items that carry user data become candidates. items and candidates
            // grow together, so an index from Find points into both.
            if (!item->isSelectable() || !item->getUserData()) continue;
            items.push_back(item);
            candidates.push_back({item->getTitle(), category->getTitle()});
        }
    }
    const std::vector<int> found = modulesearch::Find(query, candidates);

    menu->removeAllEntry();
    menu->addEntry(("Search: " + query).c_str(), CMenuItem::kDisabled);
    menu->addSeparator();
    const int shown = std::min((int)found.size(), kMaxResults);
    for (int i = 0; i < shown; ++i) {
        const CMenuItem* match = items[(size_t)found[(size_t)i]];
        // Each result carries the same user data as the submenu item it comes from.
        menu->addEntry(match->getTitle())->setUserData(match->getUserData());
    }
    if (query.empty())
        menu->addEntry("Type a name, number or category", CMenuItem::kDisabled);
    else if (found.empty())
        menu->addEntry("No module matches", CMenuItem::kDisabled);
    else if ((int)found.size() > shown)
        menu->addEntry((std::to_string(found.size() - (size_t)shown) + " more: type more").c_str(),
                       CMenuItem::kDisabled);
}

void ModuleSearchMenu::Restore() {
    if (!Searching()) return;
    menu->removeAllEntry();
    // The menu takes over the references held here.
    for (CMenuItem* item : categories) menu->addEntry(item);
    categories.clear();
    query.clear();
}

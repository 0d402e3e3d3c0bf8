// The module menu's search: typing while the module menu is open (or Ctrl+F) turns the menu
// into a short list of the built-in and library module classes whose number, name or category
// matches; the first match is hovered, so Enter places it, the arrows move along the list and a
// click places any entry, each as a pick from the categories would. The categories come back
// when the menu closes.
#pragma once

#include <string>
#include <vector>

#include "platform/gui/coptionmenu.h"

class ModuleSearchMenu : public CMenuKeyListener {
public:
    // Matches shown at most: a longer list is narrowed by typing more.
    static constexpr int kMaxResults = 12;
    static constexpr size_t kMaxQueryBytes = 40;

    // Listens to the module menu, whose entries are its categories with the classes below.
    explicit ModuleSearchMenu(COptionMenu* moduleMenu);
    // Puts the categories back and stops listening.
    ~ModuleSearchMenu() override;
    ModuleSearchMenu(const ModuleSearchMenu&) = delete;
    ModuleSearchMenu& operator=(const ModuleSearchMenu&) = delete;

    // Shows the search with nothing typed yet, for the menu about to open.
    void Start();
    bool Searching() const { return !categories.empty(); }
    const std::string& Query() const { return query; }

    bool menuKeyDown(COptionMenu* menu, const CKeyCode& key) override;
    void menuClosed(COptionMenu* menu) override;

private:
    void Show();
    void Restore();

    COptionMenu* menu;
    std::vector<CMenuItem*> categories;  // held while the search shows
    std::string query;
};

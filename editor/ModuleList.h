// A list of modules as the engine walks it: a plain array with the index of its last entry.
// Every module keeps its own position in each list (-1 when absent), so removal is O(1): the
// last entry moves into the hole. Appends and removals run under the plug-in's lock.
#pragma once

#include <cstdlib>

#include "framework/Module.h"

class ModuleList {
public:
    using Position = int Module::*;

    explicit ModuleList(Position position, int capacity = 50)
        : capacity(capacity), position(position) {
        items = static_cast<Module**>(std::calloc((size_t)capacity, sizeof(Module*)));
        scratch = static_cast<Module**>(std::calloc((size_t)capacity, sizeof(Module*)));
        if (!items || !scratch) {
            std::free(items);
            std::free(scratch);
            items = scratch = nullptr;
            this->capacity = 0;
        }
    }
    ~ModuleList() {
        std::free(items);
        std::free(scratch);
    }
    ModuleList(const ModuleList&) = delete;
    ModuleList& operator=(const ModuleList&) = delete;

    // Appends when absent; grows to twice the needed size when full. False when the module is
    // already listed or memory ran out (the list is then unchanged).
    bool Append(Module* m) {
        if (m->*position != -1) return false;
        if (top + 1 >= capacity && !Grow((top + 2) * 2)) return false;
        items[++top] = m;
        m->*position = top;
        return true;
    }

    bool Remove(Module* m) {
        int i = m->*position;
        if (i < 0 || i > top || items[i] != m) return false;
        Module* last = items[top];
        items[i] = last;
        last->*position = i;
        items[top--] = nullptr;
        m->*position = -1;
        return true;
    }

    // Undoes a Remove that left the module's place to the last entry: the module takes place i
    // back and that entry returns to the end. The module must be the list's last entry.
    bool Restore(Module* m, int i) {
        if (m->*position != top || i < 0 || i > top) return false;
        Module* displaced = items[i];
        items[i] = m;
        items[top] = displaced;
        displaced->*position = top;
        m->*position = i;
        return true;
    }

    bool Grow(int needed) {
        if (needed <= capacity) return true;
        auto* room = static_cast<Module**>(std::realloc(scratch, (size_t)needed * sizeof(Module*)));
        if (!room) return false;
        scratch = room;
        auto* grown = static_cast<Module**>(std::realloc(items, (size_t)needed * sizeof(Module*)));
        if (!grown) return false;
        for (int i = capacity; i < needed; ++i) grown[i] = nullptr;
        items = grown;
        capacity = needed;
        return true;
    }

    // Empties the list without touching the modules' positions (used before destruction, so
    // the engine stops touching modules at once).
    void Clear() { top = -1; }

    int Count() const { return top + 1; }
    Module* operator[](int i) const { return items[i]; }

    Module** items = nullptr;
    // As large as `items`: room for a subset the engine picks out under the lock.
    Module** scratch = nullptr;
    int top = -1;
    int capacity;

private:
    Position position;
};

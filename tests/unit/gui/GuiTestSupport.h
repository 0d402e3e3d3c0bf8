// Helpers shared by the view toolkit tests.
#pragma once

#include <string>
#include <vector>

#include "platform/gui/vstgui.h"

// Records every listener call as text, e.g. "begin", "value 0.5", "end".
class RecordingListener : public CControlListener {
public:
    void valueChanged(CControl* c) override { events.push_back("value " + fmt(c->getValue())); }
    int controlModifierClicked(CControl*, int buttons) override {
        events.push_back("modifier " + std::to_string(buttons));
        return takeModifiedClicks;
    }
    void controlBeginEdit(CControl*) override { events.push_back("begin"); }
    void controlEndEdit(CControl*) override { events.push_back("end"); }

    static std::string fmt(float v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g", v);
        return buf;
    }

    std::vector<std::string> events;
    int takeModifiedClicks = 0;
};

// Sets a flag when destroyed, so tests can see who released what.
class TrackedView : public CView {
public:
    TrackedView(const CRect& r, bool* destroyedFlag) : CView(r), destroyed(destroyedFlag) {}
    ~TrackedView() override {
        if (destroyed) *destroyed = true;
    }

private:
    bool* destroyed;
};

// A menu of words that keeps those containing what was typed, as a search list does.
class WordFilter : public CMenuKeyListener {
public:
    explicit WordFilter(COptionMenu* m) : menu(m) { show(); }
    bool menuKeyDown(COptionMenu*, const CKeyCode& key) override {
        if (key.virt == kVKeyBack && !typed.empty())
            typed.pop_back();
        else if (key.character >= 'a' && key.character <= 'z')
            typed += static_cast<char>(key.character);
        else
            return false;
        show();
        return true;
    }
    void menuClosed(COptionMenu*) override { ++closed; }
    void show() {
        menu->removeAllEntry();
        menu->addEntry(("> " + typed).c_str(), CMenuItem::kDisabled);
        for (const char* w : {"kick", "snare", "hat", "shaker"})
            if (std::string(w).find(typed) != std::string::npos) menu->addEntry(w);
    }
    COptionMenu* menu;
    std::string typed;
    int closed = 0;
};

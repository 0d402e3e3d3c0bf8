// A musician's whole session with real X events: the viewer opens the editor under a virtual
// X server, xdotool adds seven modules from the module menu (two found by typing), cables a
// voice, turns a knob and
// saves through the in-window file panel (no desktop file dialog on PATH); the saved patch
// then plays a note at its pitch through the renderer.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Support.h"
#include "framework/Catalogue.h"
#include "platform/gui/cdrawcontext.h"
#include "platform/gui/cmenupopup.h"
#include "platform/os/process.h"
#include "tests/common/XvfbServer.h"

// Last: its macros clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace support;
using json = nlohmann::json;

namespace {

using Clock = std::chrono::steady_clock;

// Where the editor puts things, in its window's coordinates.
constexpr int kRackLeft = 25, kRackTop = 40;
const CPoint kModuleButton(27, 20);
const CPoint kMainButton(328, 20);
// The menu buttons' bottom edge, where their popups open, and their left edges.
constexpr int kButtonBottom = 38, kModuleButtonLeft = 10, kMainButtonLeft = 311;
// A click this far below a row's top places a module there (it is held 97 pixels down).
constexpr int kPlaceY = kRackTop + 120;

void Pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Width of a popup level over these titles, measured as the popup measures it.
int LevelWidth(const std::vector<std::string>& titles) {
    COffscreenContext measure(1, 1);
    measure.setFont(CMenuSession::kFontSize);
    int width = 0;
    for (const std::string& t : titles)
        width = std::max(width, static_cast<int>(measure.getStringWidth(t.c_str())) + 1);
    return std::max(width + 48, 100);
}

// The module menu as the editor builds it: categories, then the built classes of each in
// catalogue order.
struct ModuleMenu {
    std::vector<std::string> categories;
    std::vector<std::vector<std::string>> entries;
    ModuleMenu() : entries(catalogue::kNumCategories) {
        for (int c = 0; c < catalogue::kNumCategories; ++c)
            categories.push_back(catalogue::CategoryName(c));
        for (int i = 0; i < catalogue::Count(); ++i) {
            const catalogue::Entry& e = catalogue::At(i);
            if (e.create && e.category >= 0 && e.category < catalogue::kNumCategories)
                entries[(size_t)e.category].push_back(e.name);
        }
    }
    // Category and row of a module, {-1, -1} when it is not in the menu.
    std::pair<int, int> Find(const std::string& name) const {
        for (size_t c = 0; c < entries.size(); ++c)
            for (size_t r = 0; r < entries[c].size(); ++r)
                if (entries[c][r] == name) return {(int)c, (int)r};
        return {-1, -1};
    }
};

// Jack centres of a module (by its short name, "S310"), from the layout listing.
std::map<std::string, CPoint> JacksOf(const std::string& module) {
    std::map<std::string, CPoint> jacks;
    std::ifstream in(KOVATINE_SOURCE_DIR "/tests/data/PanelLayouts.txt");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(module + " ", 0) != 0) continue;
        const size_t q1 = line.find('"'), q2 = line.find('"', q1 + 1), at = line.find("centre ");
        if (q1 == std::string::npos || q2 == std::string::npos || at == std::string::npos) continue;
        int x = 0, y = 0;
        if (std::sscanf(line.c_str() + at, "centre %d,%d", &x, &y) == 2)
            jacks[line.substr(q1 + 1, q2 - q1 - 1)] = CPoint(x, y);
    }
    return jacks;
}

class UserSession : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string xvfb = XvfbServer::find();
        if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
        if (os::findProgram("xdotool").empty()) GTEST_SKIP() << "xdotool is not installed";
        ASSERT_FALSE(server.start(xvfb).empty()) << "Xvfb did not start";
        dpy = XOpenDisplay(nullptr);
        ASSERT_NE(dpy, nullptr);
        home = tmp.path() + "/home";
        std::filesystem::create_directories(home + "/bin");
    }
    void TearDown() override {
        viewer.stop();
        if (dpy) XCloseDisplay(dpy);
    }

    // xdotool with these arguments; its output.
    std::string Xdo(const std::vector<std::string>& args) {
        std::vector<std::string> argv{"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        const ToolResult r = RunTool(argv);
        EXPECT_EQ(r.exit, 0) << "xdotool " << args[0] << ": " << r.err;
        return r.out;
    }
    // Waits up to `ms` for `done`; false when it never came.
    static bool PollFor(const std::function<bool()>& done, int ms = 5000) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            if (done()) return true;
            Pause(20);
        }
        return done();
    }

    // The colour on screen at a point of the editor's window.
    CColor Pixel(CPoint p) {
        XImage* image = XGetImage(dpy, DefaultRootWindow(dpy), origin.x + p.x, origin.y + p.y, 1, 1,
                                  AllPlanes, ZPixmap);
        if (!image) return CColor{};
        const unsigned long v = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return CColor{(uint8_t)(v >> 16), (uint8_t)(v >> 8), (uint8_t)v, 255};
    }
    static bool Same(const CColor& a, const CColor& b) {
        return a.red == b.red && a.green == b.green && a.blue == b.blue;
    }
    // Whether a popup level stands with its top-left corner at `corner`.
    bool PopupAt(CPoint corner) {
        return Same(Pixel(CPoint(corner.x + 40, corner.y + 2)), CMenuSession::kBackground);
    }

    void MoveTo(CPoint p) {
        Xdo({"mousemove", "--window", window, std::to_string(p.x), std::to_string(p.y)});
    }
    void ClickAt(CPoint p) {
        MoveTo(p);
        Pause(60);
        Xdo({"click", "1"});
        Pause(60);
    }
    // Press at `from`, move there in steps, release.
    void Drag(CPoint from, CPoint to) {
        MoveTo(from);
        Pause(40);
        Xdo({"mousedown", "1"});
        for (int i = 1; i <= 4; ++i) {
            Pause(40);
            MoveTo(CPoint(from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4));
        }
        Pause(60);
        Xdo({"mouseup", "1"});
        Pause(60);
    }

    // Opens a menu from its button; false when no popup appeared.
    bool OpenMenu(CPoint button, int left) {
        ClickAt(button);
        return PollFor([&] { return PopupAt(CPoint(left, kButtonBottom)); });
    }

    // Module menu -> category -> entry, then a click at `place` puts it there.
    void AddModule(const std::string& name, CPoint place) {
        const auto [category, row] = menu.Find(name);
        ASSERT_GE(category, 0) << name << " is not in the module menu";
        ASSERT_TRUE(OpenMenu(kModuleButton, kModuleButtonLeft)) << "module menu did not open";
        const int top =
            kButtonBottom + CMenuSession::kPadding + category * CMenuSession::kRowHeight;
        const int left = kModuleButtonLeft + LevelWidth(menu.categories) - 1;
        const auto& entries = menu.entries[(size_t)category];
        int subTop = top - CMenuSession::kPadding;
        const int subHeight =
            2 * CMenuSession::kPadding + (int)entries.size() * CMenuSession::kRowHeight;
        // Kept on the screen.
        subTop = std::min(subTop, screenHeight - origin.y - subHeight);
        MoveTo(CPoint(kModuleButtonLeft + 30, top + CMenuSession::kRowHeight / 2));
        ASSERT_TRUE(PollFor([&] { return PopupAt(CPoint(left, subTop)); }))
            << "the submenu " << menu.categories[(size_t)category] << " did not open";
        const CPoint entry(left + LevelWidth(entries) / 2, subTop + CMenuSession::kPadding +
                                                               row * CMenuSession::kRowHeight +
                                                               CMenuSession::kRowHeight / 2);
        ClickAt(entry);
        ASSERT_TRUE(PollFor([&] { return !PopupAt(CPoint(kModuleButtonLeft, kButtonBottom)); }))
            << "choosing " << name << " left the menu open";
        // The module follows the pointer; the next click places it.
        MoveTo(CPoint(place.x - 5, place.y));
        Pause(80);
        ClickAt(place);
    }

    // Types `query` into the module menu, opened by its button or by Ctrl+F; Enter takes the
    // first match and a click at `place` puts it there.
    void SearchModule(const std::string& query, bool ctrlF, CPoint place) {
        if (ctrlF) {
            Xdo({"key", "ctrl+f"});
            ASSERT_TRUE(PollFor([&] { return PopupAt(CPoint(kModuleButtonLeft, kButtonBottom)); }))
                << "Ctrl+F opened no search";
        } else {
            ASSERT_TRUE(OpenMenu(kModuleButton, kModuleButtonLeft)) << "module menu did not open";
        }
        Xdo({"type", "--delay", "20", query});
        Pause(100);
        Xdo({"key", "Return"});
        ASSERT_TRUE(PollFor([&] { return !PopupAt(CPoint(kModuleButtonLeft, kButtonBottom)); }))
            << "Enter left the search for \"" << query << "\" open";
        MoveTo(CPoint(place.x - 5, place.y));
        Pause(80);
        ClickAt(place);
    }

    ModuleMenu menu;
    XvfbServer server;
    Display* dpy = nullptr;
    TempFolder tmp{"kv-session-"};
    std::string home;
    os::ChildProcess viewer;
    std::string window;
    CPoint origin;
    int screenHeight = 1024;
};

TEST_F(UserSession, BuildsCablesAndSavesAVoiceWithTheMouseThatPlaysItsNote) {
    // The viewer in a home of its own, where no desktop file dialog can be found.
    ASSERT_TRUE(viewer.start(os::findProgram("env"), {"HOME=" + home, "PATH=" + home + "/bin",
                                                      "XDG_DOCUMENTS_DIR=" + home + "/Documents",
                                                      BuiltFile("kovatine-view")}))
        << "the viewer did not start";
    ASSERT_TRUE(PollFor(
        [&] {
            const ToolResult r = RunTool({"xdotool", "search", "--name", "^Kovatine$"});
            std::istringstream(r.out) >> window;
            return r.exit == 0 && !window.empty();
        },
        20000))
        << "the viewer's window never appeared";
    Window child = 0;
    int ox = 0, oy = 0;
    XTranslateCoordinates(dpy, std::stoul(window), DefaultRootWindow(dpy), 0, 0, &ox, &oy, &child);
    origin = CPoint(ox, oy);
    screenHeight = DisplayHeight(dpy, DefaultScreen(dpy));
    XWindowAttributes size{};
    XGetWindowAttributes(dpy, std::stoul(window), &size);
    // The editor has drawn its top bar.
    ASSERT_TRUE(PollFor(
        [&] {
            return !Same(Pixel(kModuleButton), CColor{0, 0, 0, 255});
        },
        20000))
        << "the editor never drew into the viewer's window";

    struct Placed {
        const char* name;
        int x;                         // rack x, a multiple of the 12-pixel grid
        const char* search = nullptr;  // typed into the module menu instead of picking
        bool ctrlF = false;            // the search opened by Ctrl+F
    };
    const Placed modules[] = {{"SA03 MIDI/Sync From DAW", 0},
                              {"SD02 MIDI-CV/Sync", 60},
                              {"S310 VCO", 168},
                              {"S201 VCF", 300},
                              {"S500 ADSR", 408},
                              {"S404 VCA", 516, "s404", true},
                              {"SA02 2 DAW", 624, "2 daw"}};
    std::map<std::string, int> at;  // short name -> rack x
    for (const Placed& m : modules) {
        SCOPED_TRACE(m.name);
        const catalogue::Entry* e = catalogue::Find(m.name, catalogue::kVendor);
        ASSERT_NE(e, nullptr);
        // Held a third of its width right of its left edge.
        const CPoint place(kRackLeft + m.x + e->width / 3 + 4, kPlaceY);
        if (m.search)
            SearchModule(m.search, m.ctrlF, place);
        else
            AddModule(m.name, place);
        if (HasFatalFailure()) return;
        at[std::string(m.name).substr(0, 4)] = m.x;
    }
    auto jack = [&](const std::string& module, const std::string& label) {
        const std::map<std::string, CPoint> jacks = JacksOf(module);
        const auto it = jacks.find(label);
        EXPECT_NE(it, jacks.end()) << module << " has no jack " << label;
        const CPoint c = it == jacks.end() ? CPoint() : it->second;
        return CPoint(kRackLeft + at[module] + c.x, kRackTop + c.y);
    };
    struct Cable {
        const char *from, *out, *to, *in;
    };
    const Cable cables[] = {
        {"SA03", "MIDI out", "SD02", "MIDI in"}, {"SD02", "Note", "S310", "CV"},
        {"SD02", "Gate", "S500", "Gate"},        {"S310", "saw", "S201", "Audio In"},
        {"S201", "Output", "S404", "Input 1"},   {"S500", "Output", "S404", "CV"},
        {"S404", "Out1", "SA02", "In L"},        {"S404", "Out1", "SA02", "In R"},
    };
    for (const Cable& c : cables) Drag(jack(c.from, c.out), jack(c.to, c.in));
    // Knobs turned up by dragging up and right: S404's "CV" (how far the envelope opens it)
    // and S500's sustain, so the note holds.
    struct Knob {
        const char *module, *label;
        CPoint centre;  // on the panel
    };
    const Knob knobs[] = {{"S404", "CV", CPoint(62, 141)}, {"S500", "S", CPoint(62, 184)}};
    for (const Knob& k : knobs) {
        const CPoint p(kRackLeft + at[k.module] + k.centre.x, kRackTop + k.centre.y);
        Drag(p, CPoint(p.x + 150, p.y - 150));
    }

    // Main menu -> "Save As..." (its third entry) -> the panel: a name, Enter.
    // The panel opens centred over the editor: its list covers the middle.
    const CPoint middle(size.width / 2, size.height / 2);
    const CColor rackThere = Pixel(middle);
    ASSERT_TRUE(OpenMenu(kMainButton, kMainButtonLeft)) << "main menu did not open";
    ClickAt(CPoint(kMainButtonLeft + 40,
                   kButtonBottom + CMenuSession::kPadding + 2 * CMenuSession::kRowHeight + 10));
    ASSERT_TRUE(PollFor([&] { return !PopupAt(CPoint(kMainButtonLeft, kButtonBottom)); }))
        << "\"Save As...\" left the main menu open";
    ASSERT_TRUE(PollFor([&] { return !Same(Pixel(middle), rackThere); }))
        << "\"Save As...\" opened no file panel";
    Xdo({"key", "End"});
    for (int i = 0; i < 12; ++i) Xdo({"key", "BackSpace"});
    Xdo({"type", "--delay", "20", "Session Voice"});
    Xdo({"key", "Return"});
    std::string saved;
    PollFor(
        [&] {
            for (const auto& e : std::filesystem::recursive_directory_iterator(home))
                if (e.path().filename() == "Session Voice.srp") saved = e.path().string();
            return !saved.empty();
        },
        5000);
    ASSERT_FALSE(saved.empty()) << "the panel saved no \"Session Voice.srp\" under the home folder";
    viewer.stop();

    // The saved rack holds every module where it was placed, every cable and the knob.
    const ToolResult dump = RunTool({BuiltFile("kovatine-patch"), "dump", saved});
    ASSERT_EQ(dump.exit, 0) << dump.err;
    const json patch = json::parse(dump.out);
    std::map<int, std::string> byIndex;
    for (const Placed& m : modules) {
        bool found = false;
        for (size_t i = 0; i < patch["modules"].size(); ++i) {
            const json& saved = patch["modules"][i];
            if (saved["name"] == m.name) {
                found = true;
                byIndex[(int)i] = std::string(m.name).substr(0, 4);
                EXPECT_EQ(saved["x"], m.x) << m.name << " placed off its spot";
                EXPECT_EQ(saved["y"], 0) << m.name << " placed off the first row";
            }
        }
        EXPECT_TRUE(found) << "adding " << m.name << " from the module menu left no module";
    }
    EXPECT_EQ(patch["modules"].size(), std::size(modules));
    for (const Cable& c : cables) {
        bool found = false;
        for (const json& saved : patch["cables"])
            found |= byIndex[saved["from"]["module"]] == c.from && saved["from"]["jack"] == c.out &&
                     byIndex[saved["to"]["module"]] == c.to && saved["to"]["jack"] == c.in;
        EXPECT_TRUE(found) << "dragging " << c.from << " " << c.out << " -> " << c.to << " " << c.in
                           << " made no cable";
    }
    for (const Knob& k : knobs)
        for (size_t i = 0; i < patch["modules"].size(); ++i)
            if (byIndex[(int)i] == k.module) {
                EXPECT_GT(patch["modules"][i]["controls"][k.label].get<double>(), 0.6)
                    << "the drag did not turn " << k.module << "'s " << k.label << " knob up";
            }
    if (HasFailure()) {
        ADD_FAILURE() << "the saved patch:\n" << patch["cables"].dump(1);
        return;
    }

    // One A4 for a second at 120 BPM.
    const std::string midi = tmp.path() + "/a4.mid", wav = tmp.path() + "/a4.wav";
    const Bytes notes = MidiFile(480, {{0, 120.0}}, {{0, 0x90, 69, 100}, {960, 0x80, 69, 0}}, 960);
    ASSERT_TRUE(writeBytes(midi, std::string_view((const char*)notes.data(), notes.size())));
    const ToolResult render =
        RunTool({BuiltFile("kovatine-render"), "--patch", saved, "--midi", midi, "--out", wav});
    ASSERT_EQ(render.exit, 0) << render.err;
    const Wav sound = ReadWav(wav);
    ASSERT_GT(sound.frames(), (size_t)sound.rate / 2);
    // Upward zero crossings of the left channel while the note holds.
    const size_t from = (size_t)sound.rate / 20, to = (size_t)sound.rate * 9 / 10;
    double first = -1, last = -1, energy = 0;
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i) {
        const float a = sound.at(i - 1, 0), b = sound.at(i, 0);
        energy += (double)b * b;
        if (a < 0 && b >= 0) {
            const double t = (double)(i - 1) + a / (double)(a - b);
            if (first < 0) first = t;
            last = t;
            ++crossings;
        }
    }
    const double rms = std::sqrt(energy / (double)(to - from));
    EXPECT_GT(rms, 0.01) << "the saved voice is silent";
    ASSERT_GT(crossings, 10);
    const double hz = (crossings - 1) / (last - first) * sound.rate;
    EXPECT_NEAR(hz, 440.0, 4.4) << "the note sounds at the wrong pitch";
}

}  // namespace

// The editor in a real X server: a virtual one (Xvfb) started by the test, a parent window made
// by the test as a host makes one, effEditOpen / effEditIdle / effEditClose through the plug-in's
// published interface, and screenshots read back from the server. Skipped only when Xvfb is not
// installed. libX11 is loaded at run time, as the plug-in library itself brings it along.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Support.h"
#include "editor/RackAccess.h"
#include "tests/common/AudioThread.h"
#include "tests/common/XvfbServer.h"
#include "tools/vsthost/plugin.h"

// Last: Xlib's macros (None, Bool, Status) must not reach the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// The few Xlib calls the test makes.
struct Xlib {
    void* handle = nullptr;
    Display* (*OpenDisplay)(const char*);
    int (*CloseDisplay)(Display*);
    Window (*CreateSimpleWindow)(Display*, Window, int, int, unsigned, unsigned, unsigned,
                                 unsigned long, unsigned long);
    int (*MapWindow)(Display*, Window);
    int (*DestroyWindow)(Display*, Window);
    int (*Sync)(Display*, Bool);
    XImage* (*GetImage)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int);
    Status (*QueryTree)(Display*, Window, Window*, Window*, Window**, unsigned*);
    int (*Free)(void*);
    Status (*SendEvent)(Display*, Window, Bool, long, XEvent*);

    bool Load() {
        handle = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!handle) return false;
        bool ok = true;
        auto get = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle, name));
            ok = ok && fn;
        };
        get(OpenDisplay, "XOpenDisplay");
        get(CloseDisplay, "XCloseDisplay");
        get(CreateSimpleWindow, "XCreateSimpleWindow");
        get(MapWindow, "XMapWindow");
        get(DestroyWindow, "XDestroyWindow");
        get(Sync, "XSync");
        get(GetImage, "XGetImage");
        get(QueryTree, "XQueryTree");
        get(Free, "XFree");
        get(SendEvent, "XSendEvent");
        return ok;
    }
};

struct Rgb {
    int r, g, b;
};

class EditorInX : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string xvfb = XvfbServer::find();
        if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(x.Load()) << "libX11 cannot be loaded";
        display = server.start(xvfb);
        ASSERT_FALSE(display.empty()) << "Xvfb did not start";
        // The plug-in reads no configuration of the user's.
        ASSERT_FALSE(home.path().empty());
        setenv("HOME", home.path().c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");

        dpy = x.OpenDisplay(display.c_str());
        ASSERT_NE(dpy, nullptr);
        const int screen = DefaultScreen(dpy);
        parent = x.CreateSimpleWindow(dpy, RootWindow(dpy, screen), 0, 0, 1010, 622, 0, 0, 0);
        x.MapWindow(dpy, parent);
        x.Sync(dpy, False);

        std::string error;
        ASSERT_TRUE(host.load(KOVATINE_PLUGIN_PATH, error)) << error;
        host.open();
        host.setSampleRate(48000);
        host.setBlockSize(512);
        host.resume();
        rack = reinterpret_cast<RackAccess*>(
            host.vendorSpecific(kRackAccessIndex, kRackAccessValue, nullptr, 0));
        ASSERT_NE(rack, nullptr);
    }

    void TearDown() override {
        host.unload();
        if (dpy) {
            x.DestroyWindow(dpy, parent);
            x.CloseDisplay(dpy);
        }
        server.stop();
    }

    void Pump(int times = 8) {
        for (int i = 0; i < times; ++i) {
            host.editIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
        x.Sync(dpy, False);
    }

    unsigned Children() {
        Window root, up, *kids = nullptr;
        unsigned n = 0;
        x.QueryTree(dpy, parent, &root, &up, &kids, &n);
        if (kids) x.Free(kids);
        return n;
    }

    Window Child() {
        Window root, up, *kids = nullptr, child = 0;
        unsigned n = 0;
        x.QueryTree(dpy, parent, &root, &up, &kids, &n);
        if (n) child = kids[0];
        if (kids) x.Free(kids);
        return child;
    }

    // A screenshot of the host's window, as the server shows it.
    std::vector<Rgb> Screenshot() {
        XImage* image = x.GetImage(dpy, parent, 0, 0, 1010, 622, AllPlanes, ZPixmap);
        std::vector<Rgb> pixels;
        if (!image) return pixels;
        for (int y = 0; y < 622; ++y)
            for (int xx = 0; xx < 1010; ++xx) {
                const unsigned long p = XGetPixel(image, xx, y);
                pixels.push_back({int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255)});
            }
        XDestroyImage(image);
        return pixels;
    }
    static Rgb At(const std::vector<Rgb>& s, int px, int py) { return s[(size_t)py * 1010 + px]; }
    static int Accent(const std::vector<Rgb>& s, int l, int t, int r, int b) {
        int n = 0;
        for (int py = t; py < b; ++py)
            for (int px = l; px < r; ++px) {
                const Rgb c = At(s, px, py);
                n +=
                    std::abs(c.r - 240) < 30 && std::abs(c.g - 138) < 30 && std::abs(c.b - 36) < 30;
            }
        return n;
    }

    void Mouse(Window w, int type, int px, int py, unsigned state) {
        XEvent ev{};
        ev.type = type;
        if (type == MotionNotify) {
            ev.xmotion =
                XMotionEvent{MotionNotify, 0,  True,  dpy, w,   RootWindow(dpy, 0), 0, 0, px, py,
                             px,           py, state, 0,   True};
            x.SendEvent(dpy, w, False, PointerMotionMask, &ev);
        } else {
            ev.xbutton =
                XButtonEvent{type, 0,  True,  dpy,     w,   RootWindow(dpy, 0), 0, 0, px, py,
                             px,   py, state, Button1, True};
            x.SendEvent(dpy, w, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask,
                        &ev);
        }
        x.Sync(dpy, False);
    }

    Xlib x;
    XvfbServer server;
    std::string display;
    TempFolder home{"kv-editor-x-"};
    Display* dpy = nullptr;
    Window parent = 0;
    vsthost::Plugin host;
    RackAccess* rack = nullptr;
};

TEST_F(EditorInX, DrawsInTheHostWindowTakesThePointerAndSurvivesReopening) {
    const int out = rack->AddModule("SA02 2 DAW", "Dunmarrow", 0, 0);
    const int clock = rack->AddModule("SA04 Tempo From DAW", "Dunmarrow", 48, 0);
    ASSERT_GE(out, 0);
    ASSERT_GE(clock, 0);
    ASSERT_TRUE(rack->SetControl(out, 0, 1.f));  // R level fully open
    auto rect = host.editGetRect();
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->right - rect->left, 1010);
    EXPECT_EQ(rect->bottom - rect->top, 622);

    ASSERT_TRUE(host.editOpen(reinterpret_cast<void*>(parent), 0));
    Pump();
    ASSERT_EQ(Children(), 1u);
    auto shot = Screenshot();
    ASSERT_EQ(shot.size(), 1010u * 622u);
    const Rgb bar = At(shot, 600, 20), panel = At(shot, 27, 200), empty = At(shot, 700, 300);
    EXPECT_TRUE(bar.r > 15 && bar.r < 80) << bar.r;  // graphite, not the host's black
    EXPECT_GT(panel.r, 170);                         // the module's light panel
    EXPECT_LT(empty.r + empty.g + empty.b, 150);     // empty rack
    // The R level knob (centre 48, 95) shows its full arc, the L level (48, 197) half of it.
    const int knobR = Accent(shot, 22, 69, 75, 122), knobL = Accent(shot, 22, 171, 75, 224);
    EXPECT_GT(knobR, knobL + 40);

    // Drag the L level knob up with the pointer.
    host.clearCaptures();
    const Window child = Child();
    Mouse(child, ButtonPress, 48, 197, 0);
    Mouse(child, MotionNotify, 48, 150, Button1Mask);
    Mouse(child, ButtonRelease, 48, 150, Button1Mask);
    Pump();
    const float level = rack->ControlValue(out, 2);
    EXPECT_GT(level, 0.6f);
    const auto automated = host.automation();
    ASSERT_FALSE(automated.empty());
    EXPECT_EQ(automated.back().index, rack->ControlTag(out, 2));
    EXPECT_FLOAT_EQ(automated.back().value, level);
    auto after = Screenshot();
    EXPECT_GT(Accent(after, 22, 171, 75, 224), knobL + 20);

    host.editClose();
    x.Sync(dpy, False);
    EXPECT_EQ(Children(), 0u);
    host.editIdle();  // idle without a window does nothing

    ASSERT_TRUE(host.editOpen(reinterpret_cast<void*>(parent), 0));
    Pump();
    EXPECT_EQ(Children(), 1u);
    EXPECT_EQ(rack->NumModules(), 2);
    EXPECT_FLOAT_EQ(rack->ControlValue(out, 2), level);
    auto again = Screenshot();
    EXPECT_GT(At(again, 27, 200).r, 170);
    EXPECT_GT(Accent(again, 22, 171, 75, 224), knobL + 20);
    host.editClose();
}

TEST_F(EditorInX, UsesTheHostsDisplayWhenItCannotOpenItsOwn) {
    unsetenv("DISPLAY");
    ASSERT_TRUE(host.editOpen(reinterpret_cast<void*>(parent), reinterpret_cast<VstIntPtr>(dpy)));
    Pump();
    EXPECT_EQ(Children(), 1u);
    const auto shot = Screenshot();
    EXPECT_GT(At(shot, 600, 20).r, 15);
    // Opened twice without a close: one window, in the new place.
    ASSERT_TRUE(host.editOpen(reinterpret_cast<void*>(parent), reinterpret_cast<VstIntPtr>(dpy)));
    Pump(2);
    EXPECT_EQ(Children(), 1u);
    host.editClose();
    host.editClose();
    x.Sync(dpy, False);
    EXPECT_EQ(Children(), 0u);
}

// Hosts restore state on threads of their own while the window is open and drawing: the rack a
// chunk replaces must never be drawn, hovered or idled after it is gone.
TEST_F(EditorInX, ChunksSetOnAnotherThreadWhileTheWindowDrawsAndAudioRuns) {
    auto build = [&](std::initializer_list<const char*> names) {
        while (rack->NumModules() > 0) rack->DeleteModule(0);
        int x0 = 0;
        for (const char* name : names) {
            const int m = rack->AddModule(name, "Dunmarrow", x0, 0);
            EXPECT_GE(m, 0) << name;
            x0 += 120;
        }
        return host.getChunk(false);
    };
    const auto voice = build({"SA03 MIDI/Sync From DAW", "SD02 MIDI-CV/Sync", "S310 VCO",
                              "S201 VCF", "S500 ADSR", "S404 VCA", "SA02 2 DAW"});
    const auto other = build({"S304 VCO", "S515 VCLFO", "S101 Mixer", "SA02 2 DAW"});
    ASSERT_FALSE(voice.empty());
    ASSERT_FALSE(other.empty());

    ASSERT_TRUE(host.editOpen(reinterpret_cast<void*>(parent), 0));
    Pump(2);
    const Window child = Child();
    ASSERT_NE(child, 0u);

    // Drawing must never hold the audio thread for long.
    AudioThread audio(host, false);
    std::atomic<int> loaded{0}, tries{0}, done{0}, step{0};
    // The host's side: exposures make the whole window draw, the pointer moves over the
    // panels (hovered modules redraw their lights), and idle pumps it all.
    auto drawRound = [&] {
        XEvent ev{};
        ev.type = Expose;
        ev.xexpose.window = child;
        ev.xexpose.width = 1010;
        ev.xexpose.height = 622;
        x.SendEvent(dpy, child, False, ExposureMask, &ev);
        Mouse(child, MotionNotify, 30 + (step * 37) % 800, 60 + (step * 53) % 500, 0);
        host.editIdle();
        ++step;
    };
    // Drawing alone first: what the audio thread waits for the window; then as long with the
    // window quiet, for the machine's own scheduling delays.
    const auto drawStart = std::chrono::steady_clock::now();
    while (step < 60) drawRound();
    const long long whileDrawingUs = audio.takeLongestUs();
    std::this_thread::sleep_for(std::chrono::steady_clock::now() - drawStart);
    const long long quietUs = audio.takeLongestUs();
    std::thread chunks([&] {
        // Until both sides have had plenty of turns, ending on the second rack.
        while (tries < 200 || step < 160 || tries % 2) {
            const auto& c = tries % 2 ? other : voice;
            loaded += host.setChunk(c.data(), c.size(), false) == 1;
            ++tries;
        }
        done = 1;
    });
    while (!done) drawRound();
    chunks.join();
    audio.stop();
    const long long withChunksUs = audio.takeLongestUs();
    RecordProperty("longest_audio_call_quiet_us", std::to_string(quietUs));
    RecordProperty("longest_audio_call_while_drawing_us", std::to_string(whileDrawingUs));
    RecordProperty("longest_audio_call_with_chunks_us", std::to_string(withChunksUs));
    std::printf(
        "longest audio call: %lld us quiet, %lld us while drawing, %lld us with %d chunks\n",
        quietUs, whileDrawingUs, withChunksUs, tries.load());
    EXPECT_EQ(loaded, tries);
    // The last chunk's rack is the one shown.
    EXPECT_EQ(rack->NumModules(), 4);
    Pump();
    EXPECT_GT(At(Screenshot(), 27, 200).r, 170);
    host.editClose();
}

TEST(EditorWithoutDisplay, OpensWithNoParentAndTouchesNoDisplay) {
    unsetenv("DISPLAY");
    vsthost::Plugin host;
    std::string error;
    ASSERT_TRUE(host.load(KOVATINE_PLUGIN_PATH, error)) << error;
    host.open();
    auto* rack = reinterpret_cast<RackAccess*>(
        host.vendorSpecific(kRackAccessIndex, kRackAccessValue, nullptr, 0));
    ASSERT_NE(rack, nullptr);
    ASSERT_GE(rack->AddModule("SA02 2 DAW", "Dunmarrow", 0, 0), 0);
    // The set-chunk path: the editor opens without a window.
    EXPECT_TRUE(host.editOpen(nullptr, 0));
    host.editIdle();
    host.editClose();
    host.editClose();
    // A parent window id without any display is refused, not a crash.
    EXPECT_FALSE(host.editOpen(reinterpret_cast<void*>(0x1234), 0));
    host.editIdle();
    host.editClose();
    EXPECT_EQ(rack->NumModules(), 1);
}

}  // namespace

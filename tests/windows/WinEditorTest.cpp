// The editor of Kovatine.x64.dll as a child of a host's window under wine and Xvfb: what the
// window shows is the offscreen image of the same rack, and a knob dragged with posted mouse
// messages reaches the host as automation.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "editor/RackAccess.h"
#include "editor/SynEditor.h"
#include "engine/Kovatine.h"
#include "platform/gui/cdrawcontext.h"
#include "platform/gui/cfileselector.h"
#include "tools/vsthost/plugin.h"

namespace {

constexpr int kWidth = 1010, kHeight = 622;

VstIntPtr VSTCALL quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// The rack both editors show: the stereo output with its R level open, the tempo module.
struct Rack {
    int out, clock;
    explicit Rack(RackAccess& r)
        : out(r.AddModule("SA02 2 DAW", "Dunmarrow", 0, 0)),
          clock(r.AddModule("SA04 Tempo From DAW", "Dunmarrow", 48, 0)) {
        r.SetControl(out, 0, 1.f);
    }
};

class WinEditor : public ::testing::Test {
protected:
    void SetUp() override {
        // Screws and jacks pick their looks from this seed in both copies of the plug-in.
        _putenv_s("KOVATINE_RANDOM_SEED", "1");
        WNDCLASSW c{};
        c.lpfnWndProc = DefWindowProcW;
        c.hInstance = GetModuleHandleW(nullptr);
        c.lpszClassName = L"KovatineTestHost";
        RegisterClassW(&c);
        RECT r{0, 0, kWidth, kHeight};
        AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
        parent = CreateWindowW(L"KovatineTestHost", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                               r.right - r.left, r.bottom - r.top, nullptr, nullptr, c.hInstance,
                               nullptr);
        ASSERT_NE(parent, nullptr);

        std::string error;
        ASSERT_TRUE(host.load(KV_PLUGIN_DLL, error)) << error;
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
        if (parent) DestroyWindow(parent);
    }

    // The host's loop: its messages, and the editor's idle now and then.
    void Pump(int times = 10) {
        for (int i = 0; i < times; ++i) {
            MSG m;
            while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&m);
                DispatchMessageW(&m);
            }
            host.editIdle();
            Sleep(20);
        }
    }

    HWND Child() const { return GetWindow(parent, GW_CHILD); }

    // What the window shows, as 0xRRGGBB.
    std::vector<uint32_t> Screenshot(HWND window) {
        std::vector<uint32_t> pixels((size_t)kWidth * kHeight);
        HDC dc = GetDC(window);
        HDC memory = CreateCompatibleDC(dc);
        BITMAPINFO info{};
        info.bmiHeader = {sizeof info.bmiHeader, kWidth, -kHeight, 1, 32, BI_RGB};
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, kWidth, kHeight, dc, 0, 0, SRCCOPY);
        GdiFlush();
        const auto* p = static_cast<const uint32_t*>(bits);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = p[i] & 0xffffff;
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
        ReleaseDC(window, dc);
        return pixels;
    }

    HWND parent = nullptr;
    vsthost::Plugin host;
    RackAccess* rack = nullptr;
};

TEST_F(WinEditor, WindowShowsTheOffscreenImage) {
    Rack shown(*rack);
    ASSERT_GE(shown.clock, 0);
    ASSERT_TRUE(host.editOpen(parent, 0));
    Pump();
    ASSERT_NE(Child(), nullptr);
    const std::vector<uint32_t> shot = Screenshot(Child());

    // The same rack drawn offscreen by this program's own copy of the editor.
    Kovatine local(quietHost);
    local.open();
    local.setSampleRate(48000);
    SynEditor& editor = *local.Editor();
    Rack drawn(editor.Model());
    ASSERT_GE(drawn.clock, 0);
    editor.RefreshPresetDisplay();
    COffscreenContext image(kWidth, kHeight);
    editor.Draw(&image);
    long differing = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const CColor c = image.getPixel(x, y);
            const uint32_t want = uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue;
            differing += shot[(size_t)y * kWidth + x] != want;
        }
    }
    EXPECT_EQ(differing, 0) << "of " << kWidth * kHeight << " pixels";
    local.close();
    host.editClose();
    EXPECT_EQ(Child(), nullptr);
}

TEST_F(WinEditor, DraggedKnobReachesTheHost) {
    Rack shown(*rack);
    ASSERT_TRUE(host.editOpen(parent, 0));
    Pump();
    const HWND child = Child();
    ASSERT_NE(child, nullptr);
    const float before = rack->ControlValue(shown.out, 2);
    host.clearCaptures();
    // The L level knob (centre 48, 197) dragged upwards.
    PostMessageW(child, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(48, 197));
    PostMessageW(child, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(48, 170));
    PostMessageW(child, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(48, 150));
    PostMessageW(child, WM_LBUTTONUP, 0, MAKELPARAM(48, 150));
    Pump();
    const float level = rack->ControlValue(shown.out, 2);
    EXPECT_GT(level, before + 0.1f);
    const auto automated = host.automation();
    ASSERT_FALSE(automated.empty());
    EXPECT_EQ(automated.back().index, rack->ControlTag(shown.out, 2));
    EXPECT_FLOAT_EQ(automated.back().value, level);
    host.editClose();
}

// Visible popup windows of this thread (the menu's levels).
std::vector<HWND> Popups() {
    std::vector<HWND> found;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND w, LPARAM list) {
            if (IsWindowVisible(w) && (GetWindowLongW(w, GWL_STYLE) & WS_POPUP))
                reinterpret_cast<std::vector<HWND>*>(list)->push_back(w);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

TEST_F(WinEditor, MenuOpensInAWindowOfItsOwnAndClosesOnEscape) {
    ASSERT_TRUE(host.editOpen(parent, 0));
    Pump();
    const HWND child = Child();
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(Popups().empty());
    // The main menu button (311, 3 to 346, 38): its menu opens below it, on the screen.
    PostMessageW(child, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(328, 20));
    PostMessageW(child, WM_LBUTTONUP, 0, MAKELPARAM(328, 20));
    Pump();
    const std::vector<HWND> popups = Popups();
    ASSERT_EQ(popups.size(), 1u);
    RECT menu, button{311, 3, 346, 38};
    GetWindowRect(popups[0], &menu);
    MapWindowPoints(child, nullptr, reinterpret_cast<POINT*>(&button), 2);
    EXPECT_GE(menu.top, button.bottom - 1);
    EXPECT_GE(menu.right - menu.left, 100);
    EXPECT_GT(menu.bottom - menu.top, 4 * 20);
    // The menu's own background and border, not an empty window.
    const std::vector<uint32_t> shot = Screenshot(popups[0]);
    int background = 0, border = 0;
    for (int y = 0; y < menu.bottom - menu.top; ++y) {
        for (int x = 0; x < menu.right - menu.left; ++x) {
            background += shot[(size_t)y * kWidth + x] == 0x1e2024u;
            border += shot[(size_t)y * kWidth + x] == 0x484c54u;
        }
    }
    EXPECT_GT(background, (menu.right - menu.left) * 20);
    EXPECT_GT(border, menu.bottom - menu.top);

    PostMessageW(child, WM_KEYDOWN, VK_ESCAPE, 0);
    Pump();
    EXPECT_TRUE(Popups().empty());
    host.editClose();
}

// What the system's dialog answers is checked as on Linux, with Windows paths.
TEST(WinFileSelector, ChecksWindowsPaths) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / "kv-selector";
    fs::create_directories(dir);
    std::ofstream(dir / "a.srp") << "x";
    const std::string d = dir.string();
    using K = CFileSelector::Kind;
    const struct {
        std::string path;
        K kind;
        std::string want;
    } cases[] = {
        {d + "\\a.srp", K::kLoad, d + "\\a.srp"},
        {d + "\\missing.srp", K::kLoad, ""},
        {d + "\\new", K::kSave, d + "\\new.srp"},
        {d + "\\", K::kSave, ""},
        {"a.srp", K::kLoad, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CFileSelector::checkedPath(c.path, c.kind), c.want) << c.path;
    fs::remove_all(dir);
}

}  // namespace

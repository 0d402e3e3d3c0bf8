// The editor drawn offscreen on Windows (cairo cross-built, the DejaVu faces embedded) against
// the same rack drawn on Linux by kovatine-snapshot.
#include <cairo.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "editor/SynEditor.h"
#include "engine/Kovatine.h"
#include "tools/snapshot/Racks.h"

namespace {

namespace fs = std::filesystem;

// Answers 2400 to the version query and 0 to every other opcode; the plug-in is built directly
// against it, with no host library in between.
VstIntPtr VSTCALL host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// Folder of the running executable, where the test writes Paths.ini, the data folder and its own
// snapshot.
fs::path ownFolder() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return fs::path(path).parent_path();
}

// Cairo and WriteSnapshot take narrow char paths, so the path is handed over as UTF-8 bytes.
std::string utf8(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

// Owns one cairo surface read from a PNG and destroys it on scope exit; a file that cannot be read
// gives an error surface, which ok() reports.
struct Image {
    cairo_surface_t* s;
    explicit Image(const fs::path& file)
        : s(cairo_image_surface_create_from_png(utf8(file).c_str())) {}
    ~Image() { cairo_surface_destroy(s); }
    bool ok() const { return cairo_surface_status(s) == CAIRO_STATUS_SUCCESS; }
    int width() const { return cairo_image_surface_get_width(s); }
    int height() const { return cairo_image_surface_get_height(s); }
    // Rows are stride bytes apart, which can exceed width times four, so the row start is found by
    // stride before the 32-bit pixel is indexed.
    uint32_t at(int x, int y) const {
        const unsigned char* row =
            cairo_image_surface_get_data(s) + size_t(y) * cairo_image_surface_get_stride(s);
        return reinterpret_cast<const uint32_t*>(row)[x];
    }
};

// The demo rack as kovatine-snapshot --demo --rows KV_DEMO_ROWS draws it: its own
// configuration (Paths.ini beside this program points the editor at it), a fixed seed.
TEST(WinDraw, DemoRackMatchesLinuxSnapshot) {
    // The configuration is written before the plug-in is constructed so the editor reads these
    // rows and options; the fixed seed gives the same random looks as the Linux run.
    const fs::path folder = ownFolder(), data = folder / "data";
    fs::create_directories(data);
    std::ofstream(folder / "Paths.ini") << "[Paths]\ndata_path=data\n";
    std::ofstream(data / "Config.ini")
        << "[Options]\nviewable_rows=" << KV_DEMO_ROWS << "\nTransparency=0\ncpu_lite_cables=0\n";
    _putenv_s("KOVATINE_RANDOM_SEED", "1");

    Kovatine plugin(host);
    plugin.open();
    plugin.setSampleRate(48000);
    plugin.setBlockSize(512);
    SynEditor& editor = *plugin.Editor();
    std::string error;
    ASSERT_TRUE(snapshot::BuildDemoRack(editor, error)) << error;
    editor.UndoHistory().Clear();
    editor.RefreshPresetDisplay();
    const fs::path out = folder / "demo-windows.png";
    ASSERT_TRUE(editor.WriteSnapshot(utf8(out).c_str(), error)) << error;
    plugin.close();

    // Widths and heights must agree before the loop, or at() would read past the smaller image.
    Image windows(out), linux(KV_LINUX_SNAPSHOT);
    ASSERT_TRUE(windows.ok());
    ASSERT_TRUE(linux.ok()) << KV_LINUX_SNAPSHOT;
    ASSERT_EQ(windows.width(), linux.width());
    ASSERT_EQ(windows.height(), linux.height());
    long differing = 0;
    int worst = 0;
    for (int y = 0; y < windows.height(); ++y) {
        for (int x = 0; x < windows.width(); ++x) {
            const uint32_t a = windows.at(x, y), b = linux.at(x, y);
            if (a == b) continue;
            ++differing;
            // The largest difference in any of the four 8-bit channels; for 0xff102030 against
            // 0xff10203a it is 10, from the lowest byte.
            for (int shift = 0; shift < 32; shift += 8)
                worst = std::max(worst, std::abs(int(a >> shift & 0xff) - int(b >> shift & 0xff)));
        }
    }
    // Recorded whether or not the images match, so a failing run reports how far apart they are.
    RecordProperty("differing_pixels", int(differing));
    RecordProperty("worst_channel_difference", worst);
    EXPECT_EQ(differing, 0) << "worst channel difference " << worst << " of "
                            << windows.width() * windows.height() << " pixels";
}

}  // namespace

// kovatine-snapshot with a menu or a dialog open over the rack: the picture keeps the editor's
// size, the rack stays as it is drawn without one, and the menu or dialog covers its own area.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Support.h"
#include "editor/SynEditor.h"
#include "platform/os/files.h"

namespace {

using namespace support;

const std::string kSnapshot = BuiltFile("kovatine-snapshot");
const std::string kDemoSynth = BuiltFile("presets/Demo Synth.srp");

using Args = std::vector<std::string>;

struct Area {
    int left, top, right, bottom;
    bool Holds(const Area& a) const {
        return a.left >= left && a.top >= top && a.right <= right && a.bottom <= bottom;
    }
};

std::string Describe(const Area& a) {
    return "(" + std::to_string(a.left) + "," + std::to_string(a.top) + ")-(" +
           std::to_string(a.right) + "," + std::to_string(a.bottom) + ")";
}

struct Image {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // cairo's ARGB32, row after row
    uint32_t At(int x, int y) const { return pixels[(size_t)(y * width + x)]; }
};

// Empty when the file is no PNG.
Image ReadPng(const std::string& path) {
    Image image;
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(s);
        image.width = cairo_image_surface_get_width(s);
        image.height = cairo_image_surface_get_height(s);
        const int stride = cairo_image_surface_get_stride(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        for (int y = 0; y < image.height; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
            image.pixels.insert(image.pixels.end(), row, row + image.width);
        }
    }
    cairo_surface_destroy(s);
    return image;
}

// The smallest area holding every pixel that differs between two images of one size.
Area Changed(const Image& a, const Image& b) {
    Area r{a.width, a.height, 0, 0};
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.At(x, y) != b.At(x, y)) {
                r.left = std::min(r.left, x);
                r.top = std::min(r.top, y);
                r.right = std::max(r.right, x + 1);
                r.bottom = std::max(r.bottom, y + 1);
            }
    return r;
}

// The share of an area's pixels that differ.
double ShareChanged(const Image& a, const Image& b, const Area& r) {
    int changed = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) changed += a.At(x, y) != b.At(x, y);
    return (double)changed / ((r.right - r.left) * (r.bottom - r.top));
}

// Pixels of an area bright enough to be text on a dark field.
int BrightPixels(const Image& image, const Area& r) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const uint32_t p = image.At(x, y);
            n += ((p >> 16) & 255) > 160 && ((p >> 8) & 255) > 160 && (p & 255) > 160;
        }
    return n;
}

class Snapshot : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(tmp.path().empty());
        ASSERT_TRUE(os::fileExists(kSnapshot)) << kSnapshot << " is not built";
    }

    // Runs the tool on `args` plus the output file; the picture it wrote.
    Image Take(Args args, const std::string& name) {
        args.insert(args.begin(), kSnapshot);
        args.push_back(tmp / name);
        const ToolResult r = RunTool(args);
        EXPECT_EQ(r.exit, 0) << r.err;
        return ReadPng(tmp / name);
    }

    TempFolder tmp{"kv-snapshot-"};
};

// Over the demo rack (or a factory preset), each option against the same rack without it: the
// `covered` area, the cascaded submenu or the dialog, is drawn over; nothing changes outside
// `within` (the menu, its pressed button and the submenu, or the dialog, with a few pixels'
// slack). A submenu cascaded from another row, or a menu opened elsewhere, misses both.
TEST_F(Snapshot, MenusAndDialogsDrawOverTheRackInTheirPlace) {
    struct Case {
        Args rack, option;
        Area covered, within;
    };
    const Args demo{"--demo"}, preset{kDemoSynth};
    const Case cases[] = {
        {demo, {"--menu", "module:Filter"}, {186, 60, 398, 240}, {0, 0, 410, 332}},
        {demo, {"--menu", "module"}, {186, 44, 352, 120}, {0, 0, 365, 332}},
        {demo, {"--menu", "context"}, {52, 103, 225, 225}, {43, 94, 237, 234}},
        {demo, {"--menu", "context:S201"}, {520, 183, 624, 324}, {331, 94, 634, 334}},
        {preset, {"--menu", "context:s201"}, {616, 183, 720, 324}, {427, 94, 730, 334}},
        {demo, {"--menu", "main"}, {500, 232, 594, 412}, {305, 0, 603, 421}},
        {demo, {"--menu", "knob:S201"}, {360, 100, 470, 208}, {343, 86, 485, 222}},
        {demo, {"--menu", "search:vcf"}, {14, 62, 228, 170}, {0, 0, 240, 180}},
        {demo, {"--dialog", "about"}, {308, 251, 702, 371}, {299, 242, 711, 380}},
        {demo, {"--dialog", "message"}, {208, 251, 802, 371}, {199, 242, 811, 380}},
        {preset, {"--dialog", "description"}, {308, 219, 702, 403}, {299, 210, 711, 412}},
    };
    const Image demoBase = Take(demo, "demo.png"), presetBase = Take(preset, "preset.png");
    // Both racks fill two rows.
    ASSERT_EQ(demoBase.width, SynEditor::kEditorWidth);
    ASSERT_EQ(demoBase.height, SynEditor::kTopBarHeight + 2 * SynEditor::kRowHeight);
    ASSERT_EQ(presetBase.height, demoBase.height);
    int n = 0;
    for (const Case& c : cases) {
        const std::string what = c.rack[0] + " " + c.option[0] + " " + c.option[1];
        Args args = c.rack;
        args.insert(args.end(), c.option.begin(), c.option.end());
        const Image& base = c.rack == demo ? demoBase : presetBase;
        const Image shown = Take(args, "case" + std::to_string(n++) + ".png");
        ASSERT_EQ(shown.width, base.width) << what;
        ASSERT_EQ(shown.height, base.height) << what;
        EXPECT_GT(ShareChanged(base, shown, c.covered), 0.95) << what;
        const Area changed = Changed(base, shown);
        EXPECT_TRUE(c.within.Holds(changed)) << what << ": changed " << Describe(changed);
    }
}

// The description dialog shows the preset's author and description in its fields: text on the
// preset that has them, bare fields on the demo rack that has none.
TEST_F(Snapshot, DescriptionDialogShowsThePresetsText) {
    const Area author{312, 278, 696, 294}, description{312, 335, 696, 351};
    const Image preset = Take({kDemoSynth, "--dialog", "description"}, "preset.png");
    const Image demo = Take({"--demo", "--dialog", "description"}, "demo.png");
    for (const Area& field : {author, description}) {
        EXPECT_GT(BrightPixels(preset, field), 30) << Describe(field);
        EXPECT_EQ(BrightPixels(demo, field), 0) << Describe(field);
    }
}

// A bad value is refused before anything is drawn; a module the rack lacks fails the run.
TEST_F(Snapshot, BadMenuAndDialogValuesAreRefused) {
    struct Case {
        Args args;
        int exit;
        const char* says;
    };
    const Case cases[] = {
        {{"--menu", "tools"}, 2, "unknown menu \"tools\""},
        {{"--menu", "context:"}, 2, "unknown menu"},
        {{"--menu", "main:Oversampling"}, 2, "unknown menu"},
        {{"--menu", "module:Drums"}, 2, "unknown module category \"Drums\""},
        {{"--dialog", "help"}, 2, "unknown dialog \"help\""},
        {{"--menu", "main", "--dialog", "about"}, 2, "cannot be shown together"},
        {{"--menu", "context:S999"}, 1, "the rack has no module S999"},
        {{"--menu", "knob:"}, 2, "unknown menu"},
        {{"--menu", "knob:SA01"}, 1, "SA01 2 From DAW has no knob"},
    };
    for (const Case& c : cases) {
        Args args{kSnapshot, "--demo"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(tmp / "out.png");
        const ToolResult r = RunTool(args);
        EXPECT_EQ(r.exit, c.exit) << c.args[1];
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_FALSE(os::fileExists(tmp / "out.png")) << c.args[1];
    }
}

}  // namespace

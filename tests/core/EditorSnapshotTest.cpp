// A snapshot of a rack holding every built module: its pixels show each module's panel, each
// knob at its value, and the cables in their colours.
#include <cairo.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "TestRack.h"
#include "framework/Catalogue.h"
#include "framework/ModuleControls.h"
#include "platform/gui/cresources.h"

using namespace testrack;

namespace {

// Compares only the red, green and blue channels, and each must lie within tolerance; alpha is
// ignored. For example, (243,140,30) against (240,138,36) with tolerance 30 differs by 3, 2 and 6,
// so it counts as near.
bool Near(const CColor& a, int r, int g, int b, int tolerance) {
    return std::abs(a.red - r) <= tolerance && std::abs(a.green - g) <= tolerance &&
           std::abs(a.blue - b) <= tolerance;
}

// Fixture that fills one rack with a module for each catalogue entry that has a create function,
// under a temporary HOME of its own.
class EditorSnapshot : public Rack {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kv-snapshot-XXXXXX").string();
        // mkdtemp rewrites the XXXXXX of pattern in place, so the buffer must be writable; a null
        // result ends SetUp before anything is built.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        home = pattern;
        // HOME, the unset XDG_CONFIG_HOME and Config.ini are all in place before Rack::SetUp,
        // because editor is used right after that call.
        setenv("HOME", home.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        std::filesystem::create_directories(home + "/Documents/Kovatine");
        // Every row in view, opaque cables.
        std::ofstream(home + "/Documents/Kovatine/Config.ini")
            << "[Options]\nviewable_rows=10\nTransparency=0\n";
        Rack::SetUp();
        // Modules are laid left to right; one that would pass kRackWidth starts the next row at x
        // = 0. The row count grows before the insert, so the insert never targets a missing row.
        int x = 0, row = 0;
        for (int i = 0; i < catalogue::Count(); ++i) {
            const catalogue::Entry& e = catalogue::At(i);
            if (!e.create) continue;
            Module* m = editor->Model().CreateModule(e.name, catalogue::kVendor);
            ASSERT_NE(m, nullptr) << e.name;
            if (x + m->getWidth() > SynEditor::kRackWidth) {
                x = 0;
                ++row;
            }
            if (row >= editor->Model().Rows()) {
                ASSERT_TRUE(editor->Model().SetRowCount(row + 1));
            }
            // The vertical position is the row index times kRowHeight, so row 2 starts at 2 *
            // kRowHeight.
            ASSERT_TRUE(editor->Model().InsertModule(m, x, row * SynEditor::kRowHeight, true));
            x += m->getWidth();
            // Each module is kept with its catalogue entry so the tests can reach its panel bitmap
            // and name.
            built.push_back({m, &e});
        }
        // Ensures the tests below check at least one module rather than passing on an empty rack.
        ASSERT_FALSE(built.empty());
    }
    void TearDown() override {
        // The rack is torn down before its home is removed; the error_code overload keeps a failed
        // removal from throwing.
        Rack::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }

    // Each call draws the editor's current state into a new full-size image, so tests can compare
    // a before and an after.
    std::unique_ptr<COffscreenContext> Snapshot() {
        auto image =
            std::make_unique<COffscreenContext>(SynEditor::kEditorWidth, editor->EditorHeight());
        editor->Draw(image.get());
        return image;
    }

    // The tests index snapshot pixels with these frame coordinates.
    CRect InFrame(CView* v) const {
        CRect r = v->getViewSize();
        v->localToFrame(r);
        return r;
    }

    // Only direct children of each module are searched.
    std::vector<ModuleKnob*> Knobs() const {
        std::vector<ModuleKnob*> knobs;
        for (auto& b : built)
            for (CView* v : b.module->getChildren())
                if (v->isTypeOf("ModuleKnob")) knobs.push_back(static_cast<ModuleKnob*>(v));
        return knobs;
    }

    struct Built {
        Module* module;
        const catalogue::Entry* entry;
    };
    std::vector<Built> built;
    std::string home;
};

TEST_F(EditorSnapshot, EveryModuleShowsItsOwnPanel) {
    auto image = Snapshot();
    for (const Built& b : built) {
        // The surface from resources::surface is destroyed by this test once its samples are read.
        cairo_surface_t* panel = resources::surface(b.entry->panelBitmap);
        ASSERT_NE(panel, nullptr) << b.entry->panelBitmap;
        // Equal widths make panel column x line up with module column x.
        ASSERT_EQ(cairo_image_surface_get_width(panel), b.module->getWidth());
        const unsigned char* data = cairo_image_surface_get_data(panel);
        const int stride = cairo_image_surface_get_stride(panel);
        const CRect r = InFrame(b.module);
        int same = 0, samples = 0;
        // Samples every 7th row from 2 to 288 and every 5th column with 2 pixels inset on each
        // side. A module 48 wide gives 9 columns and 41 rows, so 369 samples; more than 40% must
        // match, which is 148 or more.
        for (int y = 2; y < 289; y += 7)
            for (int x = 2; x < r.width() - 2; x += 5) {
                uint32_t p;
                // In cairo's 32-bit image formats a pixel is a native-endian word with red in bits
                // 16–23, green in 8–15 and blue in 0–7.
                std::memcpy(&p, data + y * stride + 4 * x, 4);
                ++samples;
                same += Near(image->getPixel(r.left + x, r.top + y), (p >> 16) & 0xff,
                             (p >> 8) & 0xff, p & 0xff, 3);
            }
        cairo_surface_destroy(panel);
        // Controls cover part of the panel; the rest is the panel's own picture.
        EXPECT_GT(same, samples * 4 / 10) << b.entry->name;
    }
    // The empty rack beyond the last module shows the dark row background.
    const CColor empty = image->getPixel(980, editor->EditorHeight() - 100);
    // A channel sum below 180 means an average below 60 per channel.
    EXPECT_LT(empty.red + empty.green + empty.blue, 3 * 60);
    // The top bar is drawn over everything.
    const CColor bar = image->getPixel(600, 20);
    EXPECT_LT(bar.red, 80);
    // A fully opaque, low-red pixel shows that the bar is painted over whatever lies below.
    EXPECT_EQ(bar.alpha, 255);
}

TEST_F(EditorSnapshot, KnobsShowTheirValues) {
    const std::vector<ModuleKnob*> knobs = Knobs();
    ASSERT_FALSE(knobs.empty());
    // Stepped and continuous knobs turn in separate passes, so neighbours do not mix.
    for (bool stepped : {false, true}) {
        // Knobs outside the current pass stay at 0.5 in both images, so only the knobs under test
        // differ between low and high.
        for (ModuleKnob* k : knobs) k->setValue(k->stepped == stepped ? 0.f : 0.5f);
        auto low = Snapshot();
        for (ModuleKnob* k : knobs) k->setValue(k->stepped == stepped ? 1.f : 0.5f);
        auto high = Snapshot();
        for (ModuleKnob* k : knobs) {
            if (k->stepped != stepped) continue;
            const CRect r = InFrame(k);
            int changed = 0, accentLow = 0, accentHigh = 0;
            long xLow = 0, xHigh = 0;
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x) {
                    const CColor a = low->getPixel(x, y), b = high->getPixel(x, y);
                    changed += a != b;
                    // The value is shown in the accent colour: an arc, or the dot of the step.
                    if (Near(a, 240, 138, 36, 30)) ++accentLow, xLow += x;
                    if (Near(b, 240, 138, 36, 30)) ++accentHigh, xHigh += x;
                }
            // At least a twentieth of the knob's pixels must change; a 30×30 knob needs more than
            // 45.
            EXPECT_GT(changed, r.width() * r.height() / 20);
            // A knob with an inverted strip shows value 1 as the strip's first frame.
            if (k->getInverseBitmap()) {
                // After the swap, high means the end of the strip reached at value 1.
                std::swap(accentLow, accentHigh);
                std::swap(xLow, xHigh);
            }
            if (k->stepped) {
                // The lit step moves from the lower left to the lower right.
                ASSERT_GT(accentLow, 0);
                ASSERT_GT(accentHigh, 0);
                // The mean lit column must move right by more than half the knob's width. With
                // width 30 and a low mean of 8, the high mean must exceed 23 (integer division).
                EXPECT_GT(xHigh / accentHigh, xLow / accentLow + r.width() / 2)
                    << "knob at " << r.left << "," << r.top << " frames " << k->getNumSubPixmaps()
                    << " " << static_cast<Module*>(k->getParentView())->GetName();
            } else {
                // A continuous knob at 1 shows more accent than at 0 by more than one row's worth
                // of pixels.
                EXPECT_GT(accentHigh, accentLow + r.width())
                    << "knob at " << r.left << "," << r.top;
            }
        }
    }
}

TEST_F(EditorSnapshot, CablesAppearInTheirColours) {
    auto bare = Snapshot();
    // One cable of each colour between neighbouring modules, and a MIDI link.
    std::vector<int> colours;
    PatchPoint* midiOut = nullptr;
    PatchPoint* midiIn = nullptr;
    // Cable colours are numbered by how many connections have succeeded, so a refused Connect
    // skips no colour. The loop stops at six colours or at the last pair of neighbours.
    for (size_t i = 0; i + 1 < built.size() && colours.size() < 6; ++i) {
        PatchPoint* out = nullptr;
        PatchPoint* in = nullptr;
        // Takes the first signal output of module i and the first signal input of module i + 1.
        for (CView* v : built[i].module->getChildren())
            if (v->isTypeOf("PatchPoint") && !out &&
                static_cast<PatchPoint*>(v)->kind == PatchPoint::kOutput &&
                static_cast<PatchPoint*>(v)->signalClass == PatchPoint::kSignal)
                out = static_cast<PatchPoint*>(v);
        for (CView* v : built[i + 1].module->getChildren())
            if (v->isTypeOf("PatchPoint") && !in &&
                static_cast<PatchPoint*>(v)->kind == PatchPoint::kInput &&
                static_cast<PatchPoint*>(v)->signalClass == PatchPoint::kSignal)
                in = static_cast<PatchPoint*>(v);
        if (out && in && editor->Model().Connect(out, in, (int)colours.size() + 1))
            colours.push_back((int)colours.size() + 1);
    }
    // The MIDI link joins the first MIDI-link output and the first MIDI-link input found anywhere,
    // in colour 7; it is optional, since only six colours are required.
    for (const Built& b : built)
        for (CView* v : b.module->getChildren())
            if (v->isTypeOf("PatchPoint") &&
                static_cast<PatchPoint*>(v)->signalClass == PatchPoint::kMidiLink) {
                auto* j = static_cast<PatchPoint*>(v);
                if (j->kind == PatchPoint::kOutput && !midiOut) midiOut = j;
                if (j->kind == PatchPoint::kInput && !midiIn) midiIn = j;
            }
    if (midiOut && midiIn && editor->Model().Connect(midiOut, midiIn, 7)) colours.push_back(7);
    ASSERT_GE(colours.size(), 6u);
    auto cabled = Snapshot();
    for (int c : colours) {
        // The core of a cable is its colour lightened twice; count changed pixels of it.
        const CColor core =
            SynEditor::Lighten(SynEditor::Lighten(SynEditor::CableColour(c, false)));
        int found = 0;
        for (int y = 0; y < cabled->getHeight(); y += 1)
            for (int x = 0; x < cabled->getWidth(); x += 1) {
                const CColor p = cabled->getPixel(x, y);
                // A pixel counts only if it changed from the bare image, so panel pixels that
                // already had the core colour are not counted.
                if (p != bare->getPixel(x, y) && Near(p, core.red, core.green, core.blue, 6))
                    ++found;
            }
        // More than 20 such pixels must appear for each colour.
        EXPECT_GT(found, 20) << "colour " << c;
    }
}

}  // namespace

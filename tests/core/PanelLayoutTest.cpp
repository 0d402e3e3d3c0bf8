// Every built module class against one checked-in listing of its identity and its panel, child
// by child (tests/data/PanelLayouts.txt). Child order is the saved layout: saved-control and jack
// numbers follow it, so patches saved today load right only while this listing holds.
//
// After a deliberate panel change, rewrite the listing from the code and review its diff:
//     KOVATINE_UPDATE_LAYOUTS=1 build/tests/core/kv_core_tests --gtest_filter='PanelLayouts.*'
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "TestRack.h"
#include "framework/Catalogue.h"
#include "framework/ModuleControls.h"
#include "framework/PatchPoint.h"
#include "framework/SharedResources.h"

namespace {

// The header is the start of every generated listing and so part of the text compared, so any edit
// here fails the comparison until the listing is rewritten.
const char* const kHeader =
    "# The panel of every built module class, written by PanelLayoutTest.cpp when\n"
    "# run with KOVATINE_UPDATE_LAYOUTS=1; not edited by hand.\n"
    "# A module line: name | vendor | version | width x height | clip level | band-limit mode\n"
    "#   [| always on] [| DAW output].\n"
    "# Then one line per child in child order: name | child index | kind | panel label |\n"
    "#   place | tag kind [| saved-control number] [| jack number].\n"
    "# Jacks show their centre: their bitmap, and so their size, is chosen at random.\n";

// Only the MIDI link class gets the "MIDI " prefix, so a MIDI output reads "MIDI output"; any kind
// that is neither input nor output is listed as an either-way jack.
std::string JackKind(const PatchPoint* j) {
    std::string kind = j->signalClass == PatchPoint::kMidiLink ? "MIDI " : "";
    switch (j->kind) {
        case PatchPoint::kInput:
            return kind + "input";
        case PatchPoint::kOutput:
            return kind + "output";
        default:
            return kind + "either-way jack";
    }
}

// In VSTGUI, isTypeOf also answers true for base classes, so the tests run from specific to
// general. For example, CMovieBitmapEx comes before CMovieBitmap, and ModuleKnobEx is asked only
// once ModuleKnob has matched, so each view gets its most specific word.
std::string Kind(CView* v) {
    if (v->isTypeOf("PatchPoint")) return JackKind(static_cast<PatchPoint*>(v));
    if (v->isTypeOf("ModuleKnob")) {
        const std::string kind = v->isTypeOf("ModuleKnobEx") ? "knob ex" : "knob";
        return static_cast<ModuleKnob*>(v)->stepped ? "stepped " + kind : kind;
    }
    if (v->isTypeOf("CVerticalSwitch"))
        return "switch " + std::to_string(static_cast<CVerticalSwitch*>(v)->getNumPositions());
    if (v->isTypeOf("CKickButtonEx")) return "button";
    if (v->isTypeOf("COnOffButton")) return "on/off button";
    if (v->isTypeOf("CMovieBitmapEx")) return "light";
    if (v->isTypeOf("CSpecialDigitEx"))
        return "digits " + std::to_string(static_cast<CSpecialDigitEx*>(v)->getNumbers());
    // A plain movie bitmap counts as a screw only when it shares the shared screw bitmap itself,
    // since the test compares pointers.
    if (v->isTypeOf("CMovieBitmap"))
        return v->getBackground() == shared::bitmap(shared::kScrew) ? "screw" : "plain light";
    return v->isTypeOf("CControl") ? "control" : "view";
}

// Parameter tags are written as the word "parameter", not their number, so the listing does not
// depend on which free tag a module happened to get. Other tags are written as their number.
std::string TagKind(CView* v) {
    if (!v->isTypeOf("CControl")) return "no control";
    const int tag = static_cast<CControl*>(v)->getTag();
    if (tag == kNoTag) return "kNoTag";
    if (tag == kUnsavedTag) return "kUnsavedTag";
    return isParameterTag(tag) ? "parameter" : "tag " + std::to_string(tag);
}

// Jacks give only their centre, because their size varies from run to run. A jack at rect
// 10,20,30,40 gives "centre 20,30"; the int casts truncate fractions.
std::string Place(CView* v) {
    const CRect& r = v->getViewSize();
    char text[64];
    if (v->isTypeOf("PatchPoint"))
        std::snprintf(text, sizeof text, "centre %d,%d", (int)(r.left + r.width() / 2),
                      (int)(r.top + r.height() / 2));
    else
        std::snprintf(text, sizeof text, "rect %d,%d,%d,%d", (int)r.left, (int)r.top, (int)r.right,
                      (int)r.bottom);
    return text;
}

// The three counters follow child order. Index counts every child, saved counts controls that are
// jacks or have a tag other than kUnsavedTag, and jack counts jacks only. So the children knob,
// screw, jack, jack give saved 0, then nothing, then saved 1 jack 0, then saved 2 jack 1.
void List(Module* m, std::ostream& out) {
    const std::string name = m->GetName();
    char clip[32];
    // %g keeps the clip level short, so 1.5 prints as "1.5" rather than with trailing zeros.
    std::snprintf(clip, sizeof clip, "%g", (double)m->clipLevel);
    out << name << " | " << m->GetVendorName() << " | version " << m->GetVersion() << " | "
        << m->getWidth() << " x " << m->getHeight() << " | clip " << clip << " | band-limit "
        << m->bandlimitMode << (m->GetAlwaysOnDefault() ? " | always on" : "")
        << (m->IsDAWOutput() ? " | DAW output" : "") << "\n";
    int index = 0, saved = 0, jack = 0;
    for (CView* v : m->getChildren()) {
        const char* label = m->PanelLabel(v);
        out << name << " | " << index++ << " | " << Kind(v) << " | "
            << (label ? "\"" + std::string(label) + "\"" : "no label") << " | " << Place(v) << " | "
            << TagKind(v);
        const bool isJack = v->isTypeOf("PatchPoint");
        if (v->isTypeOf("CControl") &&
            (isJack || static_cast<CControl*>(v)->getTag() != kUnsavedTag))
            out << " | saved " << saved++;
        if (isJack) out << " | jack " << jack++;
        out << "\n";
    }
}

// Binary mode keeps line endings as they are. A file that cannot be opened reads as an empty
// string, which the test reports as missing.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The first line where the two texts part, as "line N: expected / actual".
std::string FirstDifference(const std::string& expected, const std::string& actual) {
    std::istringstream e(expected), a(actual);
    std::string le, la;
    for (int line = 1;; ++line) {
        const bool moreE = (bool)std::getline(e, le), moreA = (bool)std::getline(a, la);
        if (!moreE && !moreA) return "";
        if (moreE && moreA && le == la) continue;
        return "line " + std::to_string(line) + "\n  listing: " + (moreE ? le : "(end)") +
               "\n  code:    " + (moreA ? la : "(end)");
    }
}

using PanelLayouts = testrack::Rack;

TEST_F(PanelLayouts, EveryBuiltClassMatchesTheListing) {
    std::ostringstream listing;
    listing << kHeader;
    // The listing follows catalogue order, so reordering the catalogue also changes the listing.
    for (int i = 0; i < catalogue::Count(); ++i) {
        const catalogue::Entry& e = catalogue::At(i);
        // Entries without a create function have no built class and do not appear in the listing.
        if (!e.create) continue;
        SCOPED_TRACE(e.name);
        Module* m = editor->Model().CreateModule(e.name, catalogue::kVendor);
        ASSERT_NE(m, nullptr);
        // The identity a patch names the module by is the catalogue's.
        EXPECT_STREQ(m->GetName(), e.name);
        EXPECT_EQ(m->GetNameLen(), (int)std::strlen(e.name));
        EXPECT_STREQ(m->GetVendorName(), catalogue::kVendor);
        EXPECT_EQ(m->GetVendorNameLen(), catalogue::kVendorLen);
        EXPECT_EQ(m->GetVersion(), e.version);
        // The module is listed straight after creation, without being inserted into a rack.
        List(m, listing);
        // One module at a time, so every class finds free parameter tags.
        editor->Model().DeleteModule(m);
    }

    const char* update = std::getenv("KOVATINE_UPDATE_LAYOUTS");
    // Only the exact value "1" rewrites the file. The test then returns before any comparison, so
    // an update run always passes.
    if (update && std::strcmp(update, "1") == 0) {
        std::ofstream(KV_PANEL_LAYOUTS, std::ios::binary) << listing.str();
        std::printf("wrote %s\n", KV_PANEL_LAYOUTS);
        return;
    }
    const std::string checkedIn = ReadFile(KV_PANEL_LAYOUTS);
    ASSERT_FALSE(checkedIn.empty()) << KV_PANEL_LAYOUTS << " is missing";
    const std::string difference = FirstDifference(checkedIn, listing.str());
    EXPECT_TRUE(difference.empty())
        << "a panel differs from " << KV_PANEL_LAYOUTS << " at " << difference
        << "\nA changed child order moves saved controls and jacks in every patch. If the change"
           " is meant, run with KOVATINE_UPDATE_LAYOUTS=1 and review the listing's diff.";
}

// The whole catalogue is built: every row has its class.
TEST_F(PanelLayouts, EveryCatalogueClassIsBuilt) {
    // This count must match the number of catalogue rows, so adding a row means updating it.
    EXPECT_EQ(catalogue::Count(), 67);
    for (int i = 0; i < catalogue::Count(); ++i)
        EXPECT_NE(catalogue::At(i).create, nullptr) << catalogue::At(i).name;
}

// Inserted into a rack, a class that runs always on is on the process list and no other is.
TEST_F(PanelLayouts, AlwaysOnClassesRunOnceInserted) {
    for (int i = 0; i < catalogue::Count(); ++i) {
        const catalogue::Entry& e = catalogue::At(i);
        if (!e.create) continue;
        SCOPED_TRACE(e.name);
        // Unlike the listing test, each module here is inserted into the rack, which is what puts
        // an always-on module on the process list.
        Module* m = Add(e.name);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->alwaysOn, m->GetAlwaysOnDefault());
        // A processIndex of -1 means the module is not on the process list, so this must agree
        // with the always-on default.
        EXPECT_EQ(m->processIndex != -1, m->GetAlwaysOnDefault());
        editor->Model().DeleteModule(m);
    }
}

}  // namespace

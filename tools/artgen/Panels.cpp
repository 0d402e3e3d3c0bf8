// Module panels, derived from each module's own construction: every catalogue class that can be
// built is built here without a window, and its children give the places, kinds and labels of
// its controls. The panel then carries the module's name, its subtitle, every control's label
// beside the control, dark plates behind the outputs, and the art the module publishes.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>

#include "framework/BuiltInModule.h"
#include "framework/Catalogue.h"
#include "framework/SharedResources.h"
#include "modules/common/PanelArt.h"
#include "tools/artgen/Art.h"
#include "tools/artgen/Paint.h"
#include "tools/artgen/Panels.h"

// Defined in the generated table of the modules' published panel art.
const panelart::Art* PanelArtOf(const char* className);

namespace art {

namespace {

// ---- a host for building modules without a plug-in ----------------------------------------------

VstIntPtr VSTCALL quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    // Answers only the version query, with a fixed number; every other opcode gets 0.
    return opcode == audioMasterVersion ? 2400 : 0;
}

class ArtHost : public RackPlugin {
public:
    ArtHost() : RackPlugin(quietHost, 1, 0) {}
    void processReplacing(float**, float**, VstInt32) override {}
    int OversamplingFactor() const override { return 1; }
    bool SetOversamplingFactor(int) override { return false; }
    bool SetOversamplingFilter(int) override { return false; }
    int OversamplingFilterChoice() const override { return 0; }
    const char* LibraryFolder() const override { return ""; }
};

// Receives control changes from the built modules and ignores them.
class QuietListener : public CControlListener {
public:
    void valueChanged(CControl*) override {}
};

// Takes the editor pointer to be an ArtHost.
AudioEffectX* pluginOf(void* editor) {
    return static_cast<ArtHost*>(editor);
}
int oversampling(AudioEffectX*) {
    return 1;
}
// One counter shared by every module built in the run, wrapping at kNumControlTags: the tags only
// need to be in range, not unique.
int nextTag(void*) {
    static int tag = 0;
    return tag++ % kNumControlTags;
}
// Accepts every control without recording it.
bool registerControl(void*, CControl*, int) {
    return true;
}
void noLock(AudioEffectX*) {}

// ---- what a panel shows -------------------------------------------------------------------------

// Dark plate around an output jack and its label.
constexpr int kPlateMargin = 1;
// Space kept between a label and the module's own printed marks.
constexpr int kMarkClearance = 1;

enum class Kind { Knob, Jack, Switch, Button, Light, Digits, Screw, Other };

// One visible child of a module. `visible` is what labels and plates are measured against; `core`
// differs from it only for output jacks.
struct Element {
    Kind kind = Kind::Other;
    CRect visible;  // what the eye sees of it, module coordinates
    CRect core;     // the same without an output's plate
    std::string label;
    bool output = false;
    int positions = 0;
};

// A box of half-sizes rx and ry about the centre of `box`, rounded outward to whole pixels. For
// example, (10,10,20,20) with rx = ry = 7 gives (8,8,22,22).
CRect around(const CRect& box, double rx, double ry) {
    const double cx = (box.left + box.right) / 2.0, cy = (box.top + box.bottom) / 2.0;
    return CRect((int)std::floor(cx - rx), (int)std::floor(cy - ry), (int)std::ceil(cx + rx),
                 (int)std::ceil(cy + ry));
}

std::string upper(std::string s) {
    // The cast to unsigned char keeps toupper from receiving a negative char.
    for (char& c : s) c = (char)std::toupper((unsigned char)c);
    return s;
}

// Waveform names draw as symbols instead of words.
std::string symbolOf(const std::string& label) {
    // Lower-cases the label and strips a trailing " symbol", so "Saw Symbol" yields "saw". Any
    // name outside the five gives an empty string.
    std::string l;
    for (char c : label) l += (char)std::tolower((unsigned char)c);
    const std::string suffix = " symbol";
    if (l.size() > suffix.size() && l.compare(l.size() - suffix.size(), suffix.size(), suffix) == 0)
        l.resize(l.size() - suffix.size());
    for (const char* s : {"saw", "triangle", "sine", "pulse", "square"})
        if (l == s) return l;
    return "";
}

// Reads each visible child's kind and extent. The boxes are sized from the kind and the child's
// size, not from its bitmap.
std::vector<Element> elementsOf(Module* m) {
    std::vector<Element> out;
    for (CView* v : m->getChildren()) {
        // A hidden child (a jack that only holds a number) has nothing on the panel.
        if (!v->isVisible()) continue;
        Element e;
        const CRect box = v->getViewSize();
        const char* label = m->PanelLabel(v);
        e.label = label ? label : "";
        const int w = box.width(), h = box.height();
        if (v->isTypeOf("PatchPoint")) {
            auto* p = static_cast<PatchPoint*>(v);
            e.kind = Kind::Jack;
            e.output = p->kind == PatchPoint::kOutput;
            // MIDI-link jacks get the larger radius.
            const double r = p->signalClass == PatchPoint::kMidiLink ? 16.5 : 12;
            // Each jack picks one of several bitmaps of different sizes at random, centred on
            // the same whole pixel: measure from that so every build plans the same panel.
            const int cx = box.left + w / 2, cy = box.top + h / 2;
            // A zero-size box on the centre pixel, so around() yields exactly radius r. For
            // example, a 25-pixel-wide jack gets cx = left + 12.
            const CRect centre(cx, cy, cx, cy);
            e.visible = e.core = around(centre, r, r);
            // Outputs sit on plates a little wider than the jack.
            if (e.output) e.visible = around(centre, r + kPlateMargin, r + kPlateMargin);
        } else if (v->isTypeOf("CAnimKnob")) {
            e.kind = Kind::Knob;
            // The knob's reach comes from knobReach of its width, applied on both axes about the
            // child's centre.
            e.visible = around(box, knobReach(w), knobReach(w));
        } else if (v->isTypeOf("CVerticalSwitch")) {
            e.kind = Kind::Switch;
            e.positions = static_cast<CVerticalSwitch*>(v)->getNumPositions();
            e.visible = around(box, 9.5, 17);
        } else if (v->isTypeOf("CKickButton") || v->isTypeOf("COnOffButton")) {
            e.kind = Kind::Button;
            e.visible = around(box, w * 0.45, h * 0.45);
        } else if (v->isTypeOf("CSpecialDigit")) {
            e.kind = Kind::Digits;
            e.visible = box;
        } else if (v->isTypeOf("CMovieBitmap")) {
            // A bitmap counts as a screw when it is labelled "screw", or when it is unlabelled and
            // 16 × 16. Every other bitmap is a light.
            const bool screw = e.label == "screw" || (w == 16 && h == 16 && e.label.empty());
            e.kind = screw ? Kind::Screw : Kind::Light;
            e.visible = screw ? around(box, 7, 7) : around(box, w / 2.0, h / 2.0);
        } else {
            e.visible = box;
        }
        // Only jacks set core above; everything else uses its visible box as its core.
        if (e.core.isEmpty()) e.core = e.visible;
        out.push_back(e);
    }
    return out;
}

std::string itemName(const Element& e) {
    // Indexed by Kind, so this list must follow the enum's order.
    static const char* const kNames[] = {"knob",  "jack",   "switch", "button",
                                         "light", "digits", "screw",  "control"};
    // Output jacks are named "output". Screws never carry their label in the name.
    std::string name = e.kind == Kind::Jack && e.output ? "output" : kNames[(int)e.kind];
    if (e.kind != Kind::Screw && !e.label.empty()) name += " \"" + e.label + "\"";
    return name;
}

// How much of the panel's edges and of what is already there a rectangle would cover.
int coverage(const CRect& r, int width, const std::vector<CRect>& taken) {
    // Any part outside the panel costs 10000, more than a small overlap could, and each pixel
    // overlapped adds 1. Zero means the rectangle is free.
    int c = insidePanel(r, width, kPanelHeight) ? 0 : 10000;
    for (const CRect& t : taken) c += overlapArea(r, t);
    return c;
}

std::vector<CRect> rectsOf(const PanelPlan& plan) {
    std::vector<CRect> out;
    for (const PanelPlan::Item& i : plan.items) out.push_back(i.rect);
    return out;
}

// Only these kinds count as controls that a label must sit nearer to its own than to.
bool isControl(const Element& e) {
    return e.kind == Kind::Knob || e.kind == Kind::Jack || e.kind == Kind::Switch ||
           e.kind == Kind::Button;
}

// Outputs stacked in a column closer than a label's height share one plate: the strip between
// two of them, where nothing else lies, joins their plates.
std::vector<CRect> plateBridges(const std::vector<Element>& els, const std::vector<CRect>& taken) {
    // For each output, find the nearest output below it in the same column. Since the sums of left
    // and right may differ by 4, the centres may differ by 2 px, and the gap must be 0 to 12 px.
    constexpr int kMaxGap = 12;
    std::vector<CRect> out;
    for (const Element& a : els) {
        if (a.kind != Kind::Jack || !a.output) continue;
        const Element* below = nullptr;
        for (const Element& b : els) {
            if (&b == &a || b.kind != Kind::Jack || !b.output) continue;
            const int gap = b.visible.top - a.visible.bottom;
            const bool column = std::abs((a.visible.left + a.visible.right) -
                                         (b.visible.left + b.visible.right)) <= 4;
            if (column && gap >= 0 && gap <= kMaxGap &&
                (!below || b.visible.top < below->visible.top))
                below = &b;
        }
        if (!below) continue;
        // The strip spans the columns' shared width, from the upper plate's bottom to the lower
        // plate's top. For example, bottom 100, top 108, lefts 10 and 11 and rights 40 and 41 give
        // (11,100,40,108).
        const CRect strip(std::max(a.visible.left, below->visible.left), a.visible.bottom,
                          std::min(a.visible.right, below->visible.right), below->visible.top);
        if (strip.isEmpty()) continue;
        // A strip touching anything already planned is dropped, so the two plates stay apart.
        if (std::none_of(taken.begin(), taken.end(),
                         [&](const CRect& t) { return t.rectOverlap(strip); }))
            out.push_back(strip);
    }
    return out;
}

std::string numberOf(const std::string& name) {
    // Everything before the first space, or the whole name if it has none. restOf below takes what
    // follows that space.
    const size_t space = name.find(' ');
    return space == std::string::npos ? name : name.substr(0, space);
}

std::string restOf(const std::string& name) {
    const size_t space = name.find(' ');
    return space == std::string::npos ? std::string() : name.substr(space + 1);
}

std::vector<std::string> splitLegend(const std::string& label) {
    // Splits on " / ": "LO / MID / HI" gives three parts, and a label without the separator gives
    // one.
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at; (at = label.find(" / ", start)) != std::string::npos; start = at + 3)
        parts.push_back(label.substr(start, at - start));
    parts.push_back(label.substr(start));
    return parts;
}

// Where the module name and subtitle may go, in order of preference: below the top screws,
// between them, above the bottom screws, between those. The free places, or else the least
// covered one.
std::vector<CRect> headerPlaces(const PanelPlan& plan, bool withSubtitle) {
    // With a subtitle the header block is 23 px tall, otherwise 15, matching the baselines
    // drawHeader uses.
    const int w = plan.width, height = withSubtitle ? 23 : 15;
    const std::vector<CRect> taken = rectsOf(plan);
    const CRect candidates[4] = {CRect(2, 19, w - 2, 19 + height), CRect(20, 3, w - 20, 3 + height),
                                 CRect(2, 272 - height, w - 2, 272),
                                 CRect(20, 288 - height, w - 20, 288)};
    std::vector<CRect> free;
    CRect least;
    int leastCost = 1 << 30;
    for (const CRect& r : candidates) {
        // Places narrower than 24 px are skipped. On equal cost the earlier place wins, because
        // the comparison is strict.
        if (r.width() < 24) continue;
        const int c = coverage(r, w, taken);
        if (c == 0) free.push_back(r);
        if (c < leastCost) {
            leastCost = c;
            least = r;
        }
    }
    return free.empty() ? std::vector<CRect>{least} : free;
}

// Fits the title and subtitle into the block at `r`.
void setHeader(cairo_t* cr, PanelPlan& plan, const CRect& r, const std::string& title,
               const std::string& subtitle) {
    // Shrinks the title in 0.5 steps from 11 to no less than 8, and the subtitle in 0.25 steps
    // from 6.5 to no less than 5. Text still too wide at the floor stays at the floor size.
    plan.header = r;
    plan.title = title;
    plan.subtitle = upper(subtitle);
    plan.titleSize = 11;
    font(cr, plan.titleSize, true);
    while (plan.titleSize > 8 && textWidth(cr, plan.title) > plan.header.width())
        font(cr, plan.titleSize -= 0.5, true);
    plan.subtitleSize = 6.5;
    font(cr, plan.subtitleSize, false, true);
    while (plan.subtitleSize > 5 && textWidth(cr, plan.subtitle) > plan.header.width())
        font(cr, plan.subtitleSize -= 0.25, false, true);
}

CRect artTextRect(cairo_t* cr, const panelart::Text& t) {
    // The mark's font is the one builtPanel prints it with. The box runs 5 px above the anchor and
    // 4 below, and is as wide as the text plus 2.
    font(cr, 6.5, false, true);
    const int tw = (int)textWidth(cr, t.text) + 2;
    return CRect(t.x - tw / 2, t.y - 5, t.x + tw / 2, t.y + 4);
}

// One plate round an output and its label where that covers nothing the jack's plate and the
// label's footprint leave free; else the jack's plate and the label's, joined by a strip.
void platesOf(const PanelPlan& plan, PanelPlan::Label& l) {
    // Only labels of output jacks have plates.
    if (!l.plate) return;
    const CRect own = plan.items[l.owner].rect;
    CRect whole = own;
    std::vector<CRect> footprints;
    for (const TextBox& b : l.placed.boxes) {
        footprints.push_back(grown(b.rect, l.margin));
        whole.unite(footprints.back());
    }
    bool free = true;
    // The whole shape is allowed if it covers no more of any other item's core than the jack's own
    // plate already does, and touches no box of a label that is not on a plate.
    for (size_t k = 0; k < plan.items.size(); ++k)
        if (k != l.owner)
            free = free &&
                   overlapArea(whole, plan.items[k].core) <= overlapArea(own, plan.items[k].core);
    for (const PanelPlan::Label& o : plan.labels)
        if (&o != &l && !o.plate)
            for (const TextBox& b : o.placed.boxes) free = free && overlapArea(whole, b.rect) == 0;
    // Reset on every call, so the plates and joins describe only the latest placement.
    l.plates = {own};
    l.joins.clear();
    if (free) {
        l.plates = {whole};
        return;
    }
    for (const CRect& f : footprints) {
        // plateJoin returns the footprint first, which is already pushed as a plate, so only the
        // strips after it become joins.
        const std::vector<CRect> parts = plateJoin(own, f);
        l.plates.push_back(f);
        for (size_t i = 1; i < parts.size(); ++i) l.joins.push_back(parts[i]);
    }
}

// ---- drawing ------------------------------------------------------------------------------------

void panelBackground(cairo_t* cr, int w, int category, uint32_t seed) {
    // One accent per catalogue category, on a thin band along the top edge.
    static const uint32_t kCategoryColours[catalogue::kNumCategories] = {
        0x2BA59A, 0xE8822A, 0xD9483B, 0xE6B627, 0x8E5CC8, 0xC8508F, 0x49A550,
        0x2D9CC8, 0x3F74D8, 0x6C7A89, 0x9AB83A, 0xA0714A, 0x7A5BD0, 0x8A9199};
    // The order is gradient, grain, category band, then edges. The band is drawn over the grain so
    // the grain does not tint it.
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, kPanelHeight);
    const Rgb a = colour::kPanelTop, b = colour::kPanelBottom;
    cairo_pattern_add_color_stop_rgb(p, 0, a.r, a.g, a.b);
    cairo_pattern_add_color_stop_rgb(p, 1, b.r, b.g, b.b);
    cairo_rectangle(cr, 0, 0, w, kPanelHeight);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    brushed(cr, 0, 0, w, kPanelHeight, 0.07, seed);
    // A category out of range takes the colour of kOther.
    const uint32_t c =
        kCategoryColours[category >= 0 && category < catalogue::kNumCategories ? category
                                                                               : catalogue::kOther];
    cairo_rectangle(cr, 0, 0, w, kPanelBandHeight);
    setColour(cr, hex(c));
    cairo_fill(cr);
    // Edges: a highlight on the left, a shade on the right, as a bevel.
    cairo_rectangle(cr, 0, 0, 1, kPanelHeight);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.6);
    cairo_fill(cr);
    cairo_rectangle(cr, w - 1, 0, 1, kPanelHeight);
    setColour(cr, colour::kPanelEdge);
    cairo_fill(cr);
    cairo_rectangle(cr, 0, kPanelHeight - 1, w, 1);
    setColour(cr, colour::kPanelEdge);
    cairo_fill(cr);
}

void symbol(cairo_t* cr, const std::string& name, const CRect& r, const Rgb& ink) {
    // Drawn inside the box inset by 1 px. Pulse, square and any other name take the last branch.
    const double x = r.left + 1, y = r.top + 1, w = r.width() - 2, h = r.height() - 2;
    cairo_new_path(cr);
    if (name == "saw") {
        cairo_move_to(cr, x, y + h);
        cairo_line_to(cr, x + w / 2, y);
        cairo_line_to(cr, x + w / 2, y + h);
        cairo_line_to(cr, x + w, y);
    } else if (name == "triangle") {
        cairo_move_to(cr, x, y + h);
        cairo_line_to(cr, x + w / 4, y);
        cairo_line_to(cr, x + 3 * w / 4, y + h);
        cairo_line_to(cr, x + w, y);
    } else if (name == "sine") {
        for (int i = 0; i <= 24; ++i) {
            const double t = i / 24.0;
            // The first line_to without a current point acts as a move_to, so the 25 points of the
            // sine need no explicit start.
            cairo_line_to(cr, x + t * w, y + h / 2 - std::sin(t * 2 * M_PI) * h / 2);
        }
    } else {
        cairo_move_to(cr, x, y + h);
        cairo_line_to(cr, x, y);
        cairo_line_to(cr, x + w / 2, y);
        cairo_line_to(cr, x + w / 2, y + h);
        cairo_line_to(cr, x + w, y + h);
        cairo_line_to(cr, x + w, y);
    }
    setColour(cr, ink);
    cairo_set_line_width(cr, 1.2);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

void labelText(cairo_t* cr, const TextBox& box, const Rgb& ink) {
    font(cr, box.size, true, true);
    setColour(cr, ink);
    const double cx = (box.rect.left + box.rect.right) / 2.0;
    for (size_t i = 0; i < box.lines.size(); ++i)
        centredText(cr, box.lines[i], cx, lineBaseline(box, i));
}

void drawHeader(cairo_t* cr, const PanelPlan& plan) {
    const double cx = (plan.header.left + plan.header.right) / 2.0;
    font(cr, plan.titleSize, true);
    setColour(cr, colour::kInk);
    // The baselines sit 11 and 20 px below the header's top, inside the 15- or 23-px blocks that
    // headerPlaces sizes.
    centredText(cr, plan.title, cx, plan.header.top + 11);
    if (!plan.subtitle.empty()) {
        font(cr, plan.subtitleSize, false, true);
        setColour(cr, colour::kInkSoft);
        centredText(cr, plan.subtitle, cx, plan.header.top + 20);
    }
}

void builtPanel(cairo_t* cr, const PanelPlan& plan, const panelart::Art* artwork) {
    // Plates behind the outputs and their labels, drawn before any text.
    setColour(cr, colour::kPlate);
    for (const CRect& b : plan.bridges) {
        // Each bridge is extended 4 px into both plates, past their 3.5-px rounded corners, so the
        // strip meets their straight sides without a notch.
        cairo_rectangle(cr, b.left, b.top - 4, b.width(), b.height() + 8);
        cairo_fill(cr);
    }
    setColour(cr, colour::kPlate);
    for (const PanelPlan::Label& l : plan.labels) {
        // A label's plates and joins fill as one path, in one fill.
        for (const CRect& p : l.plates) roundedRect(cr, p.left, p.top, p.width(), p.height(), 3.5);
        for (const CRect& j : l.joins) cairo_rectangle(cr, j.left, j.top, j.width(), j.height());
        cairo_fill(cr);
    }
    drawHeader(cr, plan);
    // Text is drawn after every plate, so no plate covers a label.
    for (const PanelPlan::Label& l : plan.labels) {
        const Rgb& ink = l.plate ? colour::kPlateText : colour::kInk;
        for (const TextBox& b : l.placed.boxes) {
            if (l.symbol)
                symbol(cr, l.text, b.rect, ink);
            else
                labelText(cr, b, ink);
        }
    }
    if (artwork) {
        cairo_set_line_width(cr, 1.1);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        setColour(cr, colour::kInk);
        for (const panelart::Drawing& d : artwork->drawings) {
            cairo_new_path(cr);
            for (const panelart::Point& p : d.points)
                cairo_line_to(cr, d.x - d.w / 2.0 + p.x * d.w, d.y + d.h / 2.0 - p.y * d.h);
            cairo_stroke(cr);
        }
        font(cr, 6.5, false, true);
        setColour(cr, colour::kInkSoft);
        // The baseline sits 2.5 px below the anchor, inside the box that artTextRect reserved for
        // it.
        for (const panelart::Text& t : artwork->texts) centredText(cr, t.text, t.x, t.y + 2.5);
    }
    // The maker's mark where the bottom edge has room for it.
    std::vector<CRect> taken = rectsOf(plan);
    for (const PanelPlan::Label& l : plan.labels)
        for (const TextBox& b : l.placed.boxes) taken.push_back(b.rect);
    font(cr, 5.5, true);
    const int w = plan.width, mw = (int)textWidth(cr, "DUNMARROW") + 2;
    // The mark is drawn only if its strip from 280 to 288 overlaps nothing, placed labels
    // included, and lies inside the panel.
    if (coverage(CRect(w / 2 - mw / 2, 280, w / 2 + mw / 2, 288), w, taken) == 0) {
        setColour(cr, colour::kInkSoft, 0.8);
        centredText(cr, "DUNMARROW", w / 2.0, 287);
    }
}

}  // namespace

bool readPanelTable(const std::string& path, PanelTable& table, std::string& error) {
    // Each line reads "class | width | subtitle". Blank lines and lines starting with # are
    // skipped, and the subtitle may itself contain '|'. A later row for the same class replaces
    // the earlier one. The first bad line stops the read and reports the path and line number.
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    auto trim = [](std::string s) {
        const size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
        // A line of blanks only trims to the empty string.
        return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
    };
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        line = trim(line);
        if (line.empty() || line[0] == '#') continue;
        const size_t a = line.find('|'), b = a == std::string::npos ? a : line.find('|', a + 1);
        if (b == std::string::npos) {
            error = path + ":" + std::to_string(number) + ": expected class | width | subtitle";
            return false;
        }
        PanelInfo info;
        const std::string width = trim(line.substr(a + 1, b - a - 1));
        char* end = nullptr;
        info.width = (int)std::strtol(width.c_str(), &end, 10);
        // The width must be a whole number and nothing else, from 1 to 1200. For example "120"
        // passes, while "12px" and "0" fail.
        if (width.empty() || *end || info.width <= 0 || info.width > 1200) {
            error = path + ":" + std::to_string(number) + ": bad width '" + width + "'";
            return false;
        }
        info.subtitle = trim(line.substr(b + 1));
        table[trim(line.substr(0, a))] = info;
    }
    return true;
}

std::string subtitleOf(const catalogue::Entry& entry, const PanelTable& table) {
    // A non-empty subtitle from the table wins. Otherwise the catalogue name after its first space
    // is used, which is empty for a one-word name.
    auto row = table.find(entry.className);
    return row != table.end() && !row->second.subtitle.empty() ? row->second.subtitle
                                                               : restOf(entry.name);
}

PanelPlan planPanel(cairo_t* cr, const catalogue::Entry& entry, Module* m,
                    const PanelTable& table) {
    // Items are pushed in element order first, so item i is element i. Each Label's owner relies
    // on this, because it indexes both.
    PanelPlan plan;
    plan.width = entry.width;
    const std::vector<Element> els = elementsOf(m);
    for (const Element& e : els)
        plan.items.push_back({itemName(e), e.visible, e.core, isControl(e)});
    // The module's published drawings and texts are part of the panel too.
    std::vector<size_t> marks;
    const panelart::Art* artwork = PanelArtOf(entry.className);
    if (artwork) {
        for (const panelart::Drawing& d : artwork->drawings) {
            const CRect r(d.x - d.w / 2, d.y - d.h / 2, d.x + d.w / 2, d.y + d.h / 2);
            plan.items.push_back({"drawing", r, r});
        }
        for (const panelart::Text& t : artwork->texts) {
            const CRect r = artTextRect(cr, t);
            // Taken is built from the items in the same order, so these indices also pick the
            // marks out of `taken`.
            marks.push_back(plan.items.size());
            plan.items.push_back({std::string("mark \"") + t.text + "\"", r, r});
        }
    }
    plan.bridges = plateBridges(els, rectsOf(plan));
    // Bridges have an empty core, so plate labels, which keep clear only of cores, may lie on
    // them.
    for (const CRect& b : plan.bridges) plan.items.push_back({"plate strip", b, CRect()});
    std::string title = artwork && artwork->title ? artwork->title : entry.name;
    const std::string sub =
        artwork && artwork->subtitle ? artwork->subtitle : subtitleOf(entry, table);
    font(cr, 9, true);
    // Measured at 9 pt bold. Too wide a title falls back to the catalogue name's first word, even
    // when the art supplied the title.
    if (textWidth(cr, title) > plan.width - 8) title = numberOf(entry.name);

    // Every labelled control but screws and lights, in child order; switches may print one
    // legend per position.
    std::vector<LabelRequest> requests;
    for (size_t i = 0; i < els.size(); ++i) {
        const Element& e = els[i];
        // Screws and lights are never labelled.
        if (e.label.empty() || e.kind == Kind::Screw || e.kind == Kind::Light) continue;
        const std::string sym = symbolOf(e.label);
        PanelPlan::Label l;
        l.owner = i;
        l.text = sym.empty() ? upper(e.label) : sym;
        l.plate = e.kind == Kind::Jack && e.output;
        l.symbol = !sym.empty();
        l.margin = l.plate ? kPlateMargin : 0;
        LabelRequest r;
        r.text = l.text;
        r.owner = e.visible;
        r.core = e.core;
        r.margin = l.margin;
        r.symbol = l.symbol;
        r.plate = l.plate;
        if (e.kind == Kind::Switch) {
            const std::vector<std::string> parts = splitLegend(e.label);
            // Legends are used only when the " / " parts match the switch's positions, and there
            // are at least two. Otherwise the whole label is placed as one text.
            if ((int)parts.size() == e.positions && e.positions >= 2)
                for (const std::string& p : parts) r.legends.push_back(upper(p));
        }
        requests.push_back(r);
        plan.labels.push_back(l);
    }
    // The first free title place that leaves every label a free spot, else the one leaving
    // the fewest without.
    std::vector<PlacedLabel> best;
    // This starts above any possible count, so the first place always wins and sets the header.
    size_t bestMisses = requests.size() + 1;
    std::vector<Obstacle> taken;
    for (const PanelPlan::Item& i : plan.items) taken.push_back({i.rect, i.core, i.control});
    // A label right beside one of the module's own marks reads as one word with it.
    for (size_t i : marks) taken[i] = Obstacle(grown(plan.items[i].rect, kMarkClearance));
    for (const CRect& place : headerPlaces(plan, !sub.empty())) {
        // Each header place is an obstacle for its own layout only, and is popped before the next
        // place is tried.
        taken.push_back(place);
        std::vector<PlacedLabel> placed =
            layoutLabels(plan.width, kPanelHeight, taken, requests, CairoMetrics(cr));
        taken.pop_back();
        const size_t misses = std::count_if(placed.begin(), placed.end(),
                                            [](const PlacedLabel& p) { return !p.clear; });
        if (misses < bestMisses) {
            bestMisses = misses;
            best = std::move(placed);
            // The header moves only on a strict improvement, so on a tie the earlier place is
            // kept.
            setHeader(cr, plan, place, title, sub);
        }
        if (misses == 0) break;
    }
    // The title joins the items only after layout, so platesOf keeps plates off it.
    plan.items.push_back({"title", plan.header, plan.header});
    // Requests and labels were pushed in step, so index i matches in both.
    for (size_t i = 0; i < best.size(); ++i) plan.labels[i].placed = best[i];
    for (PanelPlan::Label& l : plan.labels) platesOf(plan, l);
    return plan;
}

void forEachPanelClass(const std::function<bool(const catalogue::Entry&, Module*)>& visit) {
    // Shared resources are held while every class is built. Each module lives only for its own
    // visit, so the visitor must not keep it. Returning false from the visitor stops the walk, and
    // the frame and resources are still released.
    shared::acquire();
    ArtHost host;
    QuietListener listener;
    HostServices services{};
    services.pluginOf = pluginOf;
    services.oversamplingFactor = oversampling;
    services.allocateControlTag = nextTag;
    services.registerControl = registerControl;
    services.lock = noLock;
    services.unlock = noLock;
    auto* frame = new CFrame(CRect(0, 0, 1010, 622), nullptr, &host);
    bool more = true;
    for (int i = 0; i < catalogue::Count() && more; ++i) {
        const catalogue::Entry& entry = catalogue::At(i);
        // An entry without a create function is visited with a null module.
        Module* m = entry.create ? entry.create(frame, &listener, &services) : nullptr;
        more = visit(entry, m);
        if (m) m->forget();
    }
    frame->forget();
    shared::release();
}

bool drawPanels(Images& out, const PanelTable& table, std::string& error) {
    bool ok = true;
    forEachPanelClass([&](const catalogue::Entry& entry, Module* m) {
        const int width = entry.width;
        if (width <= 0) {
            error = std::string("no panel width for ") + entry.className;
            // Records the failure and returns false, which stops the walk at this class.
            return ok = false;
        }
        if (!m) {
            // Every class has a panel of its own: one that cannot be built is an error.
            error = std::string(entry.className) + " could not be built for its panel";
            return ok = false;
        }
        Canvas c(width, kPanelHeight);
        uint32_t seed = 0;
        // The seed is a hash of the class name, so each class keeps the same grain from build to
        // build.
        for (const char* p = entry.className; *p; ++p) seed = seed * 31 + (uint8_t)*p;
        panelBackground(c.cr(), width, entry.category, seed);
        // The background is drawn first. planPanel only measures text on the context, and
        // builtPanel draws over the background.
        builtPanel(c.cr(), planPanel(c.cr(), entry, m, table), PanelArtOf(entry.className));
        out.push_back({entry.panelBitmap, c.png()});
        return true;
    });
    return ok;
}

}  // namespace art

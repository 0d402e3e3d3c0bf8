// Module panels, derived from each module's own construction: every catalogue class that can be
// built is built here without a window, and its children give the places, kinds and labels of
// its controls. The panel then carries the module's name, its subtitle, every control's label
// beside the control, dark plates behind the outputs, and the art the module publishes.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "framework/BuiltInModule.h"
#include "framework/Catalogue.h"
#include "framework/SharedResources.h"
#include "modules/common/PanelArt.h"
#include "tools/artgen/Art.h"
#include "tools/artgen/Paint.h"

// Defined in the generated table of the modules' published panel art.
const panelart::Art* PanelArtOf(const char* className);

namespace art {

namespace {

constexpr int kPanelHeight = 291;

// ---- a host for building modules without a plug-in ----------------------------------------------

VstIntPtr VSTCALL quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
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

class QuietListener : public CControlListener {
public:
    void valueChanged(CControl*) override {}
};

AudioEffectX* pluginOf(void* editor) {
    return static_cast<ArtHost*>(editor);
}
int oversampling(AudioEffectX*) {
    return 1;
}
int nextTag(void*) {
    static int tag = 0;
    return tag++ % kNumControlTags;
}
bool registerControl(void*, CControl*, int) {
    return true;
}
void noLock(AudioEffectX*) {}

// ---- what a panel shows
// ---------------------------------------------------------------------------

enum class Kind { Knob, Jack, Switch, Button, Light, Digits, Screw, Other };

struct Element {
    Kind kind = Kind::Other;
    CRect box;      // the control's bitmap frame, module coordinates
    CRect visible;  // what the eye sees of it
    std::string label;
    bool output = false;
    int positions = 0;
    // Filled by the layout.
    CRect labelRect;
    bool placed = false;
    double fontSize = 7;
};

CRect around(const CRect& box, double rx, double ry) {
    const double cx = (box.left + box.right) / 2.0, cy = (box.top + box.bottom) / 2.0;
    return CRect((int)std::floor(cx - rx), (int)std::floor(cy - ry), (int)std::ceil(cx + rx),
                 (int)std::ceil(cy + ry));
}

std::string upper(std::string s) {
    for (char& c : s) c = (char)std::toupper((unsigned char)c);
    return s;
}

// Waveform names draw as symbols instead of words.
std::string symbolOf(const std::string& label) {
    std::string l;
    for (char c : label) l += (char)std::tolower((unsigned char)c);
    const std::string suffix = " symbol";
    if (l.size() > suffix.size() && l.compare(l.size() - suffix.size(), suffix.size(), suffix) == 0)
        l.resize(l.size() - suffix.size());
    for (const char* s : {"saw", "triangle", "sine", "pulse", "square"})
        if (l == s) return l;
    return "";
}

std::vector<Element> elementsOf(Module* m) {
    std::vector<Element> out;
    for (CView* v : m->getChildren()) {
        Element e;
        e.box = v->getViewSize();
        const char* label = m->PanelLabel(v);
        e.label = label ? label : "";
        const int w = e.box.width(), h = e.box.height();
        if (v->isTypeOf("PatchPoint")) {
            auto* p = static_cast<PatchPoint*>(v);
            e.kind = Kind::Jack;
            e.output = p->kind == PatchPoint::kOutput;
            const double r = p->signalClass == PatchPoint::kMidiLink ? 16.5 : 12;
            e.visible = around(e.box, r, r);
        } else if (v->isTypeOf("CAnimKnob")) {
            e.kind = Kind::Knob;
            e.visible = around(e.box, w * 0.44, h * 0.44);
        } else if (v->isTypeOf("CVerticalSwitch")) {
            e.kind = Kind::Switch;
            e.positions = static_cast<CVerticalSwitch*>(v)->getNumPositions();
            e.visible = around(e.box, 9.5, 17);
        } else if (v->isTypeOf("CKickButton")) {
            e.kind = Kind::Button;
            e.visible = around(e.box, w * 0.45, h * 0.45);
        } else if (v->isTypeOf("CSpecialDigit")) {
            e.kind = Kind::Digits;
            e.visible = e.box;
        } else if (v->isTypeOf("CMovieBitmap")) {
            const bool screw = e.label == "screw" || (w == 16 && h == 16 && e.label.empty());
            e.kind = screw ? Kind::Screw : Kind::Light;
            e.visible = screw ? around(e.box, 7, 7) : around(e.box, w / 2.0, h / 2.0);
        } else {
            e.visible = e.box;
        }
        out.push_back(e);
    }
    return out;
}

int overlapArea(const CRect& a, const CRect& b) {
    const int w = std::min(a.right, b.right) - std::max(a.left, b.left);
    const int h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return w > 0 && h > 0 ? w * h : 0;
}

// ---- label layout
// ---------------------------------------------------------------------------------

struct Layout {
    int width;
    std::vector<CRect> taken;  // controls, header and placed labels

    int cost(const CRect& r, const CRect* except) const {
        int c = 0;
        if (r.left < 1 || r.right > width - 1 || r.top < 1 || r.bottom > kPanelHeight - 1)
            c += 10000;
        for (const CRect& t : taken)
            if (!except || t != *except) c += overlapArea(r, t) * 10;
        return c;
    }
};

enum Side { kAbove, kBelow, kLeft, kRight };

CRect labelRectAt(const CRect& v, Side side, int w, int h) {
    const int cx = (v.left + v.right) / 2, cy = (v.top + v.bottom) / 2;
    switch (side) {
        case kAbove:
            return CRect(cx - w / 2, v.top - h - 1, cx - w / 2 + w, v.top - 1);
        case kBelow:
            return CRect(cx - w / 2, v.bottom + 1, cx - w / 2 + w, v.bottom + 1 + h);
        case kLeft:
            return CRect(v.left - w - 2, cy - h / 2, v.left - 2, cy - h / 2 + h);
        default:
            return CRect(v.right + 2, cy - h / 2, v.right + 2 + w, cy - h / 2 + h);
    }
}

struct Placement {
    CRect rect;
    double size = 0;
    int cost = 1 << 30;
};

// Tries the sides in order with shrinking type; the first free spot wins, else the least bad.
Placement place(cairo_t* cr, const Layout& layout, const CRect& visible, const std::string& text,
                bool symbol, const std::vector<Side>& sides, int margin = 0) {
    Placement best;
    for (Side side : sides)
        for (double size : {7.0, 6.5, 6.0}) {
            int w, h;
            if (symbol) {
                w = 16;
                h = 9;
            } else {
                font(cr, size, true, true);
                w = (int)std::ceil(textWidth(cr, text)) + 2;
                h = (int)std::ceil(size * 0.75) + 3;
            }
            CRect r = labelRectAt(visible, side, w, h);
            // Keep the margin clear on the side away from the control.
            r.offset(side == kLeft    ? -margin
                     : side == kRight ? margin
                                      : 0,
                     side == kAbove   ? -margin
                     : side == kBelow ? margin
                                      : 0);
            const CRect grown(r.left - margin, r.top - margin, r.right + margin, r.bottom + margin);
            const int c = layout.cost(grown, &visible);
            if (c < best.cost) best = Placement{r, size, c};
            if (c == 0) return best;
        }
    return best;
}

// ---- drawing
// --------------------------------------------------------------------------------------

void panelBackground(cairo_t* cr, int w, int category, uint32_t seed) {
    // One accent per catalogue category, on a thin band along the top edge.
    static const uint32_t kCategoryColours[catalogue::kNumCategories] = {
        0x2BA59A, 0xE8822A, 0xD9483B, 0xE6B627, 0x8E5CC8, 0xC8508F, 0x49A550,
        0x2D9CC8, 0x3F74D8, 0x6C7A89, 0x9AB83A, 0xA0714A, 0x7A5BD0, 0x8A9199};
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, kPanelHeight);
    const Rgb a = colour::kPanelTop, b = colour::kPanelBottom;
    cairo_pattern_add_color_stop_rgb(p, 0, a.r, a.g, a.b);
    cairo_pattern_add_color_stop_rgb(p, 1, b.r, b.g, b.b);
    cairo_rectangle(cr, 0, 0, w, kPanelHeight);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    brushed(cr, 0, 0, w, kPanelHeight, 0.07, seed);
    const uint32_t c =
        kCategoryColours[category >= 0 && category < catalogue::kNumCategories ? category
                                                                               : catalogue::kOther];
    cairo_rectangle(cr, 0, 0, w, 3);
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

void labelText(cairo_t* cr, const std::string& text, const CRect& r, double size, const Rgb& ink) {
    font(cr, size, true, true);
    setColour(cr, ink);
    centredText(cr, text, (r.left + r.right) / 2.0, r.bottom - 2);
}

// Module name and subtitle; the header goes where the controls leave room.
struct Header {
    std::string title, subtitle;
    CRect rect;
    double titleSize = 11, subtitleSize = 6.5;
};

Header header(cairo_t* cr, int w, const std::string& title, const std::string& subtitle,
              const Layout& layout) {
    Header best;
    int bestCost = 1 << 30;
    const int height = subtitle.empty() ? 15 : 23;
    // Below the top screws, between them, above the bottom screws, between those.
    const CRect candidates[4] = {CRect(2, 19, w - 2, 19 + height), CRect(20, 3, w - 20, 3 + height),
                                 CRect(2, 272 - height, w - 2, 272),
                                 CRect(20, 288 - height, w - 20, 288)};
    for (const CRect& r : candidates) {
        if (r.width() < 24) continue;
        Header h{title, upper(subtitle), r, 11, 6.5};
        font(cr, h.titleSize, true);
        while (h.titleSize > 8 && textWidth(cr, h.title) > r.width())
            font(cr, h.titleSize -= 0.5, true);
        font(cr, h.subtitleSize, false, true);
        while (h.subtitleSize > 5 && textWidth(cr, h.subtitle) > r.width())
            font(cr, h.subtitleSize -= 0.25, false, true);
        const int c = layout.cost(r, nullptr);
        if (c < bestCost) {
            bestCost = c;
            best = h;
        }
        if (c == 0) break;
    }
    return best;
}

void drawHeader(cairo_t* cr, const Header& h) {
    const double cx = (h.rect.left + h.rect.right) / 2.0;
    font(cr, h.titleSize, true);
    setColour(cr, colour::kInk);
    centredText(cr, h.title, cx, h.rect.top + 11);
    if (!h.subtitle.empty()) {
        font(cr, h.subtitleSize, false, true);
        setColour(cr, colour::kInkSoft);
        centredText(cr, h.subtitle, cx, h.rect.top + 20);
    }
}

std::string numberOf(const std::string& name) {
    const size_t space = name.find(' ');
    return space == std::string::npos ? name : name.substr(0, space);
}

std::string restOf(const std::string& name) {
    const size_t space = name.find(' ');
    return space == std::string::npos ? std::string() : name.substr(space + 1);
}

std::vector<std::string> splitLegend(const std::string& label) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at; (at = label.find(" / ", start)) != std::string::npos; start = at + 3)
        parts.push_back(label.substr(start, at - start));
    parts.push_back(label.substr(start));
    return parts;
}

void builtPanel(cairo_t* cr, int w, const catalogue::Entry& entry, Module* m,
                const std::string& subtitle) {
    std::vector<Element> els = elementsOf(m);
    const panelart::Art* artwork = PanelArtOf(entry.className);
    Layout layout{w, {}};
    // Outputs sit on plates two pixels wider than the jack; nothing else may print there.
    for (Element& e : els) {
        if (e.kind == Kind::Jack && e.output) {
            e.visible.left -= 2;
            e.visible.top -= 2;
            e.visible.right += 2;
            e.visible.bottom += 2;
        }
        layout.taken.push_back(e.visible);
    }
    // The module's published drawings and texts are part of the panel too.
    std::vector<std::pair<CRect, const panelart::Text*>> texts;
    if (artwork) {
        for (const panelart::Drawing& d : artwork->drawings)
            layout.taken.push_back(
                CRect(d.x - d.w / 2, d.y - d.h / 2, d.x + d.w / 2, d.y + d.h / 2));
        font(cr, 6.5, false, true);
        for (const panelart::Text& t : artwork->texts) {
            const int tw = (int)textWidth(cr, t.text) + 2;
            const CRect r(t.x - tw / 2, t.y - 5, t.x + tw / 2, t.y + 4);
            layout.taken.push_back(r);
            texts.push_back({r, &t});
        }
    }
    std::string title = artwork && artwork->title ? artwork->title : entry.name;
    const std::string sub = artwork && artwork->subtitle ? artwork->subtitle : subtitle;
    font(cr, 9, true);
    if (textWidth(cr, title) > w - 8) title = numberOf(entry.name);
    const Header h = header(cr, w, title, sub, layout);
    layout.taken.push_back(h.rect);

    // Labels: switch legends by position, then every other labelled control.
    struct Legend {
        std::string text;
        CRect rect;
        double size;
        const Element* owner;
    };
    std::vector<Legend> legends;
    for (Element& e : els) {
        if (e.label.empty() || e.kind == Kind::Screw || e.kind == Kind::Light) continue;
        if (e.kind == Kind::Switch) {
            const std::vector<std::string> parts = splitLegend(e.label);
            if ((int)parts.size() == e.positions && e.positions >= 2) {
                const Side sides[3] = {kAbove, e.positions == 3 ? kRight : kBelow, kBelow};
                std::vector<Legend> mine;
                bool fits = true;
                for (int i = 0; i < e.positions && fits; ++i) {
                    const Side s = i == e.positions - 1 ? kBelow : sides[i];
                    const Placement p = place(cr, layout, e.visible, upper(parts[i]), false, {s});
                    fits = p.cost == 0;
                    mine.push_back({upper(parts[i]), p.rect, p.size, &e});
                    layout.taken.push_back(p.rect);
                }
                if (fits) {
                    legends.insert(legends.end(), mine.begin(), mine.end());
                    continue;
                }
                layout.taken.resize(layout.taken.size() - mine.size());
            }
        }
        const std::string sym = symbolOf(e.label);
        const std::string text = sym.empty() ? upper(e.label) : sym;
        const bool plate = e.kind == Kind::Jack && e.output;
        const Placement p = place(cr, layout, e.visible, text, !sym.empty(),
                                  {kAbove, kBelow, kLeft, kRight}, plate ? 2 : 0);
        e.labelRect = p.rect;
        e.placed = true;
        e.fontSize = p.size;
        // A plate grows around its label too.
        const int m = plate ? 2 : 0;
        layout.taken.push_back(
            CRect(p.rect.left - m, p.rect.top - m, p.rect.right + m, p.rect.bottom + m));
    }

    // Plates behind the outputs and their labels, drawn before any text.
    for (const Element& e : els) {
        if (e.kind != Kind::Jack || !e.output) continue;
        CRect plate = e.visible;
        if (e.placed)
            plate.unite(CRect(e.labelRect.left - 2, e.labelRect.top - 2, e.labelRect.right + 2,
                              e.labelRect.bottom + 2));
        roundedRect(cr, plate.left, plate.top, plate.width(), plate.height(), 3.5);
        setColour(cr, colour::kPlate);
        cairo_fill(cr);
    }
    drawHeader(cr, h);
    for (const Element& e : els) {
        if (!e.placed) continue;
        const Rgb& ink = e.kind == Kind::Jack && e.output ? colour::kPlateText : colour::kInk;
        const std::string sym = symbolOf(e.label);
        if (!sym.empty())
            symbol(cr, sym, e.labelRect, ink);
        else
            labelText(cr, upper(e.label), e.labelRect, e.fontSize, ink);
    }
    for (const Legend& l : legends) labelText(cr, l.text, l.rect, l.size, colour::kInk);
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
        for (const auto& t : texts) centredText(cr, t.second->text, t.second->x, t.second->y + 2.5);
    }
    // The maker's mark where the bottom edge has room for it.
    font(cr, 5.5, true);
    const int mw = (int)textWidth(cr, "DUNMARROW") + 2;
    const CRect mark(w / 2 - mw / 2, 280, w / 2 + mw / 2, 288);
    if (layout.cost(mark, nullptr) == 0) {
        setColour(cr, colour::kInkSoft, 0.8);
        centredText(cr, "DUNMARROW", w / 2.0, 287);
    }
}

void plainPanel(cairo_t* cr, int w, const catalogue::Entry& entry, const std::string& subtitle) {
    Layout layout{w, {}};
    std::string title = entry.name;
    font(cr, 9, true);
    if (textWidth(cr, title) > w - 8) title = numberOf(entry.name);
    drawHeader(cr, header(cr, w, title, subtitle, layout));
}

}  // namespace

bool drawPanels(Images& out, const PanelTable& table, std::string& error) {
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
    bool ok = true;
    for (int i = 0; i < catalogue::Count() && ok; ++i) {
        const catalogue::Entry& entry = catalogue::At(i);
        auto row = table.find(entry.className);
        Module* m = entry.create ? entry.create(frame, &listener, &services) : nullptr;
        const int width = entry.width;
        if (width <= 0) {
            error = std::string("no panel width for ") + entry.className;
            ok = false;
        } else {
            const std::string subtitle = row != table.end() && !row->second.subtitle.empty()
                                             ? row->second.subtitle
                                             : restOf(entry.name);
            Canvas c(width, kPanelHeight);
            uint32_t seed = 0;
            for (const char* p = entry.className; *p; ++p) seed = seed * 31 + (uint8_t)*p;
            panelBackground(c.cr(), width, entry.category, seed);
            if (m)
                builtPanel(c.cr(), width, entry, m, subtitle);
            else
                plainPanel(c.cr(), width, entry, subtitle);
            out.push_back({entry.panelBitmap, c.png()});
        }
        if (m) m->forget();
    }
    frame->forget();
    shared::release();
    return ok;
}

}  // namespace art

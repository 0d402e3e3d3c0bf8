// Panel labels: the layout's order of tries on small fixtures, then every built module's panel,
// laid out exactly as the art generator draws it, checked for labels over anything.
#include <gtest/gtest.h>

#include <sstream>

#include "framework/Module.h"
#include "tools/artgen/Paint.h"
#include "tools/artgen/Panels.h"

namespace {

using art::LabelRequest;
using art::PlacedLabel;

// Every character 0.6 of the type size wide: simple numbers for the fixtures.
class FixedMetrics : public art::TextMetrics {
public:
    double width(const std::string& text, double size) const override {
        return text.size() * size * 0.6;
    }
};

LabelRequest Request(const std::string& text, const CRect& owner,
                     std::vector<std::string> legends = {}) {
    LabelRequest r;
    r.text = text;
    r.owner = owner;
    r.legends = std::move(legends);
    return r;
}

CRect Clip(const CRect& a, const CRect& b) {
    return CRect(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom));
}

bool AnyOverlap(const std::vector<CRect>& a, const std::vector<CRect>& b) {
    for (const CRect& x : a)
        for (const CRect& y : b)
            if (x.rectOverlap(y)) return true;
    return false;
}

std::string Describe(const CRect& r) {
    std::ostringstream s;
    s << r.left << "," << r.top << " - " << r.right << "," << r.bottom;
    return s.str();
}

// A 20 x 20 control in the middle of a 200 x 200 panel, with blockers around it.
struct Case {
    const char* what;
    std::string text;
    std::vector<art::Obstacle> blockers;
    // Expected: where the first box lies relative to the control, its type size, its lines.
    enum Where { kAbove, kBelow, kLeft, kRight } where;
    double size;
    size_t lines;
};

TEST(LabelLayout, TakesTheFirstFreeTryInOrder) {
    const CRect control(90, 90, 110, 110);
    const CRect above(0, 70, 200, 89), below(0, 111, 200, 130);
    // Leaves 30 pixels of width above: "TWO WORDS" at 7 is 38 wide, at 5.5 still 32.
    const CRect aboveLeft(0, 70, 85, 89), aboveRight(115, 70, 200, 89);
    const Case cases[] = {
        {"free all round", "CUT", {}, Case::kAbove, 7, 1},
        {"above taken", "CUT", {above}, Case::kBelow, 7, 1},
        {"above narrow",
         "LEVEL",
         {below, CRect(0, 70, 90, 89), CRect(111, 70, 200, 89)},
         Case::kAbove,
         6,
         1},
        {"two lines above", "TWO WORDS", {below, aboveLeft, aboveRight}, Case::kAbove, 7, 2},
        {"only the left", "CUT", {above, below, CRect(111, 0, 200, 200)}, Case::kLeft, 7, 1},
        {"only the right", "CUT", {above, below, CRect(0, 0, 89, 200)}, Case::kRight, 7, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<PlacedLabel> out =
            art::layoutLabels(200, 200, c.blockers, {Request(c.text, control)}, FixedMetrics());
        ASSERT_EQ(out.size(), 1u);
        ASSERT_EQ(out[0].boxes.size(), 1u);
        EXPECT_TRUE(out[0].clear);
        const art::TextBox& b = out[0].boxes[0];
        switch (c.where) {
            case Case::kAbove:
                EXPECT_LE(b.rect.bottom, control.top) << Describe(b.rect);
                break;
            case Case::kBelow:
                EXPECT_GE(b.rect.top, control.bottom) << Describe(b.rect);
                break;
            case Case::kLeft:
                EXPECT_LE(b.rect.right, control.left) << Describe(b.rect);
                break;
            case Case::kRight:
                EXPECT_GE(b.rect.left, control.right) << Describe(b.rect);
                break;
        }
        EXPECT_EQ(b.size, c.size);
        EXPECT_EQ(b.lines.size(), c.lines);
        for (const art::Obstacle& blocker : c.blockers)
            EXPECT_FALSE(b.rect.rectOverlap(blocker.rect)) << Describe(b.rect);
    }
}

TEST(LabelLayout, LaterLabelsAvoidEarlierOnesAndTheEdges) {
    // The top control has no room above, so its label goes below, where the second control
    // would have put its own: that one goes below too.
    const CRect upper(10, 8, 30, 28), lower(10, 45, 30, 65);
    const std::vector<PlacedLabel> out = art::layoutLabels(
        40, 100, {upper, lower}, {Request("A", upper), Request("B", lower)}, FixedMetrics());
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(out[0].clear && out[1].clear);
    const CRect a = out[0].boxes[0].rect, b = out[1].boxes[0].rect;
    EXPECT_FALSE(a.rectOverlap(b)) << Describe(a) << " and " << Describe(b);
    EXPECT_GE(b.top, lower.bottom) << Describe(b);
    EXPECT_TRUE(art::insidePanel(a, 40, 100) && art::insidePanel(b, 40, 100));
}

TEST(LabelLayout, SwitchLegendsGoAroundThenBesideThenAsOneLabel) {
    const CRect sw(90, 80, 110, 120);
    const LabelRequest r = Request("ON / OFF", sw, {"ON", "OFF"});
    std::vector<PlacedLabel> out = art::layoutLabels(200, 200, {sw}, {r}, FixedMetrics());
    ASSERT_EQ(out[0].boxes.size(), 2u);
    EXPECT_LE(out[0].boxes[0].rect.bottom, sw.top);
    EXPECT_GE(out[0].boxes[1].rect.top, sw.bottom);

    // Below taken: both words stacked beside the switch, each level with its position.
    const CRect below(0, 121, 200, 200);
    out = art::layoutLabels(200, 200, {sw, below}, {r}, FixedMetrics());
    ASSERT_EQ(out[0].boxes.size(), 2u);
    EXPECT_TRUE(out[0].clear);
    for (const art::TextBox& b : out[0].boxes) EXPECT_GE(b.rect.left, sw.right) << Describe(b.rect);
    EXPECT_LT(out[0].boxes[0].rect.bottom, (sw.top + sw.bottom) / 2 + 2);
    EXPECT_GT(out[0].boxes[1].rect.top, (sw.top + sw.bottom) / 2 - 2);

    // No room beside either: one caption above with the whole text, here on two lines.
    out = art::layoutLabels(200, 200, {sw, below, CRect(111, 0, 200, 121), CRect(0, 79, 89, 121)},
                            {r}, FixedMetrics());
    ASSERT_EQ(out[0].boxes.size(), 1u);
    EXPECT_TRUE(out[0].clear);
    const std::vector<std::string>& lines = out[0].boxes[0].lines;
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0] + " " + lines[1], "ON / OFF");
}

TEST(LabelLayout, ALabelStaysNearerItsOwnControlThanAnyOther) {
    // Below is free, but the gap there is as near the next control down as to this one.
    const CRect control(90, 90, 110, 110), next(90, 119, 110, 139);
    const std::vector<PlacedLabel> out =
        art::layoutLabels(200, 200, {CRect(0, 70, 200, 89), art::Obstacle(next, true)},
                          {Request("CUT", control)}, FixedMetrics());
    ASSERT_EQ(out[0].boxes.size(), 1u);
    EXPECT_TRUE(out[0].clear);
    const CRect b = out[0].boxes[0].rect;
    EXPECT_TRUE(b.right <= control.left || b.left >= control.right) << Describe(b);
    EXPECT_TRUE(art::nearestTo(b, control, {next}));
    EXPECT_FALSE(art::nearestTo(CRect(90, 111, 110, 120), control, {next}));
}

TEST(LabelLayout, BetweenTwoControlsALabelKeepsAThirdOfTheGapFromTheOther) {
    // Two controls 30 pixels apart: a label centred up to 20 pixels out is still the first's.
    const CRect own(0, 0, 20, 20), other(50, 0, 70, 20);
    const struct {
        int centre;
        bool unambiguous;
    } cases[] = {{25, true}, {35, true}, {40, true}, {41, false}, {49, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.centre);
        const CRect box(c.centre - 4, 6, c.centre + 4, 14);
        EXPECT_EQ(art::unambiguous(box, own, {own, other}), c.unambiguous);
    }
}

TEST(LabelLayout, ABoxedInControlTakesACornerWhenNothingElseIsFree) {
    // Neighbours close above, below, left and right, no wider than the control: only the
    // corners are left.
    const CRect control(90, 90, 110, 110);
    const std::vector<art::Obstacle> blockers = {CRect(89, 60, 111, 89), CRect(89, 111, 111, 140),
                                                 CRect(60, 89, 89, 111), CRect(111, 89, 140, 111),
                                                 art::Obstacle(CRect(120, 60, 150, 80), true)};
    const std::vector<PlacedLabel> out =
        art::layoutLabels(200, 200, blockers, {Request("CUT", control)}, FixedMetrics());
    ASSERT_EQ(out[0].boxes.size(), 1u);
    EXPECT_TRUE(out[0].clear);
    const CRect b = out[0].boxes[0].rect;
    for (const art::Obstacle& o : blockers) EXPECT_FALSE(b.rectOverlap(o.rect)) << Describe(b);
    EXPECT_TRUE(b.right <= control.left || b.left >= control.right) << Describe(b);
    EXPECT_TRUE(b.bottom <= control.top || b.top >= control.bottom) << Describe(b);
}

TEST(LabelLayout, APlateLabelJoinsItsPlateAlongAnEdgeOnly) {
    const CRect plate(10, 10, 36, 36);
    // Above, with a pixel between: a strip fills it over the width they share.
    std::vector<CRect> parts = art::plateJoin(plate, CRect(20, 0, 50, 9));
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[1], CRect(20, 9, 36, 10));
    // Beside and touching: nothing to fill.
    EXPECT_EQ(art::plateJoin(plate, CRect(36, 12, 50, 20)).size(), 1u);
    // Only a corner shared: no plate can join them.
    EXPECT_TRUE(art::plateJoin(plate, CRect(34, 34, 50, 42)).empty());
}

TEST(LabelLayout, ReportsALabelWithNoFreeSpot) {
    const CRect control(5, 5, 35, 35);
    const std::vector<PlacedLabel> out =
        art::layoutLabels(40, 40, {control}, {Request("FAR TOO LONG", control)}, FixedMetrics());
    EXPECT_FALSE(out[0].clear);
}

// What a reader would see on a drawn panel: a label box over a control, over another label,
// or past the panel's edges.
TEST(PanelLabels, NoBuiltPanelPrintsALabelOverAnythingOrPastItsEdges) {
    art::PanelTable table;
    std::string error;
    ASSERT_TRUE(art::readPanelTable(KV_PANEL_TABLE, table, error)) << error;
    art::Canvas canvas(8, 8);
    std::vector<std::string> faults;
    int panels = 0;
    art::forEachPanelClass([&](const catalogue::Entry& entry, Module* m) {
        if (!m) return true;
        ++panels;
        const art::PanelPlan plan = art::planPanel(canvas.cr(), entry, m, table);
        struct Printed {
            std::string name;
            CRect box, footprint;
            std::vector<CRect> dark;  // what it prints on: its footprint, or its plate
            size_t owner;
            bool plate;
        };
        std::vector<CRect> controls;
        for (const art::PanelPlan::Item& i : plan.items)
            if (i.control) controls.push_back(i.core);
        std::vector<Printed> printed;
        for (const art::PanelPlan::Label& l : plan.labels)
            for (const art::TextBox& b : l.placed.boxes) {
                const CRect footprint = art::grown(b.rect, l.margin);
                std::vector<CRect> dark = l.plates;
                dark.insert(dark.end(), l.joins.begin(), l.joins.end());
                if (!l.plate) dark = {footprint};
                printed.push_back({"label \"" + l.text + "\" of " + plan.items[l.owner].name,
                                   b.rect, footprint, dark, l.owner, l.plate});
            }
        auto fault = [&](const std::string& what) {
            faults.push_back(std::string(entry.name) + ": " + what);
        };
        for (size_t i = 0; i < printed.size(); ++i) {
            const Printed& p = printed[i];
            if (!art::insidePanel(p.footprint, plan.width, art::kPanelHeight))
                fault(p.name + " at " + Describe(p.box) + " leaves the panel");
            if (!art::unambiguous(p.box, plan.items[p.owner].core, controls))
                fault(p.name + " at " + Describe(p.box) + " crowds another control");
            const CRect& own = plan.items[p.owner].rect;
            for (size_t k = 0; k < plan.items.size(); ++k) {
                // A plate label's margin lies on its own jack's plate; its plate may spread over
                // other plates but not over their jacks, nor over anything its jack's plate did
                // not already cover.
                const CRect& theirs = p.plate ? plan.items[k].core : plan.items[k].rect;
                bool over = k == p.owner && p.box.rectOverlap(own);
                if (k != p.owner)
                    for (const CRect& d : p.dark)
                        over = over ||
                               art::overlapArea(d, theirs) > art::overlapArea(Clip(d, own), theirs);
                if (over)
                    fault(p.name + " at " + Describe(p.box) + " overlaps " + plan.items[k].name +
                          " at " + Describe(plan.items[k].rect));
            }
            for (size_t k = i + 1; k < printed.size(); ++k)
                if (p.plate && printed[k].plate ? p.footprint.rectOverlap(printed[k].footprint)
                                                : AnyOverlap(p.dark, printed[k].dark))
                    fault(p.name + " at " + Describe(p.box) + " overlaps " + printed[k].name +
                          " at " + Describe(printed[k].box));
        }
        return true;
    });
    EXPECT_GT(panels, 0);
    std::string all;
    for (const std::string& f : faults) all += "  " + f + "\n";
    EXPECT_TRUE(faults.empty()) << faults.size() << " overlaps:\n" << all;
}

}  // namespace

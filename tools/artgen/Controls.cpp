// The shared control bitmaps: knob strips, switches, screws, jacks, lights, buttons, digits.
#include <cmath>

#include "framework/SharedResources.h"
#include "tools/artgen/Art.h"
#include "tools/artgen/Paint.h"

namespace art {

namespace {

// bodyR is the skirt's radius, arcR the radius of the value arc or step dots, and arcWidth the
// arc's stroke width; the two colour pairs light the cap and the skirt from above.
struct KnobStyle {
    double bodyR, arcR, arcWidth;
    Rgb capLight, capDark;
    Rgb skirtLight, skirtDark;
};

// These palettes leave the geometry at zero; drawControls gives each one its size through sized()
// before drawing with it.
const KnobStyle kGrey = {0, 0, 0, hex(0x626A73), hex(0x2C3137), hex(0x3C4249), hex(0x15181B)};
const KnobStyle kBlack = {0, 0, 0, hex(0x3A3F45), hex(0x111315), hex(0x2A2E33), hex(0x0B0C0E)};
const KnobStyle kRed = {0, 0, 0, hex(0xD0493C), hex(0x7A1D16), hex(0x3C4249), hex(0x15181B)};
const KnobStyle kSlate = {0, 0, 0, hex(0x4D6275), hex(0x1E2A36), hex(0x3C4249), hex(0x15181B)};

// Value arc radii of the three knob sizes (53, 79 and 37 pixel frames).
constexpr double kMainArc = 21.5, kBigArc = 33, kSmallArc = 15.5;

// Takes the palette by value, so the shared constant is never changed.
KnobStyle sized(KnobStyle s, double bodyR, double arcR, double arcWidth) {
    s.bodyR = bodyR;
    s.arcR = arcR;
    s.arcWidth = arcWidth;
    return s;
}

// One knob at value v (0..1); `steps` > 1 marks that many positions instead of a value arc.
void knob(cairo_t* cr, double cx, double cy, const KnobStyle& s, double v, int steps) {
    // knobAngle maps a value in 0..1 to an angle on the knob's sweep. a0 is the start of the track
    // and a is the pointer's angle.
    const double a0 = knobAngle(0), a = knobAngle(v);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // Stepped knobs get one dot per position at i / (steps - 1). knobStrip passes v = i / (frames
    // - 1) with steps = frames, so exactly one dot per frame matches within 1e-6 and is drawn
    // larger in the accent colour. For example, with 5 steps, frame 2 has v = 0.5 and lights dot
    // 2.
    if (steps > 1) {
        for (int i = 0; i < steps; ++i) {
            const double t = knobAngle((double)i / (steps - 1));
            const bool on = std::fabs((double)i / (steps - 1) - v) < 1e-6;
            cairo_new_path(cr);
            cairo_arc(cr, cx + std::cos(t) * s.arcR, cy + std::sin(t) * s.arcR, on ? 1.9 : 1.3, 0,
                      2 * M_PI);
            if (on)
                setColour(cr, colour::kAccent);
            else
                setColour(cr, colour::kInk, 0.55);
            cairo_fill(cr);
        }
    } else {
        // A faint track covers the whole sweep, and the accent arc fills it from a0 to the value.
        cairo_set_line_width(cr, s.arcWidth);
        cairo_new_path(cr);
        cairo_arc(cr, cx, cy, s.arcR, a0, knobAngle(1));
        cairo_set_source_rgba(cr, 0, 0, 0, 0.16);
        cairo_stroke(cr);
        // Skips the accent arc at and near zero, where a round-capped, nearly empty arc would
        // still show as a dot. In the 49-frame strip, only frame 0 is skipped, since frame 1
        // already has v = 1/48 ≈ 0.021.
        if (v > 0.004) {
            cairo_new_path(cr);
            cairo_arc(cr, cx, cy, s.arcR, a0, a);
            setColour(cr, colour::kAccent);
            cairo_stroke(cr);
        }
    }
    // The shadow is offset down by 12% of the body radius, 1.92 pixels for the 16-pixel main knob.
    softShadow(cr, cx, cy + s.bodyR * 0.12, s.bodyR, 0.45);
    // Skirt, then the cap a little smaller, lit from above.
    shadedCircle(cr, cx, cy, s.bodyR, s.skirtLight, s.skirtDark);
    // The cap's radius is 80% of the skirt's, for example 12.8 pixels on the main knob, so a ring
    // of skirt shows around it.
    const double capR = s.bodyR * 0.8;
    shadedCircle(cr, cx, cy, capR, s.capLight, s.capDark);
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, capR, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
    cairo_set_line_width(cr, 0.8);
    cairo_stroke(cr);
    // Pointer line from near the centre to the skirt's edge.
    cairo_set_line_width(cr, std::fmax(1.6, s.bodyR * 0.13));
    cairo_move_to(cr, cx + std::cos(a) * s.bodyR * 0.25, cy + std::sin(a) * s.bodyR * 0.25);
    cairo_line_to(cr, cx + std::cos(a) * s.bodyR * 0.92, cy + std::sin(a) * s.bodyR * 0.92);
    cairo_set_source_rgb(cr, 0.97, 0.97, 0.97);
    cairo_stroke(cr);
    // Puts back the butt cap set aside at the top, so later strokes on this context are not
    // rounded.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
}

void knobStrip(Images& out, const char* name, int size, int frames, const KnobStyle& s,
               bool stepped) {
    // Frames are stacked vertically, each size x size; the main knob's strip is 53 x 2597. A
    // single-frame strip uses value 0 instead of dividing by zero. Stepped strips use the frame
    // count as the number of positions, and continuous ones pass 0 for a value arc.
    Canvas c(size, size * frames);
    for (int i = 0; i < frames; ++i) {
        const double v = frames > 1 ? (double)i / (frames - 1) : 0;
        knob(c.cr(), size / 2.0, i * size + size / 2.0, s, v, stepped ? frames : 0);
    }
    out.push_back({name, c.png()});
}

// A toggle switch: 0 lever up, `positions` - 1 lever down, a middle position points at us.
void toggle(cairo_t* cr, double cx, double cy, int position, int positions) {
    softShadow(cr, cx, cy + 1.5, 9, 0.4);
    // Hex nut and bushing.
    cairo_new_path(cr);
    // The nut's six vertices lie on a circle of radius 9, starting at 30° and spaced 60° apart.
    for (int k = 0; k < 6; ++k) {
        const double t = M_PI / 6 + k * M_PI / 3;
        cairo_line_to(cr, cx + 9 * std::cos(t), cy + 9 * std::sin(t));
    }
    cairo_close_path(cr);
    cairo_pattern_t* p = cairo_pattern_create_linear(cx, cy - 9, cx, cy + 9);
    cairo_pattern_add_color_stop_rgb(p, 0, 0.93, 0.94, 0.95);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.55, 0.58, 0.62);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.4);
    cairo_set_line_width(cr, 0.8);
    cairo_stroke(cr);
    shadedCircle(cr, cx, cy, 5.2, hex(0x9AA1A8), hex(0x3B4046));
    // Only the middle position of a three-way switch is drawn as a ball seen end-on, with no
    // lever, and it returns early. Otherwise, position 0 puts the ball 13 pixels above the centre,
    // since y grows downward, and any other position puts it 13 pixels below.
    const bool middle = positions == 3 && position == 1;
    if (middle) {
        shadedCircle(cr, cx, cy, 4.6, hex(0xF4F5F6), hex(0x8A9096));
        return;
    }
    const double dir = position == 0 ? -1 : 1;
    const double tipY = cy + dir * 13;
    // The bat: wide at the bushing, narrower at the ball.
    cairo_new_path(cr);
    cairo_move_to(cr, cx - 3.2, cy);
    cairo_line_to(cr, cx - 2.2, tipY);
    cairo_line_to(cr, cx + 2.2, tipY);
    cairo_line_to(cr, cx + 3.2, cy);
    cairo_close_path(cr);
    p = cairo_pattern_create_linear(cx - 3, 0, cx + 3, 0);
    cairo_pattern_add_color_stop_rgb(p, 0, 0.62, 0.65, 0.68);
    cairo_pattern_add_color_stop_rgb(p, 0.45, 0.97, 0.97, 0.98);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.55, 0.58, 0.61);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    shadedCircle(cr, cx, tipY, 3.6, hex(0xFAFAFB), hex(0x8C9298));
}

void switchStrip(Images& out, const char* name, int positions) {
    // Frame i is a 40 x 40 cell showing position i: up and down for two positions, or up, middle
    // and down for three.
    Canvas c(40, 40 * positions);
    for (int i = 0; i < positions; ++i) toggle(c.cr(), 20, i * 40 + 20, i, positions);
    out.push_back({name, c.png()});
}

void screws(Images& out) {
    Canvas c(16, 160);
    cairo_t* cr = c.cr();
    for (int i = 0; i < 10; ++i) {
        const double cx = 8, cy = i * 16 + 8;
        softShadow(cr, cx, cy + 0.8, 6.5, 0.35);
        shadedCircle(cr, cx, cy, 6.3, hex(0xF2F3F4), hex(0x8B9197));
        cairo_new_path(cr);
        cairo_arc(cr, cx, cy, 6.3, 0, 2 * M_PI);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
        cairo_set_line_width(cr, 0.8);
        cairo_stroke(cr);
        // A cross recess, turned a little further on each frame.
        const double t = i * M_PI / 10;
        cairo_set_line_width(cr, 1.6);
        cairo_set_source_rgba(cr, 0.18, 0.2, 0.22, 0.9);
        for (double k : {0.0, M_PI / 2}) {
            cairo_move_to(cr, cx - 4 * std::cos(t + k), cy - 4 * std::sin(t + k));
            cairo_line_to(cr, cx + 4 * std::cos(t + k), cy + 4 * std::sin(t + k));
        }
        cairo_stroke(cr);
    }
    out.push_back({"screw.png", c.png()});
}

// A jack socket: silver nut, black hole. `turn` rotates the nut so jacks do not look stamped.
void jack(cairo_t* cr, double cx, double cy, double turn, double tint) {
    // The hexagonal nut has radius 11, with its vertices rotated by `turn`. `tint` nudges two
    // gradient stops by at most 0.02 and 0.04. The silver ring has radius 7 and the black hole
    // 4.6.
    softShadow(cr, cx, cy + 1.2, 11, 0.4);
    cairo_new_path(cr);
    for (int k = 0; k < 6; ++k) {
        const double t = turn + k * M_PI / 3;
        cairo_line_to(cr, cx + 11 * std::cos(t), cy + 11 * std::sin(t));
    }
    cairo_close_path(cr);
    cairo_pattern_t* p = cairo_pattern_create_linear(cx - 8, cy - 11, cx + 8, cy + 11);
    cairo_pattern_add_color_stop_rgb(p, 0, 0.96, 0.96 + tint * 0.02, 0.97);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.56 + tint * 0.04, 0.6, 0.64);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
    cairo_set_line_width(cr, 0.8);
    cairo_stroke(cr);
    shadedCircle(cr, cx, cy, 7, hex(0xD5D9DD), hex(0x6E757C));
    shadedCircle(cr, cx, cy, 4.6, hex(0x050607), hex(0x2A2E33));
}

void jacks(Images& out) {
    // Each jack bitmap takes its name and frame size from the shared table, so the images match
    // what the modules load. The turn grows by 0.23 radians per bitmap, and the tint cycles
    // through 0, 0.5 and 1.
    for (int i = 0; i < shared::kNumJackBitmaps; ++i) {
        const shared::BitmapInfo& info = shared::jackBitmapInfo(i);
        Canvas c(info.frameWidth, info.frameHeight);
        jack(c.cr(), info.frameWidth / 2.0, info.frameHeight / 2.0, i * 0.23, (i % 3) / 2.0);
        out.push_back({info.name, c.png()});
    }
}

void midiSocket(cairo_t* cr, double cx, double cy) {
    softShadow(cr, cx, cy + 1.5, 16, 0.45);
    shadedCircle(cr, cx, cy, 16, hex(0xF0F1F2), hex(0x80868D));
    shadedCircle(cr, cx, cy, 13.2, hex(0x0E1012), hex(0x2B2F34));
    // Five pins on the upper half circle, and the key notch at the bottom.
    for (int k = 0; k < 5; ++k) {
        // Angles from π to 2π put the five pins, 45° apart, on the upper half, since sine is
        // negative above the centre. They sit 8 pixels out and are shifted down by 2.
        const double t = M_PI + k * M_PI / 4;
        cairo_new_path(cr);
        cairo_arc(cr, cx + 8 * std::cos(t), cy + 8 * std::sin(t) + 2, 1.5, 0, 2 * M_PI);
        cairo_set_source_rgb(cr, 0.7, 0.72, 0.75);
        cairo_fill(cr);
    }
    // The key notch spans cy + 10 to cy + 13, inside the dark interior of radius 13.2.
    cairo_rectangle(cr, cx - 2, cy + 10, 4, 3);
    cairo_set_source_rgb(cr, 0.55, 0.58, 0.62);
    cairo_fill(cr);
}

}  // namespace

// This function sits outside the file-local namespace because Art.h declares it and Chrome.cpp's
// plug image calls it. The body has radius 15.5 and an inner face of 11.5. There are twelve ribs
// 30° apart, on the ring between radius 12.5 and 15.
void midiPlugHead(cairo_t* cr, double cx, double cy) {
    softShadow(cr, cx, cy + 2.5, 15.5, 0.55);
    shadedCircle(cr, cx, cy, 15.5, hex(0x474D54), hex(0x101214));
    shadedCircle(cr, cx, cy, 11.5, hex(0x2D3237), hex(0x15181B));
    // Grip ribs.
    cairo_set_line_width(cr, 1);
    for (int k = 0; k < 12; ++k) {
        const double t = k * M_PI / 6;
        cairo_move_to(cr, cx + 12.5 * std::cos(t), cy + 12.5 * std::sin(t));
        cairo_line_to(cr, cx + 15 * std::cos(t), cy + 15 * std::sin(t));
    }
    cairo_set_source_rgba(cr, 1, 1, 1, 0.12);
    cairo_stroke(cr);
    font(cr, 7, true);
    cairo_set_source_rgb(cr, 0.82, 0.85, 0.88);
    centredText(cr, "MIDI", cx, cy + 2.5);
}

namespace {

void midiJack(Images& out) {
    // Frame 0 at y 19 is an empty socket. Frame 1 at y 57 is the same socket with the plug head
    // drawn over it.
    Canvas c(38, 76);
    midiSocket(c.cr(), 19, 19);
    midiSocket(c.cr(), 19, 57);
    midiPlugHead(c.cr(), 19, 57);
    out.push_back({"MIDIpp.png", c.png()});
}

void led(Images& out, const char* name, const Rgb& off, const Rgb& on) {
    Canvas c(12, 60);
    cairo_t* cr = c.cr();
    // Frame i has brightness k = i / 4, so 0, 0.25, 0.5, 0.75 and 1. The lens colour moves
    // linearly from `off` to `on`. Its upper colour is lifted by 0.18·k, capped at 1 by fmin. For
    // example, frame 2 gets halfway colours lifted by 0.09.
    for (int i = 0; i < 5; ++i) {
        const double k = i / 4.0, cx = 6, cy = i * 12 + 6;
        shadedCircle(cr, cx, cy, 5.6, hex(0x2E3338), hex(0x0C0E10));
        const Rgb lens{off.r + (on.r - off.r) * k, off.g + (on.g - off.g) * k,
                       off.b + (on.b - off.b) * k};
        shadedCircle(cr, cx, cy, 4.2,
                     Rgb{std::fmin(1, lens.r + 0.18 * k), std::fmin(1, lens.g + 0.18 * k),
                         std::fmin(1, lens.b + 0.18 * k)},
                     lens);
        // The unlit frame gets no glow. The others get a radial glow whose white centre has an
        // alpha of 0.55·k.
        if (k > 0) {
            cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 1, cx, cy, 6);
            cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 0.55 * k);
            cairo_pattern_add_color_stop_rgba(p, 1, on.r, on.g, on.b, 0);
            cairo_new_path(cr);
            cairo_arc(cr, cx, cy, 6, 0, 2 * M_PI);
            cairo_set_source(cr, p);
            cairo_fill(cr);
            cairo_pattern_destroy(p);
        }
        cairo_new_path(cr);
        cairo_arc(cr, cx - 1.4, cy - 1.6, 1.2, 0, 2 * M_PI);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.45);
        cairo_fill(cr);
    }
    out.push_back({name, c.png()});
}

void pushButton(Images& out, const char* name, const Rgb& light, const Rgb& dark) {
    Canvas c(26, 52);
    cairo_t* cr = c.cr();
    for (int i = 0; i < 2; ++i) {
        const double cx = 13, cy = i * 26 + 13;
        const bool down = i == 1;
        softShadow(cr, cx, cy + 1.2, 11.5, 0.4);
        shadedCircle(cr, cx, cy, 11.5, hex(0xE4E7EA), hex(0x7D848B));
        shadedCircle(cr, cx, cy, 9.6, hex(0x1B1E21), hex(0x3A3F45));
        // The pressed frame has a smaller cap of radius 8.4, shifted down by 0.6, with its
        // gradient reversed so it looks sunk. The raised frame gets a shadow and a highlight
        // instead.
        if (down) {
            shadedCircle(cr, cx, cy + 0.6, 8.4, dark, light);
        } else {
            softShadow(cr, cx, cy + 1, 8.6, 0.5);
            shadedCircle(cr, cx, cy, 8.6, light, dark);
            cairo_new_path(cr);
            cairo_arc(cr, cx - 2.5, cy - 3, 3, 0, 2 * M_PI);
            cairo_set_source_rgba(cr, 1, 1, 1, 0.22);
            cairo_fill(cr);
        }
    }
    out.push_back({name, c.png()});
}

void arrowButton(Images& out, const char* name, bool up) {
    Canvas c(20, 40);
    cairo_t* cr = c.cr();
    for (int i = 0; i < 2; ++i) {
        const double y = i * 20;
        const bool down = i == 1;
        roundedRect(cr, 2, y + 2, 16, 16, 3);
        cairo_pattern_t* p = cairo_pattern_create_linear(0, y + 2, 0, y + 18);
        const Rgb a = down ? hex(0x1A1D21) : hex(0x4A5058),
                  b = down ? hex(0x30353B) : hex(0x22262B);
        cairo_pattern_add_color_stop_rgb(p, 0, a.r, a.g, a.b);
        cairo_pattern_add_color_stop_rgb(p, 1, b.r, b.g, b.b);
        cairo_set_source(cr, p);
        cairo_fill_preserve(cr);
        cairo_pattern_destroy(p);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        // For an up arrow, dir is -1, which puts the tip at y + 6 and the base at y + 13. A down
        // arrow mirrors this, with the tip at y + 14 and the base at y + 7. Pressed frames colour
        // the arrow with the accent.
        const double dir = up ? -1 : 1;
        cairo_move_to(cr, 10, y + 10 + dir * 4);
        cairo_line_to(cr, 14.5, y + 10 - dir * 3);
        cairo_line_to(cr, 5.5, y + 10 - dir * 3);
        cairo_close_path(cr);
        setColour(cr, down ? colour::kAccent : hex(0xE8EBEE));
        cairo_fill(cr);
    }
    out.push_back({name, c.png()});
}

// Seven-segment cell of 13 x 22: segments a..g in the usual order.
void segments(cairo_t* cr, double y, unsigned mask) {
    const Rgb lit = hex(0xFF3B2B), dark = hex(0x3A0E0B);
    cairo_rectangle(cr, 0, y, 13, 22);
    setColour(cr, hex(0x140606));
    cairo_fill(cr);
    const double l = 2.5, r = 10.5, t = y + 2.5, m = y + 11, b = y + 19.5, w = 1.9;
    struct Seg {
        double x0, y0, x1, y1;
    };
    // Each segment stops 1 pixel short of the corners it shares with its neighbours, so the
    // segments stay apart. Bit s of `mask` lights segs[s].
    const Seg segs[7] = {{l + 1, t, r - 1, t}, {r, t + 1, r, m - 1}, {r, m + 1, r, b - 1},
                         {l + 1, b, r - 1, b}, {l, m + 1, l, b - 1}, {l, t + 1, l, m - 1},
                         {l + 1, m, r - 1, m}};
    cairo_set_line_width(cr, w);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // Unlit segments are drawn in the first pass and lit ones in the second, so the bright round
    // caps sit on top wherever segment ends meet.
    for (int pass = 0; pass < 2; ++pass)
        for (int s = 0; s < 7; ++s) {
            const bool on = mask & (1u << s);
            if (on != (pass == 1)) continue;
            cairo_move_to(cr, segs[s].x0, segs[s].y0);
            cairo_line_to(cr, segs[s].x1, segs[s].y1);
            setColour(cr, on ? lit : dark);
            cairo_stroke(cr);
        }
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
}

void digits(Images& out) {
    static const unsigned kDigits[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66,
                                         0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    Canvas c(13, 220);
    // Digit i takes the cell at y = i·22, making the strip 10 × 22 = 220 pixels high.
    for (int i = 0; i < 10; ++i) segments(c.cr(), i * 22, kDigits[i]);
    out.push_back({"digits_mid_red.png", c.png()});
    // Minus, plus (the middle bar and two half-height verticals), blank.
    Canvas s(13, 66);
    // Both the minus cell and the plus cell start from the lit middle bar, which lies at y 33 in
    // the plus cell. A lit vertical stroke from 29.5 to 36.5, centred on that bar at x 6.5, turns
    // the second cell into a plus.
    segments(s.cr(), 0, 0x40);
    segments(s.cr(), 22, 0x40);
    cairo_t* cr = s.cr();
    cairo_set_line_width(cr, 1.9);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, 6.5, 22 + 7.5);
    cairo_line_to(cr, 6.5, 22 + 14.5);
    setColour(cr, hex(0xFF3B2B));
    cairo_stroke(cr);
    // A zero mask leaves every segment dark, giving the blank cell.
    segments(s.cr(), 44, 0);
    out.push_back({"plusminus.png", s.png()});
}

}  // namespace

double knobReach(int frameWidth) {
    // Arc radius plus half its width; the small knobs' step dots reach a little further.
    if (frameWidth >= 79) return kBigArc + 2;
    if (frameWidth >= 53) return kMainArc + 1.5;
    return kSmallArc + 1.9;
}

void drawControls(Images& out) {
    // The frame count sets how finely a strip shows values: 49 frames step by 1/48, 99 frames by
    // 1/98, and 31 by 1/30. The stepped small strips have exactly as many frames as positions.
    knobStrip(out, "main_knob_s.png", 53, 49, sized(kGrey, 16, kMainArc, 3), false);
    switchStrip(out, "vert_switch_toggle.png", 2);
    switchStrip(out, "vert_triple_switch_toggle.png", 3);
    screws(out);
    midiJack(out);
    led(out, "led_blue.png", hex(0x18263A), hex(0x4FB0FF));
    led(out, "led_red.png", hex(0x3A1716), hex(0xFF3A2E));
    knobStrip(out, "main_knob_big.png", 79, 99, sized(kGrey, 25, kBigArc, 4), false);
    const KnobStyle small = sized(kGrey, 11.5, kSmallArc, 2.5);
    knobStrip(out, "sknobit_gray.png", 37, 31, small, false);
    knobStrip(out, "sknobit_gray_5s.png", 37, 5, small, true);
    knobStrip(out, "sknobit_gray_7s2.png", 37, 7, small, true);
    knobStrip(out, "sknobit_gray_11s.png", 37, 11, small, true);
    knobStrip(out, "sknobit_gray_13s.png", 37, 13, small, true);
    knobStrip(out, "sknobit_gray_13s_fs.png", 37, 13, sized(kSlate, 11.5, kSmallArc, 2.5), true);
    knobStrip(out, "sknobit_black.png", 37, 31, sized(kBlack, 11.5, kSmallArc, 2.5), false);
    knobStrip(out, "sknobit_red.png", 37, 31, sized(kRed, 11.5, kSmallArc, 2.5), false);
    pushButton(out, "red_button_small.png", hex(0xE0503F), hex(0x8E2119));
    pushButton(out, "black_button_small.png", hex(0x4A5057), hex(0x121416));
    pushButton(out, "white_button_small.png", hex(0xFAFBFC), hex(0xB5BBC1));
    arrowButton(out, "bb_up.png", true);
    arrowButton(out, "bb_down.png", false);
    digits(out);
    jacks(out);
}

}  // namespace art

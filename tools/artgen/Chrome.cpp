// The editor's own bitmaps: rack rows, top bar, side columns, title, row and menu buttons, the
// preset screen and the MIDI plug.
#include <cmath>

#include "tools/artgen/Art.h"
#include "tools/artgen/Paint.h"

namespace art {

namespace {

// Every row image is kRowWidth by kRowHeight, with a rail band kRail high at its top and bottom,
// so the cavity between them is 291 - 2 * 15 = 261 pixels high; sidebar heights are whole
// multiples of kRowHeight so their screws line up with the rows.
constexpr int kRowWidth = 960, kRowHeight = 291, kRail = 15;

// The gradient runs along y only, from `top` at y to `bottom` at y + h; x and w only bound the
// filled rectangle.
void verticalGradient(cairo_t* cr, double x, double y, double w, double h, const Rgb& top,
                      const Rgb& bottom) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y, 0, y + h);
    cairo_pattern_add_color_stop_rgb(p, 0, top.r, top.g, top.b);
    cairo_pattern_add_color_stop_rgb(p, 1, bottom.r, bottom.g, bottom.b);
    cairo_rectangle(cr, x, y, w, h);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    // cairo_set_source takes its own reference to the pattern, so releasing ours after the fill
    // leaks nothing and does not disturb the fill.
    cairo_pattern_destroy(p);
}

// A mounting rail: brushed metal with a slot of threaded holes every module unit.
void rail(cairo_t* cr, double y, double w, uint32_t seed) {
    // Layers from the bottom up: a metal gradient, a brushed texture from `seed`, a dark slot from
    // y + 5 to y + 10, holes centred in that slot, then a light top edge and a dark bottom edge.
    verticalGradient(cr, 0, y, w, kRail, hex(0xB9BEC4), hex(0x737A82));
    brushed(cr, 0, y, w, kRail, 0.12, seed);
    cairo_rectangle(cr, 0, y + 5, w, 5);
    setColour(cr, hex(0x3A3F45));
    cairo_fill(cr);
    // Holes start at 6 and repeat every 12 pixels, which puts them halfway between the seams that
    // row() draws at multiples of 12; a 960-wide rail gets holes at 6, 18, …, 954, which is 80
    // holes.
    for (double x = 6; x < w; x += 12) {
        // Clears any current point, so the arc starts its own subpath and is not joined by a line
        // from an earlier point.
        cairo_new_path(cr);
        cairo_arc(cr, x, y + 7.5, 1.6, 0, 2 * M_PI);
        setColour(cr, hex(0x8D949B));
        cairo_fill(cr);
    }
    cairo_rectangle(cr, 0, y, w, 1);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.35);
    cairo_fill(cr);
    cairo_rectangle(cr, 0, y + kRail - 1, w, 1);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
    cairo_fill(cr);
}

// An empty rack row: two rails and the dark cavity between them. The three rows differ a
// little in tone so neighbouring rows read apart.
void row(Images& out, const char* name, int variant) {
    Canvas c(kRowWidth, kRowHeight);
    cairo_t* cr = c.cr();
    // Each variant lightens both ends of the cavity gradient by 0.012 per channel; for example,
    // variant 2 starts at 0.099, 0.106 and 0.118.
    const double lift = variant * 0.012;
    verticalGradient(cr, 0, kRail, kRowWidth, kRowHeight - 2 * kRail,
                     Rgb{0.075 + lift, 0.082 + lift, 0.094 + lift},
                     Rgb{0.11 + lift, 0.118 + lift, 0.132 + lift});
    // Faint vertical seams one module unit apart help placing modules by eye.
    cairo_set_line_width(cr, 1);
    // Seams fall at x = 12, 24, …, 948 and span only the cavity. The half-pixel offset centres
    // each 1-pixel line on a pixel column, so it is not smeared over two columns. All of them go
    // into one path and one stroke.
    for (int x = 12; x < kRowWidth; x += 12) {
        cairo_move_to(cr, x + 0.5, kRail);
        cairo_line_to(cr, x + 0.5, kRowHeight - kRail);
    }
    // The seams' alpha rises with the variant: 0.018, 0.022 and 0.026.
    cairo_set_source_rgba(cr, 1, 1, 1, 0.018 + 0.004 * variant);
    cairo_stroke(cr);
    // Shade under the rails.
    cairo_pattern_t* p = cairo_pattern_create_linear(0, kRail, 0, kRail + 14);
    // Fades from 55% black just under the top rail to nothing 14 pixels lower, so the rail seems
    // to cast a shadow into the cavity.
    cairo_pattern_add_color_stop_rgba(p, 0, 0, 0, 0, 0.55);
    cairo_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, 0);
    cairo_rectangle(cr, 0, kRail, kRowWidth, 14);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    // The rails are drawn last, over the cavity's top and bottom bands. Their seeds differ between
    // the top rail, the bottom rail and each variant, so no two rails share a texture seed.
    rail(cr, 0, kRowWidth, 11 + variant);
    rail(cr, kRowHeight - kRail, kRowWidth, 23 + variant);
    out.push_back({name, c.png()});
}

// Draws a 1010 x 40 bar with a light top edge and a dark bottom edge. The recess spans x 66 to 312
// and sits under the preset display drawn over it.
void topBar(Images& out) {
    Canvas c(1010, 40);
    cairo_t* cr = c.cr();
    verticalGradient(cr, 0, 0, 1010, 40, hex(0x30353B), hex(0x1A1D21));
    brushed(cr, 0, 0, 1010, 40, 0.05, 7);
    cairo_rectangle(cr, 0, 0, 1010, 1);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.12);
    cairo_fill(cr);
    cairo_rectangle(cr, 0, 39, 1010, 1);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.8);
    cairo_fill(cr);
    // A recess behind the preset display.
    roundedRect(cr, 66, 2, 246, 37, 5);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.28);
    cairo_fill(cr);
    out.push_back({"topbar2.png", c.png()});
}

// Rack ears: dark metal with a mounting screw at the top and bottom of each row.
void sidebar(Images& out, const char* name, int rows) {
    // The canvas is 291 pixels high per row: 582 for sidebar2.png and 291 for sidebar2_s.png.
    const int h = rows * kRowHeight;
    Canvas c(25, h);
    cairo_t* cr = c.cr();
    // The horizontal gradient runs dark, lighter, dark across the 25-pixel width, so the ear looks
    // rounded.
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 25, 0);
    cairo_pattern_add_color_stop_rgb(p, 0, 0.13, 0.145, 0.16);
    cairo_pattern_add_color_stop_rgb(p, 0.5, 0.2, 0.215, 0.235);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.13, 0.145, 0.16);
    cairo_rectangle(cr, 0, 0, 25, h);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    // Each row gets two screws, 18 pixels in from its top and bottom edges. Each screw is a dark
    // 11 x 10 slot with a shaded head of radius 3.6 centred at x 12.5, the canvas's middle.
    for (int r = 0; r < rows; ++r)
        for (double y : {r * kRowHeight + 18.0, r * kRowHeight + kRowHeight - 18.0}) {
            roundedRect(cr, 7, y - 5, 11, 10, 5);
            setColour(cr, hex(0x0B0C0E));
            cairo_fill(cr);
            shadedCircle(cr, 12.5, y, 3.6, hex(0xD9DDE1), hex(0x6E757C));
        }
    out.push_back({name, c.png()});
}

void title(Images& out) {
    Canvas c(159, 35);
    cairo_t* cr = c.cr();
    font(cr, 19, true);
    const std::string word = "KOVATINE";
    // Letter-spaced word mark with an accent bar under it.
    double total = 0;
    // Each character is measured alone with the same font the drawing loop uses, so the measured
    // positions match the drawn ones.
    for (char ch : word) total += textWidth(cr, std::string(1, ch)) + 2.2;
    total -= 2.2;
    double x = (159 - total) / 2;
    setColour(cr, hex(0xE9ECEF));
    for (char ch : word) {
        const std::string s(1, ch);
        cairo_move_to(cr, x, 23);
        cairo_show_text(cr, s.c_str());
        x += textWidth(cr, s) + 2.2;
    }
    // The accent bar starts at the word's left edge and runs under 28% of the word.
    cairo_rectangle(cr, (159 - total) / 2, 27, total * 0.28, 2);
    setColour(cr, colour::kAccent);
    cairo_fill(cr);
    font(cr, 6.5, false);
    setColour(cr, colour::kChromeText, 0.8);
    // The subtitle's right edge is placed at (159 + total) / 2, the word's right edge, so the
    // subtitle ends flush with the word mark.
    cairo_move_to(cr, (159 + total) / 2 - textWidth(cr, "MODULAR SYNTHESIZER"), 31);
    cairo_show_text(cr, "MODULAR SYNTHESIZER");
    out.push_back({"title.png", c.png()});
}

// A dark top-bar button face; `down` is the pressed look.
void buttonFace(cairo_t* cr, double x, double y, double w, double h, bool down) {
    // The 1.5-pixel inset keeps the 1-pixel outline inside the button's area. fill_preserve keeps
    // the rounded path so the same shape can then be outlined.
    roundedRect(cr, x + 1.5, y + 1.5, w - 3, h - 3, 5);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y, 0, y + h);
    // A pressed face is dark at the top and lighter below, which reverses the raised look. Only a
    // raised face gets the faint inner highlight.
    const Rgb a = down ? hex(0x15181B) : hex(0x474D55), b = down ? hex(0x23272C) : hex(0x262A2F);
    cairo_pattern_add_color_stop_rgb(p, 0, a.r, a.g, a.b);
    cairo_pattern_add_color_stop_rgb(p, 1, b.r, b.g, b.b);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.85);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    if (!down) {
        roundedRect(cr, x + 2.5, y + 2.5, w - 5, h - 5, 4);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.07);
        cairo_stroke(cr);
    }
}

// Gives the accent colour for a pressed look and the chrome text colour otherwise. The normal
// colour is held in a static, so the returned reference stays valid after the call.
const Rgb& iconColour(bool down) {
    static const Rgb normal = colour::kChromeText;
    return down ? colour::kAccent : normal;
}

// Two frames of 35 x 35: a row symbol with a plus or a minus.
void rowButton(Images& out, const char* name, bool add) {
    // Frame 0 at y 0 is raised, and frame 1 at y 35 is pressed.
    Canvas c(35, 70);
    cairo_t* cr = c.cr();
    for (int i = 0; i < 2; ++i) {
        const double y = i * 35;
        buttonFace(cr, 0, y, 35, 35, i == 1);
        setColour(cr, iconColour(i == 1), 0.55);
        // Three bars at 55% opacity stand for rows. The full-strength bar at y + 27 is the minus
        // sign. For `add`, a vertical bar at x 17.5, the bar's midpoint, runs from y + 21 to y +
        // 33, centred on the bar, and makes a plus.
        for (int k = 0; k < 3; ++k) {
            cairo_rectangle(cr, 8, y + 8 + k * 5, 19, 3);
            cairo_fill(cr);
        }
        setColour(cr, iconColour(i == 1));
        cairo_set_line_width(cr, 2.4);
        cairo_move_to(cr, 11, y + 27);
        cairo_line_to(cr, 24, y + 27);
        if (add) {
            cairo_move_to(cr, 17.5, y + 21);
            cairo_line_to(cr, 17.5, y + 33);
        }
        cairo_stroke(cr);
    }
    out.push_back({name, c.png()});
}

void moduleMenuButton(Images& out, const char* name, bool down) {
    // Draws a single 35 x 35 frame. Two dim upright bars are set beside a full-strength plus
    // centred at (25.5, 17.5).
    Canvas c(35, 35);
    cairo_t* cr = c.cr();
    buttonFace(cr, 0, 0, 35, 35, down);
    // Three module faces, one with a plus: "add a module".
    setColour(cr, iconColour(down), 0.55);
    cairo_rectangle(cr, 8, 9, 5, 17);
    cairo_rectangle(cr, 14.5, 9, 5, 17);
    cairo_fill(cr);
    setColour(cr, iconColour(down));
    cairo_set_line_width(cr, 2.2);
    cairo_move_to(cr, 22, 17.5);
    cairo_line_to(cr, 29, 17.5);
    cairo_move_to(cr, 25.5, 14);
    cairo_line_to(cr, 25.5, 21);
    cairo_stroke(cr);
    out.push_back({name, c.png()});
}

void mainMenuButton(Images& out, const char* name, bool down) {
    Canvas c(35, 35);
    cairo_t* cr = c.cr();
    buttonFace(cr, 0, 0, 35, 35, down);
    setColour(cr, iconColour(down));
    cairo_set_line_width(cr, 2.4);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // The three rounded strokes are 6 pixels apart and centred on 17.5, the middle of the 35-pixel
    // canvas.
    for (double y : {11.5, 17.5, 23.5}) {
        cairo_move_to(cr, 10, y);
        cairo_line_to(cr, 25, y);
    }
    cairo_stroke(cr);
    out.push_back({name, c.png()});
}

void presetScreen(Images& out) {
    // At 190 x 25, this image is exactly the size of the clear hole that presetFrame leaves at (5,
    // 5).
    Canvas c(190, 25);
    cairo_t* cr = c.cr();
    verticalGradient(cr, 0, 0, 190, 25, hex(0x081219), hex(0x10222E));
    // Inner shadow along the top edge.
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, 6);
    cairo_pattern_add_color_stop_rgba(p, 0, 0, 0, 0, 0.6);
    cairo_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, 0);
    cairo_rectangle(cr, 0, 0, 190, 6);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    out.push_back({"preset_screen.png", c.png()});
}

// Glass over the screen: fine scan lines and a soft reflection, mostly transparent.
void presetStripes(Images& out) {
    // Shares the frame's 200 x 35 size. Lines run every 2 pixels from y 5 to 29 and from x 5 to
    // 195, so they cover only the screen area inside the bezel.
    Canvas c(200, 35);
    cairo_t* cr = c.cr();
    cairo_set_line_width(cr, 1);
    for (int y = 5; y < 30; y += 2) {
        cairo_move_to(cr, 5, y + 0.5);
        cairo_line_to(cr, 195, y + 0.5);
    }
    cairo_set_source_rgba(cr, 0, 0, 0, 0.16);
    cairo_stroke(cr);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 5, 0, 17);
    cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 0.1);
    cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 0);
    cairo_rectangle(cr, 5, 5, 190, 12);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    out.push_back({"preset_stripes.png", c.png()});
}

// The bezel around the screen; the screen's own area stays clear.
void presetFrame(Images& out) {
    Canvas c(200, 35);
    cairo_t* cr = c.cr();
    // With the even-odd rule, filling the rounded outline and the inner rectangle together paints
    // only the ring between them. This leaves the 190 x 25 screen area transparent.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    roundedRect(cr, 0.5, 0.5, 199, 34, 5);
    cairo_rectangle(cr, 5, 5, 190, 25);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, 35);
    cairo_pattern_add_color_stop_rgb(p, 0, 0.34, 0.37, 0.41);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.12, 0.13, 0.15);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    // Restores the default winding rule, so later fills on this context are unaffected.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    // The dark 1-pixel line sits just outside the hole, from 4.5 to 195.5, and reads as the
    // bezel's inner lip.
    cairo_rectangle(cr, 4.5, 4.5, 191, 26);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.9);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    roundedRect(cr, 0.5, 0.5, 199, 34, 5);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.8);
    cairo_stroke(cr);
    out.push_back({"preset_frame.png", c.png()});
}

void presetArrow(Images& out, const char* name, bool left) {
    // Draws two 18 x 35 frames stacked vertically, raised and then pressed. For a left arrow, dir
    // is -1, which puts the tip at x 5 and the base at x 12, with the base running from y 12 to
    // 23. A right arrow mirrors this, with the tip at x 13 and the base at x 6.
    Canvas c(18, 70);
    cairo_t* cr = c.cr();
    for (int i = 0; i < 2; ++i) {
        const double y = i * 35;
        buttonFace(cr, 0, y, 18, 35, i == 1);
        const double dir = left ? -1 : 1;
        cairo_move_to(cr, 9 + dir * 4, y + 17.5);
        cairo_line_to(cr, 9 - dir * 3, y + 12);
        cairo_line_to(cr, 9 - dir * 3, y + 23);
        cairo_close_path(cr);
        setColour(cr, iconColour(i == 1));
        cairo_fill(cr);
    }
    out.push_back({name, c.png()});
}

void midiPlug(Images& out) {
    Canvas c(38, 38);
    // The head is centred on the 38 x 38 canvas, just as in the plugged frame of the MIDI jack
    // image, so both show the same plug.
    midiPlugHead(c.cr(), 19, 19);
    out.push_back({"MIDIplug.png", c.png()});
}

}  // namespace

void drawChrome(Images& out) {
    // Each image is appended under its resource file name. sidebar2.png spans two rows and
    // sidebar2_s.png spans one.
    row(out, "1st_row.jpg", 0);
    row(out, "2nd_row.jpg", 1);
    row(out, "3rd_row.jpg", 2);
    topBar(out);
    sidebar(out, "sidebar2.png", 2);
    sidebar(out, "sidebar2_s.png", 1);
    title(out);
    rowButton(out, "add_row.png", true);
    rowButton(out, "rem_row.png", false);
    moduleMenuButton(out, "modulemenu.png", false);
    moduleMenuButton(out, "modulemenu_clicked.png", true);
    mainMenuButton(out, "main_menu.png", false);
    mainMenuButton(out, "main_menu_clicked.png", true);
    presetScreen(out);
    presetStripes(out);
    presetFrame(out);
    presetArrow(out, "presetl.png", true);
    presetArrow(out, "presetr.png", false);
    midiPlug(out);
}

}  // namespace art

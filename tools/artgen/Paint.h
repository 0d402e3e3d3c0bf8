// Drawing helpers of the art generator: one look for every bitmap (light brushed panels, dark
// knobs with a value arc, silver jacks, a graphite top bar), on plain cairo.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

namespace art {

struct Rgb {
    double r, g, b;
};

constexpr Rgb hex(uint32_t v) {
    return Rgb{((v >> 16) & 0xff) / 255.0, ((v >> 8) & 0xff) / 255.0, (v & 0xff) / 255.0};
}

// The palette every bitmap shares.
namespace colour {
constexpr Rgb kPanelTop = hex(0xE6E8EB);
constexpr Rgb kPanelBottom = hex(0xCDD1D6);
constexpr Rgb kPanelEdge = hex(0x8E959D);
constexpr Rgb kInk = hex(0x1D2126);      // text and lines on panels
constexpr Rgb kInkSoft = hex(0x4B525B);  // subtitles
constexpr Rgb kAccent = hex(0xF08A24);   // value arcs, highlights
constexpr Rgb kPlate = hex(0x2A2F35);    // output plates
constexpr Rgb kPlateText = hex(0xF2F4F6);
constexpr Rgb kGraphite = hex(0x25292E);  // editor chrome
constexpr Rgb kGraphiteDark = hex(0x16191C);
constexpr Rgb kChromeText = hex(0xC9CED4);
constexpr Rgb kScreen = hex(0x0B1A24);
}  // namespace colour

// An image being drawn; PNG bytes at the end.
class Canvas {
public:
    Canvas(int width, int height);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    cairo_t* cr() const { return context; }
    int width() const { return w; }
    int height() const { return h; }
    std::vector<unsigned char> png() const;

private:
    cairo_surface_t* surface;
    cairo_t* context;
    int w, h;
};

void setColour(cairo_t* cr, const Rgb& c, double alpha = 1.0);
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r);
// Fills a circle with a light-from-above gradient between two colours.
void shadedCircle(cairo_t* cr, double cx, double cy, double r, const Rgb& light, const Rgb& dark);
// A soft shadow under a round part.
void softShadow(cairo_t* cr, double cx, double cy, double r, double strength);
void font(cairo_t* cr, double size, bool bold, bool condensed = false);
double textWidth(cairo_t* cr, const std::string& text);
// Text centred on (cx, baseline).
void centredText(cairo_t* cr, const std::string& text, double cx, double baseline);
// A fine horizontal grain over a rectangle, the same for the same seed.
void brushed(cairo_t* cr, double x, double y, double w, double h, double strength, uint32_t seed);

// Angle of a knob at value v in 0..1: from 7:30 o'clock clockwise over 270 degrees (radians,
// cairo's orientation).
double knobAngle(double v);

}  // namespace art

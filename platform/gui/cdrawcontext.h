// Drawing for the view toolkit, on cairo. Views draw in their parent's coordinates; containers
// translate the context for their children. The same context type draws into the window's
// back buffer and into an offscreen image, so the screen and a snapshot show the same pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gui/cbase.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

class CBitmap;

// A point with fractional coordinates, for curves.
struct CPointF {
    double x = 0, y = 0;
};

enum CDrawStyle { kDrawStroked = 0, kDrawFilled, kDrawFilledAndStroked };
enum CDrawMode { kAliasing = 0, kAntiAliasing };
enum CTextAlign { kTextLeft = 0, kTextCenter, kTextRight };

class CDrawContext {
public:
    // Draws through `cr`, which the caller keeps alive (the context takes a reference).
    explicit CDrawContext(cairo_t* cr);
    virtual ~CDrawContext();
    CDrawContext(const CDrawContext&) = delete;
    CDrawContext& operator=(const CDrawContext&) = delete;

    cairo_t* getCairo() const { return cr; }

    void setFrameColor(const CColor& c) { frameColor = c; }
    const CColor& getFrameColor() const { return frameColor; }
    void setFillColor(const CColor& c) { fillColor = c; }
    const CColor& getFillColor() const { return fillColor; }
    void setFontColor(const CColor& c) { fontColor = c; }
    const CColor& getFontColor() const { return fontColor; }
    // Widths below 0 count as 0 (cairo then draws nothing).
    void setLineWidth(double width);
    double getLineWidth() const { return lineWidth; }
    void setDrawMode(CDrawMode mode);
    CDrawMode getDrawMode() const { return drawMode; }
    // DejaVu Sans at `size` pixels.
    void setFont(double size, bool bold = false, bool condensed = false);

    // State stack: offset, clip, colours, line width, mode and font.
    void save();
    void restore();
    // Moves the origin; positions drawn afterwards are relative to the new origin.
    void translate(int dx, int dy);
    CPoint getOffset() const { return offset; }
    // Narrows the clip to `rect` (current coordinates); restore() widens it again.
    void clipRect(const CRect& rect);
    // The clip's bounding box in current coordinates.
    CRect getClipRect() const;

    void drawLine(const CPoint& a, const CPoint& b);
    void drawPolyline(const CPointF* points, int count);
    void drawRect(const CRect& rect, CDrawStyle style = kDrawStroked);
    void fillRect(const CRect& rect) { drawRect(rect, kDrawFilled); }
    void drawEllipse(const CRect& rect, CDrawStyle style = kDrawStroked);
    void drawEllipse(const CPointF& centre, double diameter, CDrawStyle style);
    // One cubic Bézier segment in the frame colour at the line width.
    void drawBezier(const CPointF& p0, const CPointF& c1, const CPointF& c2, const CPointF& p3);
    // A cardinal spline through the points (tension 0.5 is the usual curve), drawn as Béziers.
    void drawCardinalSpline(const CPointF* points, int count, double tension = 0.5);
    // The Bézier segments of that spline: 3 x (count - 1) + 1 points, starting at points[0].
    static std::vector<CPointF> cardinalToBezier(const CPointF* points, int count, double tension);

    // Text on one line, vertically centred in `rect`, clipped to it.
    void drawString(const char* text, const CRect& rect, CTextAlign align = kTextCenter);
    double getStringWidth(const char* text);

    // Draws the part of the bitmap that starts at `source` (pixels) into `dest`, unscaled. A
    // bitmap without decodable pixels draws nothing and answers false.
    bool drawBitmap(CBitmap* bitmap, const CRect& dest, const CPoint& source = CPoint(0, 0),
                    uint8_t alpha = 255);

protected:
    void setSource(const CColor& c);
    void strokePath();
    // Our part of save() and restore(); popState is false when nothing was saved.
    void pushState();
    bool popState();

    cairo_t* cr;
    CColor frameColor = kBlackCColor;
    CColor fillColor = kWhiteCColor;
    CColor fontColor = kBlackCColor;
    double lineWidth = 1;
    CDrawMode drawMode = kAliasing;
    CPoint offset;

    struct State {
        CColor frame, fill, font;
        double lineWidth;
        CDrawMode mode;
        CPoint offset;
    };
    std::vector<State> stack;
};

// An image of its own to draw into; a test or a tool reads its pixels or writes it as PNG.
class COffscreenContext : public CDrawContext {
public:
    // Starts fully transparent. A size below 1 makes a 1 x 1 image.
    COffscreenContext(int width, int height);
    ~COffscreenContext() override;

    int getWidth() const { return width; }
    int getHeight() const { return height; }
    cairo_surface_t* getSurface() const { return surface; }
    // The pixels as rows of premultiplied 0xAARRGGBB words, `getStride()` bytes apart, with
    // all drawing done; for copying to a window. Null in a build that draws no pixels.
    const unsigned char* getPixelData() const;
    int getStride() const;
    // Pixel colour with alpha (un-premultiplied); transparent black outside the image.
    CColor getPixel(int x, int y) const;
    // False with a reason in `error` when the file cannot be written.
    bool writePNG(const char* path, const char** error = nullptr) const;

private:
    static cairo_t* makeContext(cairo_surface_t* surface);

    cairo_surface_t* surface;
    int width, height;
};

/*
 * Shows a COffscreenContext in an X11 window through one XImage and one GC per attached window.
 * attach checks the window's visual: when it is 24 or 32 bits deep with red, green and blue masks
 * at bits 16, 8 and 0, the XImage wraps the context's own bytes; for any other true-colour layout
 * it gets a zeroed buffer of its own. put clips a rectangle, converts that rectangle through
 * pixelOf when a buffer is used, and sends it with XPutImage.
 */
#include "platform/gui/x11/x11image.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>

#include "platform/gui/cdrawcontext.h"

namespace x11 {

namespace {

Display* D(void* p) {
    return static_cast<Display*>(p);
}

// One 8-bit channel scaled into a mask's bits.
unsigned long channel(uint32_t value, unsigned long mask) {
    // A zero mask returns 0 before __builtin_ctzl, whose result for zero is undefined.
    if (!mask) return 0;
    const int shift = __builtin_ctzl(mask);
    const unsigned long top = mask >> shift;
    // The shift is the mask's lowest set bit and top is the channel's largest value; the byte is
    // scaled with rounding. For mask 0xf800: shift 11, top 31, so 255 gives (7905+127)/255 = 31
    // and 128 gives (3968+127)/255 = 16, each then shifted left by 11.
    return ((value * top + 127) / 255) << shift;
}

}  // namespace

unsigned long pixelOf(uint32_t argb, unsigned long redMask, unsigned long greenMask,
                      unsigned long blueMask) {
    // The alpha byte is dropped, so a premultiplied pixel keeps the colour it has over black.
    return channel((argb >> 16) & 0xff, redMask) | channel((argb >> 8) & 0xff, greenMask) |
           channel(argb & 0xff, blueMask);
}

WindowImage::~WindowImage() {
    release();
}

void WindowImage::release() {
    if (auto* i = static_cast<XImage*>(image)) {
        // The image's own pixels are not Xlib's to free; a converted buffer is.
        if (!converted) i->data = nullptr;
        XDestroyImage(i);
    }
    if (gc) XFreeGC(D(dpy), static_cast<GC>(gc));
    image = nullptr;
    gc = nullptr;
}

bool WindowImage::attach(void* display, unsigned long window, const COffscreenContext& pixels,
                         std::string& error) {
    release();
    dpy = display;
    win = window;
    source = &pixels;
    Display* d = D(dpy);
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, win, &a)) {
        error = "cannot query the window";
        return false;
    }
    if (a.visual->c_class != TrueColor && a.visual->c_class != DirectColor) {
        error = "the host's window has a pixel format the editor cannot draw into";
        return false;
    }
    const unsigned width = (unsigned)pixels.getWidth(), height = (unsigned)pixels.getHeight();
    // Any depth or mask other than the image's own byte layout takes the converting path.
    converted = !((a.depth == 24 || a.depth == 32) && a.visual->red_mask == 0xff0000 &&
                  a.visual->green_mask == 0xff00 && a.visual->blue_mask == 0xff);
    XImage* i = nullptr;
    if (!converted) {
        // The row length comes from the context's stride, so XImage rows line up with the
        // context's rows.
        i = XCreateImage(d, a.visual, (unsigned)a.depth, ZPixmap, 0,
                         reinterpret_cast<char*>(const_cast<unsigned char*>(pixels.getPixelData())),
                         width, height, 32, pixels.getStride());
        // Our bytes are in this machine's order; Xlib converts for the server if needed.
        const int one = 1;
        if (i) i->byte_order = *reinterpret_cast<const char*>(&one) ? LSBFirst : MSBFirst;
    } else {
        i = XCreateImage(d, a.visual, (unsigned)a.depth, ZPixmap, 0, nullptr, width, height, 32, 0);
        // Passing 0 as bytes_per_line lets XCreateImage compute it; calloc zero-fills the buffer,
        // and if it fails the image is destroyed while data is still null.
        if (i) i->data = static_cast<char*>(std::calloc((size_t)i->bytes_per_line, height));
        if (i && !i->data) {
            XDestroyImage(i);
            i = nullptr;
        }
    }
    if (!i) {
        error = "cannot make an image for the window";
        return false;
    }
    image = i;
    gc = XCreateGC(d, win, 0, nullptr);
    return true;
}

void WindowImage::put(int x, int y, int w, int h) {
    auto* i = static_cast<XImage*>(image);
    if (!i || !source) return;
    x = std::max(x, 0);
    y = std::max(y, 0);
    // Width and height shrink to what is left past x and y: a 100-wide image with x 90 and w 20
    // copies 10 columns; a rectangle wholly outside ends with w or h <= 0 and nothing is sent.
    w = std::min(w, i->width - x);
    h = std::min(h, i->height - y);
    if (w <= 0 || h <= 0) return;
    // Reading the pixels finishes any drawing still pending on the image.
    const unsigned char* pixels = source->getPixelData();
    if (converted) {
        const int stride = source->getStride();
        for (int row = y; row < y + h; ++row) {
            const auto* line = reinterpret_cast<const uint32_t*>(pixels + (size_t)row * stride);
            for (int column = x; column < x + w; ++column)
                XPutPixel(i, column, row,
                          pixelOf(line[column], i->red_mask, i->green_mask, i->blue_mask));
        }
    }
    // Without conversion the XImage's data is the context's pixels, so this sends the current
    // drawing directly.
    XPutImage(D(dpy), win, static_cast<GC>(gc), i, x, y, x, y, (unsigned)w, (unsigned)h);
}

}  // namespace x11

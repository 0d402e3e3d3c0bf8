// An offscreen image shown in an X11 window with XPutImage. When the window's visual stores
// pixels as the image does (8-bit red, green and blue at bits 16, 8 and 0) the image's own
// pixels are handed over; for any other true-colour layout they are converted into a buffer of
// the window's layout, rectangle by rectangle. No hooks are left on the Display, so it serves
// a host's connection as well as our own.
#pragma once

#include <cstdint>
#include <string>

class COffscreenContext;

namespace x11 {

// The pixel value of a premultiplied 0xAARRGGBB image pixel on an opaque window whose visual
// has these channel masks (the colour as it shows over black).
unsigned long pixelOf(uint32_t argb, unsigned long redMask, unsigned long greenMask,
                      unsigned long blueMask);

class WindowImage {
public:
    WindowImage() = default;
    ~WindowImage();
    WindowImage(const WindowImage&) = delete;
    WindowImage& operator=(const WindowImage&) = delete;

    // Prepares to show `image` (which must outlive this) in `window`; false with a reason in
    // `error` when the window's visual is not true colour.
    bool attach(void* display, unsigned long window, const COffscreenContext& image,
                std::string& error);
    // Copies the image's rectangle to the same place in the window.
    void put(int x, int y, int w, int h);

private:
    void release();

    void* dpy = nullptr;  // Display*
    unsigned long win = 0;
    const COffscreenContext* source = nullptr;
    void* image = nullptr;  // XImage*
    void* gc = nullptr;     // GC
    bool converted = false;
};

}  // namespace x11

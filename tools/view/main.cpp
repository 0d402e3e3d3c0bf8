// kovatine-view: opens the plug-in's editor in a window of its own, through the plug-in's VST
// interface, as a host does: it loads Kovatine.so, makes a top-level X11 window, hands it to
// effEditOpen and pumps effEditIdle (and silent audio blocks, so clocks and lights run).
//
//   kovatine-view [PATCH.srp] [--plugin PATH] [--screenshot OUT.png [--after MS]]
//
// A patch is handed over as the host's saved state (effSetChunk). With --screenshot the window
// is captured after MS milliseconds (default 1500) and the viewer exits.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/files.h"
#include "platform/os/library.h"
#include "tools/vsthost/buffers.h"
#include "tools/vsthost/plugin.h"

namespace {

bool capture(Display* dpy, Window win, int w, int h, const std::string& path) {
    // Reads the window's pixels back from the X server, copies them into a cairo image and writes
    // that as a PNG. Returns false when the X image cannot be read or cairo fails to write the
    // file.
    XImage* image = XGetImage(dpy, win, 0, 0, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
    if (!image) return false;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            // Cairo's RGB24 pixel is a native-endian 32-bit word with red in bits 16–23, green in
            // 8–15 and blue in 0–7. The masked X pixel keeps each channel in those same bits, so
            // it is copied whole.
            const uint32_t rgb =
                (uint32_t)(((p & image->red_mask) >> 16) << 16 |
                           ((p & image->green_mask) >> 8) << 8 | (p & image->blue_mask));
            std::memcpy(data + y * stride + 4 * x, &rgb, 4);
        }
    // Cairo must be told that the surface's memory was written directly before it encodes the
    // surface.
    cairo_surface_mark_dirty(s);
    XDestroyImage(image);
    const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::string patch, screenshot;
    // By default the plug-in is Kovatine.so, looked for in the folder of the file that holds this
    // program's main.
    std::string plugin = os::folderOf(os::libraryPathOf((const void*)&main)) + "Kovatine.so";
    int afterMs = 1500;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--plugin" && i + 1 < argc) {
            plugin = argv[++i];
        } else if (a == "--screenshot" && i + 1 < argc) {
            screenshot = argv[++i];
        } else if (a == "--after" && i + 1 < argc) {
            // atoi gives 0 for text that is not a number, and an --after of 0 captures on the
            // loop's first pass.
            afterMs = std::atoi(argv[++i]);
        } else if (!a.empty() && a[0] != '-' && patch.empty()) {
            patch = a;
        } else {
            std::fprintf(stderr,
                         "usage: kovatine-view [PATCH.srp] [--plugin PATH] "
                         "[--screenshot OUT.png [--after MS]]\n");
            return 2;
        }
    }

    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "kovatine-view: cannot open the X display (is DISPLAY set?)\n");
        return 1;
    }
    vsthost::Plugin host;
    std::string error;
    if (!host.load(plugin, error)) {
        std::fprintf(stderr, "kovatine-view: cannot load %s: %s\n", plugin.c_str(), error.c_str());
        return 1;
    }
    // The same rate and block size set up the plug-in and pace the audio loop below.
    const float rate = 48000;
    const int block = 512;
    host.open();
    host.setSampleRate(rate);
    host.setBlockSize(block);
    host.resume();
    if (!patch.empty()) {
        // 64u << 20 is 64 MiB, the size limit handed to readFile.
        auto bytes = os::readFile(patch, 64u << 20);
        if (!bytes) {
            std::fprintf(stderr, "kovatine-view: cannot read %s\n", patch.c_str());
            return 1;
        }
        // The host's saved state: the preset's name, a NUL, then the patch.
        std::string name = patch.substr(patch.find_last_of('/') + 1);
        std::vector<uint8_t> chunk(name.begin(), name.end());
        chunk.push_back(0);
        chunk.insert(chunk.end(), bytes->begin(), bytes->end());
        // false sends the chunk with index 0, the whole state rather than one preset.
        if (!host.setChunk(chunk.data(), chunk.size(), false)) {
            std::fprintf(stderr, "kovatine-view: the plug-in refused %s\n", patch.c_str());
            return 1;
        }
    }
    // The editor's size is asked for before the window exists, so the window can be made exactly
    // that size.
    auto rect = host.editGetRect();
    if (!rect) {
        std::fprintf(stderr, "kovatine-view: the plug-in has no editor\n");
        return 1;
    }
    const int w = rect->right - rect->left, h = rect->bottom - rect->top;
    const int screen = DefaultScreen(dpy);
    Window win = XCreateSimpleWindow(dpy, RootWindow(dpy, screen), 0, 0, (unsigned)w, (unsigned)h,
                                     0, BlackPixel(dpy, screen), BlackPixel(dpy, screen));
    XStoreName(dpy, win, "Kovatine");
    Atom deleteWindow = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(dpy, win, &deleteWindow, 1);
    XSizeHints hints{};
    // A minimum equal to the maximum asks the window manager to keep the window at the editor's
    // fixed size.
    hints.flags = PMinSize | PMaxSize;
    hints.min_width = hints.max_width = w;
    hints.min_height = hints.max_height = h;
    XSetWMNormalHints(dpy, win, &hints);
    // StructureNotifyMask brings the MapNotify waited for next and the DestroyNotify the loop
    // watches for.
    XSelectInput(dpy, win, StructureNotifyMask);
    XMapWindow(dpy, win);
    // Blocks until the window is mapped, so the editor opens in a window that is already on
    // screen.
    for (XEvent ev;;) {
        XNextEvent(dpy, &ev);
        if (ev.type == MapNotify) break;
    }
    // The X11 window goes in as the parent pointer, and the Display as the value.
    if (!host.editOpen(reinterpret_cast<void*>(win), reinterpret_cast<VstIntPtr>(dpy))) {
        std::fprintf(stderr, "kovatine-view: the editor did not open\n");
        return 1;
    }

    // Both buffers start zeroed and are never written by this program, so the plug-in always gets
    // silent input.
    vsthost::AudioBuffers in(2, block), out(2, block);
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    auto nextBlock = start;
    bool running = true;
    while (running) {
        // Drains every queued event without blocking. A close from the window manager arrives as a
        // ClientMessage carrying the WM_DELETE_WINDOW atom.
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type == ClientMessage && (Atom)ev.xclient.data.l[0] == deleteWindow)
                running = false;
            if (ev.type == DestroyNotify) running = false;
        }
        // Audio at its own pace, so the rack's clocks tick in real time.
        while (clock::now() >= nextBlock) {
            host.process(in.data(), out.data(), block);
            // Each block moves the deadline on by 512 × 1e6 / 48000, truncated to 10666 µs. After
            // a stall, the inner loop runs several blocks in a row to catch up with the wall
            // clock.
            nextBlock += std::chrono::microseconds((long long)(block * 1e6 / rate));
        }
        host.editIdle();
        // The delay is counted from the start of the loop, after the editor has opened.
        if (!screenshot.empty() && clock::now() - start >= std::chrono::milliseconds(afterMs)) {
            // XSync waits until the server has handled every request, so the capture sees what the
            // editor has drawn.
            XSync(dpy, False);
            const bool ok = capture(dpy, win, w, h, screenshot);
            std::fprintf(stderr,
                         ok ? "kovatine-view: wrote %s\n" : "kovatine-view: cannot write %s\n",
                         screenshot.c_str());
            host.editClose();
            return ok ? 0 : 1;
        }
        // A 15 ms pause between passes limits editIdle to about 66 calls a second.
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    host.editClose();
    XDestroyWindow(dpy, win);
    XCloseDisplay(dpy);
    return 0;
}

// A menu popped up from a frame shown in a real X window (a virtual server started by the test;
// skipped when Xvfb is not installed): its levels are override-redirect windows at root
// coordinates, clicks reach them, and the pointer grab is released on every way out.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "GuiTestSupport.h"
#include "platform/gui/x11/x11popup.h"
#include "platform/gui/x11/x11window.h"
#include "tests/common/XvfbServer.h"

// Last: Xlib's macros must not reach the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// Each test starts its own Xvfb server, maps a plain 300x200 window at root (100,80) as the host,
// and opens the frame's X window inside it. It also builds a menu with tag 5 holding Alpha, Beta
// and Gamma, whose choices reach the recording listener.
class MenuInX : public ::testing::Test {
public:
    void SetUp() override {
        const std::string xvfb = XvfbServer::find();
        // After a skip, TearDown still runs with dpy and menu null, which the guards there allow
        // for.
        if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_FALSE(server.start(xvfb).empty()) << "Xvfb did not start";
        dpy = XOpenDisplay(server.name().c_str());
        ASSERT_NE(dpy, nullptr);
        root = DefaultRootWindow(dpy);
        // The host's window, somewhere on the screen.
        parent = XCreateSimpleWindow(dpy, root, 100, 80, 300, 200, 0, 0, 0);
        XMapWindow(dpy, parent);
        // Makes sure the host window exists and is mapped on the server before the frame window is
        // opened inside it.
        XSync(dpy, False);
        std::string error;
        window = x11::FrameWindow::open(&frame, parent, nullptr, error);
        ASSERT_TRUE(window) << error;

        // The fixture holds the menu's only reference here and gives it up with forget in
        // TearDown.
        menu = new COptionMenu(CRect(), &listener, 5);
        for (const char* title : {"Alpha", "Beta", "Gamma"}) menu->addEntry(title);
    }
    // The frame's window goes first, then any menu still open, then the menu reference. The test's
    // own display connection closes last.
    void TearDown() override {
        window.reset();
        frame.closeMenus();
        if (menu) menu->forget();
        if (dpy) XCloseDisplay(dpy);
    }

    // The mapped override-redirect windows on the screen.
    std::vector<Window> Popups() {
        XSync(dpy, False);
        Window r, up, *kids = nullptr;
        unsigned n = 0;
        std::vector<Window> found;
        // Only direct children of the root are checked. The host window is also one, but it is not
        // override-redirect, so it is never counted.
        XQueryTree(dpy, root, &r, &up, &kids, &n);
        for (unsigned i = 0; i < n; ++i) {
            XWindowAttributes a;
            if (XGetWindowAttributes(dpy, kids[i], &a) && a.override_redirect &&
                a.map_state == IsViewable)
                found.push_back(kids[i]);
        }
        // XQueryTree allocates the child list, and it is null when the root has no children.
        if (kids) XFree(kids);
        return found;
    }

    // Lets the frame's window pump what the server sent it.
    void Pump() {
        // Each round flushes, waits, lets the frame window handle and flush its events, and stops
        // early once a case has reset the window. Several rounds give events produced while
        // handling earlier ones a chance to be handled too.
        for (int i = 0; i < 5 && window; ++i) {
            XSync(dpy, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            window->processEvents();
            window->flush();
        }
        XSync(dpy, False);
    }

    // Pointer events as the server reports them to the popup (root coordinates).
    void Send(Window w, int type, CPoint root, unsigned state = 0) {
        // Only x_root and y_root carry the point; the window-relative x and y stay 0. The
        // parameter shadows the member root, hence this->root for the event's root window.
        XEvent ev{};
        ev.type = type;
        if (type == MotionNotify) {
            ev.xmotion = XMotionEvent{MotionNotify, 0,      True,  dpy, w,   this->root, 0, 0, 0, 0,
                                      root.x,       root.y, state, 0,   True};
        } else {
            ev.xbutton = XButtonEvent{type, 0, True,   dpy,    w,     this->root, 0,   0,
                                      0,    0, root.x, root.y, state, Button1,    True};
        }
        // XSendEvent without propagation delivers only to clients that selected this mask on w.
        const long mask = type == MotionNotify  ? PointerMotionMask
                          : type == ButtonPress ? ButtonPressMask
                                                : ButtonReleaseMask;
        XSendEvent(dpy, w, False, mask, &ev);
    }

    // The tests use this point both as root coordinates in sent events and to read a root pixel,
    // so they rely on the session's rectangles being in root coordinates here.
    CPoint Centre(int level, int entry) {
        const CRect r = frame.getMenuSession()->entryRect(level, entry);
        return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }

    // Another client can take the pointer (and gives it back at once).
    bool PointerFree() {
        // The grab is tried from the test's own connection and fails while another client holds
        // the pointer. When it succeeds it is dropped at once.
        const int r = XGrabPointer(dpy, parent, False, ButtonPressMask, GrabModeAsync,
                                   GrabModeAsync, None, None, CurrentTime);
        if (r == GrabSuccess) XUngrabPointer(dpy, CurrentTime);
        XSync(dpy, False);
        return r == GrabSuccess;
    }

    XvfbServer server;
    Display* dpy = nullptr;
    Window root = 0, parent = 0;
    CFrame frame{CRect(0, 0, 300, 200), nullptr, nullptr};
    std::unique_ptr<x11::FrameWindow> window;
    RecordingListener listener;
    COptionMenu* menu = nullptr;
};

TEST_F(MenuInX, PopupIsAWindowOfItsOwnAndAClickChoosesAnEntry) {
    // Checked before the popup opens, so the later failed grab can only come from the menu.
    ASSERT_TRUE(PointerFree());
    ASSERT_TRUE(menu->popup(&frame, CPoint(20, 30)));
    const std::vector<Window> popups = Popups();
    ASSERT_EQ(popups.size(), 1u);
    ASSERT_NE(window->menuPopup(), nullptr);
    EXPECT_EQ(window->menuPopup()->window(0), popups[0]);
    // At the frame point, in root coordinates.
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(dpy, popups[0], &a));
    // The host window's origin (100,80) plus the popup point (20,30) gives (120,110), which
    // assumes the frame window sits at the host window's origin.
    EXPECT_EQ(a.x, 120);
    EXPECT_EQ(a.y, 110);
    // While open it holds the pointer and the keyboard.
    EXPECT_TRUE(window->menuPopup()->hasPointerGrab());
    EXPECT_TRUE(window->menuPopup()->hasKeyboardGrab());
    EXPECT_FALSE(PointerFree());

    // Hovering lights the row on the screen itself.
    const CPoint beta = Centre(0, 1);
    Send(popups[0], MotionNotify, beta);
    Pump();
    // Reads back one root pixel at the row centre. Only its low 24 bits are compared with the
    // expected highlight colour.
    XImage* image = XGetImage(dpy, root, beta.x, beta.y, 1, 1, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    EXPECT_EQ(pixel & 0xffffff, 0xf08a24u);

    Send(popups[0], ButtonPress, beta);
    // X reports the button state from before the event, so a release still carries Button1Mask.
    Send(popups[0], ButtonRelease, beta, Button1Mask);
    Pump();
    EXPECT_FALSE(frame.isMenuOpen());
    EXPECT_EQ(window->menuPopup(), nullptr);
    // A choice reports a value change with the chosen index only, with no begin or end edit.
    ASSERT_EQ(listener.events, std::vector<std::string>{"value 1"});
    EXPECT_EQ(menu->getLastResult(), 1);
    EXPECT_TRUE(Popups().empty());
    EXPECT_TRUE(PointerFree());
}

// The test grabs the pointer itself, so the popup cannot get its grab. Events sent straight to the
// popup window must still choose an entry.
TEST_F(MenuInX, WorksByItsOwnWindowsEventsWhenThePointerIsTaken) {
    ASSERT_EQ(XGrabPointer(dpy, parent, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None,
                           None, CurrentTime),
              GrabSuccess);
    XSync(dpy, False);
    menu->popup(&frame, CPoint(20, 30));
    ASSERT_NE(window->menuPopup(), nullptr);
    EXPECT_FALSE(window->menuPopup()->hasPointerGrab());
    const CPoint gamma = Centre(0, 2);
    Send(window->menuPopup()->window(0), ButtonPress, gamma);
    Send(window->menuPopup()->window(0), ButtonRelease, gamma, Button1Mask);
    Pump();
    EXPECT_EQ(listener.events, std::vector<std::string>{"value 2"});
    EXPECT_TRUE(Popups().empty());
    XUngrabPointer(dpy, CurrentTime);
}

TEST_F(MenuInX, ALongMenuReachesPastTheHostWindowAndCascades) {
    auto* sub = new COptionMenu;
    sub->addEntry("Inner");
    // Together with the fixture's three entries and the trailing "More", the top level has 29 rows
    // and must still open unscrolled.
    for (int i = 0; i < 25; ++i) menu->addEntry(("Entry " + std::to_string(i)).c_str());
    menu->addSubMenu("More", sub);
    sub->forget();
    menu->popup(&frame, CPoint(20, 150));
    const CRect top = frame.getMenuSession()->getLevel(0).rect;
    EXPECT_FALSE(frame.getMenuSession()->getLevel(0).scrolls);
    // 80 + 200 is the host window's bottom edge in root coordinates.
    EXPECT_GT(top.bottom, 80 + 200);  // below the host's window: not clipped by it

    const CPoint more = Centre(0, menu->getNbEntries() - 1);
    Send(window->menuPopup()->window(0), MotionNotify, more);
    Pump();
    // Hovering the submenu row cascades into a second override-redirect window.
    ASSERT_EQ(Popups().size(), 2u);
    const CPoint inner = Centre(1, 0);
    Send(window->menuPopup()->window(1), ButtonPress, inner);
    Send(window->menuPopup()->window(1), ButtonRelease, inner, Button1Mask);
    Pump();
    int index = -1;
    // Reports the menu that holds the chosen entry, here the submenu, and the entry's index within
    // it.
    EXPECT_EQ(menu->getLastItemMenu(index), sub);
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(Popups().empty());
    EXPECT_TRUE(PointerFree());
}

// Each case starts from an open popup that holds the pointer. It must close the popup, unmap its
// window and free the pointer without reporting a choice.
TEST_F(MenuInX, EveryOtherWayOutReleasesTheGrab) {
    struct Case {
        const char* name;
        void (*close)(MenuInX&);
    };
    const Case cases[] = {
        {"press outside",
         [](MenuInX& t) {
             // A press far from the popup, given in root coordinates.
             t.Send(t.window->menuPopup()->window(0), ButtonPress, CPoint(900, 900));
         }},
        {"press in the frame's own window",
         [](MenuInX& t) { t.Send(t.window->window(), ButtonPress, CPoint(250, 250)); }},
        {"escape",
         [](MenuInX& t) {
             XEvent ev{};
             ev.xkey = XKeyEvent{
                 KeyPress, 0, True, t.dpy, t.window->menuPopup()->window(0),   t.root, 0, 0, 0,
                 0,        0, 0,    0,     XKeysymToKeycode(t.dpy, XK_Escape), True};
             XSendEvent(t.dpy, ev.xkey.window, False, KeyPressMask, &ev);
         }},
        {"closeMenus", [](MenuInX& t) { t.frame.closeMenus(); }},
        {"the frame's window closes", [](MenuInX& t) { t.window.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores the frame window after a case that reset it; in the list as shown, only the
        // last case does that.
        if (!window) {
            std::string error;
            window = x11::FrameWindow::open(&frame, parent, nullptr, error);
            ASSERT_TRUE(window) << error;
        }
        menu->popup(&frame, CPoint(10, 10));
        ASSERT_EQ(Popups().size(), 1u);
        ASSERT_FALSE(PointerFree());
        c.close(*this);
        Pump();
        EXPECT_FALSE(frame.isMenuOpen());
        EXPECT_TRUE(Popups().empty());
        EXPECT_TRUE(PointerFree());
    }
    EXPECT_TRUE(listener.events.empty());
}

// Keys typed quickly reach a filtering menu one after the other: the level keeps its window,
// which takes the new size, so no key queued for it is lost.
TEST_F(MenuInX, TypingResizesTheSameWindowWithoutLosingKeys) {
    // The filter at once replaces the menu's entries with the "> " header row and the four words.
    WordFilter filter(menu);
    menu->setKeyListener(&filter);
    menu->popup(&frame, CPoint(20, 30));
    ASSERT_NE(window->menuPopup(), nullptr);
    const Window popup = window->menuPopup()->window(0);
    // All three key presses are queued before any pumping, so they reach the popup back to back.
    for (KeySym sym : {XK_h, XK_a, XK_t}) {
        XEvent ev{};
        ev.xkey = XKeyEvent{KeyPress, 0, True, dpy, popup, root, 0,
                            0,        0, 0,    0,   0,     0,    XKeysymToKeycode(dpy, sym),
                            True};
        XSendEvent(dpy, popup, False, KeyPressMask, &ev);
    }
    Pump();
    EXPECT_EQ(filter.typed, "hat");
    // The popup keeps the same window throughout, and no second one is mapped.
    ASSERT_EQ(Popups(), std::vector<Window>{popup});
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(dpy, popup, &a));
    EXPECT_EQ(a.height, frame.getMenuSession()->getLevel(0).rect.height());
    // After typing "hat" only the header and "hat" remain, so two rows plus the padding above and
    // below.
    EXPECT_EQ(a.height, 2 * CMenuSession::kPadding + 2 * CMenuSession::kRowHeight);
    EXPECT_TRUE(window->menuPopup()->hasKeyboardGrab());
    frame.closeMenus();
    // Detaches the filter, a local that dies at the end of the test, before the fixture's menu is
    // released.
    menu->setKeyListener(nullptr);
}

}  // namespace

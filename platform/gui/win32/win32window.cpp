// The editor's frame in a Win32 child window of the host's window. Windows hands messages to
// our window procedure from the host's loop at any time; they are queued there and handed to
// the frame from the editor's idle, under the editor's lock, as on X11. A timer of the window
// runs that idle, so the editor never depends on how often the host calls it.
#include <windows.h>
#include <windowsx.h>

#include <algorithm>
#include <vector>

#include "platform/gui/cdrawcontext.h"
#include "platform/gui/cframe.h"
#include "platform/gui/cmenupopup.h"
#include "platform/gui/x11/x11window.h"
#include "platform/vst/AEffGUIEditor.h"

namespace x11 {

namespace {

constexpr UINT_PTR kIdleTimer = 1;
constexpr UINT kIdleMs = 15;

// Asks processEvents to close the open menu: its windows lost the pointer to another program.
constexpr UINT kCloseMenus = WM_APP + 1;

struct Message {
    UINT id;
    WPARAM w;
    LPARAM l;
    HWND from;  // the frame's window or a menu level's
};

class Popup;

struct Pending {
    std::vector<Message> messages;
    Popup* popup = nullptr;  // the open menu's windows
    bool idling = false;
    bool tracking = false;  // WM_MOUSELEAVE asked for
    wchar_t highSurrogate = 0;
    HDC paintDc = nullptr;  // while WM_PAINT runs
};

HWND handleOf(unsigned long win) {
    // Window handles fit in 32 bits (sign-extended on 64-bit Windows).
    return reinterpret_cast<HWND>(static_cast<intptr_t>(static_cast<long>(win)));
}

HINSTANCE ownModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&ownModule), &module);
    return module;
}

// One class per loaded copy of the library: two copies (or a reloaded one) never share a window
// procedure.
std::wstring className() {
    wchar_t name[64];
    wsprintfW(name, L"KovatineEditor%p", static_cast<void*>(ownModule()));
    return name;
}

int openWindows = 0;

int keyModifiers() {
    int m = 0;
    if (GetKeyState(VK_SHIFT) & 0x8000) m |= kShift;
    if (GetKeyState(VK_CONTROL) & 0x8000) m |= kControl;
    if (GetKeyState(VK_MENU) & 0x8000) m |= kAlt;
    return m;
}

int heldFromWParam(WPARAM w) {
    int b = 0;
    if (w & MK_LBUTTON) b |= kLButton;
    if (w & MK_MBUTTON) b |= kMButton;
    if (w & MK_RBUTTON) b |= kRButton;
    return b;
}

// The button a mouse message is about (none: bit 0), and whether it presses it (twice: a
// double click, which the window class asks for).
struct MouseButton {
    int bit = 0;
    bool press = false, twice = false;
};

MouseButton mouseButton(UINT id) {
    switch (id) {
        case WM_LBUTTONDOWN:
            return {kLButton, true, false};
        case WM_LBUTTONDBLCLK:
            return {kLButton, true, true};
        case WM_LBUTTONUP:
            return {kLButton, false, false};
        case WM_MBUTTONDOWN:
            return {kMButton, true, false};
        case WM_MBUTTONDBLCLK:
            return {kMButton, true, true};
        case WM_MBUTTONUP:
            return {kMButton, false, false};
        case WM_RBUTTONDOWN:
            return {kRButton, true, false};
        case WM_RBUTTONDBLCLK:
            return {kRButton, true, true};
        case WM_RBUTTONUP:
            return {kRButton, false, false};
        default:
            return {};
    }
}

unsigned char virtualKey(WPARAM vk) {
    switch (vk) {
        case VK_BACK:
            return kVKeyBack;
        case VK_TAB:
            return kVKeyTab;
        case VK_RETURN:
            return kVKeyReturn;
        case VK_ESCAPE:
            return kVKeyEscape;
        case VK_DELETE:
            return kVKeyDelete;
        case VK_INSERT:
            return kVKeyInsert;
        case VK_HOME:
            return kVKeyHome;
        case VK_END:
            return kVKeyEnd;
        case VK_LEFT:
            return kVKeyLeft;
        case VK_RIGHT:
            return kVKeyRight;
        case VK_UP:
            return kVKeyUp;
        case VK_DOWN:
            return kVKeyDown;
        case VK_PRIOR:
            return kVKeyPageUp;
        case VK_NEXT:
            return kVKeyPageDown;
        default:
            return 0;
    }
}

FrameWindow* windowOf(HWND hwnd) {
    return reinterpret_cast<FrameWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

void blit(HDC dc, const COffscreenContext& image, int x, int y, int w, int h) {
    const unsigned char* pixels = image.getPixelData();
    if (!pixels) return;
    // The image's rows are top-down BGRA words, which is a 32-bit DIB's layout; what we show is
    // opaque, so its premultiplied pixels are the plain ones.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = image.getStride() / 4;
    info.bmiHeader.biHeight = -image.getHeight();
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    StretchDIBits(dc, x, y, w, h, x, y, w, h, pixels, &info, DIB_RGB_COLORS, SRCCOPY);
}

// The levels of an open option menu as popup windows of their own in screen coordinates, so a
// long menu reaches past the plug-in's window. The first level holds the mouse capture: a press
// anywhere else reaches it and closes the menu. Keys stay with the frame's window, whose frame
// hands them to the menu.
class Popup : public CMenuPresenter {
public:
    Popup(HWND frameWindow, void* owner, Pending& pending, CMenuSession& s)
        : frameWindow(frameWindow), owner(owner), pending(pending), session(s) {
        POINT origin{0, 0};
        ClientToScreen(frameWindow, &origin);
        frameOrigin = CPoint(origin.x, origin.y);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        if (GetMonitorInfoW(MonitorFromWindow(frameWindow, MONITOR_DEFAULTTONEAREST), &monitor)) {
            const RECT& r = monitor.rcMonitor;
            screen = CRect(r.left, r.top, r.right, r.bottom);
        }
        pending.popup = this;
    }
    ~Popup() override {
        closing = true;
        while (!levels.empty()) levelClosed(int(levels.size()) - 1);
        if (pending.popup == this) pending.popup = nullptr;
    }

    CRect bounds() const override { return screen; }
    CPoint fromFrame(const CPoint& where) const override {
        return CPoint(where.x + frameOrigin.x, where.y + frameOrigin.y);
    }

    void levelOpened(int index) override {
        const CRect r = session.getLevel(index).rect;
        const int width = std::max(r.width(), 1), height = std::max(r.height(), 1);
        Level level;
        level.image = std::make_unique<COffscreenContext>(width, height);
        level.win =
            CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE,
                            className().c_str(), L"", WS_POPUP, r.left, r.top, width, height,
                            GetAncestor(frameWindow, GA_ROOT), nullptr, ownModule(), owner);
        levels.push_back(std::move(level));
        draw(index);
        ShowWindow(levels.back().win, SW_SHOWNOACTIVATE);
        if (index == 0) SetCapture(levels[0].win);
    }
    void levelClosed(int index) override {
        if (index != int(levels.size()) - 1) return;
        const bool wasClosing = closing;
        closing = true;  // the capture goes with the window: that is no cancel
        if (levels.back().win) DestroyWindow(levels.back().win);
        closing = wasClosing;
        levels.pop_back();
    }
    void levelChanged(int index) override {
        if (index >= int(levels.size())) return;
        draw(index);
        InvalidateRect(levels[size_t(index)].win, nullptr, FALSE);
    }
    void levelResized(int index) override {
        if (index >= int(levels.size())) return;
        Level& l = levels[size_t(index)];
        const CRect r = session.getLevel(index).rect;
        const int width = std::max(r.width(), 1), height = std::max(r.height(), 1);
        l.image = std::make_unique<COffscreenContext>(width, height);
        SetWindowPos(l.win, nullptr, r.left, r.top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
        levelChanged(index);
    }

    bool owns(HWND hwnd) const {
        for (const Level& l : levels)
            if (l.win == hwnd) return true;
        return false;
    }
    HWND window(int index) const { return levels[size_t(index)].win; }
    bool isClosing() const { return closing; }
    void paint(HWND hwnd, HDC dc, const RECT& r) {
        for (Level& l : levels)
            if (l.win == hwnd)
                blit(dc, *l.image, r.left, r.top, r.right - r.left, r.bottom - r.top);
    }

    // A mouse message of one of the levels (or of the first, which holds the capture). The
    // session may end and delete this presenter.
    void handle(const Message& m, int modifiers) {
        POINT at{GET_X_LPARAM(m.l), GET_Y_LPARAM(m.l)};
        ClientToScreen(m.from, &at);
        const CPoint where(at.x, at.y);
        const MouseButton b = mouseButton(m.id);
        if (b.bit && b.press)
            session.mouseDown(where, b.bit | modifiers);
        else if (b.bit)
            session.mouseUp(where, b.bit | modifiers);
        else if (m.id == WM_MOUSEMOVE)
            session.mouseMoved(where, heldFromWParam(m.w) | modifiers);
    }

private:
    struct Level {
        HWND win = nullptr;
        std::unique_ptr<COffscreenContext> image;
    };
    void draw(int index) {
        Level& l = levels[size_t(index)];
        l.image->save();
        session.drawLevel(l.image.get(), index, CPoint(0, 0));
        l.image->restore();
    }

    HWND frameWindow;
    void* owner;  // the FrameWindow, for the window procedure
    Pending& pending;
    CMenuSession& session;
    CRect screen{0, 0, 1 << 15, 1 << 15};
    CPoint frameOrigin;
    std::vector<Level> levels;
    bool closing = false;
};
}  // namespace

// The window procedure and the idle it runs, with FrameWindow's members at hand.
class Win32Messages {
public:
    static LRESULT CALLBACK procedure(HWND hwnd, UINT id, WPARAM w, LPARAM l);
    static void runIdle(FrameWindow& window);
};

void Win32Messages::runIdle(FrameWindow& window) {
    auto* p = static_cast<Pending*>(window.pending);
    // A modal loop inside the idle (the file dialog) must not start another one.
    if (p->idling) return;
    // The frame's editor is the plug-in's editor: its idle takes the editor's lock, hands the
    // queued messages over, steps the timers and draws.
    // (AEffGUIEditor is the editor's first base, so the frame's pointer is one to it.)
    auto* editor = static_cast<AEffEditor*>(window.frame->getEditor());
    if (!editor) return;
    const HWND hwnd = handleOf(window.win);
    p->idling = true;
    editor->idle();
    // The idle may have closed the window, and `window` with it.
    if (windowOf(hwnd) == &window) p->idling = false;
}

LRESULT CALLBACK Win32Messages::procedure(HWND hwnd, UINT id, WPARAM w, LPARAM l) {
    if (id == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(l);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return DefWindowProcW(hwnd, id, w, l);
    }
    FrameWindow* window = windowOf(hwnd);
    if (!window) return DefWindowProcW(hwnd, id, w, l);
    auto* p = static_cast<Pending*>(window->pending);
    if (hwnd != handleOf(window->win)) {
        // A level of the open menu.
        switch (id) {
            case WM_ERASEBKGND:
                return 1;
            case WM_MOUSEACTIVATE:
                return MA_NOACTIVATE;
            case WM_PAINT: {
                PAINTSTRUCT ps;
                HDC dc = BeginPaint(hwnd, &ps);
                if (p->popup) p->popup->paint(hwnd, dc, ps.rcPaint);
                EndPaint(hwnd, &ps);
                return 0;
            }
            case WM_CAPTURECHANGED:
                // Another program took the pointer: the menu closes as on a press outside it.
                if (p->popup && !p->popup->isClosing() && !p->popup->owns(HWND(l)))
                    p->messages.push_back({kCloseMenus, 0, 0, hwnd});
                else
                    return 0;
                break;
            case WM_MOUSEMOVE:
                p->messages.push_back({id, w, l, hwnd});
                break;
            default:
                if (!mouseButton(id).bit) return DefWindowProcW(hwnd, id, w, l);
                p->messages.push_back({id, w, l, hwnd});
                break;
        }
        runIdle(*window);
        return 0;
    }
    if (const MouseButton b = mouseButton(id); b.bit) {
        if (b.press) {
            // Moves and the release reach us outside the window too; keys come to us.
            SetCapture(hwnd);
            SetFocus(hwnd);
        } else if (!(w & (MK_LBUTTON | MK_MBUTTON | MK_RBUTTON)) && GetCapture() == hwnd) {
            // (A menu that opened meanwhile holds the capture now and keeps it.)
            ReleaseCapture();
        }
        p->messages.push_back({id, w, l, hwnd});
        runIdle(*window);
        return 0;
    }
    switch (id) {
        case WM_ERASEBKGND:
            return 1;  // the back buffer covers every pixel
        case WM_PAINT: {
            PAINTSTRUCT ps;
            p->paintDc = BeginPaint(hwnd, &ps);
            const RECT& r = ps.rcPaint;
            window->copyToWindow(r.left, r.top, r.right - r.left, r.bottom - r.top);
            p->paintDc = nullptr;
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_GETDLGCODE:
            return DLGC_WANTALLKEYS | DLGC_WANTCHARS;
        case WM_MOUSEMOVE:
            if (!p->tracking) {
                TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd, 0};
                p->tracking = TrackMouseEvent(&track);
            }
            break;
        case WM_MOUSELEAVE:
            p->tracking = false;
            break;
        case WM_MOUSEWHEEL: {
            // Screen coordinates: the frame wants its own.
            POINT at{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
            ScreenToClient(hwnd, &at);
            l = MAKELPARAM(at.x, at.y);
            break;
        }
        case WM_KEYDOWN:
        case WM_KEYUP:
            // Characters arrive as WM_CHAR; only editing keys go as virtual keys.
            if (!virtualKey(w)) return DefWindowProcW(hwnd, id, w, l);
            break;
        case WM_CHAR:
            break;
        case WM_TIMER:
            if (w == kIdleTimer) runIdle(*window);
            return 0;
        case WM_DESTROY:
            // The host destroyed its window and ours with it.
            window->destroyed = true;
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            return 0;
        default:
            return DefWindowProcW(hwnd, id, w, l);
    }
    p->messages.push_back({id, w, l, hwnd});
    runIdle(*window);
    return 0;
}

CKeyCode keyFromKeySym(unsigned long, unsigned) {
    return CKeyCode{};
}

std::unique_ptr<FrameWindow> FrameWindow::open(CFrame* frame, unsigned long parent, void*,
                                               std::string& error) {
    const HWND parentWindow = handleOf(parent);
    if (!frame || !parent || !IsWindow(parentWindow)) {
        error = "no frame or no parent window";
        return nullptr;
    }
    const HINSTANCE module = ownModule();
    const std::wstring name = className();
    if (openWindows == 0) {
        WNDCLASSEXW c{};
        c.cbSize = sizeof c;
        c.style = CS_DBLCLKS;
        c.lpfnWndProc = Win32Messages::procedure;
        c.hInstance = module;
        c.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        c.lpszClassName = name.c_str();
        if (!RegisterClassExW(&c) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
            error = "cannot register the editor's window class";
            return nullptr;
        }
    }
    ++openWindows;
    std::unique_ptr<FrameWindow> w(new FrameWindow);
    w->frame = frame;
    w->pending = new Pending;
    const int width = std::max(frame->getWidth(), 1), height = std::max(frame->getHeight(), 1);
    w->back = std::make_unique<COffscreenContext>(width, height);
    HWND hwnd = CreateWindowExW(0, name.c_str(), L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0,
                                width, height, parentWindow, nullptr, module, w.get());
    if (!hwnd) {
        error = "cannot create a window in the host's window";
        return nullptr;
    }
    w->win = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(hwnd));
    SetTimer(hwnd, kIdleTimer, kIdleMs, nullptr);
    frame->setSystemWindow(hwnd);
    // Menus popped up from now on get windows of their own.
    FrameWindow* self = w.get();
    frame->closeMenus();
    frame->setMenuPresenterFactory([self, hwnd](CMenuSession& s) {
        return std::make_unique<Popup>(hwnd, self, *static_cast<Pending*>(self->pending), s);
    });
    frame->invalid();
    w->flush();
    return w;
}

FrameWindow::~FrameWindow() {
    if (frame) {
        // The menu's windows go with this window.
        frame->closeMenus();
        frame->setMenuPresenterFactory(nullptr);
        frame->setSystemWindow(nullptr);
    }
    const HWND hwnd = handleOf(win);
    if (win && !destroyed && IsWindow(hwnd)) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        KillTimer(hwnd, kIdleTimer);
        if (GetCapture() == hwnd) ReleaseCapture();
        DestroyWindow(hwnd);
    }
    delete static_cast<Pending*>(pending);
    if (pending && --openWindows == 0) UnregisterClassW(className().c_str(), ownModule());
}

void FrameWindow::processEvents() {
    auto* p = static_cast<Pending*>(pending);
    if (!p || destroyed) return;
    // Handing a message over may open a dialog whose loop queues more: take the batch first.
    std::vector<Message> batch;
    batch.swap(p->messages);
    const HWND own = handleOf(win);
    for (size_t i = 0; i < batch.size() && !destroyed; ++i) {
        const Message& m = batch[i];
        // Only the latest position of a run of moves matters.
        if (m.id == WM_MOUSEMOVE && i + 1 < batch.size() && batch[i + 1].id == WM_MOUSEMOVE &&
            batch[i + 1].from == m.from)
            continue;
        if (m.id == kCloseMenus) {
            if (p->popup) frame->closeMenus();
        } else if (m.from != own) {
            // A menu level's; those of levels already closed go nowhere.
            if (p->popup && p->popup->owns(m.from)) p->popup->handle(m, keyModifiers());
        } else {
            handle(&batch[i]);
        }
    }
}

void FrameWindow::handle(void* event) {
    const Message& m = *static_cast<Message*>(event);
    auto* p = static_cast<Pending*>(pending);
    CPoint where(GET_X_LPARAM(m.l), GET_Y_LPARAM(m.l));
    const MouseButton b = mouseButton(m.id);
    if (b.bit) {
        frame->setCurrentMouseLocation(where);
        heldButtons = b.press ? heldFromWParam(m.w) | b.bit : heldFromWParam(m.w) & ~b.bit;
        frame->setCurrentMouseButtons(heldButtons);
        if (b.press)
            frame->onMouseDown(where, b.bit | keyModifiers() | (b.twice ? kDoubleClick : 0));
        else
            frame->onMouseUp(where, b.bit | keyModifiers());
        return;
    }
    switch (m.id) {
        case WM_MOUSEMOVE:
            pointerMoved(where, heldFromWParam(m.w), keyModifiers());
            break;
        case WM_MOUSELEAVE:
            pointerLeft();
            break;
        case WM_MOUSEWHEEL:
            frame->setCurrentMouseLocation(where);
            frame->onWheel(where, float(GET_WHEEL_DELTA_WPARAM(m.w)) / WHEEL_DELTA, keyModifiers());
            break;
        case WM_KEYDOWN:
        case WM_KEYUP: {
            CKeyCode key;
            key.modifier = (unsigned char)keyModifiers();
            key.virt = virtualKey(m.w);
            if (m.id == WM_KEYDOWN)
                frame->onKeyDown(key);
            else
                frame->onKeyUp(key);
            break;
        }
        case WM_CHAR: {
            const wchar_t c = wchar_t(m.w);
            // Control characters come as virtual keys already.
            if (c < 0x20 || c == 0x7f) break;
            if (c >= 0xd800 && c < 0xdc00) {
                p->highSurrogate = c;
                break;
            }
            uint32_t codePoint = c;
            if (c >= 0xdc00 && c < 0xe000) {
                if (!p->highSurrogate) break;
                codePoint = 0x10000 + ((uint32_t(p->highSurrogate) - 0xd800) << 10) + (c - 0xdc00);
            }
            p->highSurrogate = 0;
            CKeyCode key;
            key.modifier = (unsigned char)(keyModifiers() & ~kShift);
            key.setCharacter(codePoint);
            frame->onKeyDown(key);
            break;
        }
        default:
            break;
    }
}

void FrameWindow::copyToWindow(int x, int y, int w, int h) {
    if (destroyed || !back || w <= 0 || h <= 0) return;
    auto* p = static_cast<Pending*>(pending);
    const HWND hwnd = handleOf(win);
    HDC dc = p->paintDc ? p->paintDc : GetDC(hwnd);
    if (!dc) return;
    blit(dc, *back, x, y, w, h);
    if (!p->paintDc) ReleaseDC(hwnd, dc);
}

}  // namespace x11

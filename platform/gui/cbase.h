// Basic types of the view toolkit: geometry, colours, mouse constants, reference counting and
// the process-wide knob mode. Global names, as the editor and the modules use them.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>

// Implemented by the drawing layer; the model only passes it through.
class CDrawContext;

struct CPoint {
    int x = 0, y = 0;

    constexpr CPoint() = default;
    constexpr CPoint(int x_, int y_) : x(x_), y(y_) {}

    CPoint& offset(int dx, int dy) {
        x += dx;
        y += dy;
        return *this;
    }
    constexpr bool operator==(const CPoint& o) const { return x == o.x && y == o.y; }
    constexpr bool operator!=(const CPoint& o) const { return !(*this == o); }
};

struct CRect {
    int left = 0, top = 0, right = 0, bottom = 0;

    constexpr CRect() = default;
    constexpr CRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}

    constexpr int width() const { return right - left; }
    constexpr int height() const { return bottom - top; }
    CRect& setWidth(int w) {
        right = left + w;
        return *this;
    }
    CRect& setHeight(int h) {
        bottom = top + h;
        return *this;
    }
    CRect& offset(int dx, int dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
        return *this;
    }
    CRect& moveTo(int x, int y) { return offset(x - left, y - top); }

    constexpr bool isEmpty() const { return right <= left || bottom <= top; }
    // Half-open: the right and bottom edges belong to the neighbour.
    constexpr bool pointInside(const CPoint& p) const {
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }
    // True when the two areas share at least one pixel.
    constexpr bool rectOverlap(const CRect& r) const {
        return !isEmpty() && !r.isEmpty() && left < r.right && r.left < right && top < r.bottom &&
               r.top < bottom;
    }
    // Intersection; an empty result keeps its origin inside the old area.
    CRect& bound(const CRect& r) {
        left = std::max(left, r.left);
        top = std::max(top, r.top);
        right = std::max(left, std::min(right, r.right));
        bottom = std::max(top, std::min(bottom, r.bottom));
        return *this;
    }
    // Smallest rectangle holding both; empty rectangles add nothing.
    CRect& unite(const CRect& r) {
        if (r.isEmpty()) return *this;
        if (isEmpty()) return *this = r;
        left = std::min(left, r.left);
        top = std::min(top, r.top);
        right = std::max(right, r.right);
        bottom = std::max(bottom, r.bottom);
        return *this;
    }

    constexpr bool operator==(const CRect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    constexpr bool operator!=(const CRect& o) const { return !(*this == o); }
};

struct CColor {
    uint8_t red = 0, green = 0, blue = 0, alpha = 255;

    constexpr bool operator==(const CColor& o) const {
        return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
    }
    constexpr bool operator!=(const CColor& o) const { return !(*this == o); }
};

inline constexpr CColor kBlackCColor = {0, 0, 0, 255};
inline constexpr CColor kWhiteCColor = {255, 255, 255, 255};
inline constexpr CColor kGreyCColor = {127, 127, 127, 255};
inline constexpr CColor kTransparentCColor = {255, 255, 255, 0};

// Mouse buttons and keyboard modifiers, one bit set handed to every mouse handler.
enum {
    kLButton = 1,
    kMButton = 2,
    kRButton = 4,
    kShift = 8,
    kControl = 16,
    kAlt = 32,
    kApple = 64,
    kDoubleClick = 128,
};
inline constexpr int kAnyMouseButton = kLButton | kMButton | kRButton;
inline constexpr int kAnyModifier = kShift | kControl | kAlt | kApple;

enum CMouseEventResult {
    kMouseEventNotImplemented = 0,
    kMouseEventHandled,
    kMouseEventNotHandled,
    kMouseDownEventHandledButDontNeedMovedOrUpEvents,
};

// A press counts as taken by a view for these results.
constexpr bool mouseDownTaken(CMouseEventResult r) {
    return r == kMouseEventHandled || r == kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

// Knob modes, set process-wide by the host (effSetEditKnobMode).
enum { kCircularMode = 0, kRelativCircularMode, kLinearMode };

// Returns false and keeps the current mode for values the host should not send.
bool setKnobMode(int mode);
int getKnobMode();

// Keys that are no text. Numbered as the host's key opcodes number them, so a host's virtual
// key passes through unchanged.
enum CVirtualKey : unsigned char {
    kVKeyBack = 1,
    kVKeyTab = 2,
    kVKeyReturn = 4,
    kVKeyEscape = 6,
    kVKeySpace = 7,
    kVKeyEnd = 9,
    kVKeyHome = 10,
    kVKeyLeft = 11,
    kVKeyUp = 12,
    kVKeyRight = 13,
    kVKeyDown = 14,
    kVKeyPageUp = 15,
    kVKeyPageDown = 16,
    kVKeyEnter = 19,
    kVKeyInsert = 21,
    kVKeyDelete = 22,
};

// Key event handed to onKeyDown / onKeyUp, from the host's key opcodes or the X11 window.
struct CKeyCode {
    int character = 0;           // code point of the typed character, 0 for a virtual key
    unsigned char virt = 0;      // CVirtualKey, 0 for a character
    unsigned char modifier = 0;  // kShift, kControl, kAlt, kApple
    char text[9] = {};           // the character as UTF-8, NUL-terminated

    // Sets character and text; a value that is no character (a surrogate, past U+10FFFF)
    // leaves both empty.
    void setCharacter(uint32_t codePoint);
};

// Intrusive reference count: a new object holds one reference, forget() releases one and
// deletes the object at zero. Counts may be touched from several threads.
class CReferenceCounter {
public:
    CReferenceCounter() = default;
    // A copy is a new object: it starts with its own single reference.
    CReferenceCounter(const CReferenceCounter&) {}
    CReferenceCounter& operator=(const CReferenceCounter&) { return *this; }
    virtual ~CReferenceCounter() = default;

    virtual void remember() { nbReference.fetch_add(1, std::memory_order_relaxed); }
    virtual void forget() {
        if (nbReference.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
    int getNbReference() const { return nbReference.load(std::memory_order_relaxed); }

private:
    std::atomic<int> nbReference{1};
};

/*
 * CView holds a rectangle in its parent's coordinates, dirty, visible and mouse flags, a reference
 * on a background bitmap, and parent and frame pointers set by attached and removed.
 * CViewContainer holds one reference per child in a bottom-to-top vector. It draws the children in
 * that order, offset by getChildOrigin. It offers presses and wheel turns from the top down until
 * a child accepts, then sends moved and up events to the child that took the press. Every handler
 * call runs under a ViewGuard. Frame pointers are pushed through the whole subtree on attach and
 * cleared on removal, and invalid reports areas to the frame in frame coordinates.
 */
#include "platform/gui/cview.h"

#include <algorithm>
#include <cstring>

#include "platform/gui/cbitmap.h"
#include "platform/gui/cdrawcontext.h"
#include "platform/gui/cframe.h"

namespace {

// Keeps a view alive while one of its handlers runs: a handler may remove its own view.
class ViewGuard {
public:
    // The reference is taken for the guard's scope and dropped when it ends, after the handler has
    // returned. Copying is deleted, so each remember has exactly one forget.
    explicit ViewGuard(CView* v) : view(v) { view->remember(); }
    ~ViewGuard() { view->forget(); }
    ViewGuard(const ViewGuard&) = delete;
    ViewGuard& operator=(const ViewGuard&) = delete;

private:
    CView* view;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// CView

CView::CView(const CRect& rect) : size(rect), mouseableArea(rect) {}

// The parent and frame pointers are not copied and stay null. The shared background gets a
// reference of its own, which the destructor drops.
CView::CView(const CView& other)
    : CReferenceCounter(other),
      size(other.size),
      mouseableArea(other.mouseableArea),
      background(other.background),
      dirty(other.dirty),
      visible(other.visible),
      mouseEnabled(other.mouseEnabled) {
    if (background) background->remember();
}

CView::~CView() {
    if (background) background->forget();
}

bool CView::typeIs(const char* type, const char* name) {
    return type && std::strcmp(type, name) == 0;
}

// The old area is reported in frame coordinates before the size changes, so both the uncovered and
// the newly covered areas redraw. Without invalidate, not even the dirty flag is set.
void CView::setViewSize(const CRect& rect, bool invalidate) {
    if (invalidate && frame) {
        CRect old = size;
        localToFrame(old);
        frame->invalidRect(old);
    }
    size = rect;
    mouseableArea = rect;
    if (invalidate) invalid();
}

void CView::invalid() {
    // The flag is set even without a frame, so isSomethingDirty still finds the view later.
    setDirty(true);
    if (!frame) return;
    CRect r = size;
    localToFrame(r);
    frame->invalidRect(r);
}

void CView::setVisible(bool state) {
    if (visible == state) return;
    visible = state;
    // Hiding uncovers what lies below, showing covers it: the area needs drawing either way.
    invalid();
}

void CView::setBackground(CBitmap* bitmap) {
    if (bitmap == background) return;
    // The new reference is taken before the old one is dropped.
    if (bitmap) bitmap->remember();
    if (background) background->forget();
    background = bitmap;
    setDirty(true);
}

void CView::localToFrame(CPoint& point) const {
    // Each ancestor container adds its child origin. For a view inside container A at (10,20),
    // itself inside B at (100,0), point (5,5) becomes (15,25), then (115,25).
    for (const CView* p = parentView; p; p = p->parentView) {
        if (!p->isContainer()) continue;  // only containers add views, but attached() is public
        const CPoint origin = static_cast<const CViewContainer*>(p)->getChildOrigin();
        point.offset(origin.x, origin.y);
    }
}

void CView::frameToLocal(CPoint& point) const {
    CPoint delta;
    // The offset is found once, by converting the origin, and then subtracted.
    localToFrame(delta);
    point.offset(-delta.x, -delta.y);
}

void CView::localToFrame(CRect& rect) const {
    CPoint delta;
    localToFrame(delta);
    rect.offset(delta.x, delta.y);
}

bool CView::isTypeOf(const char* type) const {
    return typeIs(type, "CView");
}

CView* CView::newCopy() const {
    return new CView(*this);
}

void CView::draw(CDrawContext* context) {
    if (context && background) context->drawBitmap(background, size);
    setDirty(false);
}

CMouseEventResult CView::onMouseDown(CPoint&, const int&) {
    return kMouseEventNotImplemented;
}
CMouseEventResult CView::onMouseUp(CPoint&, const int&) {
    return kMouseEventNotImplemented;
}
CMouseEventResult CView::onMouseMoved(CPoint&, const int&) {
    return kMouseEventNotImplemented;
}
bool CView::onWheel(const CPoint&, float, const int&) {
    return false;
}
int CView::onKeyDown(CKeyCode&) {
    return -1;
}
int CView::onKeyUp(CKeyCode&) {
    return -1;
}

void CView::attached(CView* parent) {
    parentView = parent;
    // The parent's frame is copied, so a parent must have its own frame before it adds children
    // for them to get one.
    frame = parent ? parent->getFrame() : nullptr;
}

void CView::removed(CView*) {
    parentView = nullptr;
    frame = nullptr;
}

// ---------------------------------------------------------------------------------------------
// CViewContainer

CViewContainer::CViewContainer(const CRect& rect, CFrame* parentFrame, CBitmap* bitmap)
    : CView(rect) {
    frame = parentFrame;
    setBackground(bitmap);
}

CViewContainer::CViewContainer(const CViewContainer& other) : CView(other) {
    for (CView* child : other.children) {
        if (CView* copy = child->newCopy()) {
            // A refused copy loses the only reference it has.
            if (!addView(copy)) copy->forget();
        }
    }
}

CViewContainer::~CViewContainer() {
    // The frame cannot be asked to forget anything here: a CFrame is already half destroyed
    // when this runs, and it clears its focus and mouse views itself.
    std::vector<CView*> old;
    // The list is emptied first, so any call back into this container during removed or forget
    // finds no children.
    old.swap(children);
    mouseDownView = nullptr;
    for (CView* child : old) {
        child->removed(this);
        child->forget();
    }
}

bool CViewContainer::addView(CView* view) {
    return addView(view, nullptr);
}

bool CViewContainer::addView(CView* view, CView* before) {
    // The walk covers this container's ancestors, because adding any of them as a child would
    // close a loop.
    if (!view || view->parentView || view == this) return false;
    for (const CView* p = parentView; p; p = p->parentView) {
        if (p == view) return false;  // would make a cycle
    }
    auto at = std::find(children.begin(), children.end(), before);
    // A null or non-child before makes find return end, so both cases append. Otherwise the view
    // goes just before before in the vector and is drawn beneath it.
    children.insert(before ? at : children.end(), view);
    view->attached(this);
    // This runs after attached, so the frame pointer is set and the new area reaches the frame.
    view->invalid();
    return true;
}

bool CViewContainer::removeView(CView* view, bool withForget) {
    auto it = std::find(children.begin(), children.end(), view);
    if (!view || it == children.end()) return false;
    // The view is invalidated while still listed and attached, so the area it leaves is reported
    // to the frame.
    view->invalid();
    children.erase(it);
    if (mouseDownView == view) mouseDownView = nullptr;
    // The frame is told before removed clears the view's frame pointer. With withForget false, the
    // caller takes back the container's reference.
    if (CFrame* f = getFrame()) f->forgetView(view);
    view->removed(this);
    if (withForget) view->forget();
    return true;
}

// Removing from the back avoids shifting the remaining children.
void CViewContainer::removeAll(bool withForget) {
    while (!children.empty()) removeView(children.back(), withForget);
}

bool CViewContainer::isChild(const CView* view) const {
    return view && std::find(children.begin(), children.end(), view) != children.end();
}

CView* CViewContainer::getView(int index) const {
    if (index < 0 || index >= getNbViews()) return nullptr;
    return children[static_cast<size_t>(index)];
}

CPoint CViewContainer::toChildren(const CPoint& where) const {
    const CPoint origin = getChildOrigin();
    return CPoint(where.x - origin.x, where.y - origin.y);
}

CView* CViewContainer::getViewAt(const CPoint& where, bool deep) const {
    const CPoint local = toChildren(where);
    // Reverse order puts the topmost child first. This test uses size rather than the mouseable
    // area and ignores mouseEnabled. With deep, a child container that holds nothing at the point
    // is itself returned.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        CView* v = *it;
        if (!v->isVisible() || !v->getViewSize().pointInside(local)) continue;
        if (deep && v->isContainer()) {
            CView* inner = static_cast<CViewContainer*>(v)->getViewAt(local, true);
            return inner ? inner : v;
        }
        return v;
    }
    return nullptr;
}

CViewContainer* CViewContainer::getContainerAt(const CPoint& where, bool deep) {
    const CPoint local = toChildren(where);
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        CView* v = *it;
        if (!v->isContainer() || !v->isVisible() || !v->getViewSize().pointInside(local)) {
            continue;
        }
        auto* c = static_cast<CViewContainer*>(v);
        // With deep, the result is never null, since a container without an inner hit returns
        // itself.
        return deep ? c->getContainerAt(local, true) : c;
    }
    return this;
}

bool CViewContainer::isSomethingDirty() const {
    if (isDirty()) return true;
    for (const CView* v : children) {
        if (!v->isVisible()) continue;
        if (v->isContainer() ? static_cast<const CViewContainer*>(v)->isSomethingDirty()
                             : v->isDirty()) {
            return true;
        }
    }
    return false;
}

void CViewContainer::invalidateDirtyViews() {
    // The dirty container's own area covers its children, so they are not visited and keep their
    // flags until drawn.
    if (isDirty()) {
        invalid();  // the whole container redraws, children included
        return;
    }
    for (CView* v : children) {
        if (!v->isVisible()) continue;
        if (v->isContainer()) {
            static_cast<CViewContainer*>(v)->invalidateDirtyViews();
        } else if (v->isDirty()) {
            v->invalid();
        }
    }
}

bool CViewContainer::isTypeOf(const char* type) const {
    return typeIs(type, "CViewContainer") || CView::isTypeOf(type);
}

CView* CViewContainer::newCopy() const {
    return new CViewContainer(*this);
}

void CViewContainer::draw(CDrawContext* context) {
    if (!context) {
        // Without a context, visible children are marked drawn, recursively through child
        // containers, while hidden ones stay dirty.
        for (size_t i = 0; i < children.size(); ++i)
            if (children[i]->isVisible()) children[i]->draw(nullptr);
        setDirty(false);
        return;
    }
    if (backgroundColor.alpha) {
        context->setFillColor(backgroundColor);
        context->fillRect(size);
    }
    if (CBitmap* b = getBackground()) context->drawBitmap(b, size);
    context->save();
    const CPoint origin = getChildOrigin();
    context->clipRect(size);
    context->translate(origin.x, origin.y);
    const CRect clip = context->getClipRect();
    // By index: a child's draw never changes the list, but stay safe if it did.
    for (size_t i = 0; i < children.size(); ++i) {
        CView* v = children[i];
        // Children outside the clip are not drawn and keep their dirty flag.
        if (v->isVisible() && v->getViewSize().rectOverlap(clip)) v->draw(context);
    }
    drawOverChildren(context);
    context->restore();
    setDirty(false);
}

int CViewContainer::mouseChildAt(const CPoint& local, int from) const {
    // from is clamped to the last index, so from = getNbViews() - 1 starts at the top, and from =
    // -1 finds nothing.
    for (int i = std::min(from, getNbViews() - 1); i >= 0; --i) {
        const CView* v = children[static_cast<size_t>(i)];
        if (v->isVisible() && v->getMouseEnabled() && v->getMouseableArea().pointInside(local)) {
            return i;
        }
    }
    return -1;
}

CMouseEventResult CViewContainer::onMouseDown(CPoint& where, const int& buttons) {
    mouseDownView = nullptr;
    const CPoint local = toChildren(where);
    // Topmost first; a child that does not take the press lets the one below try.
    for (int i = mouseChildAt(local, getNbViews() - 1); i >= 0; i = mouseChildAt(local, i - 1)) {
        CView* v = children[static_cast<size_t>(i)];
        ViewGuard guard(v);
        CPoint p = local;
        const CMouseEventResult r = v->onMouseDown(p, buttons);
        if (mouseDownTaken(r)) {
            // Only kMouseEventHandled makes the child the target of later moved and up events, and
            // only if its handler left it in this container. Any other taken result ends the press
            // here.
            if (r == kMouseEventHandled && isChild(v)) mouseDownView = v;
            return r;
        }
    }
    return kMouseEventNotHandled;
}

CMouseEventResult CViewContainer::onMouseUp(CPoint& where, const int& buttons) {
    CView* v = mouseDownView;
    if (!v) return kMouseEventNotHandled;
    // The pointer is cleared before the call, so the release reaches the press-taker once even if
    // the mouse has left it, and no stale pointer remains if the handler removes the view.
    mouseDownView = nullptr;
    ViewGuard guard(v);
    CPoint p = toChildren(where);
    return v->onMouseUp(p, buttons);
}

CMouseEventResult CViewContainer::onMouseMoved(CPoint& where, const int& buttons) {
    CPoint p = toChildren(where);
    CView* v = mouseDownView;
    // A move without any button held goes by position, even if the release was not seen.
    if (!v || !(buttons & kAnyMouseButton)) {
        const int i = mouseChildAt(p, getNbViews() - 1);
        if (i < 0) return kMouseEventNotHandled;
        // A mouseDownView that is still set is not cleared by this path.
        v = children[static_cast<size_t>(i)];
    }
    ViewGuard guard(v);
    return v->onMouseMoved(p, buttons);
}

bool CViewContainer::onWheel(const CPoint& where, float distance, const int& buttons) {
    const CPoint local = toChildren(where);
    for (int i = mouseChildAt(local, getNbViews() - 1); i >= 0; i = mouseChildAt(local, i - 1)) {
        CView* v = children[static_cast<size_t>(i)];
        ViewGuard guard(v);
        if (v->onWheel(local, distance, buttons)) return true;
    }
    return false;
}

void CViewContainer::setFrameDeep(CFrame* newFrame) {
    for (CView* v : children) {
        // The frame is set directly through friend access, without calling attached, for every
        // descendant at any depth.
        v->frame = newFrame;
        if (v->isContainer()) static_cast<CViewContainer*>(v)->setFrameDeep(newFrame);
    }
}

void CViewContainer::attached(CView* parent) {
    CView::attached(parent);
    // CView::attached has already taken the parent's frame, and the whole subtree now shares it.
    setFrameDeep(getFrame());
}

void CViewContainer::removed(CView* parent) {
    CView::removed(parent);
    mouseDownView = nullptr;
    setFrameDeep(nullptr);
}

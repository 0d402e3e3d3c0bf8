/*
 * Runs the root of a view tree. The frame sends mouse, wheel and key events first to an open
 * option-menu popup, which is a CMenuSession the frame owns. Next they go to the view holding the
 * mouse or the focus, and otherwise to its children as a container. Its idle pump steps each
 * registered CVSTGUITimer against one millisecond clock, then collects dirty areas into one
 * bounded rectangle. Timers register with the frame when constructed and unregister when
 * destroyed; the frame nulls their back pointer if it goes first, so either may be destroyed
 * before the other.
 */
#include "platform/gui/cframe.h"

#include <algorithm>
#include <chrono>

#include "platform/gui/cdrawcontext.h"
#include "platform/gui/coptionmenu.h"

namespace {

// True when `view` is `ancestor` or lies below it, found by walking parent links up to the root; a
// null view gives false.
bool isInside(const CView* view, const CView* ancestor) {
    for (const CView* v = view; v; v = v->getParentView()) {
        if (v == ancestor) return true;
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CFrame

CFrame::CFrame(const CRect& rect, void* window, void* owner)
    : CViewContainer(rect, this), systemWindow(window), editor(owner) {}

CFrame::~CFrame() {
    closeMenus();
    // Timers may outlive the frame: clearing their back pointer keeps their destructor from
    // calling removeTimer on a frame that is gone, and makes start() refuse from then on.
    for (CVSTGUITimer*& t : timers) {
        if (t) {
            t->frame = nullptr;
            t->running = false;
        }
    }
    timers.clear();
    // Children go while the frame is still whole, so they can still reach it.
    focusView = nullptr;
    mouseView = nullptr;
    removeAll(true);
}

void CFrame::setFocusView(CView* view) {
    if (view == focusView) return;
    CView* old = focusView;
    focusView = view;
    // Losing focus may move the focus again, so takeFocus runs only when `view` is still the focus
    // view afterwards.
    if (old) old->looseFocus();
    if (view && focusView == view) view->takeFocus();
}

void CFrame::forgetView(CView* view) {
    if (!view) return;
    if (isInside(focusView, view)) focusView = nullptr;
    if (isInside(mouseView, view)) mouseView = nullptr;
}

void CFrame::idle() {
    using namespace std::chrono;
    idle(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void CFrame::idle(int64_t nowMs) {
    idleTime = nowMs;
    idleTimeKnown = true;
    // Callbacks may start, stop, create or delete timers: walk by index, only over the timers
    // that existed before, and compact afterwards.
    ++stepping;
    const size_t count = timers.size();
    // `count` leaves timers that callbacks add, which are appended at the end, for the next idle.
    for (size_t i = 0; i < count && i < timers.size(); ++i) {
        if (timers[i]) timers[i]->step(nowMs);
    }
    // The counter makes nested idle calls work: only the outermost one removes the slots that were
    // nulled meanwhile.
    if (--stepping == 0)
        timers.erase(std::remove(timers.begin(), timers.end(), nullptr), timers.end());
    invalidateDirtyViews();
}

void CFrame::addTimer(CVSTGUITimer* timer) {
    timers.push_back(timer);
}

void CFrame::removeTimer(CVSTGUITimer* timer) {
    auto it = std::find(timers.begin(), timers.end(), timer);
    if (it == timers.end()) return;
    // While stepping, erasing would shift the indices idle() is walking, so the slot is nulled and
    // compacted later.
    if (stepping) {
        *it = nullptr;
    } else {
        timers.erase(it);
    }
}

void CFrame::drawRect(CDrawContext* context, const CRect& area) {
    if (!context) return;
    CRect r = area;
    // The part outside the frame is dropped first; an area wholly outside draws nothing.
    r.bound(CRect(0, 0, getWidth(), getHeight()));
    if (r.isEmpty()) return;
    context->save();
    context->clipRect(r);
    draw(context);
    context->restore();
}

void CFrame::invalidRect(const CRect& rect) {
    CRect r = rect;
    r.bound(CRect(0, 0, getWidth(), getHeight()));
    dirtyRect.unite(r);
}

void CFrame::invalid() {
    setDirty(true);
    invalidRect(CRect(0, 0, getWidth(), getHeight()));
}

bool CFrame::isTypeOf(const char* type) const {
    return typeIs(type, "CFrame") || CViewContainer::isTypeOf(type);
}

CView* CFrame::newCopy() const {
    return nullptr;
}

bool CFrame::openMenu(COptionMenu* menu, const CPoint& where) {
    // An empty menu opens nothing and leaves any open popup in place; otherwise the open popup is
    // closed first.
    if (!menu || menu->getNbEntries() == 0) return false;
    closeMenus();
    menuSession = std::make_unique<CMenuSession>(this, menu);
    menuSession->open(menuPresenterFactory ? menuPresenterFactory(*menuSession) : nullptr, where);
    return true;
}

COptionMenu* CFrame::getOpenMenu() const {
    return menuSession ? menuSession->getMenu() : nullptr;
}

void CFrame::closeMenus() {
    endMenu();
}

void CFrame::endMenu() {
    // Detached first: the listener told of the choice may open the next popup.
    std::unique_ptr<CMenuSession> ended = std::move(menuSession);
    if (ended) ended->finish();
}

CMouseEventResult CFrame::onMouseDown(CPoint& where, const int& buttons) {
    if (CMenuSession* s = menuSession.get()) {
        // The press goes only to the popup, in the presenter's coordinates; views below never see
        // it.
        s->mouseDown(s->getPresenter()->fromFrame(where), buttons);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    if (focusView) {
        CRect r = focusView->getViewSize();
        focusView->localToFrame(r);
        if (!r.pointInside(where)) setFocusView(nullptr);
    }
    return CViewContainer::onMouseDown(where, buttons);
}

bool CFrame::onWheel(const CPoint& where, float distance, const int& buttons) {
    if (CMenuSession* s = menuSession.get()) {
        s->wheel(s->getPresenter()->fromFrame(where), distance);
        return true;
    }
    return CViewContainer::onWheel(where, distance, buttons);
}

CMouseEventResult CFrame::onMouseUp(CPoint& where, const int& buttons) {
    if (CMenuSession* s = menuSession.get()) {
        s->mouseUp(s->getPresenter()->fromFrame(where), buttons);
        return kMouseEventHandled;
    }
    if (CView* v = mouseView) {
        CPoint p = where;
        v->frameToLocal(p);
        // The reference keeps the mouse view alive while its handler runs, even if the handler
        // removes it from the tree.
        v->remember();
        const CMouseEventResult r = v->onMouseUp(p, buttons);
        v->forget();
        return r;
    }
    return CViewContainer::onMouseUp(where, buttons);
}

CMouseEventResult CFrame::onMouseMoved(CPoint& where, const int& buttons) {
    if (CMenuSession* s = menuSession.get()) {
        s->mouseMoved(s->getPresenter()->fromFrame(where), buttons);
        return kMouseEventHandled;
    }
    if (CView* v = mouseView) {
        CPoint p = where;
        v->frameToLocal(p);
        v->remember();
        const CMouseEventResult r = v->onMouseMoved(p, buttons);
        v->forget();
        return r;
    }
    return CViewContainer::onMouseMoved(where, buttons);
}

int CFrame::onKeyDown(CKeyCode& key) {
    if (CMenuSession* s = menuSession.get()) {
        s->keyDown(key);
        return 1;
    }
    // -1 tells the caller that no view took the key.
    return focusView ? focusView->onKeyDown(key) : -1;
}

int CFrame::onKeyUp(CKeyCode& key) {
    // Key releases go nowhere while a popup is open.
    if (menuSession) return 1;
    return focusView ? focusView->onKeyUp(key) : -1;
}

// ---------------------------------------------------------------------------------------------
// CVSTGUITimer

CVSTGUITimer::CVSTGUITimer(CFrame* owner, int periodMs, Callback cb)
    : frame(owner), period(periodMs), callback(std::move(cb)) {
    if (frame) frame->addTimer(this);
}

CVSTGUITimer::~CVSTGUITimer() {
    if (frame) frame->removeTimer(this);
}

bool CVSTGUITimer::start() {
    if (!frame || period < 1) return false;
    running = true;
    // Without a known idle time, the next step() schedules the first fire from that idle's clock
    // instead.
    scheduled = frame->hasIdleTime();
    if (scheduled) nextFire = frame->lastIdleTime() + period;
    return true;
}

bool CVSTGUITimer::setPeriod(int periodMs) {
    if (periodMs < 1) return false;
    period = periodMs;
    return true;
}

void CVSTGUITimer::step(int64_t nowMs) {
    if (!running) return;
    // Example with period 100: nextFire 1000 and now 500 give 500 > 100, so the clock is taken to
    // have gone back and nextFire becomes 600.
    if (!scheduled || nextFire - nowMs > period) {
        // First idle after start, or the clock went backwards: count from now.
        nextFire = nowMs + period;
        scheduled = true;
        return;
    }
    if (nowMs < nextFire) return;
    nextFire += period;
    // Missed periods are skipped: with period 100, nextFire 1000 and now 1250, nextFire becomes
    // 1100, which is not past now, so it becomes 1350 and the callback runs once.
    if (nextFire <= nowMs) nextFire = nowMs + period;
    // The callback may stop or even delete this timer: nothing touches it afterwards.
    if (callback) callback(this);
}

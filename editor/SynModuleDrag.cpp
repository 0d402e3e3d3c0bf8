// Placing modules from the module menu and dragging them: rows of 291 pixels, a horizontal
// grid of 12, no overlap, the free follow while the rack scrolls, and the way back from a place
// a module may not stay.
#include <algorithm>

#include "editor/SynEditor.h"

namespace {

// Within a row, a module whose top is this far below the row's top still snaps up to it...
constexpr int kSnapUp = 58;
// ...from here on it snaps down to the next row; in between it stands nowhere.
constexpr int kSnapDown = 233;
// Where a module added from the menu is held: a third of its width, this far down.
constexpr int kPlaceGrabY = 97;

CPoint TopLeft(const CView* v) {
    const CRect& r = v->getViewSize();
    return CPoint(r.left, r.top);
}

}  // namespace

Module* SynEditor::PlaceNewModule(const char* name, const char* vendor) {
    os::ScopedLock lock(model.ModelLock());
    if (draggedModule || dragOrigin) return nullptr;
    // Adding and placing it is one step.
    history.Begin(std::string("Add ") + (name ? name : ""));
    moduleStep = true;
    Module* m = Place(model.NewModule(name, vendor, 0, 0));
    if (!m) EndModuleStep(true);
    return m;
}

Module* SynEditor::PlaceNewModule(ModuleDescriptor* descriptor) {
    os::ScopedLock lock(model.ModelLock());
    if (draggedModule || dragOrigin) return nullptr;
    history.Begin(std::string("Add ") + (descriptor && descriptor->name ? descriptor->name : ""));
    moduleStep = true;
    Module* m = model.NewModule(descriptor, 0, 0);
    if (!m) {
        EndModuleStep(true);
        const std::string& why = model.Libraries().LastError();
        ShowMessage("Module failed",
                    std::string("Module failed to load properly or was not found!") +
                        (why.empty() ? "" : "\n\n" + why),
                    400);
        return nullptr;
    }
    return Place(m);
}

Module* SynEditor::Place(Module* m) {
    if (!m) return nullptr;
    clickToPlace = true;
    BeginModuleDrag(m, CPoint(m->getWidth() / 3, kPlaceGrabY));
    // It follows the pointer from where the pointer is now.
    MoveModuleDrag(FrameToRack(frame->getCurrentMouseLocation()));
    return m;
}

bool SynEditor::Collides(const Module* m, int x, int y) const {
    const int w = m->getWidth();
    for (int i = 0; i < model.modules.Count(); ++i) {
        const Module* other = model.modules[i];
        if (other == m) continue;
        const CRect& r = other->getViewSize();
        // The probes along the top edge, one per grid step.
        for (int dx = 0; dx < w; dx += kModuleUnit)
            if (r.pointInside(CPoint(x + 1 + dx, y + 1))) return true;
    }
    return false;
}

CMouseEventResult SynEditor::ModuleMouseDown(Module* m, CPoint& where, int buttons) {
    os::ScopedLock lock(model.ModelLock());
    // What its controls change until the release is one step.
    if (!draggedModule && !dragOrigin && !editedModule) {
        history.ModuleStateChanging(m);
        editedModule = m;
    }
    // Its controls first.
    const CMouseEventResult taken = m->CViewContainer::onMouseDown(where, buttons);
    if (taken != kMouseEventNotHandled) return taken;
    if (draggedModule || dragOrigin) return kMouseEventHandled;
    if (buttons & kRButton) {
        CPoint p = where;
        m->localToFrame(p);
        OpenModuleContextMenu(m, p);
        return kMouseEventHandled;
    }
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    if (buttons & kShift) {
        ToggleSelected(m);
        return kMouseEventHandled;
    }
    if (buttons & kControl) {
        // Ctrl+drag pulls a copy off the module.
        history.Begin(std::string("Duplicate ") + m->GetName());
        moduleStep = true;
        Module* copy = patches::Copy(model, m);
        const CPoint at = TopLeft(m);
        if (!copy || !model.InsertModule(copy, (int)at.x, (int)at.y, false)) {
            if (copy) model.DeleteModule(copy);
            EndModuleStep(true);
            return kMouseEventHandled;
        }
        draggingCopy = true;
        BeginModuleDrag(copy, CPoint(where.x - at.x, where.y - at.y));
        return kMouseEventHandled;
    }
    history.Begin(std::string("Move ") + m->GetName());
    moduleStep = true;
    BeginModuleDrag(m, CPoint(where.x - TopLeft(m).x, where.y - TopLeft(m).y));
    return kMouseEventHandled;
}

CMouseEventResult SynEditor::ModuleMouseMoved(Module* m, CPoint& where, int buttons) {
    os::ScopedLock lock(model.ModelLock());
    if (m != draggedModule) return m->CViewContainer::onMouseMoved(where, buttons);
    MoveModuleDrag(where);
    return kMouseEventHandled;
}

CMouseEventResult SynEditor::ModuleMouseUp(Module* m, CPoint& where, int buttons) {
    os::ScopedLock lock(model.ModelLock());
    if (m != draggedModule || (!clickToPlace && (buttons & kRButton)))
        return m->CViewContainer::onMouseUp(where, buttons);
    FinishModuleDrag();
    return kMouseEventHandled;
}

void SynEditor::BeginModuleDrag(Module* m, const CPoint& grabOffset) {
    // To the front of the rack, above every other module.
    m->remember();
    rack->removeView(m, true);
    rack->addView(m);
    draggedModule = m;
    m->dragging = true;
    invalidPosition = true;
    dragStartAt = TopLeft(m);
    grab = grabOffset;
    m->invalid();
}

void SynEditor::MoveModuleDrag(const CPoint& p, bool scroll) {
    Module* m = draggedModule;
    if (!m) return;
    lastModulePointer = p;
    const int rackH = model.Rows() * kRowHeight;
    const int w = m->getWidth(), h = m->getHeight();
    auto clampX = [&](int x) { return std::clamp(x, 0, std::max(0, kRackWidth - w)); };
    auto clampY = [&](int y) { return std::clamp(y, 0, std::max(0, rackH - h)); };
    const int t = p.y - grab.y;
    bool follow = false;
    int x = 0, y = 0;
    if (t >= 0 && t < rackH - kRowHeight && moduleDragTimer && moduleDragTimer->isRunning()) {
        // While the rack scrolls under it, the module simply follows the pointer.
        follow = true;
    } else {
        x = clampX((p.x - grab.x) / kModuleUnit * kModuleUnit);
        const int within = t % kRowHeight;
        const int row = t / kRowHeight * kRowHeight;
        if (within < kSnapDown) {
            y = clampY(row);
            invalidPosition = y < rackH - kRowHeight && within > kSnapUp;
        } else {
            invalidPosition = false;
            y = clampY(row + kRowHeight);
        }
        if (!invalidPosition) invalidPosition = Collides(m, x, y);
        follow = invalidPosition;
    }
    if (follow) {
        x = clampX(p.x - grab.x);
        y = clampY(t);
    }
    if (CPoint(x, y) != TopLeft(m)) ShowModuleAt(m, x, y);
    if (!scroll) return;

    // Scrolling: the module's top edge first, then its bottom edge.
    const int top = rack->getChildOrigin().y + y;
    const bool atTop = y <= 0, atBottom = y + h >= rackH;
    int scrolled = AutoScroll(top, atTop ? 0.f : 30.f, atTop ? 1.f : 0.5f);
    if (!scrolled) scrolled = AutoScroll(top + h, atBottom ? 0.f : 30.f, atBottom ? 1.f : 0.5f);
    if (!moduleDragTimer) return;
    if (scrolled) {
        if (!moduleDragTimer->isRunning()) moduleDragTimer->start();
    } else {
        moduleDragTimer->stop();
    }
}

void SynEditor::FinishModuleDrag() {
    Module* m = draggedModule;
    if (!m) return;
    // A new module or a copy goes again where it cannot stand; a moved one goes back.
    const bool placing = clickToPlace || draggingCopy;
    draggingCopy = false;
    // Let go while the rack was scrolling under it, the module followed the pointer freely:
    // it snaps (or is found out of place) where the pointer is now.
    if (moduleDragTimer && moduleDragTimer->isRunning()) {
        moduleDragTimer->stop();
        MoveModuleDrag(lastModulePointer, false);
    }
    m->dragging = false;
    draggedModule = nullptr;
    clickToPlace = false;
    if (frame->getMouseView() == m) frame->setMouseView(nullptr);
    if (!invalidPosition) {
        EndModuleStep(false);
        return;
    }
    if (placing) {
        model.DeleteModule(m);
        // Added and gone again: nothing to take back.
        EndModuleStep(true);
    } else {
        ShowModuleAt(m, dragStartAt.x, dragStartAt.y);
        EndModuleStep(false);
    }
}

void SynEditor::InvalidateCablesOf(const Module* m) {
    for (const Connection* c = model.FirstCable(); c; c = c->next)
        if (c->input->getParentView() == m || c->output->getParentView() == m) InvalidateCable(c);
}

void SynEditor::ShowModuleAt(Module* m, int x, int y) {
    InvalidateCablesOf(m);
    m->invalid();
    model.MoveModule(m, x, y);
    m->invalid();
    InvalidateCablesOf(m);
}

#include "editor/SynFrame.h"

#include <cstring>

#include "editor/SynEditor.h"

SynFrame::SynFrame(const CRect& size, SynEditor* editor)
    : CFrame(size, nullptr, static_cast<void*>(editor)), synEditor(editor) {}

bool SynFrame::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "SynFrame") == 0) || CFrame::isTypeOf(type);
}

CMouseEventResult SynFrame::onMouseDown(CPoint& where, const int& buttons) {
    if (Module* m = synEditor->draggedModule) {
        // Click-to-place: the press that follows the module ends its drag.
        CPoint p = where;
        m->frameToLocal(p);
        return m->onMouseUp(p, buttons);
    }
    const CMouseEventResult r = CFrame::onMouseDown(where, buttons);
    // A left click on empty rack: Shift draws a band that selects, a plain click clears the
    // selection.
    if (r == kMouseEventNotHandled && (buttons & kLButton) && !isMenuOpen() &&
        synEditor->IsInRackSpace(where)) {
        if (buttons & kShift) return synEditor->BeginBand(where) ? kMouseEventHandled : r;
        synEditor->ClearSelection();
    }
    // A right click on empty rack space chooses the colour of new cables.
    if (r == kMouseEventNotHandled && (buttons & kRButton) && !isMenuOpen() &&
        synEditor->IsInRackSpace(where)) {
        synEditor->OpenCableColourMenu(where);
        return kMouseEventHandled;
    }
    return r;
}

CMouseEventResult SynFrame::onMouseUp(CPoint& where, const int& buttons) {
    if (synEditor->EndBand(where)) return kMouseEventHandled;
    // A dragged module went to the front of the rack, which took it out of the mouse routing:
    // its release goes to it directly.
    if (Module* m = synEditor->draggedModule; m && !synEditor->IsPlacing()) {
        CPoint p = where;
        m->frameToLocal(p);
        setMouseView(nullptr);
        const CMouseEventResult r = m->onMouseUp(p, buttons);
        synEditor->EndControlEdit();
        return r;
    }
    const CMouseEventResult r = CFrame::onMouseUp(where, buttons);
    synEditor->EndControlEdit();
    return r;
}

CMouseEventResult SynFrame::onMouseMoved(CPoint& where, const int& buttons) {
    if (synEditor->MoveBand(where)) return kMouseEventHandled;
    if (synEditor->DragOrigin()) {
        synEditor->MoveCableDrag(where);
        return kMouseEventHandled;
    }
    if (Module* m = synEditor->draggedModule) {
        CPoint p = where;
        m->frameToLocal(p);
        return m->onMouseMoved(p, buttons);
    }
    if (!(buttons & kAnyMouseButton))
        synEditor->SetHoveredModule(synEditor->ModuleAtFramePoint(where));
    return CFrame::onMouseMoved(where, buttons);
}

bool SynFrame::onWheel(const CPoint& where, float distance, const int& buttons) {
    // An open dialog or file panel is modal: the wheel is theirs (the panel scrolls its list).
    const FilePanel* panel = synEditor->FilePanelView();
    if ((panel && panel->isOpen()) || (synEditor->Dialog() && synEditor->Dialog()->isOpen()))
        return CFrame::onWheel(where, distance, buttons);
    // The wheel scrolls the rack, and only when there is something to scroll.
    CScrollbar* bar = synEditor->Scrollbar();
    if (!bar || !bar->canScroll()) return false;
    return bar->onWheel(where, distance, buttons);
}

int SynFrame::onKeyDown(CKeyCode& key) {
    // A text field or an open menu has the keys first; what they leave may be a shortcut.
    const int used = CFrame::onKeyDown(key);
    if (used > 0) return used;
    return synEditor->ShortcutKey(key) ? 1 : used;
}

SynRack::SynRack(const CRect& size, CFrame* frame, SynEditor* editor)
    : CViewContainer(size, frame), synEditor(editor) {}

bool SynRack::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "SynRack") == 0) || CViewContainer::isTypeOf(type);
}

void SynRack::drawOverChildren(CDrawContext* context) {
    synEditor->DrawCables(context, context->getClipRect());
    synEditor->DrawSelection(context);
}

/*
 * Jack behaviour hands every mouse event and notify message to the editor through the host
 * services; a jack with no services or no matching hook leaves the event unhandled or answers 0.
 */
#include "framework/PatchPoint.h"

#include <cstring>

// Jacks never get a tag; the anchor sits at the centre when centredAnchor is set and is otherwise
// shifted 1 pixel left and 2 up.
PatchPoint::PatchPoint(const CRect& size, CControlListener* listener, int, CBitmap* bitmap,
                       int kind, const HostServices* services, void* editor, bool centredAnchor)
    : CMovieBitmap(size, listener, kNoTag, bitmap, CPoint(0, 0)),
      kind(kind),
      anchorDX(centredAnchor ? 0 : -1),
      anchorDY(centredAnchor ? 0 : -2),
      editor(editor),
      services(services) {}

bool PatchPoint::isTypeOf(const char* name) const {
    return std::strcmp(name, "PatchPoint") == 0 || CMovieBitmap::isTypeOf(name);
}

CMouseEventResult PatchPoint::onMouseDown(CPoint& where, const int& buttons) {
    return services && services->jackMouseDown
               ? services->jackMouseDown(editor, this, where, buttons)
               : kMouseEventNotHandled;
}

CMouseEventResult PatchPoint::onMouseUp(CPoint& where, const int& buttons) {
    return services && services->jackMouseUp ? services->jackMouseUp(editor, this, where, buttons)
                                             : kMouseEventNotHandled;
}

int PatchPoint::notify(CView* origin, const char* message) {
    return services && services->jackNotify ? services->jackNotify(editor, this, origin, message)
                                            : 0;
}

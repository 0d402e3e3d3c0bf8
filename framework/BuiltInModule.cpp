/*
 * Sizes the panel from the catalogue row's width and shared bitmap, then keeps the row and
 * listener.
 */
#include "framework/BuiltInModule.h"

BuiltInModule::BuiltInModule(const catalogue::Entry& row, CFrame* frame, CControlListener* l,
                             const HostServices* services)
    : Module(CRect(0, 0, row.width, kPanelHeight), frame,
             shared::panelBitmap(row.panelBitmap, row.width, kPanelHeight), services),
      entry(&row) {
    // Assigned here, since the inherited listener cannot be set in the initializer list.
    listener = l;
}

#include "framework/BuiltInModule.h"

namespace {
const catalogue::Entry& EntryOf(const char* className) {
    for (int i = 0; i < catalogue::Count(); ++i)
        if (std::strcmp(catalogue::At(i).className, className) == 0) return catalogue::At(i);
    return catalogue::At(0);
}
}  // namespace

BuiltInModule::BuiltInModule(const char* className, int width, CFrame* frame, CControlListener* l,
                             const HostServices* services)
    : Module(CRect(0, 0, width, kPanelHeight), frame,
             shared::panelBitmap(EntryOf(className).panelBitmap, width, kPanelHeight), services),
      entry(&EntryOf(className)) {
    listener = l;
}

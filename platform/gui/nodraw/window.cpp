// The editor's window for a build without one: opening fails with a reason, so the editor
// keeps its rack and shows nothing. The plug-in offers hosts no editor in such a build.
#include "platform/gui/cdrawcontext.h"
#include "platform/gui/x11/x11window.h"

namespace x11 {

CKeyCode keyFromKeySym(unsigned long, unsigned) {
    return CKeyCode{};
}

std::unique_ptr<FrameWindow> FrameWindow::open(CFrame*, unsigned long, void*, std::string& error) {
    error = "this build of the plug-in has no editor window";
    return nullptr;
}

FrameWindow::~FrameWindow() = default;
void FrameWindow::processEvents() {}
void FrameWindow::flush() {}
void FrameWindow::handle(void*) {}
void FrameWindow::copyToWindow(int, int, int, int) {}

}  // namespace x11

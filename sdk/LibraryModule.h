// What a module library builds its modules on: the module base class with this library's own
// copy of the shared control bitmaps held while any of its modules lives, a panel drawn in
// code, and the export macro for the library's entry function.
#pragma once

#include "framework/Module.h"
#include "framework/ModuleAbi.h"
#include "framework/ModuleControls.h"
#include "framework/ModuleDescriptor.h"
#include "framework/PatchPoint.h"
#include "framework/SharedResources.h"

typedef struct _cairo cairo_t;

// Gives the entry function ("GetDllModule") C linkage and makes it visible outside the library.
#ifdef _WIN32
#define KOVATINE_LIBRARY_EXPORT extern "C" __attribute__((dllexport))
#else
#define KOVATINE_LIBRARY_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace sdk {

constexpr int kPanelHeight = 291;

// The shared bitmaps of this library's copy of the framework: created with the first module,
// freed after the last. The plug-in's own set is not reachable from a library.
class SharedBitmaps {
public:
    SharedBitmaps();
    ~SharedBitmaps();
    SharedBitmaps(const SharedBitmaps&) = delete;
    SharedBitmaps& operator=(const SharedBitmaps&) = delete;
};

// A panel bitmap `width` x 291 drawn by `paint` on a cairo context (origin top left). The caller
// owns the bitmap (forget it once the module holds it).
CBitmap* DrawPanel(int width, void (*paint)(cairo_t* cr, int width, void* context),
                   void* context = nullptr);

// Base of a library's module classes. The bitmaps come first, so they exist before the panel's
// controls are made and outlive them.
class LibraryModule : private SharedBitmaps, public Module {
public:
    LibraryModule(int width, CBitmap* panel, CFrame* frame, CControlListener* listener,
                  const HostServices* services);
};

}  // namespace sdk

// The library's two exported entry points. Hosts look up VSTPluginMain and fall back to main.
#include <new>

#include "engine/Kovatine.h"

#ifdef _WIN32
// cmake/Kovatine.def names the exports, "main" among them.
#define KOVATINE_EXPORT extern "C"
#else
#include <dlfcn.h>
#define KOVATINE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

// The pixel library allocates its tables in a load-time constructor and has no call to free
// them, so every reload of the plug-in (and with it, of the pixel library) would leave about
// 12 KB behind. Kept loaded once the plug-in has been, it costs that once per process.
void PinLoadTimeAllocators() {
#ifndef _WIN32
    static void* const pinned = dlopen("libpixman-1.so.0", RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    (void)pinned;
#endif
}

}  // namespace

KOVATINE_EXPORT AEffect* VSTPluginMain(audioMasterCallback audioMaster) {
    if (!audioMaster) return nullptr;
    if (audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0) == 0) return nullptr;
    PinLoadTimeAllocators();
    Kovatine* plugin = new (std::nothrow) Kovatine(audioMaster);
    return plugin ? plugin->getAeffect() : nullptr;
}

#ifndef _WIN32
// A function returning a pointer cannot be declared as main; export it under that name.
KOVATINE_EXPORT AEffect* kovatineMain(audioMasterCallback audioMaster) __asm__("main");
AEffect* kovatineMain(audioMasterCallback audioMaster) {
    return VSTPluginMain(audioMaster);
}
#endif

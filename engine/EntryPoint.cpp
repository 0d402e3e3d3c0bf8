// The library's two exported entry points. Hosts look up VSTPluginMain and fall back to main.
#include <new>

#include "engine/Kovatine.h"

#define KOVATINE_EXPORT extern "C" __attribute__((visibility("default")))

KOVATINE_EXPORT AEffect* VSTPluginMain(audioMasterCallback audioMaster) {
    if (!audioMaster) return nullptr;
    if (audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0) == 0) return nullptr;
    Kovatine* plugin = new (std::nothrow) Kovatine(audioMaster);
    return plugin ? plugin->getAeffect() : nullptr;
}

// A function returning a pointer cannot be declared as main; export it under that name.
KOVATINE_EXPORT AEffect* kovatineMain(audioMasterCallback audioMaster) __asm__("main");
AEffect* kovatineMain(audioMasterCallback audioMaster) {
    return VSTPluginMain(audioMaster);
}

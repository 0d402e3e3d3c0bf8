// Module libraries that refuse or fail in one way each (chosen by a definition), for the
// loader's refusal paths. Any path the loader must never take aborts the test program.
#include <cstdlib>

#include "framework/ModuleAbi.h"
#include "framework/ModuleDescriptor.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

[[maybe_unused]] ModuleWrapper* NoModule(CFrame*, CControlListener*, const HostServices*) {
    return nullptr;
}

}  // namespace

#ifndef BROKEN_NO_ABI
EXPORT int KovatineModuleAbi() {
#ifdef BROKEN_WRONG_ABI
    return kModuleAbiVersion + 1;
#else
    return kModuleAbiVersion;
#endif
}
#endif

#ifndef BROKEN_NO_ENTRY
EXPORT bool GetDllModule(ModuleDescriptor* d, const char*) {
#if defined(BROKEN_NO_ABI) || defined(BROKEN_WRONG_ABI)
    // Built for another interface: the plug-in must not get this far.
    (void)d;
    std::abort();
#elif defined(BROKEN_REFUSES)
    (void)d;
    return false;
#elif defined(BROKEN_NO_FACTORY)
    (void)d;
    return true;
#else
    d->factory = NoModule;
    return true;
#endif
}
#endif

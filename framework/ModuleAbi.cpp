#include "framework/ModuleAbi.h"

// Every module library built with the SDK carries this, so the plug-in can tell which version
// of the interface the library expects before it calls anything else in it.
extern "C" __attribute__((visibility("default"))) int KovatineModuleAbi() {
    return kModuleAbiVersion;
}

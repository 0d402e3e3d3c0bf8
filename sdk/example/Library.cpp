// The library's entry: the plug-in hands over one descriptor per module named in
// Quillmoor.ini; we set the factory of each module we make.
#include <cstring>
#include <new>

#include "RandomGate.h"
#include "Wavefolder.h"

namespace {

template <class M>
ModuleWrapper* Make(CFrame* frame, CControlListener* listener, const HostServices* services) {
    return new (std::nothrow) M(frame, listener, services);
}

}  // namespace

KOVATINE_LIBRARY_EXPORT bool GetDllModule(ModuleDescriptor* d, const char* vendor) {
    if (!d || !d->name || !vendor || std::strcmp(vendor, quillmoor::kVendor) != 0) return false;
    if (std::strcmp(d->name, quillmoor::Wavefolder::kName) == 0) {
        d->factory = Make<quillmoor::Wavefolder>;
        return true;
    }
    if (std::strcmp(d->name, quillmoor::RandomGate::kName) == 0) {
        d->factory = Make<quillmoor::RandomGate>;
        return true;
    }
    return false;
}

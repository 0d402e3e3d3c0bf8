// What the host tests and the fixture plug-in agree on beyond the plug-in interface itself.
#pragma once

#include <cstdint>

namespace fixture {

// vendorSpecific(kHostCall, 0, HostCall*, 0): the fixture calls its host with these arguments
// and its own record (or none, with nullEffect set) and stores the answer. This lets the tests
// ask the host anything through the very path a plug-in uses.
constexpr int32_t kHostCall = 0x4B764863;  // 'KvHc'
// vendorSpecific(kLiveInstances, ...): how many fixture instances exist in the library.
constexpr int32_t kLiveInstances = 0x4B764C69;  // 'KvLi'
// vendorSpecific(kLastProcessLevel, ...): the process level the host reported during the last
// processReplacing call.
constexpr int32_t kLastProcessLevel = 0x4B76504C;  // 'KvPL'

struct HostCall {
    int32_t opcode = 0;
    int32_t index = 0;
    intptr_t value = 0;
    void* ptr = nullptr;
    float opt = 0.0f;
    bool nullEffect = false;
    intptr_t result = 0;
};

// A host whose product string is this gets a record with a wrong magic number.
constexpr const char* kBadMagicProduct = "fixture:bad-magic";

constexpr int kNumParams = 3;
constexpr int kNumChannels = 2;
constexpr int32_t kUniqueId = 0x4B764678;  // 'KvFx'
constexpr int32_t kVendorVersion = 1234;
// Longer than the interface's 32-character limit on purpose: the host must neither cut it nor
// be corrupted by it.
constexpr const char* kEffectName = "Host Fixture With A Name Past The Limit";
constexpr const char* kVendor = "Kovatine Tests";
constexpr const char* kProduct = "Host Fixture";

}  // namespace fixture

/*
 * Keeps a Windows critical section inside the bytes RecursiveLock reserves, built there once with
 * placement new and reached through native by every later call.
 */
#include <windows.h>

#include <new>

#include "platform/os/lock.h"

namespace os {
namespace {

// The build stops if a critical section needs more than 64 bytes or alignment stricter than 16.
static_assert(sizeof(CRITICAL_SECTION) <= 64 && alignof(CRITICAL_SECTION) <= 16,
              "the native lock must fit the storage in lock.h");

CRITICAL_SECTION* native(unsigned char* storage) {
    // launder lets the cast pointer reach the object placement new built in the byte array.
    return std::launder(reinterpret_cast<CRITICAL_SECTION*>(storage));
}

}  // namespace

// A critical section is recursive by nature and its initialisation cannot fail.
RecursiveLock::RecursiveLock() noexcept {
    InitializeCriticalSection(new (storage_) CRITICAL_SECTION);
}

RecursiveLock::~RecursiveLock() {
    DeleteCriticalSection(native(storage_));
}

void RecursiveLock::lock() noexcept {
    EnterCriticalSection(native(storage_));
}

void RecursiveLock::unlock() noexcept {
    LeaveCriticalSection(native(storage_));
}

bool RecursiveLock::tryLock() noexcept {
    return TryEnterCriticalSection(native(storage_)) != 0;
}

}  // namespace os

/*
 * Implements RecursiveLock on POSIX as a recursive pthread mutex built in place inside the byte
 * storage declared in lock.h; the static_assert guarantees it fits.
 */
#include <pthread.h>

#include <new>

#include "platform/os/lock.h"

namespace os {
namespace {

static_assert(sizeof(pthread_mutex_t) <= 64 && alignof(pthread_mutex_t) <= 16,
              "the native lock must fit the storage in lock.h");

pthread_mutex_t* native(unsigned char* storage) {
    // launder yields a usable pointer to the mutex that placement new created in the storage.
    return std::launder(reinterpret_cast<pthread_mutex_t*>(storage));
}

}  // namespace

// The static initializer cannot fail, unlike pthread_mutex_init.
RecursiveLock::RecursiveLock() noexcept {
    new (storage_) pthread_mutex_t(PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP);
}

RecursiveLock::~RecursiveLock() {
    pthread_mutex_destroy(native(storage_));
}

void RecursiveLock::lock() noexcept {
    pthread_mutex_lock(native(storage_));
}

void RecursiveLock::unlock() noexcept {
    pthread_mutex_unlock(native(storage_));
}

bool RecursiveLock::tryLock() noexcept {
    // Returns false only when another thread holds the lock; the thread that owns it may take it
    // again.
    return pthread_mutex_trylock(native(storage_)) == 0;
}

}  // namespace os

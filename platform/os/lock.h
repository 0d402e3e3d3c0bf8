// The plug-in's single lock. Recursive because code that already holds it (the audio thread
// for a whole block, the editor while it edits the patch) calls helpers that take it again.
#pragma once

namespace os {

class RecursiveLock {
public:
    RecursiveLock() noexcept;
    ~RecursiveLock();
    RecursiveLock(const RecursiveLock&) = delete;
    RecursiveLock& operator=(const RecursiveLock&) = delete;

    void lock() noexcept;
    void unlock() noexcept;
    bool tryLock() noexcept;

private:
    // Room for the platform's native lock, so this header pulls in no system header.
    alignas(16) unsigned char storage_[64];
};

class ScopedLock {
public:
    explicit ScopedLock(RecursiveLock& lock) noexcept : lock_(lock) { lock_.lock(); }
    ~ScopedLock() { lock_.unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    RecursiveLock& lock_;
};

}  // namespace os

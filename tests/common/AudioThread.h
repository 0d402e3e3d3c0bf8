// A host's audio thread for tests where other threads meet it: processReplacing in blocks of
// 256 frames, back to back or at the real-time pace of 48 kHz (missed periods are dropped, as a
// device drops them), until stopped. It keeps its longest call, which is its longest wait for
// the plug-in's lock plus one block's work.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "tools/vsthost/plugin.h"

class AudioThread {
public:
    AudioThread(vsthost::Plugin& host, bool realTime)
        : thread_([this, &host, realTime] { run(host, realTime); }) {}
    ~AudioThread() { stop(); }
    AudioThread(const AudioThread&) = delete;
    AudioThread& operator=(const AudioThread&) = delete;

    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    // The longest call so far, in microseconds; the count starts again from here.
    long long takeLongestUs() { return longestUs_.exchange(0); }

private:
    void run(vsthost::Plugin& host, bool realTime) {
        using Clock = std::chrono::steady_clock;
        std::vector<float> l(256), r(256), oL(256), oR(256);
        float* in[2] = {l.data(), r.data()};
        float* out[2] = {oL.data(), oR.data()};
        const auto period = std::chrono::microseconds(256 * 1000000LL / 48000);
        auto next = Clock::now();
        while (!stop_) {
            const auto start = Clock::now();
            host.process(in, out, 256);
            const long long us =
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
            if (us > longestUs_) longestUs_ = us;
            if (!realTime) continue;
            // As a sound card's callbacks: a late block does not pile up debt to be run back to
            // back (a slow build would then hold the plug-in's lock without a pause); the
            // next call waits for the next period boundary.
            next += period;
            for (const auto now = Clock::now(); next <= now;) next += period;
            std::this_thread::sleep_until(next);
        }
    }

    std::atomic<bool> stop_{false};
    std::atomic<long long> longestUs_{0};
    std::thread thread_;
};

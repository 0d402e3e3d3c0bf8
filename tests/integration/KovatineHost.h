// Loads Kovatine.so as a host does and reaches its rack model through the vendor-specific
// call, so every operation runs the plug-in library's own code.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/RackAccess.h"
#include "tools/vsthost/plugin.h"

class KovatineHost : public ::testing::Test {
protected:
    void SetUp() override { Load(); }

    void Load(float rate = 48000, int block = 512) {
        std::string error;
        ASSERT_TRUE(host.load(KOVATINE_PLUGIN_PATH, error)) << error;
        host.open();
        host.setSampleRate(rate);
        host.setBlockSize(block);
        host.resume();
        rack = reinterpret_cast<RackAccess*>(
            host.vendorSpecific(kRackAccessIndex, kRackAccessValue, nullptr, 0));
        ASSERT_NE(rack, nullptr);
    }

    // Runs `frames` through processReplacing in blocks; returns the left (and right) output.
    std::vector<float> Render(const std::vector<float>& inL, const std::vector<float>& inR,
                              std::vector<float>* outRight = nullptr, int block = 512) {
        size_t frames = inL.size();
        std::vector<float> l(inL), r(inR), oL(frames, 7.f), oR(frames, 7.f);
        r.resize(frames, 0.f);
        for (size_t done = 0; done < frames; done += block) {
            int n = (int)std::min<size_t>(block, frames - done);
            float* in[2] = {l.data() + done, r.data() + done};
            float* out[2] = {oL.data() + done, oR.data() + done};
            host.process(in, out, n);
        }
        if (outRight) *outRight = oR;
        return oL;
    }

    // Sets a control and lets the knob smoothing settle.
    void SetKnob(int module, int control, float value) {
        ASSERT_TRUE(rack->SetControl(module, control, value));
        Render(std::vector<float>(48000), {});
    }

    vsthost::Plugin host;
    RackAccess* rack = nullptr;
};

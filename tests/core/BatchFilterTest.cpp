// The batched S201 filter against the modules themselves, sample by sample: lanes that differ
// in every knob and in clip level, inputs beyond the laws' limits, a lane whose state is no
// longer finite, and settings changed between samples.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "TestRack.h"
#include "engine/batch/Batch.h"
#include "framework/SharedResources.h"
#include "modules/filters/S201VCF.h"

using namespace testrack;

namespace {

class BatchedFilter : public Rack {
protected:
    void TearDown() override {
        batch::ClearForcedPath();
        Rack::TearDown();
    }

    static void SetKnob(Module* m, ModuleKnob* k, float v) {
        k->setValue(v);
        k->Settle();
        m->ValueChanged(k);
    }

    void ExpectLanesMatchTheModules(batch::Path path) {
        ASSERT_TRUE(batch::ForcePath(path));
        // Seven lanes: a full block of four and a padded one.
        std::vector<S201VCF*> filters;
        for (int i = 0; i < 7; ++i) {
            auto* f = static_cast<S201VCF*>(Add("S201 VCF"));
            ASSERT_TRUE(f);
            editor->Model().SetAlwaysOn(f, true);
            const float t = (float)i / 6.f;
            SetKnob(f, f->level, 0.3f + 0.6f * t);
            SetKnob(f, f->cutoff, 0.9f - 0.7f * t);
            SetKnob(f, f->frequencyDepth, t);
            SetKnob(f, f->resonanceDepth, 1.f - t);
            SetKnob(f, f->resonance, i % 3 == 0 ? 1.f : 0.4f * t);
            f->SetClipLevel(i % 2 ? 1.f : 6.f);
            filters.push_back(f);
        }
        // A lane whose loop has run away restarts from rest.
        filters[2]->core.outputStage.s = std::numeric_limits<double>::infinity();
        ASSERT_EQ(plugin->Batches().NumGroups(), 1);
        auto* group = const_cast<batch::Group*>(plugin->Batches().GroupAt(0));
        // Stepped by hand: its jacks, not the engine's cables, carry the values.
        group->SetRouted(false);
        group->Gather();
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        for (int s = 0; s < 64; ++s) {
            if (s == 20) SetKnob(filters[4], filters[4]->cutoff, 0.1f);
            if (s == 30) filters[1]->SetClipLevel(0.5f);
            if (s == 40) SetKnob(filters[6], filters[6]->resonance, 0.f);
            for (size_t m = 0; m < filters.size(); ++m) {
                const float t = 0.37f * (float)((s * 7 + (int)m * 3) % 11) - 1.8f;
                S201VCF* f = filters[m];
                f->audioIn->in = s == 50 && m == 3 ? nan : 4.f * t;
                f->cutoffIn->in = s == 51 && m == 5 ? inf : 0.3f * t;
                f->frequencyIn->in = s == 52 && m == 0 ? nan : t;
                f->resonanceIn->in = 0.5f - 0.4f * t;
            }
            // The generator's stuck states, which it leaves for 1.
            if (s == 33) shared::randomState.store(0);
            if (s == 34) shared::randomState.store(0x80000000u);
            const uint32_t before = shared::randomState.load();
            group->ProcessSample();
            const uint32_t after = shared::randomState.load();
            std::vector<float> batched;
            for (S201VCF* f : filters) batched.push_back(f->output->out);
            shared::randomState.store(before);
            for (size_t m = 0; m < filters.size(); ++m) {
                filters[m]->ProcessSample();
                EXPECT_EQ(0, std::memcmp(&batched[m], &filters[m]->output->out, 4))
                    << "sample " << s << " lane " << m;
            }
            ASSERT_EQ(after, shared::randomState.load()) << "sample " << s;
        }
        // What the lanes leave in the modules is what the modules computed themselves.
        std::vector<S201Dsp> scalar;
        for (S201VCF* f : filters) scalar.push_back(f->core);
        group->Scatter();
        for (size_t m = 0; m < filters.size(); ++m)
            EXPECT_EQ(0, std::memcmp(&scalar[m], &filters[m]->core, sizeof(S201Dsp)))
                << "lane " << m;
    }
};

TEST_F(BatchedFilter, BaselineLanesMatchTheModules) {
    ExpectLanesMatchTheModules(batch::Path::kBaseline);
}

TEST_F(BatchedFilter, Avx2LanesMatchTheModules) {
    if (!batch::CpuHasAvx2()) GTEST_SKIP() << "no AVX2 on this machine";
    ExpectLanesMatchTheModules(batch::Path::kAvx2);
}

// The filters draw from the shared generator, so their group overtakes only modules that touch
// no order-sensitive state: an oscillator between two filters may run after both, a noise
// source (which draws too) may not.
TEST_F(Rack, BatchedFiltersOvertakeOnlyModulesFreeOfOrder) {
    std::vector<Module*> filters;
    auto add = [&](const char* name) {
        Module* m = Add(name);
        EXPECT_TRUE(m);
        editor->Model().SetAlwaysOn(m, true);
        if (std::string(name) == "S201 VCF") filters.push_back(m);
        return m;
    };
    add("S201 VCF");
    add("S304 VCO");
    add("S201 VCF");
    add("S201 VCF");
    Module* noise = add("S303 Noise");
    add("S201 VCF");
    add("S201 VCF");
    const batch::Planner& plan = plugin->Batches();
    ASSERT_EQ(plan.NumGroups(), 1);
    EXPECT_EQ(plan.GroupAt(0)->Lanes(), std::vector<Module*>(filters.begin(), filters.begin() + 3));
    // Without the noise source the five filters form one group (the list fills the noise's
    // place with its last entry, so compare the members).
    editor->Model().SetAlwaysOn(noise, false);
    ASSERT_EQ(plan.NumGroups(), 1);
    std::vector<Module*> lanes = plan.GroupAt(0)->Lanes();
    std::sort(lanes.begin(), lanes.end());
    std::sort(filters.begin(), filters.end());
    EXPECT_EQ(lanes, filters);
}

}  // namespace

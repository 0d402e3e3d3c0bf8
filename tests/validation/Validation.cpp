/*
 * Builds the shared list of validation subjects: each preset file in the presets folder as a host
 * chunk, followed by one patch holding every module class. It also provides helpers to start a
 * hosted plug-in, make a four-note chord, and render audio while counting bad samples. Subjects
 * builds its list once per process, and every later call returns the same vector.
 */
#include "Validation.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>

#include "editor/RackAccess.h"
#include "tools/vsthost/buffers.h"

namespace validation {
namespace {

// A file that cannot be opened leaves the stream failed, which gives empty bytes.
Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The chunk a host hands back: the preset's name and a NUL, then the patch.
Bytes ChunkOf(const std::string& name, const Bytes& patch) {
    Bytes chunk(name.begin(), name.end());
    chunk.push_back(0);
    chunk.insert(chunk.end(), patch.begin(), patch.end());
    return chunk;
}

// Every built module class, read from the checked-in panel listing (module lines carry
// "| version"), added through the plug-in's own rack access and saved as the plug-in saves.
Subject EveryModule() {
    std::ifstream in(KV_PANEL_LAYOUTS);
    std::vector<std::pair<std::string, std::string>> classes;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#' || line.find("| version") == std::string::npos) continue;
        auto trim = [](std::string s) {
            s.erase(0, s.find_first_not_of(' '));
            s.erase(s.find_last_not_of(' ') + 1);
            return s;
        };
        // a is the first '|' and b the second, and the two fields are the text before a and the
        // text between them. For example, "A | B | version 1" gives ("A", "B").
        const size_t a = line.find('|'), b = line.find('|', a + 1);
        classes.emplace_back(trim(line.substr(0, a)), trim(line.substr(a + 1, b - a - 1)));
    }
    vsthost::Plugin host;
    std::string error;
    Subject s{"Every Module", {}};
    if (!Start(host, 48000, 512, error)) return s;
    // The agreed index and value ask the plug-in for its rack access interface, which is used
    // directly below.
    auto* rack = reinterpret_cast<RackAccess*>(
        host.vendorSpecific(kRackAccessIndex, kRackAccessValue, nullptr, 0));
    int added = 0;
    for (size_t i = 0; i < classes.size(); ++i) {
        // Rows of eight, out of each other's way; positions need not be tidy to run.
        const int m = rack->AddModule(classes[i].first.c_str(), classes[i].second.c_str(),
                                      int(i % 8) * 120, int(i / 8) * 291);
        // A negative index means the module was not added, so its controls are skipped.
        if (m < 0) continue;
        ++added;
        // The fmod keeps every value in [0, 1) while varying it by control and module; k = 0 and i
        // = 0 give 0.137.
        for (int k = 0; k < rack->NumControls(m); ++k)
            rack->SetControl(m, k, std::fmod(0.137f * float(k + 1) + 0.05f * float(i), 1.f));
    }
    // Each module's first output into the next module's first jack, so signals go somewhere.
    for (int m = 0; m + 1 < rack->NumModules(); ++m)
        if (rack->NumJacks(m) > 0 && rack->NumJacks(m + 1) > 0)
            rack->ConnectJacks(m, rack->NumJacks(m) - 1, m + 1, 0, m % 6);
    // The chunk is kept only if every listed class was added. Otherwise it stays empty.
    if (added == (int)classes.size() && added > 0) s.chunk = host.getChunk(false);
    return s;
}

}  // namespace

const std::vector<Subject>& Subjects() {
    static std::once_flag once;
    static std::vector<Subject> subjects;
    // call_once lets threads share the list without building it twice. Presets are sorted by path
    // so the order is the same on every run, and Every Module always comes last.
    std::call_once(once, [] {
        std::vector<std::filesystem::path> files;
        for (const auto& e : std::filesystem::directory_iterator(KV_PRESETS_DIR))
            if (e.path().extension() == ".srp") files.push_back(e.path());
        std::sort(files.begin(), files.end());
        for (const auto& f : files)
            subjects.push_back({f.stem().string(), ChunkOf(f.filename(), ReadFile(f.string()))});
        subjects.push_back(EveryModule());
    });
    return subjects;
}

// Returns false only when loading fails, with the reason in error. The later calls run in the
// order shown: open, rate, block, resume, then start processing.
bool Start(vsthost::Plugin& host, float rate, int block, std::string& error) {
    if (!host.load(KOVATINE_PLUGIN_PATH, error)) return false;
    host.open();
    host.setSampleRate(rate);
    host.setBlockSize(block);
    host.resume();
    host.startProcess();
    return true;
}

std::vector<VstMidiEvent> Chord(bool on) {
    std::vector<VstMidiEvent> events;
    // Note-on uses status 0x90 and note-off 0x80, for notes 48, 55, 60 and 64 at velocity 100.
    for (uint8_t note : {48, 55, 60, 64})
        events.push_back(vsthost::midi(0, on ? 0x90 : 0x80, note, 100));
    return events;
}

void Bad::add(const float* samples, int frames) {
    for (int i = 0; i < frames; ++i) {
        const int c = std::fpclassify(samples[i]);
        // Each comparison adds 0 or 1, so the fields count the offending samples.
        nonFinite += c == FP_NAN || c == FP_INFINITE;
        subnormal += c == FP_SUBNORMAL;
    }
}

// The same seed on each call makes the input repeatable. The input is noise from a linear
// congruential step, scaled by 1e-10 to at most about 0.215. The last block is shortened to fit,
// so 1000 frames in blocks of 256 run as 256, 256, 256, then 232. Rendering stops at the first
// failed process call, and the result is the largest absolute output on either channel.
float Render(vsthost::Plugin& host, long long frames, int block, Bad& bad) {
    std::vector<float> l(block), r(block), oL(block), oR(block);
    float* in[2] = {l.data(), r.data()};
    float* out[2] = {oL.data(), oR.data()};
    uint32_t seed = 99;
    float peak = 0;
    for (long long done = 0; done < frames; done += block) {
        const int n = (int)std::min<long long>(block, frames - done);
        for (int i = 0; i < n; ++i) {
            seed = seed * 1664525u + 1013904223u;
            l[i] = r[i] = float(int32_t(seed)) * 1e-10f;
        }
        if (!host.process(in, out, n)) break;
        bad.add(oL.data(), n);
        bad.add(oR.data(), n);
        for (int i = 0; i < n; ++i) peak = std::max({peak, std::fabs(oL[i]), std::fabs(oR[i])});
    }
    return peak;
}

}  // namespace validation

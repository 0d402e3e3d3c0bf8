// kovatine-demo: loads the plug-in library beside this program as a host does, patches a small
// rack through the editor's model (the host's tempo clock into the output, and the host's
// input through it), renders a few seconds and writes them to a WAV file.
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "editor/RackAccess.h"
#include "platform/os/files.h"
#include "platform/os/library.h"
#include "tools/vsthost/plugin.h"

// Returns 1 when the plug-in cannot be loaded, offers no rack, cannot be patched or its file
// cannot be written, and 0 once every frame is on disk. The first argument overrides the output
// path and the second overrides the plug-in path.
int main(int argc, char** argv) {
    std::string outPath = argc > 1 ? argv[1] : "demo.wav";
    // The plug-in library is built beside this program.
    std::string plugin = os::folderOf(os::libraryPathOf((const void*)&main)) + "Kovatine.so";
    if (argc > 2) plugin = argv[2];

    vsthost::Plugin host;
    std::string error;
    if (!host.load(plugin, error)) {
        std::fprintf(stderr, "kovatine-demo: cannot load %s: %s\n", plugin.c_str(), error.c_str());
        return 1;
    }
    const float rate = 48000;
    const int block = 512;
    host.open();
    host.setSampleRate(rate);
    host.setBlockSize(block);
    host.setTempo(120);
    host.resume();
    // The rack comes through the plug-in's vendor-specific call with a fixed index and value pair.
    // A null result means the plug-in answered with no rack.
    auto* rack = reinterpret_cast<RackAccess*>(
        host.vendorSpecific(kRackAccessIndex, kRackAccessValue, nullptr, 0));
    if (!rack) {
        std::fprintf(stderr, "kovatine-demo: the plug-in offers no rack access\n");
        return 1;
    }
    int input = rack->AddModule("SA01 2 From DAW", "Dunmarrow", 0, 0);
    int clock = rack->AddModule("SA04 Tempo From DAW", "Dunmarrow", 48, 0);
    int out = rack->AddModule("SA02 2 DAW", "Dunmarrow", 96, 0);
    // The `||` chain stops at the first negative module index or refused control or cable, so
    // nothing after a failure is attempted.
    if (input < 0 || clock < 0 || out < 0 || !rack->SetControl(clock, 1, 0.5f) ||
        !rack->SetControl(out, 0, 0.8f) || !rack->SetControl(out, 2, 0.8f) ||
        !rack->ConnectJacks(clock, 1, out, 1, 1) || !rack->ConnectJacks(input, 0, out, 0, 2)) {
        std::fprintf(stderr, "kovatine-demo: could not patch the demo rack\n");
        return 1;
    }

    // The host's input: a quiet 220 Hz tone on the right channel.
    const int seconds = 4;
    // 48000 × 4 gives 192000 frames, which is exactly 375 blocks of 512.
    const int frames = (int)rate * seconds;
    std::vector<float> interleaved;
    interleaved.reserve((size_t)frames * 2);
    vsthost::AudioBuffers in(2, block), outs(2, block);
    float peak = 0;
    // Only whole blocks are rendered. The inner test on `frames` drops any frames of a last block
    // that runs past the end.
    for (int done = 0; done < frames; done += block) {
        for (int i = 0; i < block; ++i) {
            // The left input stays silent, so only the right channel carries the tone.
            in.channel(0)[i] = 0;
            in.channel(1)[i] = 0.5f * (float)std::sin(2 * M_PI * 220.0 * (done + i) / rate);
        }
        host.process(in.data(), outs.data(), block);
        for (int i = 0; i < block && done + i < frames; ++i)
            for (int c = 0; c < 2; ++c) {
                float v = outs.channel(c)[i];
                interleaved.push_back(v);
                // The peak is the largest absolute sample over both channels, reported when the
                // program ends.
                peak = std::fmax(peak, std::fabs(v));
            }
    }
    host.close();

    SF_INFO info{};
    info.samplerate = (int)rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(outPath.c_str(), SFM_WRITE, &info);
    if (!file) {
        std::fprintf(stderr, "kovatine-demo: cannot write %s: %s\n", outPath.c_str(),
                     sf_strerror(nullptr));
        return 1;
    }
    // The `SF_FALSE` argument turns off the PEAK chunk libsndfile would otherwise add to a float
    // WAV.
    sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    // The count is in frames, each of two interleaved floats, so `interleaved` must hold `frames`
    // × 2 values.
    sf_count_t written = sf_writef_float(file, interleaved.data(), frames);
    sf_close(file);
    if (written != frames) {
        std::fprintf(stderr, "kovatine-demo: short write to %s\n", outPath.c_str());
        return 1;
    }
    std::fprintf(stderr, "kovatine-demo: wrote %s (%d frames, peak %.3f)\n", outPath.c_str(),
                 frames, peak);
    return 0;
}

// kovatine-render: the command-line host. Loads the plug-in library through its entry point and
// drives it exactly as a DAW does — open, sample rate, block size, resume, the patch as a host
// chunk, then per block the block's MIDI and processReplacing — and writes what it played to a
// 32-bit float WAV file.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/files.h"
#include "platform/os/library.h"
#include "tools/midi/MidiFile.h"
#include "tools/render/WavFile.h"
#include "tools/vsthost/plugin.h"

namespace {

const char kUsage[] =
    "usage: kovatine-render --patch FILE.srp [--plugin PATH] [--in IN.wav] [--midi IN.mid]\n"
    "                       [--out OUT.wav] [--rate HZ] [--block N] [--seconds S] [--tempo BPM]\n"
    "                       [--stopped]\n";

struct Options {
    std::string patch;
    std::string plugin;
    std::string in;
    std::string midi;
    std::string out = "out.wav";
    std::optional<double> rate;
    int block = 512;
    std::optional<double> seconds;
    double tempo = 120;
    bool stopped = false;
};

int Fail(const std::string& message) {
    std::fprintf(stderr, "kovatine-render: %s\n", message.c_str());
    return 1;
}

bool Number(const char* text, double& v) {
    char* end = nullptr;
    v = std::strtod(text, &end);
    return end != text && *end == 0 && std::isfinite(v);
}

// False with a message for anything it cannot use.
bool ParseArguments(int argc, char** argv, Options& o, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--stopped") {
            o.stopped = true;
            continue;
        }
        if (a == "--help" || a == "-h") {
            error = "";
            return false;
        }
        if (i + 1 >= argc) {
            error = a + " needs a value";
            return false;
        }
        const char* v = argv[++i];
        double n;
        if (a == "--patch") {
            o.patch = v;
        } else if (a == "--plugin") {
            o.plugin = v;
        } else if (a == "--in") {
            o.in = v;
        } else if (a == "--midi") {
            o.midi = v;
        } else if (a == "--out") {
            o.out = v;
        } else if (a == "--rate") {
            if (!Number(v, n) || n <= 0 || n > 1e7) {
                error = "--rate must be a positive number of hertz";
                return false;
            }
            o.rate = n;
        } else if (a == "--block") {
            if (!Number(v, n) || n < 1 || n > 1 << 20 || n != std::floor(n)) {
                error = "--block must be a whole number from 1 to 1048576";
                return false;
            }
            o.block = (int)n;
        } else if (a == "--seconds") {
            if (!Number(v, n) || n <= 0 || n > 86400) {
                error = "--seconds must be a positive number up to 86400";
                return false;
            }
            o.seconds = n;
        } else if (a == "--tempo") {
            if (!Number(v, n) || n <= 0 || n > 10000) {
                error = "--tempo must be a positive number of beats per minute";
                return false;
            }
            o.tempo = n;
        } else {
            error = "unknown option " + a;
            return false;
        }
    }
    if (o.patch.empty()) {
        error = "--patch is required";
        return false;
    }
    return true;
}

std::string FileName(const std::string& path) {
    return path.substr(os::folderOf(path).size());
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    std::string error;
    if (!ParseArguments(argc, argv, o, error)) {
        if (!error.empty()) std::fprintf(stderr, "kovatine-render: %s\n", error.c_str());
        std::fputs(kUsage, stderr);
        return error.empty() ? 0 : 2;
    }

    const std::optional<std::string> patchFile = os::readFile(o.patch);
    if (!patchFile) return Fail("cannot open the patch " + o.patch);
    const std::vector<uint8_t> patch(patchFile->begin(), patchFile->end());
    if (patch.empty()) return Fail("cannot read the patch " + o.patch);

    Input input;
    if (!o.in.empty() && !ReadWav(o.in, input, error)) return Fail(error);
    // Audio is never resampled: without --rate the input's own rate is used.
    double rate = o.rate ? *o.rate : (!o.in.empty() ? input.rate : 48000.0);
    if (!o.in.empty() && o.rate && (int)std::lround(*o.rate) != input.rate)
        std::fprintf(stderr,
                     "kovatine-render: warning: %s is %d Hz and plays at %g Hz unresampled\n",
                     o.in.c_str(), input.rate, rate);

    midifile::Song song;
    song.fallbackBpm = o.tempo;
    if (!o.midi.empty() && !midifile::ReadFile(o.midi, o.tempo, song, error)) return Fail(error);

    double seconds = o.seconds         ? *o.seconds
                     : !o.in.empty()   ? (double)input.left.size() / rate
                     : !o.midi.empty() ? song.length + 2.0
                                       : 5.0;
    // Whole samples, rounded up; a length that is a whole number of samples but for rounding
    // errors stays that number.
    const long long total = o.seconds || o.in.empty()
                                ? (long long)std::ceil(seconds * rate * (1 - 1e-12))
                                : (long long)input.left.size();
    if (total > (1LL << 31)) return Fail("that is too long to render");

    std::string pluginPath = o.plugin;
    if (pluginPath.empty()) {
        // The plug-in library is built beside this program.
        pluginPath = os::folderOf(os::libraryPathOf((const void*)&Fail)) + KOVATINE_PLUGIN_FILE;
    }
    // Identical runs give identical files: the plug-in's random generator gets a fixed seed
    // unless the user chose one.
    if (!std::getenv("KOVATINE_RANDOM_SEED")) putenv(const_cast<char*>("KOVATINE_RANDOM_SEED=1"));
    vsthost::Plugin host;
    if (!host.load(pluginPath, error))
        return Fail("cannot load the plug-in " + pluginPath + ": " + error);
    host.setProcessLevel(vsthost::kProcessLevelOffline);
    host.setTempo(song.TempoAt(0));
    host.setPlaying(!o.stopped);
    host.setPosition(0);
    host.open();
    host.setSampleRate((float)rate);
    host.setBlockSize(o.block);
    host.resume();
    host.startProcess();

    // The chunk a host would hand back: the file's name as the preset's name, then the file.
    std::string name = FileName(o.patch);
    std::vector<uint8_t> chunk(name.begin(), name.end());
    chunk.push_back(0);
    chunk.insert(chunk.end(), patch.begin(), patch.end());
    if (host.setChunk(chunk.data(), chunk.size(), false) == 0)
        return Fail("the plug-in refused the patch " + o.patch +
                    " (damaged, from a later version, or not a patch)");

    // Every channel message at its sample, in file order within a sample.
    struct Timed {
        long long frame;
        const midifile::Event* event;
    };
    std::vector<Timed> timed;
    timed.reserve(song.events.size());
    for (const midifile::Event& e : song.events) {
        long long frame = std::llround(e.seconds * rate);
        if (frame < total) timed.push_back({frame, &e});
    }

    vsthost::AudioBuffers in(2, o.block), out(2, o.block);
    std::vector<float> rendered;
    rendered.reserve((size_t)total * 2);
    std::vector<VstMidiEvent> events;
    float peak = 0;
    long long notFinite = 0;
    size_t next = 0;
    auto started = std::chrono::steady_clock::now();
    for (long long done = 0; done < total;) {
        const int n = (int)std::min<long long>(o.block, total - done);
        for (int i = 0; i < n; ++i) {
            size_t at = (size_t)(done + i);
            in.channel(0)[i] = at < input.left.size() ? input.left[at] : 0.f;
            in.channel(1)[i] = at < input.right.size() ? input.right[at] : 0.f;
        }
        // The host's transport at the block's first sample: the tempo map's tempo, and the
        // position in quarter notes through it (the host library derives the quarter notes from
        // the position and the tempo, so the position is given in those terms).
        const double now = (double)done / rate;
        const double tempo = song.TempoAt(now);
        host.setTempo(tempo);
        host.setPosition(o.stopped ? 0.0 : song.QuarterNotesAt(now) * 60.0 / tempo * rate);
        events.clear();
        for (; next < timed.size() && timed[next].frame < done + n; ++next) {
            const midifile::Event& e = *timed[next].event;
            int delta = (int)std::max<long long>(timed[next].frame - done, 0);
            events.push_back(
                vsthost::midi(delta, e.bytes[0], e.bytes[1], e.size > 2 ? e.bytes[2] : 0));
        }
        if (!events.empty()) host.processEvents(events);
        host.process(in.data(), out.data(), n);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 2; ++c) {
                float v = out.channel(c)[i];
                rendered.push_back(v);
                if (!std::isfinite(v))
                    ++notFinite;
                else
                    peak = std::max(peak, std::fabs(v));
            }
        done += n;
    }
    double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    host.stopProcess();
    host.suspend();
    host.close();

    if (!WriteWav(o.out, rendered, (int)std::lround(rate), error)) return Fail(error);
    double audio = (double)total / rate;
    std::fprintf(stderr,
                 "kovatine-render: %s: %lld frames (%.2f s at %g Hz), peak %.4f (%.1f dBFS), "
                 "%.1fx real time\n",
                 o.out.c_str(), total, audio, rate, peak,
                 peak > 0 ? 20.0 * std::log10(peak) : -INFINITY,
                 elapsed > 0 ? audio / elapsed : INFINITY);
    if (notFinite > 0)
        std::fprintf(stderr, "kovatine-render: warning: %lld output values were not finite\n",
                     notFinite);
    return 0;
}

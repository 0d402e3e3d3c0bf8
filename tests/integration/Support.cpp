/*
 * Implements the shared test helpers: finding programs built beside the plug-in, running a child
 * program with its output captured, reading and writing WAV files through libsndfile, assembling a
 * two-track MIDI file, and cutting the patch out of a host state chunk. RunTool builds its
 * argument and environment arrays with Environment and Pointers before forking. It then drains
 * both pipes until each reaches end of file, and only then reaps the child. The helpers share no
 * state.
 */
#include "Support.h"

#include <fcntl.h>
#include <poll.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "MidiWriter.h"
#include "platform/os/files.h"

namespace support {

std::string BuiltFile(const std::string& name) {
    return os::folderOf(KOVATINE_PLUGIN_PATH) + name;
}

namespace {

// This process's environment with `extra` set over it.
std::vector<std::string> Environment(const std::vector<std::string>& extra) {
    std::vector<std::string> all;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // The name keeps its '=', so an extra "PATH=..." replaces PATH but not a longer name that
        // merely starts with PATH.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        const bool replaced = std::any_of(extra.begin(), extra.end(), [&](const std::string& x) {
            return x.compare(0, name.size(), name) == 0;
        });
        if (!replaced) all.push_back(entry);
    }
    // Extras go after the surviving entries, in the order given.
    all.insert(all.end(), extra.begin(), extra.end());
    return all;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    // The pointers point into `strings`, so that vector must stay alive and unresized until exec;
    // the trailing nullptr ends the array as execvpe requires.
    for (std::string& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

}  // namespace

ToolResult RunTool(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    ToolResult r;
    if (argv.empty()) return r;
    // Everything the child needs is made before the fork.
    std::vector<std::string> args = argv, environment = Environment(env);
    std::vector<char*> argp = Pointers(args), envp = Pointers(environment);
    int out[2], err[2];
    // O_CLOEXEC closes the child's original pipe ends at exec, leaving it only the copies on
    // descriptors 1 and 2.
    if (pipe2(out, O_CLOEXEC) != 0) return r;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return r;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        // Input comes from /dev/null, so a program that reads stdin sees end of file instead of
        // waiting.
        const int null = open("/dev/null", O_RDONLY);
        if (null >= 0) dup2(null, 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        execvpe(argp[0], argp.data(), envp.data());
        // Reached only when exec fails; 127 is the usual exit status for a program that cannot be
        // run.
        _exit(127);
    }
    // The parent must drop its write ends, or read would never return 0 after the child exits.
    close(out[1]);
    close(err[1]);
    // Both pipes at once, so a program that fills one while the other is read never blocks.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* into[2] = {&r.out, &r.err};
    // When fork failed, the loop is skipped and exit stays -1.
    int live = pid > 0 ? 2 : 0;
    while (live > 0) {
        const int ready = poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !fds[i].revents) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                into[i]->append(buffer, (size_t)n);
            } else {
                // End of file or a read error retires the pipe; a negative fd makes poll ignore
                // the entry.
                fds[i].fd = -1;
                --live;
            }
        }
    }
    close(out[0]);
    close(err[0]);
    int status = 0;
    // A child killed by a signal leaves exit at -1.
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        r.exit = WEXITSTATUS(status);
    return r;
}

Wav ReadWav(const std::string& path) {
    Wav w;
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return w;
    w.samples.resize((size_t)info.frames * (size_t)info.channels);
    const sf_count_t frames = sf_readf_float(f, w.samples.data(), info.frames);
    sf_close(f);
    // Trims to the frames actually read; a negative count counts as none.
    w.samples.resize((size_t)std::max<sf_count_t>(frames, 0) * (size_t)info.channels);
    w.rate = info.samplerate;
    w.channels = info.channels;
    // Keeps only the sample encoding, dropping the container bits.
    w.format = info.format & SF_FORMAT_SUBMASK;
    return w;
}

bool WriteWav(const std::string& path, int rate, int channels, const std::vector<float>& samples) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    const sf_count_t frames = (sf_count_t)(samples.size() / (size_t)channels);
    const bool ok = sf_writef_float(f, samples.data(), frames) == frames;
    return sf_close(f) == 0 && ok;
}

Bytes MidiFile(int ppq, const std::vector<std::pair<uint32_t, double>>& tempos,
               const std::vector<MidiEvent>& events, uint32_t endTick) {
    midiwriter::Track t0, t1;
    uint32_t last = 0;
    for (auto [tick, bpm] : tempos) {
        // Tempo events are stored as tick deltas, so `tempos` must be in ascending tick order:
        // changes at 0 and 960 give deltas 0 and 960.
        t0.Tempo(tick - last, bpm);
        last = tick;
    }
    t0.End();
    last = 0;
    for (const MidiEvent& e : events) {
        t1.At(e.tick - last, {e.status, e.d1, e.d2});
        last = e.tick;
    }
    // The end marker lands at endTick: a last event at 960 with endTick 960 gives a delta of 0.
    t1.End(endTick - last);
    return midiwriter::File(1, (uint16_t)ppq, {t0, t1});
}

Bytes PatchOf(const Bytes& chunk) {
    auto nul = std::find(chunk.begin(), chunk.end(), 0);
    return nul == chunk.end() ? Bytes() : Bytes(nul + 1, chunk.end());
}

}  // namespace support

// WAV files through libsndfile, which reads every format a user may hand the renderer.
#include <sndfile.h>

#include "tools/render/WavFile.h"

// The SF_INFO is zeroed before reading; libsndfile fills in the format, rate, channels and frame
// count.
bool ReadWav(const std::string& path, Input& input, std::string& error) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) {
        error = "cannot read " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    // A negative frame count or one above 2^31 is refused before anything is allocated.
    if (info.channels < 1 || info.frames < 0 || info.frames > (sf_count_t)1 << 31) {
        sf_close(f);
        error = path + " has no usable audio";
        return false;
    }
    std::vector<float> interleaved((size_t)info.frames * (size_t)info.channels);
    // libsndfile converts any sample format to float. A short read is treated as a failure, and
    // nothing in input is changed.
    sf_count_t got = sf_readf_float(f, interleaved.data(), info.frames);
    sf_close(f);
    if (got != info.frames) {
        error = "cannot read all of " + path;
        return false;
    }
    input.rate = info.samplerate;
    input.left.resize((size_t)info.frames);
    input.right.resize((size_t)info.frames);
    for (size_t i = 0; i < (size_t)info.frames; ++i) {
        const float* frame = interleaved.data() + i * (size_t)info.channels;
        // Only the first two channels are kept.
        input.left[i] = frame[0];
        // Mono goes to both channels.
        input.right[i] = info.channels > 1 ? frame[1] : frame[0];
    }
    return true;
}

bool WriteWav(const std::string& path, const std::vector<float>& interleaved, int rate,
              std::string& error) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) {
        error = "cannot write " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    // No PEAK chunk: it carries a time stamp, and identical runs must give identical files.
    sf_command(f, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    sf_count_t frames = (sf_count_t)(interleaved.size() / 2);
    sf_count_t written = sf_writef_float(f, interleaved.data(), frames);
    // The close result is checked too, since buffered data can still fail to reach the file there.
    int closed = sf_close(f);
    if (written != frames || closed != 0) {
        error = "cannot write all of " + path;
        return false;
    }
    return true;
}

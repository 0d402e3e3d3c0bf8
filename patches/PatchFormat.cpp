/*
 * Converts between a patch's bytes and PatchData, and handles the MIDI binding list and the host
 * chunk prefix that sit around a patch. Decode walks the layout with a bounds-checked Reader,
 * checking each field as it reads it and stopping at the first problem with a message in `why`.
 * Encode writes the same fields in the same order, recomputing largestBlock and jackTotal and
 * writing constant markers. Decode records in PatchData::length where the cable section ends,
 * which is where a binding list appended by AppendBindings begins. The chunk helpers turn a preset
 * path into the NUL-terminated text in front of a host chunk and back.
 */
#include "patches/PatchFormat.h"

#include <cmath>
#include <cstring>

#include "framework/LittleEndian.h"

namespace patches {

// A negative value is stored as its two's-complement unsigned form, which GetI32 turns back into
// the same int32_t.
void PutI32(std::vector<uint8_t>& out, int32_t v) {
    uint8_t bytes[4];
    le::StoreU32(bytes, (uint32_t)v);
    out.insert(out.end(), bytes, bytes + 4);
}

int32_t GetI32(const uint8_t* p) {
    return (int32_t)le::LoadU32(p);
}

namespace {

void PutF32(std::vector<uint8_t>& out, float v) {
    uint8_t bytes[4];
    le::StoreF32(bytes, v);
    out.insert(out.end(), bytes, bytes + 4);
}

// Writes the counted-string form Reader::Text accepts: the count includes the NUL, so "ab" becomes
// 3, 'a', 'b', 0, and an empty string becomes 1, 0.
void PutString(std::vector<uint8_t>& out, const std::string& s) {
    PutI32(out, (int32_t)s.size() + 1);
    out.insert(out.end(), s.begin(), s.end());
    out.push_back(0);
}

// Decode reads these blocks back as an I32 size followed by Bytes.
void PutBlock(std::vector<uint8_t>& out, const std::vector<uint8_t>& block) {
    PutI32(out, (int32_t)block.size());
    out.insert(out.end(), block.begin(), block.end());
}

// Reads from a byte range that never lets a read pass its end.
class Reader {
public:
    // Each numeric or byte read checks `left` first and returns false without moving, so a short
    // read never touches memory past the range.
    Reader(const uint8_t* p, size_t n) : p(p), left(n) {}

    size_t Left() const { return left; }

    bool I32(int& v) {
        if (left < 4) return false;
        v = GetI32(p);
        Skip(4);
        return true;
    }
    bool F32(float& v) {
        if (left < 4) return false;
        v = le::LoadF32(p);
        Skip(4);
        return true;
    }
    bool U8(uint8_t& v) {
        if (left < 1) return false;
        v = *p;
        Skip(1);
        return true;
    }
    bool Bytes(size_t n, std::vector<uint8_t>& out) {
        if (n > left) return false;
        out.assign(p, p + n);
        Skip(n);
        return true;
    }
    // A counted string: a count that includes the NUL, at most kMaxTextBytes, one NUL, last.
    bool Text(std::string& s, std::string& why, const char* what) {
        int n;
        if (!I32(n)) return Fail(why, what, "is cut off");
        if (n < 1 || n > kMaxTextBytes) return Fail(why, what, "has an impossible length");
        // Tested only once n is known to be at least 1, so p[n - 1] below stays inside the range.
        if ((size_t)n > left) return Fail(why, what, "is cut off");
        // Exactly one NUL, at the end: n = 3 with bytes 'a', 'b', 0 gives "ab", while 'a', 0, 0
        // fails because memchr finds a NUL in the first two bytes.
        if (p[n - 1] != 0 || std::memchr(p, 0, (size_t)n - 1))
            return Fail(why, what, "is not a proper text");
        s.assign(reinterpret_cast<const char*>(p), (size_t)n - 1);
        Skip((size_t)n);
        return true;
    }

private:
    void Skip(size_t n) {
        p += n;
        left -= n;
    }
    // Builds messages such as "the author is cut off" and returns false, so callers can return its
    // result directly.
    static bool Fail(std::string& why, const char* what, const char* how) {
        why = std::string(what) + " " + how;
        return false;
    }

    const uint8_t* p;
    size_t left;
};

// A power of two from 1 to 256: 8 passes because 8 & 7 is 0, 6 fails because 6 & 5 is 4, and 0
// fails the lower bound.
bool IsFactor(int f) {
    return f >= 1 && f <= 256 && (f & (f - 1)) == 0;
}

// The smallest module record: two empty strings and the fixed fields without clip level.
constexpr size_t kSmallestRecord = 5 + 5 + 4 * 6 + 2 + 4 + 4 + 4;

DecodeResult Damaged(std::string& why, std::string text) {
    why = std::move(text);
    return DecodeResult::kDamaged;
}

// Modules are numbered from 1 in messages: index 0 with name "Osc" gives "module 1 (Osc)", and
// with an empty name just "module 1".
std::string ModuleWhat(size_t index, const std::string& name) {
    std::string what = "module " + std::to_string(index + 1);
    if (!name.empty()) what += " (" + name + ")";
    return what;
}

}  // namespace

DecodeResult Decode(const uint8_t* data, size_t size, PatchData& out, std::string& why) {
    // Both outputs are reset first, so a failed decode leaves only what was read from this patch.
    out = PatchData{};
    why.clear();
    // A null pointer counts as zero bytes, so the first read fails with the empty-or-cut-off
    // message.
    Reader r(data, data ? size : 0);
    int marker;
    if (!r.I32(out.version)) return Damaged(why, "the patch is empty or cut off");
    // Returned before any other field is read, because a later layout may differ; `why` stays
    // empty.
    if (out.version > kPatchVersion) return DecodeResult::kLaterVersion;
    int factor, filter, moduleCount;
    // Every marker field lands in `marker` and is never compared.
    if (!r.I32(marker) || !r.I32(out.rows) || !r.I32(out.largestBlock) || !r.I32(factor) ||
        !r.I32(filter) || !r.I32(moduleCount) || !r.I32(out.jackTotal))
        return Damaged(why, "the header is cut off");
    if (out.rows < 1 || out.rows > kMaxRows) return Damaged(why, "the row count is impossible");
    // An unusable oversampling choice is replaced, not rejected, so an otherwise sound patch still
    // loads.
    out.oversamplingFactor = IsFactor(factor) ? factor : kDefaultOversamplingFactor;
    out.oversamplingFilter = filter >= 0 && filter <= 19 ? filter : kDefaultOversamplingFilter;
    // Every module record needs at least kSmallestRecord (48) bytes, so 4800 remaining bytes allow
    // at most 100 modules; this also keeps the reserve below in proportion to the data present.
    if (moduleCount < 0 || moduleCount > kMaxModules ||
        (size_t)moduleCount > r.Left() / kSmallestRecord)
        return Damaged(why, "the module count is impossible");
    if (out.jackTotal < 0) return Damaged(why, "the jack count is impossible");
    if (!r.Text(out.author, why, "the author") || !r.Text(out.description, why, "the description"))
        return DecodeResult::kDamaged;

    // The patch's version decides for every record whether a clip level follows bandlimit; Encode
    // makes the same choice from patch.version.
    const bool withClip = out.version >= kFirstVersionWithClipLevel;
    long long jacks = 0;
    out.modules.reserve((size_t)moduleCount);
    for (int i = 0; i < moduleCount; ++i) {
        ModuleRecord m;
        // The name is not known yet, so errors in the name or vendor only say "module N".
        std::string what = ModuleWhat((size_t)i, "");
        if (!r.Text(m.name, why, (what + ": the name").c_str()) ||
            !r.Text(m.vendor, why, (what + ": the vendor").c_str()))
            return DecodeResult::kDamaged;
        what = ModuleWhat((size_t)i, m.name);
        uint8_t oversampled, alwaysOn;
        int stateSize, tagSize;
        if (!r.I32(marker) || !r.I32(m.version) || !r.I32(m.savedControls) || !r.I32(m.jacks) ||
            !r.I32(m.x) || !r.I32(m.y) || !r.U8(oversampled) || !r.U8(alwaysOn) ||
            !r.I32(m.bandlimit) || (withClip && !r.F32(m.clipLevel)) || !r.I32(stateSize))
            return Damaged(why, what + " is cut off");
        m.hasClipLevel = withClip;
        if (m.savedControls < 0 || m.savedControls > kMaxSavedControls || m.jacks < 0 ||
            m.jacks > m.savedControls || m.jacks > kMaxJacks)
            return Damaged(why, what + ": its control counts are impossible");
        // y may reach the top of the last row: with 3 rows the allowed range is 0 to 582, two row
        // heights.
        if (m.x < 0 || m.x >= kRackWidth || m.y < 0 || m.y > (out.rows - 1) * kRowHeight)
            return Damaged(why, what + " lies outside the rack");
        if (oversampled > 1 || alwaysOn > 1 || m.bandlimit < -1 || m.bandlimit > 1)
            return Damaged(why, what + ": its options are damaged");
        // Without a clip level the ModuleRecord default of 4 is tested, which is finite.
        if (!std::isfinite(m.clipLevel)) return Damaged(why, what + ": its clip level is damaged");
        m.oversampled = oversampled != 0;
        m.alwaysOn = alwaysOn != 0;
        if (stateSize < 0 || !r.Bytes((size_t)stateSize, m.state))
            return Damaged(why, what + ": its state is cut off");
        // Saved values lead the state block, one float per saved control.
        size_t values = std::min((size_t)m.savedControls, m.state.size() / 4);
        // When the state block is shorter than savedControls floats, only the floats it holds are
        // checked.
        for (size_t v = 0; v < values; ++v) {
            if (!std::isfinite(le::LoadF32(m.state.data() + 4 * v)))
                return Damaged(why, what + ": a control value is damaged");
        }
        // The tag block must hold exactly one i32 per saved control: with 10 saved controls only
        // 40 is accepted.
        if (!r.I32(tagSize) || tagSize < 0 || tagSize / 4 != m.savedControls || tagSize % 4 != 0)
            return Damaged(why, what + ": its tag block is damaged");
        if (!r.Bytes((size_t)tagSize, m.tags)) return Damaged(why, what + " is cut off");
        jacks += m.jacks;
        out.modules.push_back(std::move(m));
    }
    // The module jacks, summed in the loop, must equal the header's jackTotal.
    if (jacks != out.jackTotal) return Damaged(why, "the jack count does not match the modules");

    int cableCount;
    if (!r.I32(marker) || !r.I32(cableCount) || !r.I32(marker))
        return Damaged(why, "the cable list is cut off");
    // Every cable takes 12 bytes, so the count cannot promise more cables than the remaining bytes
    // hold.
    if (cableCount < 0 || (size_t)cableCount > r.Left() / 12)
        return Damaged(why, "the cable count is impossible");
    out.cables.reserve((size_t)cableCount);
    for (int i = 0; i < cableCount; ++i) {
        CableRecord c;
        if (!r.I32(c.input) || !r.I32(c.output) || !r.I32(c.colour))
            return Damaged(why, "the cable list is cut off");
        std::string what = "cable " + std::to_string(i + 1);
        // Jack numbers run over the whole rack: with jackTotal 20 the valid ends are 0 to 19, and
        // a patch with no jacks allows no cables.
        if (c.input < 0 || c.input >= out.jackTotal || c.output < 0 || c.output >= out.jackTotal)
            return Damaged(why, what + " names a jack that does not exist");
        if (c.colour < 1 || c.colour > 7) return Damaged(why, what + " has an unknown colour");
        out.cables.push_back(c);
    }
    // The bytes consumed, from the version to the last cable; anything after them, such as a
    // binding list, is left for DecodeBindings.
    out.length = size - r.Left();
    return DecodeResult::kOk;
}

std::vector<uint8_t> Encode(const PatchData& patch) {
    // largestBlock becomes the longest state or tag block and jackTotal the sum of the module
    // jacks, so the values held in patch are never written.
    int largest = 0;
    int jacks = 0;
    for (const ModuleRecord& m : patch.modules) {
        largest = std::max(largest, (int)std::max(m.state.size(), m.tags.size()));
        jacks += m.jacks;
    }
    std::vector<uint8_t> out;
    // Only a capacity guess; the vector grows as needed.
    out.reserve(64 + patch.modules.size() * 128 + patch.cables.size() * 12);
    PutI32(out, patch.version);
    PutI32(out, kHeaderMarker);
    PutI32(out, patch.rows);
    PutI32(out, largest);
    PutI32(out, patch.oversamplingFactor);
    PutI32(out, patch.oversamplingFilter);
    PutI32(out, (int32_t)patch.modules.size());
    PutI32(out, jacks);
    PutString(out, patch.author);
    PutString(out, patch.description);
    for (const ModuleRecord& m : patch.modules) {
        PutString(out, m.name);
        PutString(out, m.vendor);
        PutI32(out, kRecordMarker);
        PutI32(out, m.version);
        PutI32(out, m.savedControls);
        PutI32(out, m.jacks);
        PutI32(out, m.x);
        PutI32(out, m.y);
        // Flags go out as single 0 or 1 bytes, the only values Decode accepts.
        out.push_back(m.oversampled ? 1 : 0);
        out.push_back(m.alwaysOn ? 1 : 0);
        PutI32(out, m.bandlimit);
        // Must match Decode's withClip test on the version written above, or every later field
        // would be read four bytes out of place.
        if (patch.version >= kFirstVersionWithClipLevel) PutF32(out, m.clipLevel);
        PutBlock(out, m.state);
        PutBlock(out, m.tags);
    }
    // Decode reads both marker positions without checking their values.
    PutI32(out, kCableSectionMarker);
    PutI32(out, (int32_t)patch.cables.size());
    PutI32(out, kCableRecordMarker);
    for (const CableRecord& c : patch.cables) {
        PutI32(out, c.input);
        PutI32(out, c.output);
        PutI32(out, c.colour);
    }
    return out;
}

// ---- MIDI learn bindings ----------------------------------------------------------------------

namespace {

constexpr char kBindingsMagic[4] = {'K', 'v', 'M', 'L'};
// One binding takes 6 bytes: an i32 tag, a u8 channel and a u8 controller.
constexpr size_t kBindingBytes = 6;
// The parameter tags, the MIDI channels, and the CCs below the channel mode messages.
constexpr int kBindableTags = 1000;
constexpr int kBindableChannels = 16;
constexpr int kBindableControllers = 120;

}  // namespace

void AppendBindings(std::vector<uint8_t>& out, const std::vector<MidiBinding>& bindings) {
    // An empty list writes nothing at all, so the output stays exactly the plain patch.
    if (bindings.empty()) return;
    out.insert(out.end(), kBindingsMagic, kBindingsMagic + 4);
    PutI32(out, kBindingsLayout);
    PutI32(out, (int32_t)bindings.size());
    for (const MidiBinding& b : bindings) {
        PutI32(out, b.tag);
        out.push_back((uint8_t)b.channel);
        out.push_back((uint8_t)b.controller);
    }
}

DecodeResult DecodeBindings(const uint8_t* data, size_t size, std::vector<MidiBinding>& out,
                            std::string& why) {
    out.clear();
    why.clear();
    // Missing or foreign bytes mean no bindings rather than damage, so a patch with no list
    // decodes as kOk with an empty out.
    if (!data || size < 4 || std::memcmp(data, kBindingsMagic, 4) != 0) return DecodeResult::kOk;
    Reader r(data + 4, size - 4);
    int layout, count;
    if (!r.I32(layout)) return Damaged(why, "the MIDI controller list is cut off");
    // A later layout is skipped the same way: kOk with nothing bound.
    if (layout > kBindingsLayout) return DecodeResult::kOk;
    // The count is checked against the remaining bytes at 6 per binding, so the unchecked reads in
    // the loop below cannot run short.
    if (layout < 1 || !r.I32(count) || count < 0 || (size_t)count > r.Left() / kBindingBytes)
        return Damaged(why, "the MIDI controller list is cut off");
    bool tagTaken[kBindableTags] = {};
    bool ccTaken[kBindableChannels][kBindableControllers] = {};
    for (int i = 0; i < count; ++i) {
        MidiBinding b;
        uint8_t channel = 0, controller = 0;
        r.I32(b.tag);
        r.U8(channel);
        r.U8(controller);
        b.channel = channel;
        b.controller = controller;
        // Channel and controller come from single bytes and cannot be negative, so only the upper
        // limits are tested; this also keeps the table indexing below in bounds.
        if (b.tag < 0 || b.tag >= kBindableTags || b.channel >= kBindableChannels ||
            b.controller >= kBindableControllers)
            return Damaged(why, "a MIDI controller assignment is out of range");
        // One controller per knob and one knob per controller: binding tag 5 twice, or two tags to
        // channel 0 CC 7, is damage.
        if (tagTaken[b.tag] || ccTaken[b.channel][b.controller])
            return Damaged(why, "a knob or a MIDI controller is assigned twice");
        tagTaken[b.tag] = ccTaken[b.channel][b.controller] = true;
        out.push_back(b);
    }
    return DecodeResult::kOk;
}

// ---- chunk prefix -------------------------------------------------------------------------------

bool SplitChunk(const uint8_t* data, size_t size, std::string& prefix, size_t& patchOffset) {
    if (!data) return false;
    // At most 520 bytes are searched, so the prefix is 0 to 519 bytes; "Bass\Deep.srp" followed by
    // a NUL gives patchOffset 14.
    size_t limit = std::min(size, (size_t)kMaxTextBytes);
    const void* nul = std::memchr(data, 0, limit);
    if (!nul) return false;
    size_t n = (size_t)(static_cast<const uint8_t*>(nul) - data);
    prefix.assign(reinterpret_cast<const char*>(data), n);
    patchOffset = n + 1;
    return true;
}

std::string RelativePresetPath(std::string_view prefix) {
    if (prefix.empty()) return {};
    // Control bytes and DEL make the whole prefix unusable rather than being stripped.
    for (unsigned char c : prefix)
        if (c < 0x20 || c == 0x7f) return {};
    // A leading separator or a drive letter such as "C:" would make the hint absolute.
    if (prefix[0] == '/' || prefix[0] == '\\') return {};
    if (prefix.size() >= 2 && prefix[1] == ':') return {};
    std::string path;
    size_t start = 0;
    // Splits on either separator and rejoins with '/': "Bass\Deep.srp" becomes "Bass/Deep.srp"; a
    // trailing separator yields an empty last part and so an empty result.
    while (start <= prefix.size()) {
        size_t end = prefix.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = prefix.size();
        std::string_view part = prefix.substr(start, end - start);
        // Empty and "." parts are harmless but make no sense in a preset's name.
        if (part.empty() || part == "." || part == "..") return {};
        if (!path.empty()) path += '/';
        path += part;
        start = end + 1;
    }
    return path;
}

std::string ChunkPrefix(const std::string& presetPath, const std::string& presetsFolder) {
    if (presetPath.empty()) return {};
    std::string prefix;
    // The path must be strictly longer than the folder, so a path equal to it takes the
    // display-name branch; with folder "/p/" and path "/p/Bass/Deep.srp" the prefix is
    // "Bass\Deep.srp".
    if (!presetsFolder.empty() && presetPath.size() > presetsFolder.size() &&
        presetPath.compare(0, presetsFolder.size(), presetsFolder) == 0)
        prefix = presetPath.substr(presetsFolder.size());
    else
        prefix = PresetDisplayName(presetPath) + ".srp";
    for (char& c : prefix)
        if (c == '/') c = '\\';
    // Cut to 519 bytes so that, with its NUL, it fits in the 520 bytes SplitChunk searches.
    if (prefix.size() >= (size_t)kMaxTextBytes) prefix.resize(kMaxTextBytes - 1);
    return prefix;
}

std::string PresetDisplayName(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    // The first dot counts, not the last, so "Lead.srp" gives "Lead"; after a version dot with no
    // later dot, as in "Lead.v3", the whole file name is returned.
    size_t dot = file.find('.');
    if (dot == std::string::npos) return file;
    if (dot + 1 < file.size() && (file[dot + 1] == 'v' || file[dot + 1] == 'V')) {
        size_t next = file.find('.', dot + 1);
        return next == std::string::npos ? file : file.substr(0, next);
    }
    return file.substr(0, dot);
}

}  // namespace patches

// The patch byte layout, decoded into plain records and encoded back, with no rack involved:
// the loader decodes and checks a whole patch before it touches the rack, and the writer
// collects the rack into the same records before it writes a byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace patches {

// The program's version: the first field of every patch and the plug-in's vendor version.
constexpr int kPatchVersion = 1310;
// Older patches have no clip level in their module records.
constexpr int kFirstVersionWithClipLevel = 1300;
// Names, paths and texts read from patches fit the program's 520-byte buffers, NUL included.
constexpr int kMaxTextBytes = 520;
constexpr int kMaxRows = 64;
// Far beyond any module, small enough that a damaged record cannot make a stand-in of millions
// of jacks; and no more modules than the narrowest panels fill the largest rack with.
constexpr int kMaxSavedControls = 4096;
constexpr int kMaxJacks = 1024;
constexpr int kMaxModules = kMaxRows * (960 / 12);
constexpr int kRowHeight = 291;
constexpr int kRackWidth = 960;
// Marker fields: written with these values, skipped by the reader.
constexpr int kHeaderMarker = 24;
constexpr int kRecordMarker = 30;
constexpr int kCableSectionMarker = 8;
constexpr int kCableRecordMarker = 12;
// What a patch without a usable oversampling choice gets: no oversampling, "FIR Auto taps".
constexpr int kDefaultOversamplingFactor = 1;
constexpr int kDefaultOversamplingFilter = 1;

struct ModuleRecord {
    std::string name;
    std::string vendor;
    int version = 0;
    int savedControls = 0;
    int jacks = 0;
    int x = 0;
    int y = 0;
    bool oversampled = true;
    bool alwaysOn = false;
    int bandlimit = -1;
    bool hasClipLevel = false;
    float clipLevel = 4.f;
    std::vector<uint8_t> state;
    std::vector<uint8_t> tags;  // one little-endian i32 per saved control
};

struct CableRecord {
    int input = 0;  // jack numbers over the whole rack
    int output = 0;
    int colour = 1;  // 1..6 ordinary, 7 MIDI
};

struct PatchData {
    int version = kPatchVersion;
    int rows = 3;
    int largestBlock = 0;
    int oversamplingFactor = kDefaultOversamplingFactor;
    int oversamplingFilter = kDefaultOversamplingFilter;
    int jackTotal = 0;
    std::string author;
    std::string description;
    std::vector<ModuleRecord> modules;
    std::vector<CableRecord> cables;
    // Set by Decode: the bytes from the version to the last cable record.
    size_t length = 0;
};

enum class DecodeResult { kOk, kLaterVersion, kDamaged };

// Decodes and checks a whole patch: every count and size against the bytes that remain,
// counted strings (count 1..520, one NUL, last), flags, colours, jack numbers inside the jack
// table, rows 1..64 holding every module, finite control values. An oversampling factor or
// filter outside the menus becomes the default. `why` says what is wrong on failure. Bytes
// after the cable section are ignored.
DecodeResult Decode(const uint8_t* data, size_t size, PatchData& out, std::string& why);

// The patch bytes; largestBlock and jackTotal are computed from the records.
std::vector<uint8_t> Encode(const PatchData& patch);

// ---- MIDI learn bindings, after the last cable record
// A reader of the patch alone stops at the last cable and never sees them; a rack without
// bindings writes nothing there, so its bytes stay exactly the patch's. Layout: "KvML", i32
// layout 1, i32 count, then per binding i32 control tag, u8 channel 0..15, u8 CC 0..119.

struct MidiBinding {
    int tag = 0;
    int channel = 0;
    int controller = 0;
    bool operator==(const MidiBinding&) const = default;
};
constexpr int kBindingsLayout = 1;

// Appends the bindings, or nothing when there are none.
void AppendBindings(std::vector<uint8_t>& out, const std::vector<MidiBinding>& bindings);
// The bindings in the bytes after a patch. Bytes that are not ours, or of a later layout, hold
// none (kOk, empty); damaged ones, a tag or CC bound twice, give kDamaged and `why`.
DecodeResult DecodeBindings(const uint8_t* data, size_t size, std::vector<MidiBinding>& out,
                            std::string& why);

// ---- the chunk prefix: the preset a host chunk was saved from, relative to the presets folder

// Splits a host chunk into its NUL-terminated prefix (at most 519 bytes) and the patch after it.
// False when no NUL ends the prefix in time.
bool SplitChunk(const uint8_t* data, size_t size, std::string& prefix, size_t& patchOffset);

// The prefix as a relative path with '/' separators, or empty when it is no safe relative
// hint: empty, absolute, with a drive letter, a ".." component or a control character.
std::string RelativePresetPath(std::string_view prefix);

// The prefix a chunk carries for the current preset path: the part after the presets folder
// (separators written as backslashes) when the path lies inside it, else the preset's display
// name followed by ".srp"; empty without a current preset.
std::string ChunkPrefix(const std::string& presetPath, const std::string& presetsFolder);

// The name the preset display shows for a path: the file name up to its first '.', continued to
// the next '.' when that one starts a version ("Lead.v3.srp" shows as "Lead.v3").
std::string PresetDisplayName(const std::string& path);

// Little-endian helpers shared with the writer.
void PutI32(std::vector<uint8_t>& out, int32_t v);
int32_t GetI32(const uint8_t* p);

}  // namespace patches

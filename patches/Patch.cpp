#include "patches/Patch.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "editor/RackModel.h"
#include "modules/utility/MissingModule.h"
#include "platform/os/files.h"

namespace patches {

namespace {

// Texts the patch stores must read back: no NUL inside, at most 519 bytes.
std::string Storable(const std::string& s) {
    // Cuts at the first NUL, or keeps the whole string when there is none, then shortens to
    // kMaxTextBytes - 1 bytes.
    std::string t = s.substr(0, s.find('\0'));
    if (t.size() >= (size_t)kMaxTextBytes) t.resize(kMaxTextBytes - 1);
    return t;
}

// Names shown in a message: control characters would garble the panel.
std::string Printable(const std::string& s) {
    std::string t = s;
    // Bytes 0x00 to 0x1f and 0x7f become '?'; bytes from 0x80 up pass unchanged, so multibyte
    // UTF-8 names keep their characters.
    for (char& c : t)
        if ((unsigned char)c < 0x20 || c == 0x7f) c = '?';
    return t;
}

bool IsSavedControl(CView* child) {
    // Every jack counts as saved, any other control only when its tag is not kUnsavedTag, and
    // views that are not controls never count.
    if (!child->isTypeOf("CControl")) return false;
    return child->isTypeOf("PatchPoint") || static_cast<CControl*>(child)->getTag() != kUnsavedTag;
}

// The engine state a cable leaves on its jacks, mirrored so a patch's cables can be checked
// against the drop rules before any of them is made.
void MarkConnected(PatchPoint* input, PatchPoint* output) {
    // A fixed-kind input end sets only the role of an either-way output end, opposite to its own
    // kind. Otherwise the either-way input end takes the role opposite a fixed output end, or both
    // act as both. Both counts rise, which lets Validate refuse a second cable into an input.
    if (input->kind == PatchPoint::kInput) {
        if (output->kind == PatchPoint::kEitherWay) output->role = PatchPoint::kActsAsOutput;
    } else if (input->kind == PatchPoint::kOutput) {
        if (output->kind == PatchPoint::kEitherWay) output->role = PatchPoint::kActsAsInput;
    } else if (output->kind == PatchPoint::kOutput) {
        input->role = PatchPoint::kActsAsInput;
    } else if (output->kind == PatchPoint::kInput) {
        input->role = PatchPoint::kActsAsOutput;
    } else {
        input->role = output->role = PatchPoint::kActsAsBoth;
    }
    ++input->numCables;
    ++output->numCables;
}

// A stand-in's jack takes the signal class of its first cable: the other end's, or between two
// stand-ins the class the cable's colour shows.
void AdoptSignalClass(PatchPoint* jack, const PatchPoint* other, int colour) {
    if (jack->numCables > 0 || !IsMissingModule(static_cast<Module*>(jack->getParentView())))
        return;
    bool otherMissing = IsMissingModule(static_cast<Module*>(other->getParentView()));
    jack->signalClass = !otherMissing ? other->signalClass
                        : colour == 7 ? (int)PatchPoint::kMidiLink
                                      : (int)PatchPoint::kSignal;
}

const char kLaterVersionFile[] =
    "This preset was saved with a later version. Please download the\nlatest version of "
    "Kovatine.";
const char kLaterVersionChunk[] =
    "This preset was saved with a later version. Please download the\nlatest version of "
    "Kovatine";

// "This preset is damaged ..." or "The host's copy ..." with the reason.
std::string Damaged(bool fromFile, const std::string& why) {
    // For example, from a file with reason "cable 3 ..." the text is "This preset is damaged and
    // was not loaded:\ncable 3 ....", with the reason made printable.
    return std::string(fromFile ? "This preset is damaged"
                                : "The host's copy of this rack is damaged") +
           " and was not loaded:\n" + Printable(why) + ".";
}

}  // namespace

ModuleRecord RecordOf(const RackModel& rack, Module* m, int& nextJack) {
    // The jacks take their numbers (their tags) before the record reads the tags.
    m->NumberPatchPoints(nextJack);
    return RecordOf(rack, m);
}

ModuleRecord RecordOf(const RackModel& rack, Module* m) {
    ModuleRecord r;
    // A negative count means not yet counted, so the module counts its controls first.
    if (m->numControls < 0 || m->numPatchPoints < 0) m->CountControls();
    r.name = Storable(m->GetName() ? m->GetName() : "");
    r.vendor = Storable(m->GetVendorName() ? m->GetVendorName() : "");
    r.version = m->GetVersion();
    r.savedControls = std::max(m->numControls, 0);
    // Jacks are clamped into the saved controls: 12 jacks among 10 saved controls record as 10,
    // and a negative count as 0.
    r.jacks = std::clamp(m->numPatchPoints, 0, r.savedControls);
    // Clamped into the rack so the patch always reads back.
    const CRect& v = m->getViewSize();
    r.x = std::clamp((int)v.left, 0, kRackWidth - 1);
    // With 3 rows, y ranges over 0 .. 2 × kRowHeight; a rack reporting 0 rows is treated as 1 row,
    // so y becomes 0.
    r.y = std::clamp((int)v.top, 0, (std::max(rack.Rows(), 1) - 1) * kRowHeight);
    r.oversampled = m->oversampled;
    r.alwaysOn = m->alwaysOn;
    // -1 is the value Build treats as no bandlimit option.
    r.bandlimit = std::clamp(m->GetBandlimitMode(), -1, 1);
    // Every saved record carries a clip level; MakeMissingModule falls back to 4 only for records
    // without one.
    r.hasClipLevel = true;
    r.clipLevel = m->GetClipLevel();
    int stateSize = std::max(m->GetPresetSize(), 0);
    // The buffer starts zero-filled, so bytes SavePreset leaves untouched are 0; a size of 0 skips
    // the call.
    r.state.assign((size_t)stateSize, 0);
    if (stateSize > 0) m->SavePreset(r.state.data(), stateSize);
    std::vector<int> tags((size_t)r.savedControls, kNoTag);
    // Tags are read only when the module reports exactly 4 bytes per saved control; otherwise
    // every slot stays kNoTag. Each tag goes out as 4 bytes through PutI32.
    if (m->GetControlsTagsSize() == 4 * r.savedControls && r.savedControls > 0)
        m->GetControlsTags(tags.data());
    for (int t : tags) PutI32(r.tags, t);
    return r;
}

Module* MakeMissingModule(RackModel& rack, const ModuleRecord& record) {
    MissingModule::Record r;
    r.name = record.name;
    r.vendor = record.vendor;
    r.version = record.version;
    r.savedControls = record.savedControls;
    r.jacks = record.jacks;
    r.state = record.state;
    r.tags = record.tags;
    auto* m = new MissingModule(std::move(r), rack.Frame(), rack.Listener(), rack.Services());
    m->bandlimitMode = record.bandlimit;
    // Records decoded without a clip level get 4.
    m->clipLevel = record.hasClipLevel ? record.clipLevel : 4.f;
    return m;
}

bool IsMissingModule(Module* m) {
    return m && m->isTypeOf("MissingModule");
}

void RestoreControlTags(RackModel& rack, const std::vector<Module*>& modules,
                        const std::vector<std::vector<uint8_t>>& tagBlocks) {
    std::vector<CControl*> tagged;
    for (Module* m : modules) {
        if (IsMissingModule(m)) continue;
        for (CView* child : m->getChildren()) {
            if (!IsSavedControl(child) || child->isTypeOf("PatchPoint")) continue;
            auto* c = static_cast<CControl*>(child);
            if (!isParameterTag(c->getTag())) continue;
            rack.UnregisterControl(c);
            tagged.push_back(c);
        }
    }
    // Modules and tag blocks pair by index, and extra entries on either side are ignored. A
    // 10-byte block gives 2 tags and leaves its last 2 bytes unused.
    for (size_t i = 0; i < modules.size() && i < tagBlocks.size(); ++i) {
        const std::vector<uint8_t>& block = tagBlocks[i];
        std::vector<int> tags(block.size() / 4);
        for (size_t t = 0; t < tags.size(); ++t) tags[t] = GetI32(block.data() + 4 * t);
        if (!tags.empty()) modules[i]->SetControlsTags(tags.data(), (int)(4 * tags.size()));
    }
    // A control whose stored tag was refused still lacks a parameter tag and gets a newly
    // allocated one.
    for (CControl* c : tagged)
        if (!isParameterTag(c->getTag())) rack.RegisterControl(c, rack.AllocateControlTag());
}

// ---- MIDI learn bindings ----

std::vector<MidiBinding> BindingsOf(RackModel& rack) {
    std::vector<MidiBinding> out;
    // Bindings whose tag no longer maps to a control are dropped, here on save as in
    // RestoreBindings.
    for (const MidiLearn::Binding& b : rack.Learn().All())
        if (rack.ControlForTag(b.tag)) out.push_back({b.tag, b.channel, b.controller});
    return out;
}

void RestoreBindings(RackModel& rack, const std::vector<MidiBinding>& bindings) {
    std::vector<MidiLearn::Binding> kept;
    for (const MidiBinding& b : bindings)
        if (rack.ControlForTag(b.tag)) kept.push_back({b.tag, b.channel, b.controller});
    rack.Learn().Replace(kept);
}

// ---- saving -------------------------------------------------------------------------------------

PatchData Collect(RackModel& rack, const PresetInfo& preset) {
    PatchData patch;
    // Rack options are read before the audio lock; only module state and cables are read under it.
    patch.rows = rack.Rows();
    patch.oversamplingFactor = rack.OversamplingFactor();
    patch.oversamplingFilter = rack.OversamplingFilter();
    patch.author = Storable(preset.author);
    patch.description = Storable(preset.description);
    os::ScopedLock audio(rack.AudioLock());
    // Jack numbers run on across modules: when the first module has 3 jacks, the second's start at
    // 3.
    int nextJack = 0;
    patch.modules.reserve((size_t)rack.modules.Count());
    for (int i = 0; i < rack.modules.Count(); ++i)
        patch.modules.push_back(RecordOf(rack, rack.modules[i], nextJack));
    // Cables are walked only after every module is numbered, since each cable stores its ends'
    // numbers.
    for (Connection* c = rack.FirstCable(); c; c = c->next) {
        CableRecord r;
        r.input = c->input->number;
        r.output = c->output->number;
        // Colours 1..7 are kept; any other becomes 7 when the input end is a MIDI link, else 1, so
        // colour 0 on an audio cable saves as 1.
        r.colour = c->colour >= 1 && c->colour <= 7                 ? c->colour
                   : c->input->signalClass == PatchPoint::kMidiLink ? 7
                                                                    : 1;
        patch.cables.push_back(r);
    }
    return patch;
}

bool Save(RackModel& rack, PresetInfo& preset, const std::string& presetsFolder, const char* path,
          bool toFile, MessageSink& messages) {
    // A null or empty path fails without a message.
    if (toFile && (!path || !*path)) return false;
    std::vector<uint8_t> bytes = Encode(Collect(rack, preset));
    // The bindings follow the patch bytes, and Load decodes them from patch->length on.
    AppendBindings(bytes, BindingsOf(rack));
    if (toFile) {
        std::string_view contents(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        // On failure the preset keeps its old path and chunk flag.
        if (!os::writeFileAtomically(path, contents)) {
            messages.ShowMessage("Save failed",
                                 "The preset could not be saved to\n" + Printable(path) +
                                     "\nThe file that was there is unchanged.",
                                 600);
            return false;
        }
        preset.path = path;
        preset.loadedFromChunk = false;
        return true;
    }
    // The chunk is laid out as the prefix bytes, one NUL, then the patch and bindings; Read splits
    // it back with SplitChunk.
    std::string prefix = ChunkPrefix(preset.path, presetsFolder);
    std::vector<unsigned char> chunk;
    chunk.reserve(prefix.size() + 1 + bytes.size());
    chunk.insert(chunk.end(), prefix.begin(), prefix.end());
    chunk.push_back(0);
    chunk.insert(chunk.end(), bytes.begin(), bytes.end());
    preset.chunk = std::move(chunk);
    return true;
}

// ---- loading
// --------------------------------------------------------------------------------------

std::optional<Source> Read(const void* data, bool fromFile, size_t size, MessageSink& messages) {
    // A null pointer, and in chunk mode a size of 0, fail without a message.
    if (!data) return std::nullopt;
    Source source;
    source.fromFile = fromFile;
    if (fromFile) {
        // In file mode `data` is the path and `size` is unused.
        source.filePath = static_cast<const char*>(data);
        auto file = os::readFile(source.filePath);
        if (!file) {
            messages.ShowMessage(
                "Preset failed",
                "The preset file could not be read:\n" + Printable(source.filePath), 600);
            return std::nullopt;
        }
        source.contents = std::move(*file);
        source.data = reinterpret_cast<const uint8_t*>(source.contents.data());
        source.size = source.contents.size();
        return source;
    }
    if (size == 0) return std::nullopt;
    std::string prefix;
    size_t offset = 0;
    if (!SplitChunk(static_cast<const uint8_t*>(data), size, prefix, offset)) {
        messages.ShowMessage("Preset failed",
                             "The host's copy of this rack is damaged and was not loaded:\nthe "
                             "preset name at its start is cut off.",
                             600);
        return std::nullopt;
    }
    // The patch bytes start at the offset SplitChunk found, past the prefix.
    source.relative = RelativePresetPath(prefix);
    source.data = static_cast<const uint8_t*>(data) + offset;
    source.size = size - offset;
    return source;
}

std::optional<PatchData> Decode(const Source& source, MessageSink& messages) {
    PatchData patch;
    std::string why;
    // Only kOk yields a patch; the other two results show a message and yield nothing.
    switch (Decode(source.data, source.size, patch, why)) {
        case DecodeResult::kLaterVersion:
            messages.ShowMessage("Later Version!!",
                                 source.fromFile ? kLaterVersionFile : kLaterVersionChunk, 400);
            return std::nullopt;
        case DecodeResult::kDamaged:
            messages.ShowMessage("Preset failed", Damaged(source.fromFile, why), 600);
            return std::nullopt;
        case DecodeResult::kOk:
            break;
    }
    return patch;
}

Module* Build(RackModel& rack, const ModuleRecord& r, float rate, bool& standIn) {
    Module* m = rack.CreateModule(r.name.c_str(), r.vendor.c_str());
    standIn = !m;
    if (standIn) m = MakeMissingModule(rack, r);
    // Modules expect the lock around their rate and state changes (the host's parameter calls
    // reach their controls already); the rack keeps playing meanwhile.
    os::ScopedLock audio(rack.AudioLock());
    m->oversampled = r.oversampled;
    m->alwaysOn = r.alwaysOn;
    if (!standIn) {
        // Options only where the module offers them.
        if (m->bandlimitMode != -1 && r.bandlimit != -1) m->SetBandlimitMode(r.bandlimit);
        if (m->clipLevel > -1.f && r.hasClipLevel && r.clipLevel > -1.f)
            m->SetClipLevel(RackModel::ClipLevelOfEntry(RackModel::ClipLevelEntry(r.clipLevel)));
    }
    // The rate is set before the state loads, so LoadPreset runs at the final rate.
    m->SetSampleRate(rate);
    if (!standIn) {
        // Never a null block: a module may look at its first bytes before checking the size.
        std::vector<uint8_t> state(r.state);
        // The size passed stays the record's: an empty state gives a 4-byte zero buffer with size
        // 0.
        state.resize(std::max(state.size(), (size_t)4));
        m->LoadPreset(state.data(), (int)r.state.size(), r.version);
    }
    return m;
}

Module* Copy(RackModel& rack, Module* m) {
    const ModuleRecord r = RecordOf(rack, m);
    const float rate = rack.HostRate();
    bool standIn = false;
    Module* copy =
        Build(rack, r, r.oversampled ? rate * (float)rack.OversamplingFactor() : rate, standIn);
    if (standIn) {
        // A stand-in's jacks are what its cables made of them: the copy's are the same.
        std::vector<PatchPoint*> from, to;
        for (CView* child : m->getChildren())
            if (child->isTypeOf("PatchPoint")) from.push_back(static_cast<PatchPoint*>(child));
        for (CView* child : copy->getChildren())
            if (child->isTypeOf("PatchPoint")) to.push_back(static_cast<PatchPoint*>(child));
        // Jacks are matched by their order among the children, and the shorter list bounds the
        // loop.
        for (size_t i = 0; i < from.size() && i < to.size(); ++i) {
            to[i]->kind = from[i]->kind;
            to[i]->signalClass = from[i]->signalClass;
        }
    }
    return copy;
}

Staged Stage(RackModel& rack, const PatchData& patch) {
    Staged staged;
    const float hostRate = rack.HostRate();
    const int factor = patch.oversamplingFactor;
    staged.modules.reserve(patch.modules.size());
    // A slot's index is the jack number the cables store, and every slot starts null.
    staged.jacks.assign((size_t)patch.jackTotal, nullptr);
    int nextJack = 0;
    for (const ModuleRecord& r : patch.modules) {
        bool standIn = false;
        Module* m = Build(rack, r, r.oversampled ? hostRate * (float)factor : hostRate, standIn);
        if (standIn) {
            // Each "vendor name" is listed once, however many modules share it.
            std::string name = Printable(r.vendor + " " + r.name);
            if (std::find(staged.missing.begin(), staged.missing.end(), name) ==
                staged.missing.end())
                staged.missing.push_back(name);
        }
        staged.modules.push_back(m);
        // CollectPatchPoints fills slots from nextJack up to nextJack + r.jacks. The next module
        // starts past that range whatever was filled, so slots of jacks a module lacks stay null
        // and Validate reports the cables to them.
        int count = nextJack;
        m->CollectPatchPoints(staged.jacks.data(), count, nextJack + r.jacks);
        nextJack += r.jacks;
    }

    // A stand-in's jack becomes what its cables show it was: fed by one cable an input, only
    // feeding others an output, else either way.
    std::vector<int> asInput(staged.jacks.size(), 0), asOutput(staged.jacks.size(), 0);
    // Counts, for every jack, the cables that name it as input end and as output end.
    for (const CableRecord& c : patch.cables) {
        ++asInput[(size_t)c.input];
        ++asOutput[(size_t)c.output];
    }
    for (size_t j = 0; j < staged.jacks.size(); ++j) {
        PatchPoint* jack = staged.jacks[j];
        if (!jack || !IsMissingModule(static_cast<Module*>(jack->getParentView()))) continue;
        // For example, in 1 / out 0 makes an input; in 0 / out 3 makes an output; in 2, in 1 / out
        // 1, or no cables at all make it either way.
        jack->kind = asInput[j] == 1 && asOutput[j] == 0  ? PatchPoint::kInput
                     : asInput[j] == 0 && asOutput[j] > 0 ? PatchPoint::kOutput
                                                          : PatchPoint::kEitherWay;
    }
    return staged;
}

std::string Validate(const Staged& staged, const PatchData& patch) {
    std::string fault;
    // The first fault ends the check, and cables are numbered from 1 in the message.
    for (size_t i = 0; i < patch.cables.size() && fault.empty(); ++i) {
        const CableRecord& c = patch.cables[i];
        PatchPoint* input = staged.jacks[(size_t)c.input];
        PatchPoint* output = staged.jacks[(size_t)c.output];
        std::string what = "cable " + std::to_string(i + 1);
        if (!input || !output) {
            fault = what + " leads to a jack its module does not have";
            break;
        }
        AdoptSignalClass(input, output, c.colour);
        AdoptSignalClass(output, input, c.colour);
        if (!RackModel::CanConnect(output, input)) {
            fault = what + " joins two jacks that cannot be joined";
        } else if ((input->kind == PatchPoint::kInput && input->numCables > 0) ||
                   (output->kind == PatchPoint::kInput && output->numCables > 0)) {
            fault = what + " feeds an input that already has a cable";
        } else {
            MarkConnected(input, output);
        }
    }
    // The marks were only for checking: the real cables come at the commit.
    for (PatchPoint* j : staged.jacks)
        if (j) {
            j->numCables = 0;
            j->role = PatchPoint::kNoCable;
        }
    return fault;
}

void Discard(RackModel& rack, Staged& staged) {
    // Used when validation fails, before any staged module is inserted into the rack.
    for (Module* m : staged.modules) rack.DeleteModule(m);
    staged.modules.clear();
    staged.jacks.clear();
}

void Commit(RackModel& rack, Staged& staged, const PatchData& patch) {
    // Lock order: the model lock (held by the caller for the whole load) first, then the audio
    // lock, here and only for the swap, so the audio thread never waits for staging or drawing.
    os::ScopedLock model(rack.ModelLock());
    os::ScopedLock audio(rack.AudioLock());
    rack.DeleteAllModules();
    // The row count and oversampling settings are set before any module is inserted at its stored
    // position.
    rack.SetRowCount(patch.rows);
    rack.SetOversamplingFilter(patch.oversamplingFilter);
    rack.SetOversamplingFactor(patch.oversamplingFactor);
    std::vector<Module*> placed;
    std::vector<std::vector<uint8_t>> tagBlocks;
    for (size_t i = 0; i < staged.modules.size(); ++i) {
        Module* m = staged.modules[i];
        if (!rack.InsertModule(m, patch.modules[i].x, patch.modules[i].y, false)) {
            // Out of memory: the module cannot run; its jacks leave the table.
            for (PatchPoint*& j : staged.jacks)
                if (j && j->getParentView() == m) j = nullptr;
            rack.DeleteModule(m);
            continue;
        }
        placed.push_back(m);
        // Tag blocks are pushed only with placed modules, so a dropped module does not shift the
        // pairing in RestoreControlTags.
        tagBlocks.push_back(patch.modules[i].tags);
    }
    RestoreControlTags(rack, placed, tagBlocks);
    // Rate-dependent state is recomputed with the loaded settings.
    for (Module* m : placed) m->SetSampleRate(m->GetSampleRate());
    rack.ReportMemoryShortages();
    // Cables whose jack left the table with its module are skipped.
    for (const CableRecord& c : patch.cables) {
        PatchPoint* input = staged.jacks[(size_t)c.input];
        PatchPoint* output = staged.jacks[(size_t)c.output];
        if (input && output) rack.Connect(input, output, c.colour);
    }
    // Clearing keeps a later Discard of this Staged from deleting modules that are now in the
    // rack.
    staged.modules.clear();
}

bool Load(RackModel& rack, PresetInfo& preset, const std::string& presetsFolder, const void* data,
          bool fromFile, size_t size, MessageSink& messages) {
    std::optional<Source> source = Read(data, fromFile, size, messages);
    if (!source) return false;
    std::optional<PatchData> patch = Decode(*source, messages);
    if (!patch) return false;
    // Build and configure every module outside the rack first; the old rack goes only once
    // the whole patch has proved usable.
    Staged staged = Stage(rack, *patch);
    std::string fault = Validate(staged, *patch);
    if (!fault.empty()) {
        Discard(rack, staged);
        messages.ShowMessage("Preset failed", Damaged(fromFile, fault), 600);
        return false;
    }
    // Damaged bindings cost the bindings only: the rack itself is sound.
    std::vector<MidiBinding> bindings;
    std::string bindingsFault;
    // The bindings start where the patch's bytes end. A decode failure clears the list, and its
    // fault is reported only after the commit.
    if (DecodeBindings(source->data + patch->length, source->size - patch->length, bindings,
                       bindingsFault) != DecodeResult::kOk)
        bindings.clear();
    Commit(rack, staged, *patch);
    RestoreBindings(rack, bindings);
    preset.author = patch->author;
    preset.description = patch->description;
    if (fromFile)
        preset.path = source->filePath;
    else
        preset.path = source->relative.empty() || presetsFolder.empty()
                          ? ""
                          : presetsFolder + source->relative;
    preset.loadedFromChunk = !fromFile;

    // Every missing module name gets one line, all in a single message after the rack has loaded.
    if (!staged.missing.empty()) {
        std::string text;
        for (const std::string& name : staged.missing) {
            if (!text.empty()) text += '\n';
            text += name + " failed to load properly or was not found!";
        }
        messages.ShowMessage("Module failed", text, 600);
    }
    if (!bindingsFault.empty())
        messages.ShowMessage("MIDI Learn",
                             "The knobs' MIDI controllers stored with this rack are damaged and "
                             "were not restored:\n" +
                                 Printable(bindingsFault) + ".",
                             600);
    return true;
}

}  // namespace patches

// kovatine-patch: patches as readable JSON and back.
//   dump FILE.srp            prints the patch as JSON
//   build FILE.json OUT.srp  builds the rack in the editor's real model and saves it
// Both run the plug-in's own editor in this process, so every module name, control label and
// cable is checked by the same code that loads patches in a host.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "editor/SynEditor.h"
#include "engine/Kovatine.h"
#include "framework/SharedResources.h"
#include "modules/utility/MissingModule.h"
#include "patches/Patch.h"

using Json = nlohmann::ordered_json;
using patches::CableRecord;
using patches::ModuleRecord;
using patches::PatchData;

namespace {

// `main` prints this and exits with 2 whenever the arguments match neither form.
const char kUsage[] =
    "usage: kovatine-patch dump FILE.srp\n"
    "       kovatine-patch build FILE.json OUT.srp\n";

// Index 0 has no name and is never matched, because every name lookup runs from 1 to 7. `Colour`
// also accepts "grey" for 4.
const char* const kColours[8] = {"", "red", "green", "blue", "gray", "orange", "purple", "midi"};

// Only the version query gets an answer, 2400. Every other opcode returns 0.
VstIntPtr VSTCALL HostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// A plug-in instance in this process, with nothing of the user's configuration that would
// change what is written (default author), and a fixed random sequence (screw positions).
class Instance {
public:
    Instance() : plugin(HostCallback) {
        plugin.open();
        plugin.setSampleRate(48000);
        plugin.setBlockSize(512);
        // Seeding after open and before the editor is fetched keeps the random sequence the same
        // on every run.
        shared::seedRandom(1);
        editor = plugin.Editor();
        editor->options.defaultAuthor.clear();
        editor->options.overwriteAuthor = false;
    }
    // Closing in the destructor means each instance in `Dump`, `Build` and `FreshTags` is closed
    // even when `Throw` unwinds through it.
    ~Instance() { plugin.close(); }

    Kovatine plugin;
    SynEditor* editor = nullptr;
};

// `main` catches this, prints the text and exits with 1.
struct Error {
    std::string text;
};

[[noreturn]] void Throw(const std::string& text) {
    throw Error{text};
}

// Each byte becomes two lowercase digits, high nibble first. For example, byte 0x3c becomes "3c".
std::string Hex(const uint8_t* p, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// This is the inverse of `Hex`, and it also accepts uppercase digits. It throws on odd length or
// any other character, and an empty string gives no bytes.
std::vector<uint8_t> Unhex(const std::string& s, const std::string& what) {
    auto value = [&](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        Throw(what + " is not hexadecimal");
    };
    if (s.size() % 2) Throw(what + " has an odd number of digits");
    std::vector<uint8_t> out;
    for (size_t i = 0; i < s.size(); i += 2)
        out.push_back((uint8_t)(value(s[i]) << 4 | value(s[i + 1])));
    return out;
}

// The shortest decimal that reads back as the same float, as a JSON number.
Json Number(float v) {
    // It tries 6, 7, 8 and then 9 significant digits and keeps the first that `strtof` reads back
    // equal. For example, 0.1f stops at 6 digits as "0.1". The JSON value is then the double
    // parsed from that text, so it prints short.
    char text[32];
    for (int digits = 6; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, (double)v);
        if (std::strtof(text, nullptr) == v) break;
    }
    return Json(std::strtod(text, nullptr));
}

// ---- names of controls and jacks --------------------------------------------------------------
// A control or jack is named by its panel label when no other of its kind in the module has the
// same label, else by "#" and its number (saved-control number, or jack number).

std::vector<CControl*> SavedControls(Module* m) {
    // Collection stops at the first null, so a control's position in the vector is its
    // saved-control number.
    std::vector<CControl*> out;
    for (int i = 0; CControl* c = RackModel::SavedControlOf(m, i); ++i) out.push_back(c);
    return out;
}

// As above, a jack's position here is its jack number within the module.
std::vector<PatchPoint*> Jacks(Module* m) {
    std::vector<PatchPoint*> out;
    for (int i = 0; PatchPoint* j = RackModel::JackOf(m, i); ++i) out.push_back(j);
    return out;
}

// Controls and jacks are named apart: a knob and a jack may share a label.
template <class T>
std::string KeyOf(Module* m, const std::vector<T*>& all, size_t index) {
    // Labels starting with '#' are never used as names, so they cannot clash with numeric keys.
    const char* label = m->PanelLabel(all[index]);
    const bool jack = all[index]->isTypeOf("PatchPoint");
    if (label && *label && label[0] != '#') {
        int same = 0;
        for (T* c : all) {
            const char* l = m->PanelLabel(c);
            if (l && std::strcmp(l, label) == 0 && c->isTypeOf("PatchPoint") == jack) ++same;
        }
        // For example, two knobs both labelled "Level" become "#3" and "#5". A knob and a jack
        // both labelled "Rate" are both named "Rate", because they are counted in separate kinds.
        if (same == 1) return label;
    }
    return "#" + std::to_string(index);
}

template <class T>
size_t IndexOf(Module* m, const std::vector<T*>& all, const std::string& key,
               const std::string& what) {
    // A numeric key must be a whole decimal within range. "#", "#2x" or "#99" on a shorter list
    // skip the label search and throw.
    if (key.size() > 1 && key[0] == '#') {
        char* end = nullptr;
        long n = std::strtol(key.c_str() + 1, &end, 10);
        if (*end == 0 && n >= 0 && (size_t)n < all.size()) return (size_t)n;
    } else {
        // A control key never names a jack, which have keys of their own.
        for (size_t i = 0; i < all.size(); ++i)
            if (KeyOf(m, all, i) == key &&
                (std::is_same_v<T, PatchPoint> || !all[i]->isTypeOf("PatchPoint")))
                return i;
    }
    // `Throw` never returns, so no value is needed after it.
    Throw(what + ": no " + (std::is_same_v<T, PatchPoint> ? "jack" : "control") + " \"" + key +
          "\"");
}

// ---- dump ---------------------------------------------------------------------------------------

// Whether every control has the tag a fresh build of the same modules in the same order gives
// it; then the JSON leaves the tags out.
bool FreshTags(SynEditor* e) {
    // A separate instance builds each module anew, so its tags are the defaults for that module
    // list and order.
    Instance fresh;
    for (int i = 0; i < e->Model().NumModules(); ++i) {
        Module* m = e->Model().modules[i];
        if (patches::IsMissingModule(m)) continue;
        // Every twin goes at 0,0 because its position does not matter. A class that cannot be
        // built makes the tags count as changed, so they are written.
        Module* twin = fresh.editor->Model().NewModule(m->GetName(), m->GetVendorName(), 0, 0);
        if (!twin) return false;
        auto a = SavedControls(m), b = SavedControls(twin);
        if (a.size() != b.size()) return false;
        for (size_t k = 0; k < a.size(); ++k)
            if (!a[k]->isTypeOf("PatchPoint") && a[k]->getTag() != b[k]->getTag()) return false;
    }
    return true;
}

Json DumpModule(Module* m, bool withTags) {
    Json j;
    j["name"] = m->GetName();
    j["vendor"] = m->GetVendorName();
    // The position is the top-left corner of the module's view.
    j["x"] = (int)m->getViewSize().left;
    j["y"] = (int)m->getViewSize().top;
    j["alwaysOn"] = m->alwaysOn;
    j["oversampled"] = m->oversampled;
    j["bandlimit"] = m->bandlimitMode;
    j["clipLevel"] = Number(m->clipLevel);
    // A placeholder module gives back the record it was loaded from, with state and tags as hex.
    // It has no controls to name.
    if (patches::IsMissingModule(m)) {
        const auto& r = static_cast<MissingModule*>(m)->StoredRecord();
        j["missing"] = true;
        j["version"] = r.version;
        j["savedControls"] = r.savedControls;
        j["jacks"] = r.jacks;
        j["state"] = Hex(r.state.data(), r.state.size());
        j["tags"] = Hex(r.tags.data(), r.tags.size());
        return j;
    }
    auto controls = SavedControls(m);
    Json values = Json::object(), tags = Json::object();
    for (size_t i = 0; i < controls.size(); ++i) {
        CControl* c = controls[i];
        if (c->isTypeOf("PatchPoint")) continue;  // jacks show their cables, nothing else
        // The key is computed over the full saved list, which includes jacks, but `KeyOf` counts
        // labels only among its own kind.
        std::string key = KeyOf(m, controls, i);
        values[key] = Number(c->getValue());
        // Any tag that is not a parameter tag is written as null, and `Build` reads null back as
        // `kNoTag`.
        if (withTags) tags[key] = isParameterTag(c->getTag()) ? Json(c->getTag()) : Json(nullptr);
    }
    j["controls"] = values;
    if (withTags) j["tags"] = tags;
    // The first 4 bytes per saved control are the control values, which are already in "controls".
    // Only the tail goes out as extraState. For example, 10 controls and a 52-byte preset write
    // the 12 bytes from offset 40.
    int size = m->GetPresetSize();
    int values4 = 4 * (int)controls.size();
    if (size > values4) {
        std::vector<uint8_t> state((size_t)size);
        m->SavePreset(state.data(), size);
        j["extraState"] = Hex(state.data() + values4, (size_t)(size - values4));
    }
    return j;
}

int Dump(const std::string& path) {
    // The raw bytes are read only to take the version from the first four bytes. The editor loads
    // the patch again from the path.
    std::ifstream f(path, std::ios::binary);
    if (!f) Throw("cannot open " + path);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), {});
    Instance in;
    SynEditor* e = in.editor;
    if (!e->LoadPatch(path.c_str(), true, 0)) {
        std::string why = e->messages.empty() ? "refused" : e->messages.back().text;
        Throw(path + ": " + why);
    }
    // Load messages go to stderr even on success, so stdout holds nothing but the JSON.
    for (const auto& m : e->messages)
        std::fprintf(stderr, "kovatine-patch: %s: %s\n", m.title.c_str(), m.text.c_str());

    Json j;
    j["version"] = patches::GetI32(bytes.data());
    j["rows"] = e->Model().Rows();
    j["oversampling"] = e->Model().OversamplingFactor();
    j["oversamplingFilter"] = e->Model().OversamplingFilter();
    j["author"] = e->preset.author;
    j["description"] = e->preset.description;
    // Tags appear in the output only when at least one differs from a fresh build of the same
    // modules.
    bool withTags = !FreshTags(e);
    Json modules = Json::array();
    for (int i = 0; i < e->Model().NumModules(); ++i)
        modules.push_back(DumpModule(e->Model().modules[i], withTags));
    j["modules"] = modules;
    Json cables = Json::array();
    for (Connection* c = e->Model().FirstCable(); c; c = c->next) {
        // A jack's module is its parent view. The jack is named by its position in that module's
        // jack list.
        auto end = [&](PatchPoint* jack) {
            auto* m = static_cast<Module*>(jack->getParentView());
            auto jacks = Jacks(m);
            size_t index = (size_t)(std::find(jacks.begin(), jacks.end(), jack) - jacks.begin());
            Json p;
            p["module"] = m->rackIndex;
            p["jack"] = KeyOf(m, jacks, index);
            return p;
        };
        Json cable;
        cable["from"] = end(c->output);
        cable["to"] = end(c->input);
        // Colours 1 to 7 are written by name, and any other value as its number.
        cable["colour"] =
            c->colour >= 1 && c->colour <= 7 ? Json(kColours[c->colour]) : Json(c->colour);
        cables.push_back(cable);
    }
    j["cables"] = cables;
    std::printf("%s\n", j.dump(2).c_str());
    return 0;
}

// ---- build --------------------------------------------------------------------------------------

template <class T>
T Get(const Json& j, const char* key, T fallback, const std::string& what) {
    // An absent key gives the fallback. A key that is present but has the wrong type, null
    // included, throws an error naming the key.
    if (!j.contains(key)) return fallback;
    try {
        return j.at(key).get<T>();
    } catch (const nlohmann::json::exception&) {
        Throw(what + ": \"" + key + "\" has the wrong type");
    }
}

// An absent colour gives 0, and `Build` then chooses the colour. An integer outside 1 to 7 or an
// unknown name throws.
int Colour(const Json& j, const std::string& what) {
    if (!j.contains("colour")) return 0;
    const Json& c = j["colour"];
    if (c.is_number_integer()) {
        int n = c.get<int>();
        if (n >= 1 && n <= 7) return n;
    } else if (c.is_string()) {
        for (int i = 1; i <= 7; ++i)
            if (c.get<std::string>() == kColours[i]) return i;
        if (c.get<std::string>() == "grey") return 4;
    }
    Throw(what + ": colour must be 1..7 or red, green, blue, gray, orange, purple, midi");
}

int Build(const std::string& jsonPath, const std::string& outPath) {
    std::ifstream f(jsonPath);
    if (!f) Throw("cannot open " + jsonPath);
    Json j;
    try {
        j = Json::parse(f);
    } catch (const nlohmann::json::exception& ex) {
        Throw(jsonPath + ": " + ex.what());
    }
    if (!j.is_object()) Throw(jsonPath + ": the patch must be a JSON object");
    Instance in;
    SynEditor* e = in.editor;
    // A missing key gives an empty array. A key present with another type is caught by the check
    // that follows.
    const Json modules = j.value("modules", Json::array());
    const Json cables = j.value("cables", Json::array());
    if (!modules.is_array() || !cables.is_array())
        Throw(jsonPath + ": \"modules\" and \"cables\" must be arrays");

    PatchData patch;
    // A rows value of 0, the default, is replaced later by the rows the modules need.
    patch.rows = Get<int>(j, "rows", 0, jsonPath);
    patch.oversamplingFactor = Get<int>(j, "oversampling", 1, jsonPath);
    patch.oversamplingFilter = Get<int>(j, "oversamplingFilter", 1, jsonPath);
    patch.author = Get<std::string>(j, "author", "", jsonPath);
    patch.description = Get<std::string>(j, "description", "", jsonPath);
    // The editor is opened to the maximum row count so a module may go on any allowed row. The
    // saved row count is kept apart in `patch.rows`.
    e->Model().SetRowCount(patches::kMaxRows);

    // Each module is built in the editor as the user would set it up, then recorded.
    std::vector<Module*> built;
    // `ids` and `firstJack` run parallel to `built` and `patch.modules`: entry i belongs to module
    // i.
    std::vector<std::string> ids;
    std::vector<int> firstJack;
    // `x` carries on from module to module, so a module without "x" sits just right of the
    // previous one on the same row.
    int nextJack = 0, x = 0, lastRow = 0;
    for (size_t i = 0; i < modules.size(); ++i) {
        const Json& mj = modules[i];
        std::string name = Get<std::string>(mj, "name", "", jsonPath);
        std::string what = jsonPath + ": module " + std::to_string(i) + " (" + name + ")";
        std::string vendor = Get<std::string>(mj, "vendor", "Dunmarrow", what);
        // The row defaults to the previous module's row, and y defaults to the top of that row. An
        // explicit "y" wins and fixes the row.
        int row = Get<int>(mj, "row", lastRow, what);
        int y = Get<int>(mj, "y", row * patches::kRowHeight, what);
        // Moving to another row resets the running x to 0 before any explicit "x" is read.
        if (y / patches::kRowHeight != lastRow) x = 0;
        x = Get<int>(mj, "x", x, what);
        lastRow = y / patches::kRowHeight;
        if (x < 0 || x >= patches::kRackWidth || y < 0 ||
            y > (patches::kMaxRows - 1) * patches::kRowHeight)
            Throw(what + " lies outside the rack");
        ids.push_back(Get<std::string>(mj, "id", "", what));
        firstJack.push_back(nextJack);

        // A placeholder module is recorded straight from the JSON with no editor module, leaving a
        // null slot in `built`. It advances the jack count by its declared jacks, with negatives
        // counted as 0, and the running x by 48.
        if (Get<bool>(mj, "missing", false, what)) {
            ModuleRecord r;
            r.name = name;
            r.vendor = vendor;
            r.version = Get<int>(mj, "version", 0, what);
            r.savedControls = Get<int>(mj, "savedControls", 0, what);
            r.jacks = Get<int>(mj, "jacks", 0, what);
            r.x = x;
            r.y = y;
            r.oversampled = Get<bool>(mj, "oversampled", true, what);
            r.alwaysOn = Get<bool>(mj, "alwaysOn", false, what);
            r.bandlimit = Get<int>(mj, "bandlimit", -1, what);
            r.hasClipLevel = true;
            r.clipLevel = Get<float>(mj, "clipLevel", 4.f, what);
            r.state = Unhex(Get<std::string>(mj, "state", "", what), what + ": state");
            r.tags = Unhex(Get<std::string>(mj, "tags", "", what), what + ": tags");
            patch.modules.push_back(r);
            built.push_back(nullptr);
            nextJack += std::max(r.jacks, 0);
            x += 48;
            continue;
        }

        Module* m = e->Model().NewModule(name.c_str(), vendor.c_str(), x, y);
        // A null result means no module of that name and vendor could be made.
        if (!m) Throw(what + ": no such module");
        built.push_back(m);
        e->Model().SetAlwaysOn(m, Get<bool>(mj, "alwaysOn", m->alwaysOn, what));
        e->Model().SetModuleOversampled(m, Get<bool>(mj, "oversampled", true, what));
        int bandlimit = Get<int>(mj, "bandlimit", m->bandlimitMode, what);
        // The bandlimit is applied only when it differs from the module's own, and a refused mode
        // throws.
        if (bandlimit != m->bandlimitMode && !e->Model().SetModuleBandlimit(m, bandlimit))
            Throw(what + ": this module offers no bandlimit " + std::to_string(bandlimit));
        float clip = Get<float>(mj, "clipLevel", m->clipLevel, what);
        if (clip != m->clipLevel) {
            // A module's clip level of -1 or below means it offers none. The new level must be
            // above -1, and the `!(clip > -1.f)` form also rejects NaN.
            if (m->clipLevel <= -1.f || !(clip > -1.f))
                Throw(what + ": this module offers no clip level " + std::to_string(clip));
            // The level is passed to an entry and back, so the module gets the level that entry
            // gives, not necessarily `clip` itself.
            m->SetClipLevel(RackModel::ClipLevelOfEntry(RackModel::ClipLevelEntry(clip)));
        }
        auto controls = SavedControls(m);
        const Json values = mj.value("controls", Json::object());
        if (!values.is_object()) Throw(what + ": \"controls\" must be an object");
        for (const auto& [key, value] : values.items()) {
            // A numeric key may land on a jack in the saved list, and the next check rejects it.
            size_t k = IndexOf(m, controls, key, what);
            CControl* c = controls[k];
            if (!value.is_number() || c->isTypeOf("PatchPoint"))
                Throw(what + ": control \"" + key + "\" needs a number");
            float v = value.get<float>();
            // The negated form also rejects NaN, since every comparison with NaN is false.
            if (!(v >= c->getMin() && v <= c->getMax()))
                Throw(what + ": control \"" + key + "\" is out of its range");
            e->Model().SetControl(m->rackIndex, (int)k, v);
        }
        if (mj.contains("extraState")) {
            // The current preset is saved, cut to its 4-byte-per-control values (just set above),
            // given the new tail, and loaded back at the module's own version.
            auto extra = Unhex(Get<std::string>(mj, "extraState", "", what), what + ": extraState");
            int values4 = 4 * (int)controls.size();
            // The buffer is at least `values4` long, so the cut to `values4` never grows it with
            // undefined bytes.
            std::vector<uint8_t> state((size_t)std::max(m->GetPresetSize(), values4));
            m->SavePreset(state.data(), (int)state.size());
            state.resize((size_t)values4);
            state.insert(state.end(), extra.begin(), extra.end());
            m->LoadPreset(state.data(), (int)state.size(), m->GetVersion());
        }
        ModuleRecord r = patches::RecordOf(e->Model(), m, nextJack);
        if (mj.contains("tags")) {
            const Json& tags = mj["tags"];
            if (!tags.is_object()) Throw(what + ": \"tags\" must be an object");
            for (const auto& [key, tag] : tags.items()) {
                size_t k = IndexOf(m, controls, key, what);
                // Null becomes `kNoTag`. An integer must pass `isParameterTag`, and anything else
                // becomes -1 and fails.
                int t = tag.is_null() ? kNoTag : tag.is_number_integer() ? tag.get<int>() : -1;
                if (t != kNoTag && !isParameterTag(t))
                    Throw(what + ": tag of \"" + key + "\" must be 0..999 or null");
                // The tag is copied as 4 raw bytes into slot k of the record's tags, in native
                // byte order.
                std::memcpy(r.tags.data() + 4 * k, &t, 4);
            }
        }
        patch.modules.push_back(r);
        // The next module without "x" starts right after this one's width.
        x += m->getWidth();
    }
    patch.jackTotal = nextJack;
    // The default row count is one past the lowest module's row, and at least 1. For example, a
    // module at y = 2 × `kRowHeight` needs 3 rows.
    int neededRows = 1;
    for (const ModuleRecord& r : patch.modules)
        neededRows = std::max(neededRows, r.y / patches::kRowHeight + 1);
    if (patch.rows == 0) patch.rows = neededRows;

    // A reference is either an index into "modules" or a string equal to a module's non-empty
    // "id". An empty id never matches.
    auto moduleIndex = [&](const Json& ref, const std::string& what) -> size_t {
        if (ref.is_number_integer()) {
            long long n = ref.get<long long>();
            if (n >= 0 && (size_t)n < built.size()) return (size_t)n;
        } else if (ref.is_string()) {
            for (size_t i = 0; i < ids.size(); ++i)
                if (!ids[i].empty() && ids[i] == ref.get<std::string>()) return i;
        }
        Throw(what + ": no module " + ref.dump());
    };
    auto jackNumber = [&](const Json& end, const std::string& what) -> int {
        if (!end.is_object() || !end.contains("module") || !end.contains("jack"))
            Throw(what + " needs {\"module\": ..., \"jack\": ...}");
        size_t mi = moduleIndex(end["module"], what);
        // A string key is used as it stands, and a number n becomes "#n".
        std::string key =
            end["jack"].is_string() ? end["jack"].get<std::string>() : "#" + end["jack"].dump();
        // A placeholder module has no labels, so only "#n" below its declared jack count is
        // accepted.
        if (!built[mi]) {
            int jacks = patch.modules[mi].jacks;
            char* stop = nullptr;
            long n = key.size() > 1 && key[0] == '#' ? std::strtol(key.c_str() + 1, &stop, 10) : -1;
            if (!stop || *stop || n < 0 || n >= jacks) Throw(what + ": no jack \"" + key + "\"");
            return firstJack[mi] + (int)n;
        }
        auto jacks = Jacks(built[mi]);
        // The cable's jack number is the module's first jack number plus the jack's index within
        // the module.
        return firstJack[mi] + (int)IndexOf(built[mi], jacks, key, what);
    };
    for (size_t i = 0; i < cables.size(); ++i) {
        std::string what = jsonPath + ": cable " + std::to_string(i);
        CableRecord c;
        c.output = jackNumber(cables[i].value("from", Json()), what + " from");
        c.input = jackNumber(cables[i].value("to", Json()), what + " to");
        c.colour = Colour(cables[i], what);
        if (c.colour == 0) {
            // MIDI cables are always the MIDI colour; others cycle through the palette.
            bool midi = false;
            for (Module* b : built)
                if (b)
                    for (PatchPoint* p : Jacks(b))
                        if (p->number == c.output) midi = p->signalClass == PatchPoint::kMidiLink;
            // For example, cable 7 without a colour gets 1 + 7 % 6 = 2. A cable from a MIDI output
            // gets 7 whatever its index.
            c.colour = midi ? 7 : 1 + (int)i % 6;
        }
        patch.cables.push_back(c);
    }

    // The rack as a host would load it: the editor's loader checks every record and cable.
    e->Model().DeleteAllModules();
    e->messages.clear();
    std::vector<uint8_t> bytes = patches::Encode(patch);
    std::vector<uint8_t> chunk(1, 0);
    chunk.insert(chunk.end(), bytes.begin(), bytes.end());
    if (!e->LoadPatch(chunk.data(), false, chunk.size()))
        Throw(jsonPath + ": " + (e->messages.empty() ? "refused" : e->messages.back().text));
    for (const auto& m : e->messages)
        std::fprintf(stderr, "kovatine-patch: %s: %s\n", m.title.c_str(), m.text.c_str());
    // Clearing here means a save failure reports only its own message.
    e->messages.clear();
    if (!e->SavePatch(outPath.c_str(), true))
        Throw("cannot write " + outPath +
              (e->messages.empty() ? "" : ": " + e->messages.back().text));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Exactly two or three arguments are accepted. Any other shape prints the usage and exits with
    // 2, and a thrown `Error` exits with 1.
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 2 && args[0] == "dump") return Dump(args[1]);
        if (args.size() == 3 && args[0] == "build") return Build(args[1], args[2]);
    } catch (const Error& e) {
        std::fprintf(stderr, "kovatine-patch: %s\n", e.text.c_str());
        return 1;
    }
    std::fputs(kUsage, stderr);
    return 2;
}

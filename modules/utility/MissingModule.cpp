/*
 * Builds a placeholder panel whose width and jack count come from a stored record. The preset and
 * tag calls hand that record's bytes back exactly as received. Jacks are laid out in columns of
 * eight. The control and jack counts reported come from the record, not from the views that are
 * actually added.
 */
#include "modules/utility/MissingModule.h"

#include <cstring>

#include "framework/PatchPoint.h"
#include "framework/SharedResources.h"

namespace {

constexpr int kJacksPerColumn = 8;
constexpr int kColumnWidth = 36;
// 960 / 36 truncates to 26 columns, so at most 936 pixels of width.
constexpr int kMaxColumns = 960 / kColumnWidth;

// Example: 20 jacks need (20 + 7) / 8 = 3 columns, giving 108 pixels. With no jacks the width is
// clamped to 1 column (36), then raised to the 48-pixel minimum.
int PanelWidth(int jacks) {
    int columns = (jacks + kJacksPerColumn - 1) / kJacksPerColumn;
    columns = columns < 1 ? 1 : (columns > kMaxColumns ? kMaxColumns : columns);
    int width = columns * kColumnWidth;
    return width < 48 ? 48 : width;
}

}  // namespace

MissingModule::MissingModule(Record r, CFrame* frame, CControlListener* l,
                             const HostServices* hostServices)
    : Module(CRect(0, 0, PanelWidth(r.jacks), 291), frame, nullptr, hostServices),
      record(std::move(r)) {
    listener = l;
    // Either-way jacks take a cable from any side; the loader gives each the signal class of
    // the cable it receives.
    const auto& info = shared::jackBitmapInfo(0);
    for (int i = 0; i < record.jacks; ++i) {
        // Past 26 × 8 = 208 jacks, the column wraps to the start. Later jacks are drawn over
        // earlier ones, but each is still a jack of its own.
        int column = (i / kJacksPerColumn) % kMaxColumns;
        int cx = column * kColumnWidth + kColumnWidth / 2;
        // Rows are 30 pixels apart from y = 40, so the eighth row sits at 250 inside the 291-pixel
        // height.
        int cy = 40 + (i % kJacksPerColumn) * 30;
        CRect size(cx - info.frameWidth / 2, cy - info.frameHeight / 2,
                   cx - info.frameWidth / 2 + info.frameWidth,
                   cy - info.frameHeight / 2 + info.frameHeight);
        auto* jack = new PatchPoint(size, l, kNoTag, shared::jackBitmap(0), PatchPoint::kEitherWay,
                                    &services, editor);
        addView(jack);
    }
    ResetPatchPoints(0.f);
    // Runs after the jacks are added, so the counts left set are the record's.
    CountControls();
}

bool MissingModule::isTypeOf(const char* name) const {
    return std::strcmp(name, "MissingModule") == 0 || Module::isTypeOf(name);
}

void MissingModule::CountControls() {
    // Reports the stored number of controls even though none are created.
    numControls = record.savedControls;
    numPatchPoints = record.jacks;
}

void MissingModule::SavePreset(void* buf, int size) {
    // Copies only into a buffer large enough for the whole state. Otherwise, or when the state is
    // empty, the buffer is left untouched.
    if (size >= (int)record.state.size() && !record.state.empty())
        std::memcpy(buf, record.state.data(), record.state.size());
}

void MissingModule::LoadPreset(void* buf, int size, int version) {
    // Any non-negative size is kept, including 0, which leaves an empty state. The version is kept
    // so GetVersion reports it back.
    if (!buf || size < 0) return;
    const auto* p = static_cast<const uint8_t*>(buf);
    record.state.assign(p, p + size);
    record.version = version;
}

void MissingModule::GetControlsTags(int* dst) {
    // The size copied is the byte count that GetControlsTagsSize reports.
    if (!record.tags.empty()) std::memcpy(dst, record.tags.data(), record.tags.size());
}

void MissingModule::SetControlsTags(const int* src, int size) {
    if (!src || size < 0) return;
    // size is taken as a byte count, matching what GetControlsTags copies back.
    const auto* p = reinterpret_cast<const uint8_t*>(src);
    record.tags.assign(p, p + size);
}

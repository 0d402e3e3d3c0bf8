// Stands in for a module whose class this program does not have (a module library that is not
// installed, a built-in class of a later version): it keeps the patch record it came from and
// writes it back unchanged, and it has as many jacks as the record says, so the jack numbering
// of the rest of the rack and every cable to it survive opening and saving the patch.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/Module.h"

class MissingModule : public Module {
public:
    struct Record {
        std::string name;
        std::string vendor;
        int version = 0;
        int savedControls = 0;
        int jacks = 0;
        std::vector<uint8_t> state;
        std::vector<uint8_t> tags;
    };

    MissingModule(Record record, CFrame* frame, CControlListener* listener,
                  const HostServices* services);

    bool isTypeOf(const char* name) const override;
    const char* GetName() override { return record.name.c_str(); }
    int GetNameLen() override { return (int)record.name.size(); }
    const char* GetVendorName() override { return record.vendor.c_str(); }
    int GetVendorNameLen() override { return (int)record.vendor.size(); }
    int GetVersion() override { return record.version; }
    // The stored counts stand, whatever this stand-in's children are.
    void CountControls() override;
    void ResetControlCounts() override { CountControls(); }
    int GetPresetSize() override { return (int)record.state.size(); }
    void SavePreset(void* buf, int size) override;
    void LoadPreset(void* buf, int size, int version) override;
    int GetControlsTagsSize() override { return (int)record.tags.size(); }
    void GetControlsTags(int* dst) override;
    void SetControlsTags(const int* src, int size) override;

    const Record& StoredRecord() const { return record; }

private:
    Record record;
};

// What the library's modules share: the vendor, the panel look drawn in code (a library has
// none of the plug-in's panel images) and the identity every module reports.
#pragma once

#include "sdk/LibraryModule.h"

namespace quillmoor {

constexpr const char* kVendor = "Quillmoor Labs";
constexpr int kWidth = 84;

struct PanelLabel {
    int cx, cy;
    const char* text;
};

struct PanelDesign {
    const char* title;
    const PanelLabel* labels;
    int numLabels;
};

// A panel `width` wide with the title and labels of the design.
CBitmap* DrawPanel(int width, const PanelDesign& design);

// A module of this library named by its panel's title.
class QuillmoorModule : public sdk::LibraryModule {
public:
    QuillmoorModule(const PanelDesign& design, CFrame* frame, CControlListener* listener,
                    const HostServices* services);

    const char* GetName() override { return name; }
    int GetNameLen() override;
    const char* GetVendorName() override { return kVendor; }
    int GetVendorNameLen() override;
    int GetVersion() override { return 1000; }

protected:
    // Last step of every constructor: screws, and the jacks at rest.
    void FinishPanel();

private:
    const char* name;
};

}  // namespace quillmoor

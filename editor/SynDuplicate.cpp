// Selecting modules and duplicating them: one module follows the pointer as a new one does,
// several are laid out as the originals below them with the cables among them.
#include <algorithm>
#include <map>
#include <string>

#include "editor/SynEditor.h"

namespace {

// Selected modules are framed in the editor's accent colour.
constexpr CColor kSelectionColour{240, 138, 36, 255};
// The selection colour at alpha 160 of 255, so the rubber band's outline draws fainter than a
// selected module's frame.
constexpr CColor kBandColour{240, 138, 36, 160};

// Normalises two corners given in any order. For example, a start of (50,80) and an end of (10,20)
// give (10,20,50,80), so a band dragged up or left still has left<=right and top<=bottom.
CRect Band(const CPoint& a, const CPoint& b) {
    return CRect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
}

}  // namespace

// ---- selection ----------------------------------------------------------------------------------

void SynEditor::ToggleSelected(Module* m) {
    // A null module is ignored. Otherwise membership flips, and invalidating the module redraws it
    // so its frame appears or vanishes.
    if (!m) return;
    auto it = std::find(selection.begin(), selection.end(), m);
    if (it == selection.end())
        selection.push_back(m);
    else
        selection.erase(it);
    m->invalid();
}

void SynEditor::ClearSelection() {
    // Each module is invalidated before the list empties, so every old frame is erased on the next
    // draw.
    for (Module* m : selection) m->invalid();
    selection.clear();
}

bool SynEditor::BeginBand(const CPoint& framePoint) {
    // A band starts only on visible rack with no module under the point. Start and end are stored
    // in rack coordinates and begin equal, so the band is empty.
    if (!IsInRackSpace(framePoint)) return false;
    bandActive = true;
    bandStart = bandEnd = FrameToRack(framePoint);
    return true;
}

bool SynEditor::MoveBand(const CPoint& framePoint) {
    if (!bandActive) return false;
    // The old band is united with the new one, so a shrinking band erases its old outline.
    CRect dirty = Band(bandStart, bandEnd);
    bandEnd = FrameToRack(framePoint);
    dirty.unite(Band(bandStart, bandEnd));
    // The 2-pixel margin covers the stroked outline, which reaches past the rectangle's edges.
    dirty.left -= 2;
    dirty.top -= 2;
    dirty.right += 2;
    dirty.bottom += 2;
    // The rack's position plus its child origin turns rack coordinates into the frame coordinates
    // that invalidRect takes.
    dirty.offset(rack->getViewSize().left + rack->getChildOrigin().x,
                 rack->getViewSize().top + rack->getChildOrigin().y);
    frame->invalidRect(dirty);
    return true;
}

bool SynEditor::EndBand(const CPoint& framePoint) {
    if (!bandActive) return false;
    // MoveBand runs while bandActive is still true, because it returns at once once the flag is
    // cleared. This takes the final point and redraws that area.
    MoveBand(framePoint);
    bandActive = false;
    const CRect band = Band(bandStart, bandEnd);
    // Every module touching the band is added, and the existing selection stays, so a band adds to
    // it. No module is added twice.
    for (int i = 0; i < model.modules.Count(); ++i) {
        Module* m = model.modules[i];
        if (m->getViewSize().rectOverlap(band) &&
            std::find(selection.begin(), selection.end(), m) == selection.end())
            selection.push_back(m);
    }
    rack->invalid();
    return true;
}

void SynEditor::DrawSelection(CDrawContext* ctx) {
    ctx->save();
    ctx->setLineWidth(2);
    ctx->setFrameColor(kSelectionColour);
    for (Module* m : selection) {
        const CRect& v = m->getViewSize();
        // The 2-pixel frame is inset by one pixel so the stroke stays inside the module's own
        // rectangle.
        ctx->drawRect(CRect(v.left + 1, v.top + 1, v.right - 1, v.bottom - 1));
    }
    if (bandActive) {
        ctx->setLineWidth(1);
        ctx->setFrameColor(kBandColour);
        ctx->drawRect(Band(bandStart, bandEnd));
    }
    ctx->restore();
}

// ---- duplication --------------------------------------------------------------------------------

void SynEditor::CopyCables(const std::vector<Module*>& originals,
                           const std::vector<Module*>& copies, bool feeds) {
    // Originals and copies pair by index, so both vectors must have the same length and order.
    std::map<const CView*, Module*> copyOf;
    for (size_t i = 0; i < originals.size(); ++i) copyOf[originals[i]] = copies[i];
    // The list changes as cables go in: gather first.
    struct Wire {
        PatchPoint *input, *output;
        int colour;
    };
    std::vector<Wire> wires;
    for (const Connection* c = model.FirstCable(); c; c = c->next) {
        auto* in = static_cast<Module*>(c->input->getParentView());
        auto* out = static_cast<Module*>(c->output->getParentView());
        auto inCopy = copyOf.find(in), outCopy = copyOf.find(out);
        // Only cables that enter a copied module are copied. An output on a copied module maps to
        // the same-numbered jack of its copy. An outside output is kept only when feeds is set, so
        // the copy is fed from the same source.
        if (inCopy == copyOf.end()) continue;
        PatchPoint* input = RackModel::JackOf(inCopy->second, RackModel::JackNumber(in, c->input));
        PatchPoint* output =
            outCopy != copyOf.end()
                ? RackModel::JackOf(outCopy->second, RackModel::JackNumber(out, c->output))
                : (feeds ? c->output : nullptr);
        if (input && output) wires.push_back({input, output, c->colour});
    }
    // Connecting inside the first loop would change the cable list while it is walked.
    for (const Wire& w : wires) model.Connect(w.input, w.output, w.colour);
}

Module* SynEditor::DuplicateModule(Module* m, bool withCables) {
    os::ScopedLock lock(model.ModelLock());
    // Refused while a module or cable drag runs. The history step is opened as moduleStep, so
    // EndModuleStep can end it or discard it on failure.
    if (!m || draggedModule || dragOrigin) return nullptr;
    history.Begin(std::string("Duplicate ") + m->GetName());
    moduleStep = true;
    Module* copy = patches::Copy(model, m);
    if (!copy || !model.InsertModule(copy, 0, 0, false)) {
        if (copy) model.DeleteModule(copy);
        EndModuleStep(true);
        return nullptr;
    }
    if (withCables) CopyCables({m}, {copy}, true);
    return Place(copy);
}

bool SynEditor::DuplicateModules(const std::vector<Module*>& modules, bool withCables) {
    os::ScopedLock lock(model.ModelLock());
    if (modules.empty() || draggedModule || dragOrigin) return false;
    // In rack order, so the copies keep the originals' order among themselves.
    std::vector<Module*> originals(modules);
    std::sort(originals.begin(), originals.end(),
              [](const Module* a, const Module* b) { return a->rackIndex < b->rackIndex; });
    // top starts at the rack's full height and bottom at 0, so the loop finds the smallest top and
    // largest bottom.
    int top = kRowHeight * RackModel::kMaxRows, bottom = 0;
    for (Module* m : originals) {
        top = std::min(top, (int)m->getViewSize().top);
        bottom = std::max(bottom, (int)m->getViewSize().bottom);
    }
    // Rounds the originals' height up to whole rows. With rows of height H, a height of 1.3H gives
    // 2H.
    const int span = (bottom - top + kRowHeight - 1) / kRowHeight * kRowHeight;
    // The first whole-row offset below the originals where every copy stands free.
    auto fits = [&](int dy) {
        for (Module* m : originals) {
            const CRect& r = m->getViewSize();
            if (r.bottom + dy > RackModel::kMaxRows * kRowHeight) return false;
            for (int i = 0; i < model.modules.Count(); ++i) {
                CRect other = model.modules[i]->getViewSize();
                CRect moved = r;
                moved.offset(0, dy);
                if (other.rectOverlap(moved)) return false;
            }
        }
        return true;
    };
    int dy = span;
    while (dy + bottom <= RackModel::kMaxRows * kRowHeight && !fits(dy)) dy += kRowHeight;
    if (dy + bottom > RackModel::kMaxRows * kRowHeight) {
        ShowMessage("Duplicate", "The rack has no room for the copies.", 400);
        return false;
    }
    history.Begin("Duplicate " + std::to_string(originals.size()) + " Modules");
    // The rack grows when the copies reach below its current rows.
    const int rowsNeeded = (bottom + dy + kRowHeight - 1) / kRowHeight;
    if (rowsNeeded > model.Rows()) model.SetRowCount(rowsNeeded);
    std::vector<Module*> copies;
    for (Module* m : originals) {
        Module* copy = patches::Copy(model, m);
        const CRect& r = m->getViewSize();
        // Each copy keeps its original's x and moves down by dy.
        if (!copy || !model.InsertModule(copy, (int)r.left, (int)r.top + dy, false)) {
            if (copy) model.DeleteModule(copy);
            continue;
        }
        copies.push_back(copy);
    }
    // If any copy failed, all copies are deleted and the step is discarded.
    if (copies.size() != originals.size()) {
        // Out of memory or parameter room: nothing half done stays.
        for (Module* c : copies) model.DeleteModule(c);
        history.Discard();
        ShowMessage("Duplicate", "The modules could not be copied.", 400);
        return false;
    }
    // Cables among the copies are always copied. withCables adds those fed from outside.
    CopyCables(originals, copies, withCables);
    history.End();
    // The copies become the selection: the next duplicate builds on them.
    ClearSelection();
    selection = copies;
    frame->invalid();
    return true;
}

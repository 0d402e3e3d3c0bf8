// The editor's window: the views around the rack, opening and closing on the host's request,
// the idle pump, scrolling and snapshots.
#include <cmath>

#include "editor/SynEditor.h"
#include "platform/gui/x11/x11window.h"

namespace {

constexpr CColor kFrameBackground = {21, 23, 26, 255};
constexpr CColor kScreenText = {128, 222, 255, 255};
constexpr int kSidebarPair = 2 * SynEditor::kRowHeight;

// A bitmap view that ignores the mouse.
CView* BitmapView(const CRect& r, const char* bitmapName) {
    auto* v = new CView(r);
    auto* b = new CBitmap(bitmapName);
    v->setBackground(b);
    b->forget();
    v->setMouseEnabled(false);
    return v;
}

// The editor's controls are neither saved nor automatable.
CKickButton* KickButton(const CRect& r, CControlListener* l, const char* bitmapName) {
    auto* b = new CBitmap(bitmapName);
    auto* k = new CKickButton(r, l, kNoTag, r.height(), b);
    b->forget();
    return k;
}

}  // namespace

// ---- menu buttons -----------------------------------------------------------------------------

SynMenuButton::SynMenuButton(const CRect& size, CControlListener* listener, const char* normal,
                             const char* clicked)
    : CControl(size, listener, kNoTag), clickedBitmap(new CBitmap(clicked)) {
    auto* b = new CBitmap(normal);
    setBackground(b);
    b->forget();
}

SynMenuButton::~SynMenuButton() {
    clickedBitmap->forget();
}

CMouseEventResult SynMenuButton::onMouseDown(CPoint&, const int& buttons) {
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    pressed = true;
    invalid();
    // The listener opens the menu; the button shows pressed while it is open.
    if (listener) listener->valueChanged(this);
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

CMouseEventResult SynMenuButton::onMouseUp(CPoint&, const int&) {
    return kMouseEventHandled;
}

void SynMenuButton::release() {
    if (!pressed) return;
    pressed = false;
    invalid();
}

void SynMenuButton::draw(CDrawContext* context) {
    if (context) context->drawBitmap(pressed ? clickedBitmap : getBackground(), size);
    setDirty(false);
}

// ---- building the views -------------------------------------------------------------------------

void SynEditor::BuildChrome() {
    const int height = EditorHeight();
    frame->setBackgroundColor(kFrameBackground);
    frame->addView(BitmapView(CRect(0, 0, kEditorWidth, kTopBarHeight), "topbar2.png"));
    // Side columns: a two-row piece per pair of visible rows, a one-row piece for an odd one.
    for (int x : {0, kEditorWidth - kSideWidth}) {
        int y = kTopBarHeight;
        for (int i = 0; i + 1 < viewableRows; i += 2, y += kSidebarPair)
            frame->addView(
                BitmapView(CRect(x, y, x + kSideWidth, y + kSidebarPair), "sidebar2.png"));
        if (viewableRows % 2)
            frame->addView(
                BitmapView(CRect(x, y, x + kSideWidth, y + kRowHeight), "sidebar2_s.png"));
    }
    frame->addView(BitmapView(CRect(425, 3, 425 + 159, 3 + 35), "title.png"));
    addRowButton = KickButton(CRect(965, 3, 1000, 38), this, "add_row.png");
    frame->addView(addRowButton);
    removeRowButton = KickButton(CRect(927, 3, 962, 38), this, "rem_row.png");
    frame->addView(removeRowButton);
    moduleMenuButton =
        new SynMenuButton(CRect(10, 3, 45, 38), this, "modulemenu.png", "modulemenu_clicked.png");
    frame->addView(moduleMenuButton);

    auto* screen = new CBitmap("preset_screen.png");
    presetName = new CTextLabel(CRect(75, 8, 265, 33), "", screen);
    presetAuthor = new CTextLabel(CRect(75, 8, 265, 33), "", screen);
    screen->forget();
    for (CTextLabel* l : {presetName, presetAuthor}) {
        l->setFontColor(kScreenText);
        l->setFont(12, l == presetName);
        l->setMouseEnabled(false);
        frame->addView(l);
    }
    presetAuthor->setVisible(false);
    frame->addView(BitmapView(CRect(70, 3, 270, 38), "preset_stripes.png"));
    presetMenuButton =
        new SynMenuButton(CRect(70, 3, 270, 38), this, "preset_frame.png", "preset_frame.png");
    frame->addView(presetMenuButton);
    previousPresetButton = KickButton(CRect(273, 3, 291, 38), this, "presetl.png");
    frame->addView(previousPresetButton);
    nextPresetButton = KickButton(CRect(290, 3, 308, 38), this, "presetr.png");
    frame->addView(nextPresetButton);
    mainMenuButton =
        new SynMenuButton(CRect(311, 3, 346, 38), this, "main_menu.png", "main_menu_clicked.png");
    frame->addView(mainMenuButton);

    scrollbar = new CScrollbar(CRect(989, 44, 1004, height - 5), this, kNoTag,
                               model.Rows() * kRowHeight, viewableRows * kRowHeight);
    scrollbar->setFrameColor(CColor{0, 0, 0, 150});
    scrollbar->setScrollerColor(CColor{130, 130, 130, 255});
    scrollbar->setBackgroundColor(kTransparentCColor);
    frame->addView(scrollbar);

    midiPlug = BitmapView(CRect(0, 0, 38, 38), "MIDIplug.png");
    midiPlug->setVisible(false);
    rack->addView(midiPlug);

    cableDragTimer = new CVSTGUITimer(frame, 50, [this](CVSTGUITimer*) { ReplayCableDrag(); });
    moduleDragTimer = new CVSTGUITimer(frame, 50, [this](CVSTGUITimer* t) {
        if (!draggedModule) {
            t->stop();
            return;
        }
        CPoint p = frame->getCurrentMouseLocation();
        int buttons = frame->getCurrentMouseButtons();
        frame->onMouseMoved(p, buttons);
    });
    // The author line shows for 2 seconds every 7.
    presetTimer = new CVSTGUITimer(frame, (int)patches::kAuthorHiddenMs, [this](CVSTGUITimer* t) {
        const bool show = !presetAuthor->isVisible() &&
                          patches::AuthorLineShown(shownPresetAuthor, patches::kAuthorHiddenMs);
        presetAuthor->setVisible(show);
        presetName->setVisible(!show);
        t->setPeriod((int)(show ? patches::kAuthorShownMs : patches::kAuthorHiddenMs));
    });
    RefreshPresetDisplay();
    // Last: drawn over everything else.
    dialog = DialogWindow::create(frame);
}

void SynEditor::RefreshPresetDisplay() {
    if (!presetName) return;
    if (preset.path == shownPresetPath && preset.author == shownPresetAuthor &&
        *presetName->getText())
        return;
    if (preset.path != shownPresetPath && library) {
        // A rack from elsewhere (a host chunk): checked in the library only when it is there.
        if (!library->Current() || library->PathOf(*library->Current()) != preset.path)
            if (!library->Select(preset.path, false)) library->SetCurrent(nullptr);
    }
    shownPresetPath = preset.path;
    shownPresetAuthor = preset.author;
    const patches::PresetLibrary::Entry* current = library ? library->Current() : nullptr;
    const std::string name = preset.path.empty() ? std::string("Untitled")
                             : current           ? current->Text()
                                                 : patches::PresetDisplayName(preset.path);
    presetName->setText(name.c_str());
    presetAuthor->setText(("by " + preset.author).c_str());
    // One character is no author line.
    const bool hasAuthorLine = patches::AuthorLineShown(preset.author, patches::kAuthorHiddenMs);
    presetAuthor->setVisible(false);
    presetName->setVisible(true);
    presetName->invalid();
    presetAuthor->invalid();
    if (!presetTimer) return;
    presetTimer->stop();
    if (hasAuthorLine && HasWindow()) {
        presetTimer->setPeriod((int)patches::kAuthorHiddenMs);
        presetTimer->start();
    }
}

// ---- open, close, idle --------------------------------------------------------------------------

bool SynEditor::open(void* parentWindow, VstIntPtr displayValue) {
    // Drawing reads the views a chunk set on another thread may replace.
    os::ScopedLock lock(model.ModelLock());
    // A second open without a close moves the editor into the new parent.
    if (isOpen()) close();
    AEffGUIEditor::open(parentWindow, displayValue);
    frame->invalid();
    if (!parentWindow) return true;  // restoring a patch without a window: no display at all
    std::string error;
    window = x11::FrameWindow::open(frame, (unsigned long)(uintptr_t)parentWindow,
                                    reinterpret_cast<void*>(displayValue), error);
    if (!window) {
        ShowMessage("Editor", "The editor window could not be opened: " + error, 300);
        AEffGUIEditor::close();
        return false;
    }
    shownPresetPath.clear();
    RefreshPresetDisplay();
    // What happened while the window was closed (a refused chunk, missing modules).
    if (dialog && !dialog->isOpen()) ShowNextMessage();
    window->flush();
    return true;
}

bool SynEditor::onKeyDown(VstKeyCode& key) {
    os::ScopedLock lock(model.ModelLock());
    return AEffGUIEditor::onKeyDown(key);
}

bool SynEditor::onKeyUp(VstKeyCode& key) {
    os::ScopedLock lock(model.ModelLock());
    return AEffGUIEditor::onKeyUp(key);
}

void SynEditor::close() {
    os::ScopedLock lock(model.ModelLock());
    // A popup never outlives the window (its grab goes with it).
    if (frame) frame->closeMenus();
    // A placement the window's closing interrupts is finished as a click would finish it.
    if (draggedModule) FinishModuleDrag();
    EndControlEdit();
    // A drag cannot outlive the pointer that made it.
    CancelCableDrag();
    for (CVSTGUITimer* t : {cableDragTimer, moduleDragTimer, presetTimer})
        if (t) t->stop();
    window.reset();
    if (frame) frame->setSystemWindow(nullptr);
    AEffGUIEditor::close();
}

void SynEditor::idle() {
    if (!window) return;
    // Events, timers and drawing all touch the views: one model lock for the whole pump.
    os::ScopedLock lock(model.ModelLock());
    window->processEvents();
    if (window->isDestroyed()) {
        // The host destroyed its window under ours; wait for its close.
        window.reset();
        return;
    }
    PollFileSelector();
    model.PlanIfWanted();
    RefreshPresetDisplay();
    ReleaseMenuButtons();
    frame->idle();
    window->flush();
}

void SynEditor::Draw(CDrawContext* context) {
    os::ScopedLock lock(model.ModelLock());
    frame->drawRect(context, CRect(0, 0, frame->getWidth(), frame->getHeight()));
}

bool SynEditor::WriteSnapshot(const char* path, std::string& error) {
    COffscreenContext image(frame->getWidth(), frame->getHeight());
    Draw(&image);
    const char* why = nullptr;
    if (!image.writePNG(path, &why)) {
        error = why ? why : "cannot write the image";
        return false;
    }
    return true;
}

// ---- scrolling
// ------------------------------------------------------------------------------------

void SynEditor::AfterRowChange() {
    if (scrollbar) {
        scrollbar->setScrollSize(model.Rows() * kRowHeight);
        scrollbar->invalid();
    }
    PlaceRack();
}

void SynEditor::PlaceRack() {
    const int height = model.Rows() * kRowHeight;
    const int visible = viewableRows * kRowHeight;
    int top = kTopBarHeight;
    if (height > visible) {
        const float v = scrollbar ? scrollbar->getValue() : 0.f;
        top = (int)((float)kTopBarHeight - v * (float)(height - visible));
    }
    const CRect r(kSideWidth, top, kSideWidth + kRackWidth, top + height);
    if (r != rack->getViewSize()) {
        rack->setViewSize(r, false);
        rack->setMouseableArea(r);
    }
    // Everything between the top bar and the window's bottom edge shows something new.
    frame->invalidRect(CRect(kSideWidth, kTopBarHeight, kSideWidth + kRackWidth, EditorHeight()));
}

int SynEditor::AutoScroll(int frameY, float margin, float speed) {
    const int visible = viewableRows * kRowHeight;
    const int range = model.Rows() * kRowHeight - visible;
    // A rack that fits has nothing to scroll (and the step below would divide by zero).
    if (range <= 0 || !scrollbar) return 0;
    float v = scrollbar->getValue();
    float d = (float)frameY - (float)visible - (float)kTopBarHeight - margin;
    if (d >= 1) {
        if (!(v < 1)) return 0;
        v = std::fmin(v + d * speed / (float)range, 1.f);
    } else {
        d = (float)frameY + margin - (float)kTopBarHeight;
        if (!(d < 0) || !(v > 0)) return 0;
        v = std::fmax(v + d * speed / (float)range, 0.f);
    }
    scrollbar->setValue(v);
    scrollbar->invalid();
    PlaceRack();
    return 1;
}

// ---- the pointer
// ----------------------------------------------------------------------------------

CPoint SynEditor::FrameToRack(const CPoint& p) const {
    const CPoint origin = rack->getChildOrigin();
    return CPoint(p.x - origin.x, p.y - origin.y);
}

bool SynEditor::IsInRackSpace(const CPoint& where) const {
    const CRect visible(kSideWidth, kTopBarHeight, kSideWidth + kRackWidth, EditorHeight());
    return visible.pointInside(where) && rack->getViewSize().pointInside(where) &&
           !ModuleAtFramePoint(where);
}

Module* SynEditor::ModuleAtFramePoint(const CPoint& where) const {
    const CRect visible(kSideWidth, kTopBarHeight, kSideWidth + kRackWidth, EditorHeight());
    if (!visible.pointInside(where)) return nullptr;
    CView* v = rack->getViewAt(where, false);
    return v && v->isTypeOf("Module") ? static_cast<Module*>(v) : nullptr;
}

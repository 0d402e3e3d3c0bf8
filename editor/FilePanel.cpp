/*
 * Browses folders for a preset file inside the editor, built like the dialog: a title, the current
 * folder's path, a scrolling list, a name field in save mode, then OK and Cancel. The list is not
 * made of views. Rows (".." first, then non-hidden subfolders, then *.srp files) live in `rows`,
 * and drawOverChildren paints those from firstRow on, while rowAt and rowRect map positions to
 * rows. Clicks, keys and the wheel all go through select, activate, confirm and cancel. answer is
 * their only way out: it closes the panel, then passes the chosen path, or "" on cancel, to the
 * callback.
 */
#include "editor/FilePanel.h"

#include <algorithm>
#include <cmath>

#include "platform/os/files.h"

namespace {

constexpr CColor kPathText{180, 180, 180, 255};
constexpr CColor kRowText{230, 230, 230, 255};

// Always row 0 of the list, even at the root; activating it goes up a folder.
const char kParentRow[] = "..";

// The name field hands the panel's own keys on, so the list works while the user types.
class NameField : public CTextEdit {
public:
    NameField(const CRect& size, FilePanel* panel, const char* text)
        : CTextEdit(size, nullptr, kDialogFieldTag, text), panel(panel) {}

    // Navigation and confirm keys go to the panel, every other key edits the name.
    int onKeyDown(CKeyCode& key) override {
        return PanelKey(key) ? panel->onKeyDown(key) : CTextEdit::onKeyDown(key);
    }
    int onKeyUp(CKeyCode& key) override {
        return PanelKey(key) ? panel->onKeyUp(key) : CTextEdit::onKeyUp(key);
    }

    static bool PanelKey(const CKeyCode& key) {
        switch (key.virt) {
            case kVKeyUp:
            case kVKeyDown:
            case kVKeyReturn:
            case kVKeyEnter:
            case kVKeyEscape:
                return true;
            default:
                return false;
        }
    }

private:
    FilePanel* panel;
};

// "" becomes "/"; a path already ending in '/' is returned unchanged.
std::string WithSeparator(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

// The folder above `folder` (which ends with a separator); the root is its own parent.
std::string ParentOf(const std::string& folder) {
    // The trailing separator is stripped before os::folderOf, so "/a/b/" asks for the folder of
    // "/a/b".
    if (folder.size() <= 1) return "/";
    return os::folderOf(folder.substr(0, folder.size() - 1));
}

// The end of `text` that fits `width`, led by an ellipsis when something was cut.
std::string TailThatFits(CDrawContext* context, const std::string& text, double width) {
    if (context->getStringWidth(text.c_str()) <= width) return text;
    // Drops leading characters one at a time, so the first fit found is the longest tail that
    // fits.
    for (size_t from = 1; from < text.size(); ++from) {
        // Whole UTF-8 characters only.
        if ((static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) continue;
        const std::string cut = "\xE2\x80\xA6" + text.substr(from);
        if (context->getStringWidth(cut.c_str()) <= width) return cut;
    }
    // "" when not even the last character fits after the ellipsis.
    return {};
}

}  // namespace

FilePanel* FilePanel::create(CFrame* frame) {
    if (!frame) return nullptr;
    auto* panel = new FilePanel(frame, DialogDimLayer::addTo(frame));
    frame->addView(panel);
    return panel;
}

FilePanel::FilePanel(CFrame* frame, DialogDimLayer* dimLayer)
    : CViewContainer(CRect(), frame), dim(dimLayer) {
    // Keeps the shared dimming layer alive while the panel exists; released in the destructor.
    if (dim) dim->remember();
    setBackgroundColor(DialogWindow::kBackground);
    setVisible(false);
}

FilePanel::~FilePanel() {
    if (dim) dim->forget();
}

// In panel coordinates: kVisibleRows rows of L, starting 3 + 2L + 10 down (51 with L = 19).
CRect FilePanel::listRect() const {
    const int L = DialogWindow::lineHeight();
    const int top = 3 + 2 * L + 10;
    return CRect(6, top, kWidth - 6, top + kVisibleRows * L);
}

// Unlike listRect, in frame coordinates; drawOverChildren shifts it back.
CRect FilePanel::pathRect() const {
    const int L = DialogWindow::lineHeight();
    CRect r(6, 3 + L + 4, kWidth - 6, 3 + 2 * L + 4);
    r.offset(size.left, size.top);
    return r;
}

void FilePanel::show(CFileSelector::Kind k, const char* title, const std::string& start,
                     const std::string& name, OnClose callback) {
    if (open) close();
    CFrame* frame = getFrame();
    if (!frame) return;
    kind = k;
    onClose = std::move(callback);
    pressedButton = -1;

    const int L = DialogWindow::lineHeight();
    const CRect list = listRect();
    int y = list.bottom + 8;
    // Only saving needs a name field; it sits 8 pixels below the list.
    if (kind == CFileSelector::Kind::kSave) {
        nameField = new NameField(CRect(6, y, kWidth - 6, y + L), this, name.c_str());
        nameField->setFont(DialogWindow::kFontSize);
        nameField->setBackColor(DialogWindow::kButtonBack);
        y += L + 8;
    }
    y += 4;
    // The buttons' row is at y, with an 8-pixel margin below it.
    const int height = y + L + 8;
    CRect box(0, 0, kWidth, height);
    box.offset((frame->getWidth() - kWidth) / 2, (frame->getHeight() - height) / 2);
    setViewSize(box);
    setMouseableArea(box);

    titleLabel = new CTextLabel(CRect(3, 3, kWidth - 3, 3 + L), title);
    titleLabel->setFont(DialogWindow::kFontSize);
    titleLabel->setBackColor(DialogWindow::kTitleBack);
    addView(titleLabel);
    if (nameField) addView(nameField);
    // "OK" then "Cancel", right-aligned as the dialog's buttons.
    const int step = static_cast<int>((kWidth - 6) * 0.5 / 3);
    const char* texts[2] = {"OK", "Cancel"};
    for (int i = 0; i < 2; ++i) {
        const int shift = (1 - i) * step;
        buttons[i] = new CTextLabel(CRect(kWidth - 3 - step - shift, y, kWidth - 6 - shift, y + L),
                                    texts[i]);
        buttons[i]->setFont(DialogWindow::kFontSize);
        buttons[i]->setBackColor(DialogWindow::kButtonBack);
        addView(buttons[i]);
    }

    // Cleared so enterFolder does not take `start` as coming up from the last folder shown.
    folder.clear();
    enterFolder(start);
    if (dim) {
        // Alpha 0: nothing visibly dims, but the layer still blocks the editor.
        dim->setColor(CColor{0, 0, 0, 0});
        dim->setVisible(true);
        dim->invalid();
    }
    open = true;
    setVisible(true);
    // Keys reach the name field when saving, otherwise the panel itself.
    frame->setFocusView(keyTarget());
    invalid();
}

void FilePanel::close() {
    CFrame* frame = getFrame();
    if (frame && frame->getFocusView() == this) frame->setFocusView(nullptr);
    removeAll(true);
    titleLabel = nullptr;
    nameField = nullptr;
    buttons[0] = buttons[1] = nullptr;
    pressedButton = -1;
    rows.clear();
    selection = -1;
    firstRow = 0;
    open = false;
    if (dim) dim->setVisible(false);
    setVisible(false);
    if (frame) frame->invalid();
}

void FilePanel::enterFolder(const std::string& path) {
    // An empty path means the root. Missing folders are climbed until one exists; the root itself
    // is never checked.
    std::string next = WithSeparator(path.empty() ? std::string("/") : path);
    while (next.size() > 1 && !os::folderExists(next)) next = ParentOf(next);
    // Coming up from a subfolder, that subfolder stays selected.
    std::string from;
    // When the old folder lies under the new one, the first name past the shared prefix is the
    // child just left: "/a/b/c/" entering "/a/" gives "b".
    if (folder.size() > next.size() && folder.compare(0, next.size(), next) == 0) {
        from = folder.substr(next.size());
        from = from.substr(0, from.find('/'));
    }
    folder = next;
    rows.assign(1, Row{kParentRow, true});
    for (const std::string& name : os::listFolders(folder))
        if (name[0] != '.') rows.push_back(Row{name, true});
    for (const std::string& name : os::listFiles(folder, "*.srp")) rows.push_back(Row{name, false});
    selection = -1;
    firstRow = 0;
    // Row 0 is skipped; select also scrolls the found row into view.
    for (size_t i = 1; i < rows.size() && !from.empty(); ++i)
        if (rows[i].folder && rows[i].name == from) select(static_cast<int>(i));
    invalid();
}

void FilePanel::select(int row) {
    const int n = static_cast<int>(rows.size());
    // -1 clears the selection. The view scrolls just enough: selecting row firstRow + kVisibleRows
    // moves firstRow up by one.
    selection = std::clamp(row, -1, n - 1);
    if (selection >= 0) {
        if (selection < firstRow) firstRow = selection;
        if (selection >= firstRow + kVisibleRows) firstRow = selection - kVisibleRows + 1;
        // Saving over a preset starts from its name.
        if (nameField && !rows[(size_t)selection].folder) {
            nameField->setText(rows[(size_t)selection].name.c_str());
            nameField->invalid();
        }
    }
    invalid();
}

void FilePanel::activate(int row) {
    if (row < 0 || row >= static_cast<int>(rows.size())) return;
    const Row& r = rows[(size_t)row];
    if (r.folder) {
        // `folder` always ends in '/', so appending the name gives the subfolder's path.
        enterFolder(row == 0 ? ParentOf(folder) : folder + r.name);
        return;
    }
    const std::string path = CFileSelector::checkedPath(folder + r.name, kind);
    // An empty checked path leaves the panel open.
    if (!path.empty()) answer(path);
}

void FilePanel::confirm() {
    if (!open) return;
    // The selected row acts when it is a folder or when there is no name field (opening). Opening
    // with nothing selected does nothing.
    if (selection >= 0 && (rows[(size_t)selection].folder || !nameField)) {
        activate(selection);
        return;
    }
    if (!nameField) return;
    const std::string name = nameField->getText();
    if (name.empty()) return;
    // A name starting with '/' is taken as a full path, anything else as relative to the shown
    // folder.
    const std::string path =
        CFileSelector::checkedPath(name[0] == '/' ? name : folder + name, kind);
    if (!path.empty()) answer(path);
}

void FilePanel::cancel() {
    if (open) answer(std::string());
}

void FilePanel::answer(const std::string& path) {
    // Taken out before close so the callback still runs once the panel is closed, and a show it
    // calls can set a new onClose.
    OnClose callback = std::move(onClose);
    onClose = nullptr;
    close();
    if (callback) callback(path);
}

void FilePanel::scrollBy(int count) {
    // firstRow ranges from 0 to rows minus visible rows, and stays 0 when everything fits.
    const int last = std::max(0, static_cast<int>(rows.size()) - kVisibleRows);
    const int first = std::clamp(firstRow + count, 0, last);
    if (first == firstRow) return;
    firstRow = first;
    invalid();
}

CRect FilePanel::rowRect(int row) const {
    // An empty rect for rows scrolled out of view or past the end; the others are in frame
    // coordinates.
    if (row < firstRow || row >= firstRow + kVisibleRows || row >= static_cast<int>(rows.size()))
        return CRect();
    const int L = DialogWindow::lineHeight();
    const CRect list = listRect();
    CRect r(list.left, list.top + (row - firstRow) * L, list.right,
            list.top + (row - firstRow + 1) * L);
    r.offset(size.left, size.top);
    return r;
}

CTextLabel* FilePanel::getButton(int index) const {
    return index == 0 || index == 1 ? buttons[index] : nullptr;
}

CView* FilePanel::keyTarget() {
    return nameField ? static_cast<CView*>(nameField) : this;
}

int FilePanel::rowAt(const CPoint& local) const {
    const CRect list = listRect();
    if (!list.pointInside(local)) return -1;
    // Rows follow from the offset below the list top; clicks in the empty space under the last row
    // give -1.
    const int row = firstRow + (local.y - list.top) / DialogWindow::lineHeight();
    return row < static_cast<int>(rows.size()) ? row : -1;
}

int FilePanel::buttonAt(const CPoint& local) const {
    for (int i = 0; i < 2; ++i)
        if (buttons[i] && buttons[i]->getViewSize().pointInside(local)) return i;
    return -1;
}

CMouseEventResult FilePanel::onMouseDown(CPoint& where, const int& mouseButtons) {
    if (!open) return kMouseEventNotHandled;
    const CPoint local = toChildren(where);
    CMouseEventResult result = kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    // Other mouse buttons are consumed without effect.
    if (!(mouseButtons & kLButton)) return result;
    if (const int b = buttonAt(local); b >= 0) {
        pressedButton = b;
        buttons[b]->setBackColor(DialogWindow::kTitleBack);
        buttons[b]->invalid();
        result = kMouseEventHandled;
    } else if (const int row = rowAt(local); row >= 0) {
        // A second click on the selected row (a double click is one) acts on it.
        if (row == selection) {
            activate(row);
        } else {
            select(row);
        }
    } else {
        // Elsewhere the children, such as the name field, get the press.
        const CMouseEventResult r = CViewContainer::onMouseDown(where, mouseButtons);
        if (mouseDownTaken(r)) result = r;
    }
    // The keys stay with the panel whatever was clicked.
    CFrame* frame = getFrame();
    // Only when the click left no focus; a focused name field keeps it.
    if (open && frame && !frame->getFocusView()) frame->setFocusView(keyTarget());
    return result;
}

CMouseEventResult FilePanel::onMouseMoved(CPoint& where, const int& mouseButtons) {
    // While OK or Cancel is held, moves go nowhere.
    if (pressedButton >= 0) return kMouseEventHandled;
    return CViewContainer::onMouseMoved(where, mouseButtons);
}

CMouseEventResult FilePanel::onMouseUp(CPoint& where, const int& mouseButtons) {
    if (pressedButton < 0) return CViewContainer::onMouseUp(where, mouseButtons);
    const int b = pressedButton;
    pressedButton = -1;
    buttons[b]->setBackColor(DialogWindow::kButtonBack);
    buttons[b]->invalid();
    // Released off the button: nothing happens.
    if (buttonAt(toChildren(where)) != b) return kMouseEventHandled;
    if (b == 0) {
        confirm();
    } else {
        cancel();
    }
    return kMouseEventHandled;
}

bool FilePanel::onWheel(const CPoint&, float distance, const int&) {
    if (!open) return false;
    // Wheel up (positive) shows rows further up, three a notch.
    if (std::isfinite(distance)) scrollBy(-static_cast<int>(std::lround(distance * 3)));
    return true;
}

int FilePanel::onKeyDown(CKeyCode& key) {
    if (!open) return -1;
    const int n = static_cast<int>(rows.size());
    switch (key.virt) {
        case kVKeyUp:
            // Up with no selection jumps to the last row and stops at row 0; Down from none
            // selects row 0 and stops at the last. `rows` always holds "..", so n is at least 1.
            select(selection < 0 ? n - 1 : std::max(selection - 1, 0));
            return 1;
        case kVKeyDown:
            select(std::min(selection + 1, n - 1));
            return 1;
        case kVKeyReturn:
        case kVKeyEnter:
            confirm();
            return 1;
        case kVKeyEscape:
            cancel();
            return 1;
        default:
            // -1 leaves other keys unhandled.
            return -1;
    }
}

int FilePanel::onKeyUp(CKeyCode& key) {
    // Key-ups of the panel's keys are consumed while open, matching their key-downs.
    return open && NameField::PanelKey(key) ? 1 : -1;
}

void FilePanel::drawOverChildren(CDrawContext* context) {
    if (!open || !context) return;
    const int L = DialogWindow::lineHeight();
    context->save();
    context->setDrawMode(kAntiAliasing);
    context->setFont(DialogWindow::kFontSize);
    // The folder, its end kept when it is too long.
    CRect path = pathRect();
    // This drawing uses the panel's own coordinates, as listRect does.
    path.offset(-size.left, -size.top);
    context->setFontColor(kPathText);
    context->drawString(TailThatFits(context, folder, path.width()).c_str(), path, kTextLeft);

    const CRect list = listRect();
    context->setFillColor(DialogWindow::kButtonBack);
    context->fillRect(list);
    // Clipped so long names do not draw past the list.
    context->clipRect(list);
    const int last = std::min(static_cast<int>(rows.size()), firstRow + kVisibleRows);
    for (int i = firstRow; i < last; ++i) {
        const CRect r(list.left, list.top + (i - firstRow) * L, list.right,
                      list.top + (i - firstRow + 1) * L);
        if (i == selection) {
            context->setFillColor(kSelected);
            context->fillRect(r);
        }
        context->setFontColor(i == selection ? kSelectedText : kRowText);
        const Row& row = rows[(size_t)i];
        // Folders other than ".." get a trailing '/' so they stand out from presets.
        const std::string text = row.folder && i > 0 ? row.name + "/" : row.name;
        context->drawString(text.c_str(), CRect(r.left + 6, r.top, r.right - 6, r.bottom),
                            kTextLeft);
    }
    context->restore();
}

bool FilePanel::isTypeOf(const char* type) const {
    // Answers to its own type name, then to everything its base class answers to.
    return typeIs(type, "FilePanel") || CViewContainer::isTypeOf(type);
}

/*
 * Runs the modal dialog declared beside it. show lays out a title row, an optional wrapped
 * message, captioned text fields and right-aligned buttons in a box centred on the frame, and
 * makes the dimming layer beneath it visible. A left press on a button records it in pressedButton
 * and paints it pressed. Moves are swallowed until release, and a release on the same button hands
 * its index to onClose, or closes the dialog when there is none. close releases every child and
 * nulls the pointers to them, so the getters return null until the next show. The dimming layer is
 * held from construction to destruction through remember and forget.
 */
#include "editor/DialogWindow.h"

#include <algorithm>

namespace {

// Text colour of fields made read-only through editableFlags in show.
constexpr CColor kReadOnlyFont{180, 180, 180, 255};

// A message over several lines, each line an equal share of the label's height.
class MessageLabel : public CTextLabel {
public:
    // At least one line, so the division in draw never divides by zero.
    MessageLabel(const CRect& size, const char* text, int lines)
        : CTextLabel(size, text), lineCount(std::max(lines, 1)) {}

    void draw(CDrawContext* context) override {
        if (context) {
            context->save();
            // Lines that wrapLines produces beyond lineCount fall below the label and are cut off
            // here.
            context->clipRect(size);
            context->setDrawMode(kAntiAliasing);
            context->setFont(fontSize, fontBold);
            context->setFontColor(fontColor);
            const CTextAlign align = horiAlign == kCenterText ? kTextCenter : kTextLeft;
            // Only the width matters for wrapping: the label's width less a 3-pixel margin on each
            // side; the top and bottom are set per line below.
            CRect r(size.left + 3, size.top, size.right - 3, size.top);
            const std::vector<std::string> lines = wrapLines(context, text, r.width());
            for (size_t i = 0; i < lines.size(); ++i) {
                r.top = size.top + static_cast<int>(i) * size.height() / lineCount;
                r.bottom = size.top + static_cast<int>(i + 1) * size.height() / lineCount;
                context->drawString(lines[i].c_str(), r, align);
            }
            context->restore();
        }
        // Cleared even without a context, so the label is not asked to redraw again.
        setDirty(false);
    }

private:
    int lineCount;
};

// Null array or null entry gives "". When an array is given, it must hold an entry for every index
// the caller's count reaches.
const char* textAt(const char* const* texts, int index) {
    return texts && texts[index] ? texts[index] : "";
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// DialogDimLayer

void DialogDimLayer::draw(CDrawContext* context) {
    // A fully transparent layer draws nothing but still takes the mouse below.
    if (context && color.alpha) {
        context->setFillColor(color);
        context->fillRect(size);
    }
    setDirty(false);
}

DialogDimLayer* DialogDimLayer::addTo(CFrame* frame) {
    // Sized to the frame as it is when added.
    auto* dim = new DialogDimLayer(CRect(0, 0, frame->getWidth(), frame->getHeight()));
    dim->setVisible(false);
    frame->addView(dim);
    return dim;
}

// The press is consumed and no moves or release follow for it, so nothing under the layer reacts.
CMouseEventResult DialogDimLayer::onMouseDown(CPoint&, const int&) {
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

CMouseEventResult DialogDimLayer::onMouseMoved(CPoint&, const int&) {
    return kMouseEventHandled;
}

bool DialogDimLayer::onWheel(const CPoint&, float, const int&) {
    return true;
}

// Each newline-separated segment is split at single spaces. A word joins the current line unless
// the joined text would be wider than `width`. Because the loop runs while start <= size, empty
// text gives one empty line and a trailing newline gives a final empty line. For example, "a b\nc"
// gives segments "a b" and "c".
std::vector<std::string> wrapLines(CDrawContext* context, const std::string& text, double width) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line;
        size_t word = start;
        while (word < end) {
            size_t next = text.find(' ', word);
            if (next == std::string::npos || next > end) next = end;
            const std::string w = text.substr(word, next - word);
            const std::string joined = line.empty() ? w : line + " " + w;
            // The first word of a line is always kept, even when it alone is wider than `width`;
            // words are never broken.
            if (!line.empty() && context->getStringWidth(joined.c_str()) > width) {
                lines.push_back(line);
                line = w;
            } else {
                line = joined;
            }
            word = next + 1;
        }
        // Pushed even when empty, so blank lines between two newlines are kept.
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// ---------------------------------------------------------------------------------------------
// DialogWindow

DialogWindow* DialogWindow::create(CFrame* frame) {
    // The layer is added first so the dialog sits above it in the frame.
    if (!frame) return nullptr;
    auto* dialog = new DialogWindow(frame, DialogDimLayer::addTo(frame));
    frame->addView(dialog);
    return dialog;
}

DialogWindow::DialogWindow(CFrame* frame, DialogDimLayer* dimLayer)
    : CViewContainer(CRect(), frame), dim(dimLayer) {
    // Holds a reference so the layer outlives any release by the frame while this dialog exists.
    if (dim) dim->remember();
    setBackgroundColor(kBackground);
    setVisible(false);
}

DialogWindow::~DialogWindow() {
    if (dim) dim->forget();
}

int DialogWindow::lineHeight() {
    // 1.6 x 12 = 19.2, truncated to 19 pixels.
    return static_cast<int>(1.6 * kFontSize);
}

CTextLabel* DialogWindow::addLabel(const CRect& rect, const char* text, CHoriTxtAlign align) {
    auto* label = new CTextLabel(rect, text);
    label->setFont(kFontSize);
    label->setHoriAlign(align);
    label->setTransparency(true);
    addView(label);
    return label;
}

void DialogWindow::show(int width, const char* title, const char* message, int messageLines,
                        int messageAlignment, int nFields, const char* const* fieldCaptions,
                        const char* const* fieldTexts, int nButtons, const char* const* buttonTexts,
                        uint8_t dimAlpha, OnClose callback, const unsigned char* editableFlags) {
    // Any open content is dropped first; the previous onClose is not called.
    if (open) close();
    CFrame* frame = getFrame();
    // Without a frame nothing changes, not even the callback.
    if (!frame) return;
    onClose = std::move(callback);
    fieldCount = std::clamp(nFields, 0, kMaxFields);
    buttonCount = std::clamp(nButtons, 0, kMaxButtons);
    pressedButton = -1;

    width = std::max(width, 12);
    const int L = lineHeight();
    const bool hasMessage = message && *message;
    const int lines = std::max(messageLines, 1);
    // With a message the height is ((lines-1) x 0.68 + 3 x fields + 6) x L, otherwise (3 x fields
    // + 4) x L. With L = 19, 2 lines and 1 field: 9.68 x 19 = 183.92, giving 183; with no message
    // and 1 field: 7 x 19 = 133.
    const int height = hasMessage ? static_cast<int>(((lines - 1) * 0.68 + 3 * fieldCount + 6) * L)
                                  : L * (3 * fieldCount + 4);
    CRect box(0, 0, width, height);
    box.offset((frame->getWidth() - width) / 2, (frame->getHeight() - height) / 2);
    setViewSize(box);
    setMouseableArea(box);

    titleLabel = addLabel(CRect(3, 3, width - 3, 3 + L), title, kCenterText);
    titleLabel->setTransparency(false);
    titleLabel->setBackColor(kTitleBack);

    // Rows below a message start lower by 0.68 L for each line past the first.
    double y = 3;
    if (hasMessage) {
        // With L = 19 and 2 lines the label spans 25 to 71: it starts 8 pixels higher and grows
        // L-4 for each line.
        messageLabel = new MessageLabel(
            CRect(6, 3 + 2 * L - 8 * lines, width - 6, 3 + 2 * L + lines * (L - 4)), message,
            lines);
        messageLabel->setFont(kFontSize);
        messageLabel->setTransparency(true);
        messageLabel->setHoriAlign(messageAlignment == 1 ? kCenterText : kLeftText);
        addView(messageLabel);
        y += 2 * L + (lines - 1) * 0.68 * L;
    }
    for (int i = 0; i < fieldCount; ++i) {
        // Each field takes a 2L gap, then a caption row of L, then the edit row. y ends at the
        // edit row's top, so the next caption starts L below the previous field's bottom.
        y += 2 * L;
        captions[i] =
            addLabel(CRect(6, (int)y, width - 6, (int)y + L), textAt(fieldCaptions, i), kLeftText);
        y += L;
        auto* field = new CTextEdit(CRect(6, (int)y, width - 6, (int)y + L), nullptr,
                                    kDialogFieldTag, textAt(fieldTexts, i));
        field->setFont(kFontSize);
        field->setBackColor(kButtonBack);
        // editableFlags, when given, is read for every field index up to fieldCount.
        if (editableFlags && !editableFlags[i]) {
            field->setReadOnly(true);
            field->setMouseEnabled(false);
            field->setFontColor(kReadOnlyFont);
        }
        fields[i] = field;
        addView(field);
    }
    y += 2.5 * L;
    // Each button is about a sixth of the width and buttons pack to the right edge. At width 300,
    // step is 294 x 0.5 / 3 = 49; with two buttons, button 0 spans 199 to 245 and button 1 spans
    // 248 to 294.
    const int step = static_cast<int>((width - 6) * 0.5 / 3);
    for (int i = 0; i < buttonCount; ++i) {
        const int shift = (buttonCount - 1 - i) * step;
        buttonViews[i] =
            addLabel(CRect(width - 3 - step - shift, (int)y, width - 6 - shift, (int)y + L),
                     textAt(buttonTexts, i), kCenterText);
        buttonViews[i]->setTransparency(false);
        paintButton(i, false);
    }

    if (dim) {
        dim->setColor(CColor{0, 0, 0, dimAlpha});
        dim->setVisible(true);
        dim->invalid();
    }
    open = true;
    setVisible(true);
    invalid();
}

void DialogWindow::close() {
    // The children are released, so every pointer to them is nulled below, not left dangling.
    removeAll(true);
    titleLabel = nullptr;
    messageLabel = nullptr;
    std::fill(std::begin(captions), std::end(captions), nullptr);
    std::fill(std::begin(fields), std::end(fields), nullptr);
    std::fill(std::begin(buttonViews), std::end(buttonViews), nullptr);
    fieldCount = 0;
    buttonCount = 0;
    pressedButton = -1;
    open = false;
    if (dim) dim->setVisible(false);
    setVisible(false);
    // Redraws the whole frame, since the dialog and the dimming layer both disappear.
    if (CFrame* frame = getFrame()) frame->invalid();
}

const char* DialogWindow::getFieldText(int index) const {
    const CTextEdit* field = getField(index);
    return field ? field->getText() : "";
}

CTextLabel* DialogWindow::getCaption(int index) const {
    return index >= 0 && index < fieldCount ? captions[index] : nullptr;
}

CTextEdit* DialogWindow::getField(int index) const {
    return index >= 0 && index < fieldCount ? fields[index] : nullptr;
}

CTextLabel* DialogWindow::getButton(int index) const {
    return index >= 0 && index < buttonCount ? buttonViews[index] : nullptr;
}

int DialogWindow::buttonAt(const CPoint& local) const {
    for (int i = 0; i < buttonCount; ++i) {
        // `local` is in the dialog's child coordinates, as toChildren gives.
        if (buttonViews[i]->getViewSize().pointInside(local)) return i;
    }
    return -1;
}

void DialogWindow::paintButton(int index, bool pressed) {
    buttonViews[index]->setBackColor(pressed ? kTitleBack : kButtonBack);
    buttonViews[index]->invalid();
}

CMouseEventResult DialogWindow::onMouseDown(CPoint& where, const int& buttons) {
    if (!open) return kMouseEventNotHandled;
    // Only the left mouse button can press a button.
    const int b = (buttons & kLButton) ? buttonAt(toChildren(where)) : -1;
    if (b >= 0) {
        pressedButton = b;
        paintButton(b, true);
        return kMouseEventHandled;
    }
    // Modal: a press on the dialog never reaches the editor below.
    const CMouseEventResult r = CViewContainer::onMouseDown(where, buttons);
    // A child's result stands when it counts as taken; otherwise the press is still consumed.
    return mouseDownTaken(r) ? r : kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

CMouseEventResult DialogWindow::onMouseMoved(CPoint& where, const int& buttons) {
    // While a button is held, moves do not reach the fields.
    if (pressedButton >= 0) return kMouseEventHandled;
    return CViewContainer::onMouseMoved(where, buttons);
}

CMouseEventResult DialogWindow::onMouseUp(CPoint& where, const int& buttons) {
    // With no button held, the release goes to the children, such as the text fields.
    if (pressedButton < 0) return CViewContainer::onMouseUp(where, buttons);
    const int b = pressedButton;
    pressedButton = -1;
    paintButton(b, false);
    // Releasing off the pressed button cancels it.
    if (!buttonViews[b]->getViewSize().pointInside(toChildren(where))) return kMouseEventHandled;
    // The callback may show another dialog, replacing the one it was called from.
    remember();
    // A local copy, because a show called from the callback reassigns onClose and would otherwise
    // destroy the function while it runs.
    if (OnClose callback = onClose) {
        callback(this, b);
    } else {
        // Without a callback, every button simply closes the dialog.
        close();
    }
    // Matches the remember above, which kept `this` alive until the callback returned.
    forget();
    return kMouseEventHandled;
}

bool DialogWindow::isTypeOf(const char* type) const {
    return typeIs(type, "DialogWindow") || CViewContainer::isTypeOf(type);
}

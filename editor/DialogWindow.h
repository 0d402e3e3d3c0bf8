// The editor's own modal panel for messages and text entry: a dark box centred over the frame
// with a title, an optional message, up to four labelled text fields and up to five buttons,
// over a dimming layer that takes every press outside it. Works without a window.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/gui/vstgui.h"

// Tag of the dialog's text fields.
inline constexpr int kDialogFieldTag = 0x7ffffff8;

// Covers the whole frame under an open dialog: drawn in its colour, it swallows the mouse so
// the editor below cannot be used.
class DialogDimLayer : public CView {
public:
    explicit DialogDimLayer(const CRect& size) : CView(size) {}
    // A hidden layer over the whole frame, added on top of its views (the frame holds it).
    static DialogDimLayer* addTo(CFrame* frame);

    void setColor(const CColor& c) { color = c; }
    const CColor& getColor() const { return color; }

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const int& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const int& buttons) override;
    bool onWheel(const CPoint& where, float distance, const int& buttons) override;

private:
    CColor color = kTransparentCColor;
};

// Lines of `text` as drawn `width` pixels wide: broken at newlines, then between words.
std::vector<std::string> wrapLines(CDrawContext* context, const std::string& text, double width);

class DialogWindow : public CViewContainer {
public:
    static constexpr int kMaxFields = 4;
    static constexpr int kMaxButtons = 5;
    // Pixel size of the labels' and fields' font; the layout scales with it.
    static constexpr float kFontSize = 12;
    // The look, shared with the editor's other panels.
    static constexpr CColor kBackground{0, 0, 0, 220};
    static constexpr CColor kTitleBack{130, 130, 130, 170};  // also a pressed button
    static constexpr CColor kButtonBack{70, 70, 70, 170};    // also a field

    // Called when a button is released on itself, with its index. It reads the fields it needs
    // and closes the dialog (or shows another).
    using OnClose = std::function<void(DialogWindow* dialog, int button)>;

    // Adds the dimming layer and a closed dialog on top of everything in `frame`; the frame
    // holds both. Null without a frame.
    static DialogWindow* create(CFrame* frame);

    DialogWindow(CFrame* frame, DialogDimLayer* dimLayer);
    ~DialogWindow() override;

    // Replaces whatever is shown. messageAlignment: 0 left, 1 centred; an empty or null message
    // shows none. editableFlags: null for all fields editable, else one byte per field, 0 making
    // it read-only. Without onClose a button just closes the dialog.
    void show(int width, const char* title, const char* message, int messageLines,
              int messageAlignment, int fieldCount, const char* const* fieldCaptions,
              const char* const* fieldTexts, int buttonCount, const char* const* buttonTexts,
              uint8_t dimAlpha, OnClose onClose = nullptr,
              const unsigned char* editableFlags = nullptr);
    // Releases the content, hides the dialog and the dimming layer.
    void close();
    bool isOpen() const { return open; }

    // The text of field `index` as it is now ("" for no such field).
    const char* getFieldText(int index) const;

    // Line height L: every row of the layout is a multiple of it.
    static int lineHeight();

    int getFieldCount() const { return fieldCount; }
    int getButtonCount() const { return buttonCount; }
    int getPressedButton() const { return pressedButton; }
    CTextLabel* getTitleLabel() const { return titleLabel; }
    CTextLabel* getMessageLabel() const { return messageLabel; }
    CTextLabel* getCaption(int index) const;
    CTextEdit* getField(int index) const;
    CTextLabel* getButton(int index) const;
    DialogDimLayer* getDimLayer() const { return dim; }

    CMouseEventResult onMouseDown(CPoint& where, const int& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const int& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const int& buttons) override;
    bool isTypeOf(const char* type) const override;
    // Tied to its frame and dimming layer: never copied (returns null).
    CView* newCopy() const override { return nullptr; }

private:
    CTextLabel* addLabel(const CRect& rect, const char* text, CHoriTxtAlign align);
    int buttonAt(const CPoint& local) const;
    void paintButton(int index, bool pressed);

    DialogDimLayer* dim;
    CTextLabel* titleLabel = nullptr;
    CTextLabel* messageLabel = nullptr;
    CTextLabel* captions[kMaxFields] = {};
    CTextEdit* fields[kMaxFields] = {};
    CTextLabel* buttonViews[kMaxButtons] = {};
    int fieldCount = 0;
    int buttonCount = 0;
    int pressedButton = -1;
    OnClose onClose;
    bool open = false;
};

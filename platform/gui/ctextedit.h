// A one-line text field: UTF-8 text edited with the keyboard while it holds the frame's focus.
#pragma once

#include <cstddef>

#include "platform/gui/ccontrols.h"

class CTextEdit : public CTextLabel {
public:
    // Bytes of text a field holds at most.
    static constexpr size_t kMaxBytes = 255;

    CTextEdit(const CRect& size, CControlListener* listener, int tag, const char* text = nullptr,
              CBitmap* background = nullptr);
    CTextEdit(const CTextEdit& other);

    // Keeps the longest prefix of whole characters that fits kMaxBytes; the caret goes to the end.
    // Bytes that are not UTF-8 are kept and shown as replacement characters.
    void setText(const char* text) override;

    // A read-only field takes neither the mouse nor keys.
    void setReadOnly(bool state);
    bool isReadOnly() const { return readOnly; }
    bool hasFocus() const { return focused; }

    // Caret as a byte offset into the text, always at a character boundary.
    size_t getCaret() const { return caret; }
    void setCaret(size_t bytePos);
    // The character boundary nearest to `x` (the field's parent coordinates), by the font's
    // glyph advances.
    size_t caretAt(int x) const;

    // A left click takes the frame's focus and places the caret.
    CMouseEventResult onMouseDown(CPoint& where, const int& buttons) override;
    // 1 when the key was used. Enter reports the text to the listener and ends editing; Escape
    // ends editing without reporting.
    int onKeyDown(CKeyCode& key) override;
    int onKeyUp(CKeyCode& key) override;
    void takeFocus() override;
    void looseFocus() override;

    void draw(CDrawContext* context) override;
    bool isTypeOf(const char* type) const override;
    CView* newCopy() const override;

private:
    // True when the focused, editable field would act on the key (printable text without
    // Control, or one of the editing keys).
    bool usesKey(const CKeyCode& key) const;
    void insert(const char* bytes);
    void endEditing();
    int textLeft() const { return size.left + 3 - scroll; }

    size_t caret = 0;
    bool readOnly = false;
    bool focused = false;
    int scroll = 0;  // pixels the text is moved left so the caret stays visible
};

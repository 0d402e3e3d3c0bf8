/*
 * A single-line UTF-8 text field built on CTextLabel. It edits the label's text in place through a
 * byte-offset caret, which the utf8 helpers keep on character boundaries. A left press takes the
 * frame's focus and places the caret by measuring the width of each prefix. Keys pass through
 * usesKey, and onKeyDown then moves the caret or changes the text with insert and erase. draw
 * recomputes the scroll from the caret's pixel position on every call, and caretAt reads that
 * scroll through textLeft, so a click is mapped with the scroll of the last draw.
 */
#include "platform/gui/ctextedit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/gui/cdrawcontext.h"
#include "platform/gui/cframe.h"
#include "platform/gui/cutf8.h"

CTextEdit::CTextEdit(const CRect& rect, CControlListener* l, int t, const char* txt,
                     CBitmap* bitmap)
    : CTextLabel(rect, nullptr, bitmap) {
    setListener(l);
    setTag(t);
    setHoriAlign(kLeftText);
    // This runs in the constructor body, so CTextEdit's own setText applies: the text is cut to
    // kMaxBytes and the caret starts at its end.
    setText(txt);
}

CTextEdit::CTextEdit(const CTextEdit& other)
    : CTextLabel(other), caret(other.caret), readOnly(other.readOnly) {}

void CTextEdit::setText(const char* txt) {
    const std::string_view in = txt ? txt : "";
    // Truncation never splits a character. With 254 ASCII bytes followed by a 3-byte character,
    // fitPrefix returns 254 and the character is dropped. Bytes that are not UTF-8 pass through
    // here unchanged, unlike in insert.
    CTextLabel::setText(std::string(in.substr(0, utf8::fitPrefix(in, kMaxBytes))).c_str());
    caret = text.size();
    scroll = 0;
}

void CTextEdit::setReadOnly(bool state) {
    readOnly = state;
    setDirty(true);
}

void CTextEdit::setCaret(size_t pos) {
    // The loop walks forward while the next whole character still ends at or before pos. A
    // position inside a character falls back to that character's start, and one past the end stops
    // at text.size(). With "aé" (é at bytes 1–2), pos 2 gives 1.
    size_t at = 0;
    while (at < text.size() && at + utf8::charLength(text, at) <= pos)
        at += utf8::charLength(text, at);
    caret = at;
    setDirty(true);
}

size_t CTextEdit::caretAt(int x) const {
    // Measured on an image of its own: a click needs no window.
    COffscreenContext context(1, 1);
    context.setFont(fontSize, fontBold);
    const double target = x - textLeft();
    size_t best = 0;
    // Boundary 0 is the first candidate, and a later boundary wins only when it is strictly
    // closer, so a tie keeps the earlier one.
    double bestDistance = std::fabs(target);
    for (size_t at = 0; at < text.size();) {
        at += utf8::charLength(text, at);
        const double d = std::fabs(target - context.getStringWidth(text.substr(0, at).c_str()));
        if (d < bestDistance) {
            best = at;
            bestDistance = d;
        }
    }
    return best;
}

CMouseEventResult CTextEdit::onMouseDown(CPoint& where, const int& buttons) {
    if (readOnly || !(buttons & kLButton)) return kMouseEventNotHandled;
    if (CFrame* f = getFrame()) f->setFocusView(this);
    caret = caretAt(where.x);
    setDirty(true);
    // The result is not kMouseEventHandled, so the container does not follow this field with moved
    // and up events.
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void CTextEdit::takeFocus() {
    focused = true;
    setDirty(true);
}

void CTextEdit::looseFocus() {
    focused = false;
    setDirty(true);
}

void CTextEdit::endEditing() {
    CFrame* f = getFrame();
    // Without a frame, or when another view holds the frame's focus, only the field's own flag is
    // cleared.
    if (f && f->getFocusView() == this) {
        f->setFocusView(nullptr);
    } else {
        looseFocus();
    }
}

bool CTextEdit::usesKey(const CKeyCode& key) const {
    if (!focused || readOnly) return false;
    switch (key.virt) {
        case kVKeyBack:
        case kVKeyDelete:
        case kVKeyLeft:
        case kVKeyRight:
        case kVKeyHome:
        case kVKeyEnd:
        case kVKeyReturn:
        case kVKeyEnter:
        case kVKeyEscape:
        case kVKeySpace:
            return true;
        case 0:
            // Control chords are the host's shortcuts; control characters are no text.
            return !(key.modifier & (kControl | kApple)) && key.character >= 0x20 &&
                   key.character != 0x7f;
        default:
            return false;
    }
}

void CTextEdit::insert(const char* bytes) {
    // Sanitizing can lengthen the text, because each stray byte becomes a three-byte replacement,
    // so the limit is checked on the result. With 254 bytes held, a 2-byte character would make
    // 256 and is refused.
    const std::string add = utf8::sanitize(bytes);
    // A character that does not fit is refused whole.
    if (add.empty() || text.size() + add.size() > kMaxBytes) return;
    text.insert(caret, add);
    caret += add.size();
}

int CTextEdit::onKeyDown(CKeyCode& key) {
    if (!usesKey(key)) return -1;
    switch (key.virt) {
        case kVKeyBack:
            if (caret > 0) {
                const size_t from = utf8::previousChar(text, caret);
                text.erase(from, caret - from);
                caret = from;
            }
            break;
        case kVKeyDelete:
            // At the end of the text charLength is 0, so Delete erases nothing; Right likewise
            // leaves the caret in place.
            text.erase(caret, utf8::charLength(text, caret));
            break;
        case kVKeyLeft:
            caret = utf8::previousChar(text, caret);
            break;
        case kVKeyRight:
            caret += utf8::charLength(text, caret);
            break;
        case kVKeyHome:
            caret = 0;
            break;
        case kVKeyEnd:
            caret = text.size();
            break;
        case kVKeyReturn:
        case kVKeyEnter:
            endEditing();
            valueChanged();
            break;
        case kVKeyEscape:
            endEditing();
            break;
        case kVKeySpace:
            insert(" ");
            break;
        default:
            if (key.text[0]) {
                insert(key.text);
            } else {
                CKeyCode k;
                k.setCharacter(static_cast<uint32_t>(key.character));
                insert(k.text);
            }
            break;
    }
    // Every used key ends here, so it returns 1 and marks the field dirty even when nothing
    // changed, such as an insert refused at the limit.
    setDirty(true);
    return 1;
}

int CTextEdit::onKeyUp(CKeyCode& key) {
    return usesKey(key) ? 1 : -1;
}

void CTextEdit::draw(CDrawContext* context) {
    if (!context) {
        setDirty(false);
        return;
    }
    drawBack(context);
    context->save();
    context->clipRect(size);
    context->setDrawMode(kAntiAliasing);
    context->setFont(fontSize, fontBold);
    context->setFontColor(fontColor);
    const double toCaret = context->getStringWidth(text.substr(0, caret).c_str());
    const double total = context->getStringWidth(text.c_str());
    // Scroll just enough to keep the caret inside, and no further than the text needs.
    const int room = std::max(size.width() - 6, 1);
    const int caretPx = static_cast<int>(std::lround(toCaret));
    if (caretPx - scroll > room) scroll = caretPx - room;
    if (caretPx < scroll) scroll = caretPx;
    scroll = std::max(0, std::min(scroll, static_cast<int>(std::ceil(total)) - room));
    const int left = textLeft();
    context->drawString(text.c_str(),
                        CRect(left, size.top, left + static_cast<int>(total) + 8, size.bottom),
                        kTextLeft);
    if (focused) {
        context->setDrawMode(kAliasing);
        context->setFrameColor(fontColor);
        context->setLineWidth(1);
        const int x = left + caretPx;
        context->drawLine(CPoint(x, size.top + 3), CPoint(x, size.bottom - 3));
    }
    context->restore();
    setDirty(false);
}

bool CTextEdit::isTypeOf(const char* type) const {
    return typeIs(type, "CTextEdit") || CTextLabel::isTypeOf(type);
}

CView* CTextEdit::newCopy() const {
    return new CTextEdit(*this);
}

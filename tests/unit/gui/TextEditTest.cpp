// The text field: UTF-8 editing by keys, the byte limit, text that is not UTF-8, the caret
// placed by a click, and keys routed through the frame's focus.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "platform/gui/cutf8.h"

namespace {

// Builds a key that carries typed text; snprintf copies at most the size of the text buffer and
// always ends it with a terminator, and the character field takes only the first byte, so for a
// multi-byte character the field must read the text rather than the character.
CKeyCode Text(const char* utf8, int modifier = 0) {
    CKeyCode k;
    std::snprintf(k.text, sizeof k.text, "%s", utf8);
    k.character = static_cast<unsigned char>(utf8[0]);
    k.modifier = static_cast<unsigned char>(modifier);
    return k;
}

CKeyCode Virt(unsigned char v) {
    CKeyCode k;
    k.virt = v;
    return k;
}

// A key with only a code point and no text, so the field must encode it itself: 0xE9 yields two
// bytes and 0x20AC three, which gives the caret of 5 in the "host code point" case.
CKeyCode CodePoint(uint32_t cp) {
    CKeyCode k;
    k.character = static_cast<int>(cp);
    return k;
}

// These keys carry only a virtual key, with no text and no character.
const CKeyCode kBack = Virt(kVKeyBack), kDel = Virt(kVKeyDelete), kLeft = Virt(kVKeyLeft),
               kRight = Virt(kVKeyRight), kHome = Virt(kVKeyHome), kEnd = Virt(kVKeyEnd);

// A frame holding one field; the field has the focus unless a test takes it away.
class TextEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Tag 7 and the recording listener come into play only when Return reports a value.
        edit = new CTextEdit(CRect(10, 10, 210, 30), &listener, 7);
        frame.addView(edit);
        frame.setFocusView(edit);
    }

    // onKeyDown returns 1 when a view used the key and -1 when the key is left to the host.
    int Press(CKeyCode key) { return frame.onKeyDown(key); }

    CFrame frame{CRect(0, 0, 300, 200), nullptr, nullptr};
    RecordingListener listener;
    CTextEdit* edit = nullptr;
};

}  // namespace

TEST(Utf8, InvalidBytesAreSingleCharactersShownAsReplacements) {
    struct Case {
        const char* in;
        const char* shown;
        int chars;
    };
    const Case cases[] = {
        {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 4},
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b",
         3},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD", 2},                  // overlong '/'
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 3},  // surrogate
        {"\xE2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD", 2},                  // cut short
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 4},  // > U+10FFFF
        {"\xE9t\xE9", "\xEF\xBF\xBDt\xEF\xBF\xBD", 3},                                // Latin-1
    };
    for (const Case& c : cases) {
        const std::string in = c.in;
        EXPECT_EQ(utf8::sanitize(in), c.shown) << in;
        // A string is valid exactly when sanitizing leaves it unchanged, so this holds for the
        // valid case and for each broken one.
        EXPECT_EQ(utf8::isValid(in), in == c.shown) << in;
        int chars = 0;
        // Steps by charLength, which has to be at least 1 for every offset inside the string or
        // the loop never ends; each bad byte counts alone, so the overlong pair counts as 2.
        for (size_t i = 0; i < in.size(); i += utf8::charLength(in, i)) ++chars;
        EXPECT_EQ(chars, c.chars) << in;
    }
}

TEST(Utf8, EncodesCodePointsAndRefusesNonCharacters) {
    char out[4];
    // encode writes into a 4-byte buffer and returns the number of bytes written, so the string is
    // built from exactly those bytes.
    EXPECT_EQ(std::string(out, utf8::encode(0xE9, out)), "\xC3\xA9");
    EXPECT_EQ(std::string(out, utf8::encode(0x20AC, out)), "\xE2\x82\xAC");
    EXPECT_EQ(std::string(out, utf8::encode(0x1F600, out)), "\xF0\x9F\x98\x80");
    // A surrogate and anything above U+10FFFF return 0 and produce no output.
    EXPECT_EQ(utf8::encode(0xD800, out), 0);
    EXPECT_EQ(utf8::encode(0x110000, out), 0);
}

TEST_F(TextEditTest, KeySequencesEditTextAndCaret) {
    struct Case {
        const char* name;
        const char* initial;  // the caret starts at its end
        std::vector<CKeyCode> keys;
        const char* text;
        size_t caret;
    };
    const Case cases[] = {
        {"ascii", "", {Text("a"), Text("b"), Text("c")}, "abc", 3},
        {"multi-byte",
         "",
         {Text("\xC3\xA9"), Text("\xE2\x82\xAC"), Text("\xF0\x9F\x98\x80")},
         "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
         9},
        {"host code point", "", {CodePoint(0xE9), CodePoint(0x20AC)}, "\xC3\xA9\xE2\x82\xAC", 5},
        {"space key", "a", {Virt(kVKeySpace), Text("b")}, "a b", 3},
        {"backspace multi-byte", "a\xE2\x82\xAC\xF0\x9F\x98\x80", {kBack}, "a\xE2\x82\xAC", 4},
        {"backspace twice", "a\xE2\x82\xAC\xF0\x9F\x98\x80", {kBack, kBack}, "a", 1},
        {"delete at home", "\xC3\xA9\xE2\x82\xAC", {kHome, kDel}, "\xE2\x82\xAC", 0},
        {"left over multi-byte",
         "a\xE2\x82\xAC"
         "b",
         {kLeft, kLeft, Text("x")},
         "ax\xE2\x82\xAC"
         "b",
         2},
        {"right over multi-byte",
         "\xF0\x9F\x98\x80z",
         {kHome, kRight, Text("-")},
         "\xF0\x9F\x98\x80-z",
         5},
        {"home and end", "bc", {kHome, Text("a"), kEnd, Text("d")}, "abcd", 4},
        {"backspace at start", "ab", {kHome, kBack, kLeft}, "ab", 0},
        {"delete at end", "ab", {kDel, kRight}, "ab", 2},
        {"invalid byte is one character",
         "a\xFF"
         "b",
         {kLeft, kBack},
         "ab",
         1},
        {"control chord is no text", "a", {Text("c", kControl), CodePoint(3)}, "a", 1},
    };
    for (const Case& c : cases) {
        // setText resets both the text and the caret, so one case cannot leak into the next even
        // though they all share one field.
        edit->setText(c.initial);
        // Traced for "backspace twice": the 8 bytes leave the caret at 8, the first Back removes
        // the 4-byte character (caret 4), the second removes the 3-byte one (caret 1).
        for (CKeyCode k : c.keys) Press(k);
        EXPECT_EQ(std::string(edit->getText()), c.text) << c.name;
        EXPECT_EQ(edit->getCaret(), c.caret) << c.name;
    }
}

// 300 bytes are cut down to the 255-byte limit.
TEST_F(TextEditTest, HoldsAtMost255BytesOfWholeCharacters) {
    edit->setText(std::string(300, 'x').c_str());
    EXPECT_EQ(std::string(edit->getText()).size(), 255u);

    // A character that would be cut is dropped whole.
    edit->setText((std::string(254, 'x') + "\xE2\x82\xAC").c_str());
    EXPECT_EQ(std::string(edit->getText()), std::string(254, 'x'));

    // 254 + 2 = 256 does not fit, yet the key still counts as used, so the host never receives it.
    EXPECT_EQ(Press(Text("\xC3\xA9")), 1);  // taken, but does not fit
    EXPECT_EQ(std::string(edit->getText()).size(), 254u);
    Press(Text("y"));
    EXPECT_EQ(std::string(edit->getText()), std::string(254, 'x') + "y");
    // After "y" the text is at 255 bytes, so "z" would make 256 and is dropped.
    Press(Text("z"));
    EXPECT_EQ(std::string(edit->getText()).size(), 255u);
}

TEST_F(TextEditTest, EnterReportsAndEndsEditingEscapeOnlyEnds) {
    edit->setText("name");
    // Escape gives up the focus without telling the listener.
    EXPECT_EQ(Press(Virt(kVKeyEscape)), 1);
    EXPECT_TRUE(listener.events.empty());
    EXPECT_EQ(frame.getFocusView(), nullptr);
    EXPECT_FALSE(edit->hasFocus());

    frame.setFocusView(edit);
    // Return reports exactly one event to the listener and also gives up the focus.
    EXPECT_EQ(Press(Virt(kVKeyReturn)), 1);
    EXPECT_EQ(listener.events, std::vector<std::string>{"value 0"});
    EXPECT_EQ(frame.getFocusView(), nullptr);
    // Without the focus the field uses no key: the host keeps it.
    EXPECT_EQ(Press(Text("a")), -1);
    EXPECT_EQ(std::string(edit->getText()), "name");
}

TEST_F(TextEditTest, ReadOnlyFieldTakesNoKeysAndNoClick) {
    edit->setText("fixed");
    edit->setReadOnly(true);
    // Both key-down and key-up return -1 for text, editing, movement and Return alike, so the host
    // sees every key.
    for (CKeyCode k : {Text("a"), kBack, kDel, kHome, Virt(kVKeyReturn)}) {
        EXPECT_EQ(frame.onKeyDown(k), -1);
        EXPECT_EQ(frame.onKeyUp(k), -1);
    }
    EXPECT_EQ(std::string(edit->getText()), "fixed");
    EXPECT_TRUE(listener.events.empty());

    // With the focus cleared first, the click shows that it cannot give the read-only field the
    // focus.
    frame.setFocusView(nullptr);
    CPoint p(50, 20);
    EXPECT_EQ(frame.onMouseDown(p, kLButton), kMouseEventNotHandled);
    EXPECT_EQ(frame.getFocusView(), nullptr);
}

TEST_F(TextEditTest, UnusedKeysGoBackToTheHost) {
    EXPECT_EQ(Press(Virt(kVKeyTab)), -1);
    EXPECT_EQ(Press(Virt(kVKeyUp)), -1);
    // A control chord is neither text nor an editing key, so it goes to the host.
    EXPECT_EQ(Press(Text("s", kControl)), -1);
    CKeyCode up = Text("a");
    // A plain character's key-up is used while the field is focused, which pairs it with the
    // key-down the field took.
    EXPECT_EQ(frame.onKeyUp(up), 1);
}

// The glyphs start at byte offsets 0, 1, 2, 5 and 6, since the third glyph takes 3 bytes; offsets
// 3 and 4 fall inside it and are never valid caret positions.
TEST_F(TextEditTest, ClickPlacesTheCaretAtTheNearestGlyphBoundary) {
    frame.setFocusView(nullptr);
    const std::string text =
        "iW\xE2\x82\xAC"
        "m";
    edit->setText(text.c_str());
    COffscreenContext measure(1, 1);
    measure.setFont(edit->getFontSize());
    // The test takes the text to start 3 pixels right of the field's left edge; the same offset is
    // used for the caret in the drawing test.
    const int left = edit->getViewSize().left + 3;
    for (size_t b : {size_t{0}, size_t{1}, size_t{2}, size_t{5}, size_t{6}}) {
        // Clicking exactly at the measured width of the first b bytes lands on boundary b itself,
        // so the nearest boundary is b.
        const int x = left + (int)std::lround(measure.getStringWidth(text.substr(0, b).c_str()));
        CPoint p(x, 20);
        frame.onMouseDown(p, kLButton);
        EXPECT_EQ(edit->getCaret(), b) << "boundary " << b;
        EXPECT_EQ(frame.getFocusView(), edit);
    }
    // Far right of the text: the end.
    CPoint p(200, 20);
    // x = 200 lies past the text's width, so the caret goes to the end, byte 6.
    frame.onMouseDown(p, kLButton);
    EXPECT_EQ(edit->getCaret(), text.size());
}

TEST_F(TextEditTest, FocusFollowsClicksAndKeysFollowTheFocus) {
    // The second field has no listener; clicks in it still move the focus.
    auto* other = new CTextEdit(CRect(10, 50, 210, 70), nullptr, 8);
    frame.addView(other);
    CPoint inOther(20, 60), inEdit(20, 20), outside(250, 150);

    frame.onMouseDown(inOther, kLButton);
    EXPECT_EQ(frame.getFocusView(), other);
    EXPECT_FALSE(edit->hasFocus());
    EXPECT_TRUE(other->hasFocus());
    // The "o" goes only to the focused field, which the text checks below confirm.
    Press(Text("o"));

    frame.onMouseDown(inEdit, kLButton);
    EXPECT_EQ(frame.getFocusView(), edit);
    EXPECT_FALSE(other->hasFocus());
    Press(Text("e"));
    EXPECT_EQ(std::string(edit->getText()), "e");
    EXPECT_EQ(std::string(other->getText()), "o");

    // A press anywhere else ends editing.
    frame.onMouseDown(outside, kLButton);
    EXPECT_EQ(frame.getFocusView(), nullptr);
    EXPECT_FALSE(edit->hasFocus());
    // Once the outside click has cleared the focus, keys go to the host.
    EXPECT_EQ(Press(Text("x")), -1);

    // A removed field cannot keep the focus.
    frame.setFocusView(other);
    // Removing the focused field clears the frame's focus.
    frame.removeView(other);
    EXPECT_EQ(frame.getFocusView(), nullptr);
}

TEST_F(TextEditTest, DrawsTheCaretOnlyWhileFocused) {
    edit->setText("");
    // With no background and a white font, the only white pixel at the text origin of an empty
    // field can come from the caret.
    edit->setTransparency(true);
    edit->setFontColor(kWhiteCColor);
    const int x = edit->getViewSize().left + 3;
    {
        COffscreenContext c(300, 200);
        frame.drawRect(&c, CRect(0, 0, 300, 200));
        // The field still has the focus from SetUp, so the caret is drawn.
        EXPECT_EQ(c.getPixel(x, 20), kWhiteCColor);
    }
    frame.setFocusView(nullptr);
    COffscreenContext c(300, 200);
    frame.drawRect(&c, CRect(0, 0, 300, 200));
    // Without the focus no caret is drawn, and with a transparent field the pixel stays fully
    // transparent.
    EXPECT_EQ(c.getPixel(x, 20).alpha, 0);
}

TEST(TextDrawing, TextThatIsNotUtf8DrawsWithReplacementsAndLeavesTheContextWorking) {
    COffscreenContext c(200, 40);
    c.setFont(12);
    // An invalid byte is measured as the replacement character, so it has a width of its own.
    EXPECT_EQ(c.getStringWidth("a\xFF"), c.getStringWidth("a\xEF\xBF\xBD"));
    EXPECT_GT(c.getStringWidth("a\xFF"), c.getStringWidth("a"));
    // The label's text is Latin-1 and so not UTF-8; drawing it goes through the same replacement
    // path.
    CTextLabel label(CRect(0, 0, 200, 20), "Pad \xE9t\xE9");
    label.draw(&c);
    // Drawing after the label still works: cairo did not fall into its error state.
    c.setFillColor(CColor{0, 255, 0, 255});
    c.fillRect(CRect(0, 30, 10, 40));
    EXPECT_EQ(c.getPixel(5, 35), (CColor{0, 255, 0, 255}));
}

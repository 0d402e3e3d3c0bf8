// Keys the host hands over with the editor key opcodes reach the frame's focus view, and the
// opcode answers 1 only when a view used the key.
#include <gtest/gtest.h>

#include <string>

#include "platform/gui/vstgui.h"
#include "platform/vst/AEffGUIEditor.h"
#include "platform/vst/AudioEffectX.h"

namespace {

class SilentEffect : public AudioEffectX {
public:
    SilentEffect() : AudioEffectX(nullptr, 1, 1) {}
    void processReplacing(float**, float**, VstInt32) override {}
};

class FrameEditor : public AEffGUIEditor {
public:
    FrameEditor(AudioEffect* effect, CFrame* f) : AEffGUIEditor(effect) { frame = f; }
};

}  // namespace

TEST(EditorKeys, HostKeyOpcodesReachTheFocusedField) {
    CFrame frame(CRect(0, 0, 200, 100), nullptr, nullptr);
    auto* edit = new CTextEdit(CRect(10, 10, 190, 30), nullptr, 1);
    frame.addView(edit);
    SilentEffect effect;
    new FrameEditor(&effect, &frame);  // the effect owns its editor
    AEffect* e = effect.getAeffect();
    const auto key = [&](int opcode, int character, int virt, float modifiers = 0) {
        return e->dispatcher(e, opcode, character, virt, nullptr, modifiers);
    };

    // Nobody has the focus: the host keeps the key.
    EXPECT_EQ(key(effEditKeyDown, 'a', 0), 0);
    frame.setFocusView(edit);
    EXPECT_EQ(key(effEditKeyDown, 'a', 0), 1);
    EXPECT_EQ(key(effEditKeyUp, 'a', 0), 1);
    EXPECT_EQ(key(effEditKeyDown, 0xE9, 0), 1);  // a code point above ASCII
    EXPECT_EQ(key(effEditKeyDown, 'B', 0, MODIFIER_SHIFT), 1);
    EXPECT_EQ(key(effEditKeyDown, 's', 0, MODIFIER_COMMAND), 0);  // a shortcut
    EXPECT_EQ(key(effEditKeyDown, 0, kVKeyUp), 0);
    EXPECT_EQ(std::string(edit->getText()),
              "a\xC3\xA9"
              "B");
    EXPECT_EQ(key(effEditKeyDown, 0, kVKeyBack), 1);
    EXPECT_EQ(key(effEditKeyDown, 0, kVKeyBack), 1);
    EXPECT_EQ(std::string(edit->getText()), "a");
    EXPECT_EQ(key(effEditKeyDown, 0, kVKeySpace), 1);
    EXPECT_EQ(std::string(edit->getText()), "a ");
    // Nonsense modifiers are no modifiers.
    EXPECT_EQ(key(effEditKeyDown, 'z', 0, -3.f), 1);
    EXPECT_EQ(std::string(edit->getText()), "a z");
}

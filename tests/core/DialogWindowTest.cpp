// The dialog on a bare frame: its layout for a message and for two fields, buttons that act
// only when released on themselves, replacement while open, read-only fields, and the dimming
// layer that keeps the editor below from the mouse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/DialogWindow.h"

namespace {

// Counts presses that reach it: the editor under the dialog.
class EditorBelow : public CView {
public:
    explicit EditorBelow(const CRect& r) : CView(r) {}
    CMouseEventResult onMouseDown(CPoint&, const int&) override {
        ++presses;
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    int presses = 0;
};

const CColor kPressed{130, 130, 130, 170}, kButton{70, 70, 70, 170};

class DialogWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        below = new EditorBelow(CRect(0, 0, 800, 600));
        frame.addView(below);
        dialog = DialogWindow::create(&frame);
    }

    // Frame coordinates of the centre of a view inside the dialog.
    CPoint Centre(const CView* v) const {
        const CRect& r = v->getViewSize();
        const CRect& d = dialog->getViewSize();
        return CPoint(d.left + (r.left + r.right) / 2, d.top + (r.top + r.bottom) / 2);
    }
    void Click(CPoint down, CPoint up) {
        frame.onMouseDown(down, kLButton);
        frame.onMouseUp(up, kLButton);
    }
    void ShowDescription(DialogWindow::OnClose onClose, const unsigned char* editable = nullptr) {
        const char* captions[] = {"Enter author name", "Enter preset description"};
        const char* texts[] = {"Ann", "Warm pad"};
        const char* buttons[] = {"OK", "Cancel"};
        dialog->show(400, "Preset Description", "", 0, 0, 2, captions, texts, 2, buttons, 0,
                     std::move(onClose), editable);
    }
    void ShowMessage(const char* title, DialogWindow::OnClose onClose = nullptr) {
        const char* ok[] = {"OK"};
        dialog->show(400, title,
                     "This preset was saved with a later version. Please download the\n"
                     "latest version of Kovatine.",
                     2, 0, 0, nullptr, nullptr, 1, ok, 0, std::move(onClose));
    }

    CFrame frame{CRect(0, 0, 800, 600), nullptr, nullptr};
    EditorBelow* below = nullptr;
    DialogWindow* dialog = nullptr;
};

}  // namespace

TEST_F(DialogWindowTest, MessageDialogLayout) {
    ASSERT_EQ(DialogWindow::lineHeight(), 19);  // 1.6 x the 12-pixel font
    EXPECT_FALSE(dialog->isOpen());
    ShowMessage("Later Version!!");
    ASSERT_TRUE(dialog->isOpen());

    // H = ((2 - 1) x 0.68 + 6) x 19 = 126.92, centred in 800 x 600.
    EXPECT_EQ(dialog->getViewSize(), CRect(200, 237, 600, 363));
    EXPECT_EQ(dialog->getMouseableArea(), dialog->getViewSize());
    EXPECT_EQ(dialog->getBackgroundColor(), (CColor{0, 0, 0, 220}));
    EXPECT_EQ(dialog->getTitleLabel()->getViewSize(), CRect(3, 3, 397, 22));
    EXPECT_EQ(std::string(dialog->getTitleLabel()->getText()), "Later Version!!");
    EXPECT_EQ(dialog->getTitleLabel()->getBackColor(), kPressed);
    // Message: 3 + 2L - 8 x 2 down to 3 + 2L + 2 x (L - 4), left-aligned, no background.
    ASSERT_NE(dialog->getMessageLabel(), nullptr);
    EXPECT_EQ(dialog->getMessageLabel()->getViewSize(), CRect(6, 25, 394, 71));
    EXPECT_EQ(dialog->getMessageLabel()->getHoriAlign(), kLeftText);
    EXPECT_TRUE(dialog->getMessageLabel()->getTransparency());
    // One button, step S = (int)(394 x 0.5 / 3) = 65, 2.5 L below the message's rows.
    ASSERT_EQ(dialog->getButtonCount(), 1);
    EXPECT_EQ(dialog->getButton(0)->getViewSize(), CRect(332, 101, 394, 120));
    EXPECT_EQ(dialog->getButton(0)->getBackColor(), kButton);
    EXPECT_EQ(dialog->getFieldCount(), 0);
    // The dimming layer covers the frame with the requested alpha.
    EXPECT_TRUE(dialog->getDimLayer()->isVisible());
    EXPECT_EQ(dialog->getDimLayer()->getViewSize(), CRect(0, 0, 800, 600));
    EXPECT_EQ(dialog->getDimLayer()->getColor(), (CColor{0, 0, 0, 0}));
}

TEST_F(DialogWindowTest, TwoFieldDialogLayout) {
    ShowDescription(nullptr);
    // H = 19 x (3 x 2 + 4) = 190.
    EXPECT_EQ(dialog->getViewSize(), CRect(200, 205, 600, 395));
    EXPECT_EQ(dialog->getMessageLabel(), nullptr);
    ASSERT_EQ(dialog->getFieldCount(), 2);
    EXPECT_EQ(dialog->getCaption(0)->getViewSize(), CRect(6, 41, 394, 60));
    EXPECT_EQ(dialog->getField(0)->getViewSize(), CRect(6, 60, 394, 79));
    EXPECT_EQ(dialog->getCaption(1)->getViewSize(), CRect(6, 98, 394, 117));
    EXPECT_EQ(dialog->getField(1)->getViewSize(), CRect(6, 117, 394, 136));
    EXPECT_EQ(std::string(dialog->getCaption(1)->getText()), "Enter preset description");
    EXPECT_EQ(std::string(dialog->getFieldText(0)), "Ann");
    EXPECT_EQ(std::string(dialog->getFieldText(1)), "Warm pad");
    EXPECT_EQ(std::string(dialog->getFieldText(2)), "");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(dialog->getField(i)->getTag(), kDialogFieldTag);
        EXPECT_EQ(dialog->getField(i)->getBackColor(), kButton);
        EXPECT_EQ(dialog->getField(i)->getHoriAlign(), kLeftText);
        EXPECT_FALSE(dialog->getField(i)->isReadOnly());
    }
    // Buttons left to right in the given order, the last one at the right edge.
    EXPECT_EQ(std::string(dialog->getButton(0)->getText()), "OK");
    EXPECT_EQ(dialog->getButton(0)->getViewSize(), CRect(267, 164, 329, 183));
    EXPECT_EQ(dialog->getButton(1)->getViewSize(), CRect(332, 164, 394, 183));
}

TEST_F(DialogWindowTest, ButtonReleasedOnItselfCallsBackWithItsIndex) {
    std::vector<std::string> calls;
    ShowDescription([&](DialogWindow* d, int button) {
        calls.push_back(std::to_string(button) + " " + d->getFieldText(0));
        d->close();
    });
    // Edit the first field as a user would.
    const CPoint field = Centre(dialog->getField(0));
    Click(field, field);
    CKeyCode key;
    key.setCharacter('e');
    frame.onKeyDown(key);

    CPoint ok = Centre(dialog->getButton(0));
    frame.onMouseDown(ok, kLButton);
    EXPECT_EQ(dialog->getPressedButton(), 0);
    EXPECT_EQ(dialog->getButton(0)->getBackColor(), kPressed);
    CPoint up = ok;
    frame.onMouseUp(up, kLButton);
    EXPECT_EQ(calls, std::vector<std::string>{"0 Anne"});
    EXPECT_FALSE(dialog->isOpen());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->getDimLayer()->isVisible());
    EXPECT_EQ(dialog->getNbViews(), 0);
    EXPECT_EQ(frame.getFocusView(), nullptr);
}

TEST_F(DialogWindowTest, ReleasedOutsideTheButtonNothingHappens) {
    int calls = 0;
    ShowDescription([&](DialogWindow*, int) { ++calls; });
    const CPoint cancel = Centre(dialog->getButton(1));
    // Out of the button onto its neighbour, and out of the dialog altogether.
    for (CPoint up : {Centre(dialog->getButton(0)), CPoint(10, 10)}) {
        Click(cancel, up);
        EXPECT_EQ(calls, 0);
        EXPECT_TRUE(dialog->isOpen());
        EXPECT_EQ(dialog->getPressedButton(), -1);
        EXPECT_EQ(dialog->getButton(1)->getBackColor(), kButton);
    }
}

TEST_F(DialogWindowTest, WithoutCallbackAButtonCloses) {
    ShowMessage("Module failed");
    const CPoint ok = Centre(dialog->getButton(0));
    Click(ok, ok);
    EXPECT_FALSE(dialog->isOpen());
    EXPECT_EQ(dialog->getNbViews(), 0);
}

TEST_F(DialogWindowTest, ShowingWhileOpenReplacesTheContent) {
    ShowDescription(nullptr);
    const int viewsWithFields = dialog->getNbViews();
    EXPECT_EQ(viewsWithFields, 1 + 2 * 2 + 2);
    ShowMessage("Later Version!!");
    EXPECT_TRUE(dialog->isOpen());
    EXPECT_EQ(dialog->getNbViews(), 1 + 1 + 1);
    EXPECT_EQ(dialog->getFieldCount(), 0);
    EXPECT_EQ(std::string(dialog->getTitleLabel()->getText()), "Later Version!!");

    // A callback may show the next dialog itself.
    ShowMessage("first", [](DialogWindow* d, int) {
        const char* ok[] = {"OK"};
        d->show(300, "second", "", 0, 0, 0, nullptr, nullptr, 1, ok, 0);
    });
    const CPoint ok = Centre(dialog->getButton(0));
    Click(ok, ok);
    EXPECT_TRUE(dialog->isOpen());
    EXPECT_EQ(std::string(dialog->getTitleLabel()->getText()), "second");
}

TEST_F(DialogWindowTest, ReadOnlyFieldIgnoresTheMouse) {
    const unsigned char editable[] = {1, 0};
    ShowDescription(nullptr, editable);
    CTextEdit* fixed = dialog->getField(1);
    EXPECT_TRUE(fixed->isReadOnly());
    EXPECT_EQ(fixed->getFontColor(), (CColor{180, 180, 180, 255}));
    const CPoint inFixed = Centre(fixed);
    Click(inFixed, inFixed);
    EXPECT_EQ(frame.getFocusView(), nullptr);
    const CPoint inFree = Centre(dialog->getField(0));
    Click(inFree, inFree);
    EXPECT_EQ(frame.getFocusView(), dialog->getField(0));
}

TEST_F(DialogWindowTest, WhileOpenTheEditorBelowGetsNoPress) {
    ShowMessage("Module failed");
    CPoint outside(20, 20), onDialog(210, 300);
    Click(outside, outside);
    Click(onDialog, onDialog);
    EXPECT_EQ(below->presses, 0);
    dialog->close();
    Click(outside, outside);
    EXPECT_EQ(below->presses, 1);
}

TEST_F(DialogWindowTest, DrawsHeadlessOverADimmedFrame) {
    const char* ok[] = {"OK"};
    // A patch name that is not UTF-8 must not break the drawing.
    dialog->show(400, "Pad \xE9t\xE9", "A \xFF message", 1, 1, 0, nullptr, nullptr, 1, ok, 128);
    COffscreenContext c(800, 600);
    frame.drawRect(&c, CRect(0, 0, 800, 600));
    EXPECT_EQ(c.getPixel(10, 10), (CColor{0, 0, 0, 128}));
    // Inside the box the dialog's black lies over the dimming.
    const CPoint inside(dialog->getViewSize().left + 2, dialog->getViewSize().bottom - 2);
    const CColor p = c.getPixel(inside.x, inside.y);
    EXPECT_EQ(p.red, 0);
    EXPECT_GT(p.alpha, 220);
    // The button below the text still draws in its colour.
    const CPoint b = Centre(dialog->getButton(0));
    EXPECT_GT(c.getPixel(b.x - 25, b.y - 7).red, 20);
}

TEST(DialogText, WrapsAtNewlinesAndBetweenWords) {
    COffscreenContext c(10, 10);
    c.setFont(DialogWindow::kFontSize);
    const double w = c.getStringWidth("alpha beta");
    EXPECT_EQ(wrapLines(&c, "alpha beta gamma\ndelta", w),
              (std::vector<std::string>{"alpha beta", "gamma", "delta"}));
    EXPECT_EQ(wrapLines(&c, "", w), std::vector<std::string>{""});
}

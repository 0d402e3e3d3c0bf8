// The editor's own file chooser, used when the desktop has no file dialog: one folder at a time
// in the dialog's look, with its parent, subfolders and presets in a list and, for saving, a
// name field. Modal like the dialog (a dimming layer takes every press outside it); works the
// same without a window.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "editor/DialogWindow.h"
#include "platform/gui/cfileselector.h"

class FilePanel : public CViewContainer {
public:
    struct Row {
        std::string name;  // ".." for the parent folder
        bool folder;
    };
    // The chosen path, already checked (CFileSelector::checkedPath), or empty for a cancel.
    // Called once the panel has closed.
    using OnClose = std::function<void(const std::string& path)>;

    static constexpr int kWidth = 440;
    static constexpr int kVisibleRows = 12;
    static constexpr CColor kSelected{240, 138, 36, 255};
    static constexpr CColor kSelectedText{24, 24, 26, 255};

    // Adds the dimming layer and a closed panel on top of everything in `frame`. Null without a
    // frame.
    static FilePanel* create(CFrame* frame);

    FilePanel(CFrame* frame, DialogDimLayer* dimLayer);
    ~FilePanel() override;

    // Shows `folder` (or its nearest ancestor that exists). `name` prefills the name field,
    // which only saving has.
    void show(CFileSelector::Kind kind, const char* title, const std::string& folder,
              const std::string& name, OnClose onClose);
    // Closes without an answer and without calling back.
    void close();
    bool isOpen() const { return open; }
    CFileSelector::Kind getKind() const { return kind; }

    // The folder shown, with a trailing separator, and its rows: "..", subfolders, presets.
    const std::string& getFolder() const { return folder; }
    const std::vector<Row>& getRows() const { return rows; }
    void enterFolder(const std::string& path);

    // -1 for none. Selecting scrolls the row into view.
    int getSelection() const { return selection; }
    void select(int row);
    // A folder row enters it; a file row chooses it.
    void activate(int row);
    // "OK": enters a selected folder, else answers with the selected file (loading) or the
    // name field joined to the folder (saving). Stays open when there is nothing to answer.
    void confirm();
    // "Cancel": closes and answers with an empty path.
    void cancel();

    // The first row shown; the list shows kVisibleRows from it.
    int getFirstRow() const { return firstRow; }
    void scrollBy(int rows);
    // Area of a list row in frame coordinates (empty when scrolled away).
    CRect rowRect(int row) const;

    CTextEdit* getNameField() const { return nameField; }
    CTextLabel* getTitleLabel() const { return titleLabel; }
    // 0 "OK", 1 "Cancel".
    CTextLabel* getButton(int index) const;
    // Where the path line is drawn (frame coordinates).
    CRect pathRect() const;

    CMouseEventResult onMouseDown(CPoint& where, const int& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const int& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const int& buttons) override;
    bool onWheel(const CPoint& where, float distance, const int& buttons) override;
    // Up / Down move the selection, Enter is "OK", Escape is "Cancel".
    int onKeyDown(CKeyCode& key) override;
    int onKeyUp(CKeyCode& key) override;

    bool isTypeOf(const char* type) const override;
    // Tied to its frame and dimming layer: never copied (returns null).
    CView* newCopy() const override { return nullptr; }

protected:
    void drawOverChildren(CDrawContext* context) override;

private:
    // Keys go to the name field when saving, else to the panel itself.
    CView* keyTarget();
    void answer(const std::string& path);
    // List rows in the panel's children coordinates.
    CRect listRect() const;
    int rowAt(const CPoint& local) const;
    int buttonAt(const CPoint& local) const;

    DialogDimLayer* dim;
    CTextLabel* titleLabel = nullptr;
    CTextEdit* nameField = nullptr;
    CTextLabel* buttons[2] = {};
    int pressedButton = -1;
    CFileSelector::Kind kind = CFileSelector::Kind::kLoad;
    std::string folder;
    std::vector<Row> rows;
    int selection = -1;
    int firstRow = 0;
    OnClose onClose;
    bool open = false;
};

// The view tree: CView (a rectangle in its parent's coordinates) and CViewContainer (an
// ordered list of child views that routes mouse events to them). Works without a window.
#pragma once

#include <vector>

#include "platform/gui/cbase.h"

class CBitmap;
class CFrame;
class CViewContainer;

class CView : public CReferenceCounter {
public:
    explicit CView(const CRect& size);
    // Member-wise copy: one reference, no parent, no frame; the background is shared.
    CView(const CView& other);
    CView& operator=(const CView&) = delete;
    ~CView() override;

    // Geometry, in the parent container's coordinates.
    const CRect& getViewSize() const { return size; }
    // The mouseable area follows the new size. With invalid, both the old and the new area
    // are marked for redraw.
    virtual void setViewSize(const CRect& rect, bool invalid = true);
    const CRect& getMouseableArea() const { return mouseableArea; }
    virtual void setMouseableArea(const CRect& rect) { mouseableArea = rect; }
    int getWidth() const { return size.width(); }
    int getHeight() const { return size.height(); }

    virtual void setDirty(bool val = true) { dirty = val; }
    virtual bool isDirty() const { return dirty; }
    // Marks the view dirty and adds its area to the frame's dirty rectangle.
    virtual void invalid();

    virtual void setVisible(bool state);
    bool isVisible() const { return visible; }
    virtual void setMouseEnabled(bool state) { mouseEnabled = state; }
    bool getMouseEnabled() const { return mouseEnabled; }

    CView* getParentView() const { return parentView; }
    CFrame* getFrame() const { return frame; }

    // Takes a reference on the new bitmap and drops the one on the old (null clears).
    virtual void setBackground(CBitmap* bitmap);
    CBitmap* getBackground() const { return background; }

    // Between this view's parent coordinates (those of getViewSize) and frame coordinates.
    void localToFrame(CPoint& point) const;
    void frameToLocal(CPoint& point) const;
    void localToFrame(CRect& rect) const;

    virtual bool isTypeOf(const char* type) const;
    virtual CView* newCopy() const;
    virtual bool isContainer() const { return false; }

    // Draws the view in its parent's coordinates (its background bitmap, frame 0, unscaled)
    // and marks it as drawn. A null context only marks it.
    virtual void draw(CDrawContext* context);

    // `where` is in the same coordinates as getViewSize().
    virtual CMouseEventResult onMouseDown(CPoint& where, const int& buttons);
    virtual CMouseEventResult onMouseUp(CPoint& where, const int& buttons);
    virtual CMouseEventResult onMouseMoved(CPoint& where, const int& buttons);
    virtual bool onWheel(const CPoint& where, float distance, const int& buttons);
    // -1: key not used.
    virtual int onKeyDown(CKeyCode& key);
    virtual int onKeyUp(CKeyCode& key);

    // Called by the container that adds or removes the view.
    virtual void attached(CView* parent);
    virtual void removed(CView* parent);

    virtual void takeFocus() {}
    virtual void looseFocus() {}

protected:
    static bool typeIs(const char* type, const char* name);

    CRect size;
    CRect mouseableArea;

private:
    friend class CViewContainer;

    CView* parentView = nullptr;
    CFrame* frame = nullptr;
    CBitmap* background = nullptr;
    bool dirty = false;
    bool visible = true;
    bool mouseEnabled = true;
};

class CViewContainer : public CView {
public:
    // The frame is used until the container is added to a parent, which then sets it.
    CViewContainer(const CRect& size, CFrame* frame, CBitmap* background = nullptr);
    // Copies the children too (each through its newCopy).
    CViewContainer(const CViewContainer& other);
    ~CViewContainer() override;

    // Takes over the caller's reference. Refuses (false, caller keeps its reference) a null
    // view, a view that already has a parent, this container or one of its ancestors.
    bool addView(CView* view);
    // Inserts below `before`; appends when `before` is not a child.
    bool addView(CView* view, CView* before);
    // False when the view is not a child.
    bool removeView(CView* view, bool withForget = true);
    void removeAll(bool withForget = true);
    bool isChild(const CView* view) const;
    int getNbViews() const { return static_cast<int>(children.size()); }
    CView* getView(int index) const;
    // Bottom (first added, drawn first) to top.
    const std::vector<CView*>& getChildren() const { return children; }

    // `where` in this container's parent coordinates. Topmost visible child whose size holds
    // the point; with deep, the deepest view inside child containers.
    CView* getViewAt(const CPoint& where, bool deep = false) const;
    // Like getViewAt for containers only; this container when no child container holds it.
    CViewContainer* getContainerAt(const CPoint& where, bool deep = false);

    // The child that took the current press (moved and up events follow it).
    CView* getMouseDownView() const { return mouseDownView; }

    // Where the children's coordinate system starts, in this container's parent coordinates.
    virtual CPoint getChildOrigin() const { return CPoint(size.left, size.top); }

    // True when this container or any visible view inside it needs drawing.
    bool isSomethingDirty() const;
    // Adds the area of every dirty visible view to the frame's dirty rectangle.
    void invalidateDirtyViews();

    bool isContainer() const override { return true; }
    bool isTypeOf(const char* type) const override;
    CView* newCopy() const override;
    // Background colour (transparent by default), background bitmap, then the children that
    // meet the clip, clipped to the container.
    void draw(CDrawContext* context) override;
    void setBackgroundColor(const CColor& c) { backgroundColor = c; }
    const CColor& getBackgroundColor() const { return backgroundColor; }

    CMouseEventResult onMouseDown(CPoint& where, const int& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const int& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const int& buttons) override;
    bool onWheel(const CPoint& where, float distance, const int& buttons) override;

    void attached(CView* parent) override;
    void removed(CView* parent) override;

protected:
    // Drawn over the children, in the children's coordinates with their clip.
    virtual void drawOverChildren(CDrawContext*) {}
    CPoint toChildren(const CPoint& where) const;
    // Topmost child that takes mouse events at `local` (children's coordinates), at or below
    // index `from`; -1 when none.
    int mouseChildAt(const CPoint& local, int from) const;
    void setFrameDeep(CFrame* newFrame);

private:
    std::vector<CView*> children;
    CView* mouseDownView = nullptr;
    CColor backgroundColor = kTransparentCColor;
};

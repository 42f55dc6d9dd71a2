#pragma once
// Base of every full-screen page. On its first showing it records where
// every child control stands and which font it uses, maximizes itself, and
// from then on rescales those controls and fonts from the recorded values
// whenever the page is maximized or restored, so the layout fills any
// screen and any window size. Fonts grow with the smaller of the width and
// height factors, so texts keep fitting their controls. It also
// places the detector's status lamp near the bottom-right corner (not on the
// GRAPH page) and re-docks the page's navigation bar after every rescale.
#include <QDialog>
#include <QFont>
#include <QPointer>
#include <QRect>
#include <memory>
#include <vector>

#include "shell/nav_target.h"

class CMyLED;
class CNavButtons;
class PageServices;

class FSDialog : public QDialog, public NavTarget {
    Q_OBJECT
public:
    static constexpr int kGraphPageTemplate = 102;
    static constexpr int kStatusLampId = 101;
    // Show statuses and size types as the window system reports them.
    static constexpr int kShowNormal = 0;
    static constexpr int kParentOpening = 3;
    static constexpr int kSizeRestored = 0;
    static constexpr int kSizeMinimized = 1;
    static constexpr int kSizeMaximized = 2;

    FSDialog(int templateId, QWidget* parent);
    ~FSDialog() override;

    // The base step of a page's show handler (pages that override it call it).
    virtual void OnShowWindow(bool show, int status);
    // Every resize of the page; pages that lay out more override it and call
    // it. Any size but a minimize rescales the recorded controls.
    virtual void OnSize(int type, int cx, int cy);

    void ScaleControls();
    void AddFixedSizeControl(QWidget* control);
    void SetNavButtons(CNavButtons* bar);
    CNavButtons* NavButtons() const;
    static void MoveCursorTo(int x, int y);

    // The main window's services, found among the parent widgets; null
    // when no ancestor offers them.
    PageServices* Services() const;

    int TemplateId() const { return m_templateId; }
    float HeightFactor() const { return m_heightFactor; }
    float WidthFactor() const { return m_widthFactor; }
    QRect InitialClientRect() const { return m_initialClient; }
    QRect CurrentClientRect() const { return m_currentClient; }
    CMyLED* StatusLamp() const { return m_statusLamp; }
    size_t RecordedControlCount() const { return m_controls.size(); }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct ScaledControl {
        QPointer<QWidget> window;
        QRect rect;  // at the first showing, page client coordinates
        bool hasFont = false;
        QFont initialFont;
        int initialHeight = 0;  // logical height of the initial font
        bool grandchild = false;
    };
    void RecordChildControl(QWidget* window, bool grandchild);
    bool IsFixedSize(const QWidget* control) const;
    void PlaceStatusLamp();

    CMyLED* m_statusLamp = nullptr;  // child of the page
    float m_heightFactor = 1.0f;
    float m_widthFactor = 1.0f;
    QWidget* m_parent;
    int m_templateId;
    QRect m_initialClient;
    QRect m_currentClient;
    std::vector<std::unique_ptr<ScaledControl>> m_controls;
    std::vector<QPointer<QWidget>> m_fixedSize;
    QPointer<CNavButtons> m_navButtons;
    bool m_lampPlaced = false;
    bool m_recorded = false;
};

#pragma once
// The strip of buttons at the bottom of every full-screen page: the steps of
// the guided workflow as page buttons with the current page marked, and the
// workflow buttons NEXT, SKIP, RESTART and SAVE SETTINGS. Every click goes to
// a navigation action of the page that owns the bar, chosen by the bar's
// NavPageIndex.
#include <QFont>
#include <QLabel>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <map>
#include <string>

class FSDialog;
class QPushButton;

using NavPageIndex = int;

class CNavButtons : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 205;
    static constexpr int kLabelId = 100;
    // Button ids of the bar's template.
    enum ButtonId : int {
        kNext = 1,
        kSkip = 2,
        kRestart = 3,
        kSaveSettings = 1661,
        kUser = 1662,
        kMode = 1663,
        kStart = 1664,
        kAuto = 1665,
        kScan = 1666,
        kGraph = 1667,
        kLed = 1668,
        kRinse = 1669,
        kPreRun = 1670,
        kDrop = 1671,
        kZero = 1672,
        kRa = 1673,
        kPostRun = 1674,
        kShutdown = 1675,
    };
    static constexpr int kGraphIndex = 6;

    // Builds the bar as a child of page and registers it with the page.
    CNavButtons(NavPageIndex index, FSDialog* page);
    ~CNavButtons() override;

    // Docks the bar at the bottom of its page and arranges the buttons.
    void LayOut();
    void SetHighlight(bool flag);
    void Redraw() { update(); }
    void HideBar() { hide(); }
    void ShowBar() { show(); }
    QPushButton* GetCurrentPageButton() const;
    QPushButton* Button(int id) const;
    QLabel* CurrentPageLabel() const { return m_label; }
    NavPageIndex Index() const { return m_index; }

    // A user's click of the button with that id: nothing happens, and false
    // comes back, when the button is disabled or not on the screen.
    [[nodiscard]] bool Click(int id);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildTemplate();
    void RebuildLabel();
    void GraphRowLayout();
    // The GRAPH row's place: the parent's top edge (below its menu bar), full width.
    void PlaceGraphRow();
    void OnButton(int id);
    bool Prologue(int id);
    void DispatchPageButton(int id);
    void OnNext();
    void OnSkip();
    void OnSaveSettings();
    bool CoreUser() const;
    int CurrentPageButtonId() const;

    uint8_t m_spaceDown = 0;
    uint32_t m_lastNextTime = 0;
    bool m_nextAccepted = false;
    // The user whose preparation choices the bar holds; empty when none.
    std::string m_prepUser;
    uint8_t m_graphRowLayoutDone = 0;
    int m_graphRowHeight = 0;
    bool m_boldFontMade = false;
    QFont m_boldFont;
    NavPageIndex m_index;
    FSDialog* m_page;
    QPointer<QLabel> m_label;
    std::map<int, QPushButton*> m_buttons;
    std::map<int, QRect> m_templateRects;  // pixels, as the template places them
    QSize m_templateSize;
};

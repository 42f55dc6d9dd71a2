#pragma once
// The control gallery: every custom control of the shell in each of its
// states, a sample full-screen page with its navigation bar, and the
// window-size presets. Used to look at the controls and to take screenshots.
#include <QSize>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "shell/fs_dialog.h"

class CCheckBox;
class CDualSliderCtrl;
class CFancySlider;
class CMyLED;
class CNavButtons;
class CWindowSizer;

namespace gallery {

// A page laid out from dialog units, as the workflow pages are.
class SamplePage : public FSDialog {
    Q_OBJECT
public:
    SamplePage(int navIndex, QWidget* parent);
    ~SamplePage() override;
    // Lays the page out as a maximize to width x height would.
    void LayOutAt(int width, int height);
    CNavButtons* Bar() const { return m_bar; }

private:
    CNavButtons* m_bar = nullptr;
    std::vector<std::unique_ptr<CCheckBox>> m_checkBoxes;
};

// A window of every control, sized by the window-size presets.
class ControlBoard : public QWidget {
    Q_OBJECT
public:
    explicit ControlBoard(QWidget* parent = nullptr);
    ~ControlBoard() override;
    CWindowSizer& Sizer() { return *m_sizer; }
    CCheckBox& CheckBox(int state) { return *m_checkBoxes.at(state); }

private:
    std::unique_ptr<CWindowSizer> m_sizer;
    std::vector<std::unique_ptr<CCheckBox>> m_checkBoxes;
};

// One dialog of the program, built as the program builds it but not shown
// (showing some of them starts port searches and reader threads).
struct ProgramDialog {
    std::string name;
    std::unique_ptr<QWidget> window;
};

// Every dialog of the program below the GRAPH page, in its template layout,
// its texts from `startDir` where it reads any. The connection and repower
// dialogs talk to a stand-in main window that has no devices.
class ProgramDialogs {
public:
    explicit ProgramDialogs(const std::string& startDir);
    ~ProgramDialogs();
    const std::vector<ProgramDialog>& Dialogs() const { return m_dialogs; }

private:
    struct StandIn;
    std::unique_ptr<StandIn> m_standIn;
    std::vector<ProgramDialog> m_dialogs;  // after the stand-in: they go first
};

// The sizes every page is checked and pictured at: the window-size presets
// and two common screens.
std::vector<QSize> PageSizes();

// Writes the gallery's PNG files into folder (made when missing) and returns
// their paths; an empty list when the folder cannot be made.
std::vector<std::string> SaveScreenshots(const std::string& folder);

}  // namespace gallery

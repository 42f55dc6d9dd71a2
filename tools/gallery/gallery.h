#pragma once
// The control gallery: every custom control of the shell in each of its
// states, a sample full-screen page with its navigation bar, and the
// window-size presets. Used to look at the controls and to take screenshots.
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

// Writes the gallery's PNG files into folder (made when missing) and returns
// their paths; an empty list when the folder cannot be made.
std::vector<std::string> SaveScreenshots(const std::string& folder);

}  // namespace gallery

#pragma once
// The GRAPH page's run controls as the scan run sees them: shown, enabled,
// captioned and placed by name. PageRunButtons sets them through the page's
// RunControls, which holds their states; the scan run knows no ids and no
// widgets.
#include <memory>
#include <string>

#include "graphpage/run_controls.h"

class QWidget;
class ScanHost;


class RunButtons {
public:
    virtual ~RunButtons() = default;
    virtual void Show(RunControl control, bool show) = 0;
    virtual void Enable(RunControl control, bool enable) = 0;
    // Buttons and texts only.
    virtual void SetText(RunControl control, const std::string& text) = 0;
    virtual void ShowNavBar(bool show) = 0;
    virtual bool IsShown(RunControl control) const = 0;
    virtual void Repaint() = 0;
    // START keeps the shown and enabled states of the run controls (and the
    // bar's) and puts them back when it fails or is stopped before its run.
    virtual void SaveStates() = 0;
    virtual void RestoreStates() = 0;
    // The START button spans two rows while its caption is the STOP text.
    virtual void SetStartButtonTall(bool tall) = 0;
    // PAUSE (RESUME TRACE) moves below ANOTHER RUN? once a run ended, and
    // back below REFRESH for the next run.
    virtual void PlacePauseForEndedRun() = 0;
    virtual void PlacePauseForNextRun() = 0;
};

// The run controls of the page's window, through its RunControls; the host
// shows and hides the page's navigation bar.
class PageRunButtons final : public RunButtons {
public:
    PageRunButtons(ScanHost& host, QWidget* window);
    void Show(RunControl control, bool show) override;
    void Enable(RunControl control, bool enable) override;
    void SetText(RunControl control, const std::string& text) override;
    void ShowNavBar(bool show) override;
    bool IsShown(RunControl control) const override;
    void Repaint() override;
    void SaveStates() override;
    void RestoreStates() override;
    void SetStartButtonTall(bool tall) override;
    void PlacePauseForEndedRun() override;
    void PlacePauseForNextRun() override;

private:
    QWidget* Control(int id) const;

    ScanHost& m_host;
    QWidget* m_window;
    RunControls* m_controls;  // null without a window
    bool m_savedNavBar = false;
};

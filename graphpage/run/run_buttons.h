#pragma once
// The GRAPH page's run controls as the scan run sees them: shown, enabled,
// captioned and placed by name. PageRunButtons maps them onto the page's
// controls by id; the scan run knows no ids and no widgets.
#include <array>
#include <memory>
#include <string>

#include "graphpage/graph_page_ids.h"

class QWidget;
class ScanHost;

enum class RunControl {
    kStart,
    kRefresh,
    kPause,
    kUpperLimit,
    kFracAdv,
    kAnotherRun,
    kFocus,
    kReset,
    kSaveGraphData,
    kZero,
    kScanSetup,
    kLedPage,
    kUserPage,
    kCalibrate,
    kSaveAsPreset,
    kAddFiles,
    kRemoveFiles,
    kOverlay,
    kUpperLimitSwitchText,
    kPositionText,
    kXRange,  // the X minimum / maximum labels, edits, spins and their RESET
};

class RunButtons {
public:
    virtual ~RunButtons() = default;
    virtual void Show(RunControl control, bool show) = 0;
    virtual void Enable(RunControl control, bool enable) = 0;
    // Buttons and texts only.
    virtual void SetText(RunControl control, const std::string& text) = 0;
    virtual void ShowNavBar(bool show) = 0;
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

// The run controls on the page's window, found by their ids; the host shows
// and hides the page's navigation bar.
class PageRunButtons final : public RunButtons {
public:
    PageRunButtons(ScanHost& host, QWidget* window);
    void Show(RunControl control, bool show) override;
    void Enable(RunControl control, bool enable) override;
    void SetText(RunControl control, const std::string& text) override;
    void ShowNavBar(bool show) override;
    void Repaint() override;
    void SaveStates() override;
    void RestoreStates() override;
    void SetStartButtonTall(bool tall) override;
    void PlacePauseForEndedRun() override;
    void PlacePauseForNextRun() override;

private:
    static constexpr size_t kSavedCount = 16;
    // A saved state: bit 0 shown, bit 1 enabled.
    static constexpr int kShownBit = 1;
    static constexpr int kEnabledBit = 2;
    QWidget* Control(int id) const;

    ScanHost& m_host;
    QWidget* m_window;
    std::array<int, kSavedCount> m_saved{};
    bool m_savedNavBar = false;
};

#pragma once
// The GRAPH page's run controls and their states: shown, enabled and their
// texts. One part holds them: the scan run sets them, the viewer and the
// compare window ask it to step the run's controls aside while they show
// files and to give them back as the run left them, the overlay and the
// page's layout ask it to show or hide one. No one else shows, hides,
// enables or captions these controls.
#include <QObject>
#include <array>
#include <cstddef>
#include <optional>
#include <string>

class QWidget;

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

inline constexpr std::size_t kRunControlCount = static_cast<std::size_t>(RunControl::kXRange) + 1;

struct RunControlState {
    bool shown = false;
    bool enabled = false;
    std::string text;
};

// What a file view does with the run's controls.
enum class FileView {
    kStoredFile,  // an opened data file: the live run's buttons hidden or disabled
    kCompare,     // compared files: the live run's group hidden
};

// Lives as a child of the page window it serves: one per window.
class RunControls final : public QObject {
public:
    // The part of the page window (made at the first ask, with the states
    // the template's controls have then).
    static RunControls& Of(QWidget& window);

    void Show(RunControl control, bool show);
    void Enable(RunControl control, bool enable);
    // Buttons and texts only.
    void SetText(RunControl control, const std::string& text);
    const RunControlState& State(RunControl control) const { return m_states[Index(control)]; }

    // START keeps the shown and enabled states of the controls it hides and
    // puts them back when it fails or is stopped before its run.
    void Keep();
    void PutBack();

    // A file view: its beginning keeps the run's buttons (those START
    // keeps) as they are, StepAside then hides or disables what the view
    // has no use for, and its end gives the kept states back, whatever
    // happened to them meanwhile (a paused display resumed for the file
    // among it). Without a live side to go back to (giveBack false) they
    // stay as the view left them. A view begun while one is open is the same.
    void BeginFileView();
    void StepAside(FileView view);
    void EndFileView(bool giveBack);
    bool InFileView() const { return m_beforeFileView.has_value(); }

private:
    explicit RunControls(QWidget& window);
    using States = std::array<RunControlState, kRunControlCount>;
    static std::size_t Index(RunControl control) { return static_cast<std::size_t>(control); }
    void Apply(RunControl control);

    QWidget& m_window;
    States m_states{};
    States m_kept{};
    std::optional<States> m_beforeFileView;
};

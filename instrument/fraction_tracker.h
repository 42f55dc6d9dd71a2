#pragma once
// Counts the fractions of one recording and remembers how far the piston
// travelled in each; the row at each fraction boundary carries the number
// and volume taken from here. Thread-safe: the readers feed positions and
// close fractions while the GUI thread counts start boundaries.
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "data/run_settings.h"

namespace instrument {

class FractionTracker {
public:
    // settings: the run's (the session's RunSettingsNow).
    explicit FractionTracker(RunSettingsSource settings);

    void Clear();
    void SetPosition(double position);
    // True once after each closed fraction.
    bool TakeNewFraction();
    // A collector mark closes the fraction at the current position.
    void CloseFractionAtMark();
    // End of run: closes the last stretch unless it is a tenth of the
    // previous fraction or less.
    void CloseFraction();
    // The dead-volume fraction the end of a run adds (not kept in sizes).
    void AddFinalFraction(double size);
    // The run's end added that fraction: its mark is the run's last ("A").
    bool HasFinalFraction() const;
    void CountFraction();
    // Where the current fraction began (the next closed fraction measures from it).
    void SetMarkPosition(double position);
    void SetFinished();
    bool IsFinished() const;

    int GetFractionNumber() const;
    // The fraction cell the recording gave the row at this piston position
    // (the number, or "A" as kFractionAppended for the dead volume's row):
    // the live plot labels its marks with these, as the saved file does.
    void NoteRowMark(double position, int code);
    std::optional<int> RowMarkAt(double position) const;
    // -2 first, -3 last, -4 and out of range 0; else size x volume per mm.
    double GetFractionVolume(int index) const;
    double GetCurrentFractionVolume() const;

    int Count() const;
    std::vector<double> Sizes() const;

private:
    std::shared_ptr<const RunSettings> Run() const;

    RunSettingsSource m_settings;
    mutable std::mutex m_mutex;
    std::vector<double> m_sizes;
    bool m_finished = false;
    bool m_finalFraction = false;
    double m_lastSize = 0.0;
    bool m_newFraction = false;
    int m_count = 0;
    double m_position = 0.0;
    double m_lastMarkPosition = 0.0;
    std::unordered_map<double, int> m_rowMarks;
};

}  // namespace instrument

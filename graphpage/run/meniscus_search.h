#pragma once
// The OD Sensing start of a run: while the piston goes down, every newly
// stored run sample is compared with the one before it, and the first jump
// of the detector's signal marks the meniscus. There the controller's
// position is zeroed, the display starts again from that point and the
// fraction counting begins. A search that reaches its limit without a jump
// gives up with a message (queued for the GUI thread as it gives up), and
// the run goes on from where it is.
//
// Threads: Arm, Disarm and IsArmed on any thread; Find on the reader thread
// that stored the sample, while the search is armed (the search is the
// intake's tail judge from construction to destruction). Nothing here
// touches a widget: the display is cleared through the intake's batch on
// the GUI thread.
#include <atomic>
#include <mutex>
#include <string>

#include "data/sample_record.h"
#include "shell/detection_modes.h"

class CGraph;
class LiveIntake;
class ScanHost;

struct MeniscusSearchSetup {
    double limit = 0.0;  // mm of travel, or of flow in a time-based run; at or past it the search gives up
    double loss = 0.1;   // relative tolerance of the single-channel test
    DetectionMode detectionMode = DetectionMode::kSingleUv;
};

class MeniscusSearch {
public:
    // Counts above this are saturated and never used.
    static constexpr double kSaturationCounts = 1040000.0;
    static constexpr int kSkippedSamples = 3;
    static constexpr double kFluorescenceTolerance = 0.05;
    static constexpr const char* kNotFoundText =
        "Error, no meniscus was found: the detector's signal did not change before the search limit. "
        "The run goes on from the current position.";

    enum class Outcome { kNone, kFound, kGaveUp };

    // graph: the page's plot control, cleared at the meniscus (null when none).
    // The intake must outlive the search.
    MeniscusSearch(ScanHost& host, LiveIntake& intake, CGraph* graph);
    ~MeniscusSearch();
    MeniscusSearch(const MeniscusSearch&) = delete;
    MeniscusSearch& operator=(const MeniscusSearch&) = delete;

    void Arm(const MeniscusSearchSetup& setup);
    // Ends a search without a result (the run ended first); true when one was armed.
    bool Disarm();
    bool IsArmed() const { return m_armed.load(); }

    // One stored sample. Returns what it concluded.
    Outcome Find(const SampleRecord& sample);

    // The tests alone, for a table of values: what a sample would conclude
    // against the current references (references follow as in Find).
    Outcome Test(const SampleRecord& sample, bool hasController);

private:
    Outcome TestAbsorbance(const SampleRecord& sample, bool hasController);
    Outcome TestFluorescence(const SampleRecord& sample, bool hasController);
    bool PastLimit(const SampleRecord& sample) const;
    void Conclude(const SampleRecord& sample, Outcome outcome);

    ScanHost& m_host;
    LiveIntake& m_intake;
    CGraph* const m_graph;
    std::atomic<bool> m_armed{false};
    std::mutex m_mutex;  // the fields below
    MeniscusSearchSetup m_setup;
    int m_skipCount = 0;
    double m_reference = 0.0;
    double m_fluorReference[2] = {0.0, 0.0};
};

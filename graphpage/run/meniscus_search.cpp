#include "graphpage/run/meniscus_search.h"
#include "graphpage/live_samples.h"

#include <algorithm>
#include <vector>

#include "data/data_file_format.h"
#include "data/recording.h"
#include "data/run_settings.h"
#include "graph/graph.h"
#include "graphpage/run/live_intake.h"
#include "graphpage/run/scan_host.h"
#include "instrument/acquisition_session.h"
#include "instrument/event_marker.h"
#include "instrument/fraction_tracker.h"
#include "instrument/vek_device.h"
#include "platform/clock.h"
#include "shell/detection_modes.h"
#include "shell/device_limits.h"

using instrument::AcquisitionSession;

MeniscusSearch::MeniscusSearch(ScanHost& host, LiveIntake& intake, CGraph* graph)
    : m_host(host), m_intake(intake), m_graph(graph) {
    m_intake.SetTailJudge([this](const SampleRecord& sample) { Find(sample); });
}

// Waits for a step still running on a reader.
MeniscusSearch::~MeniscusSearch() { m_intake.SetTailJudge(nullptr); }

void MeniscusSearch::Arm(const MeniscusSearchSetup& setup) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_setup = setup;
    m_skipCount = 0;
    m_reference = 0.0;
    m_fluorReference[0] = m_fluorReference[1] = 0.0;
    m_armed = true;
    m_intake.SetMeniscusSearching(true);
}

bool MeniscusSearch::Disarm() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reference = 0.0;
    m_fluorReference[0] = m_fluorReference[1] = 0.0;
    m_intake.SetMeniscusSearching(false);
    return m_armed.exchange(false);
}

bool MeniscusSearch::PastLimit(const SampleRecord& sample) const {
    return !(sample[kSlotPosition] < m_setup.limit);
}

MeniscusSearch::Outcome MeniscusSearch::Test(const SampleRecord& sample, bool hasController) {
    return ModeIsFluorescenceOnly(m_setup.detectionMode) ? TestFluorescence(sample, hasController)
                                                         : TestAbsorbance(sample, hasController);
}

MeniscusSearch::Outcome MeniscusSearch::TestAbsorbance(const SampleRecord& sample, bool hasController) {
    const double value = sample[kSlotSampleA];
    if (m_reference == 0.0) {
        m_reference = value;
        return Outcome::kNone;
    }
    if (!hasController) return Outcome::kNone;
    if (m_reference > kSaturationCounts || value > kSaturationCounts) {
        m_reference = 0.0;
        return Outcome::kNone;
    }
    const double tol = m_setup.loss;
    if (value < (1.0 - tol) * m_reference || value > (1.0 + tol) * m_reference) return Outcome::kFound;
    if (PastLimit(sample)) return Outcome::kGaveUp;
    // The reference follows the samples: a jump between neighbours counts,
    // not a slow drift.
    m_reference = value;
    return Outcome::kNone;
}

MeniscusSearch::Outcome MeniscusSearch::TestFluorescence(const SampleRecord& sample, bool hasController) {
    const bool two = ModeHasTwoFluorescenceChannels(m_setup.detectionMode);
    const double values[2] = {sample[kSlotSampleB], sample[kSlotSourceB]};
    if (m_fluorReference[0] == 0.0) {
        m_fluorReference[0] = values[0];
        m_fluorReference[1] = values[1];
        return Outcome::kNone;
    }
    if (!hasController) return Outcome::kNone;
    if (m_fluorReference[0] > kSaturationCounts || values[0] > kSaturationCounts) {
        m_fluorReference[0] = 0.0;
        return Outcome::kNone;
    }
    if (two && (m_fluorReference[1] > kSaturationCounts || values[1] > kSaturationCounts)) {
        m_fluorReference[1] = 0.0;
        return Outcome::kNone;
    }
    const int tested = two ? 2 : 1;
    for (int i = 0; i < tested; ++i) {
        const double ref = m_fluorReference[i];
        if (values[i] < (1.0 - kFluorescenceTolerance) * ref || values[i] > (1.0 + kFluorescenceTolerance) * ref) {
            m_fluorReference[0] = m_fluorReference[1] = 0.0;
            return Outcome::kFound;
        }
    }
    if (PastLimit(sample)) return Outcome::kGaveUp;
    m_fluorReference[0] = values[0];
    m_fluorReference[1] = values[1];
    return Outcome::kNone;
}

MeniscusSearch::Outcome MeniscusSearch::Find(const SampleRecord& sample) {
    if (!m_armed) return Outcome::kNone;
    Outcome outcome;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_skipCount < kSkippedSamples) {
            ++m_skipCount;
            return Outcome::kNone;
        }
        std::shared_ptr<AcquisitionSession> session = m_intake.Session();
        outcome = Test(sample, session && session->GetVekDevice());
        if (outcome == Outcome::kNone) return outcome;
    }
    Conclude(sample, outcome);
    return outcome;
}

void MeniscusSearch::Conclude(const SampleRecord& sample, Outcome outcome) {
    LiveIntake& intake = m_intake;
    std::shared_ptr<AcquisitionSession> session = intake.Session();
    const bool found = outcome == Outcome::kFound;
    instrument::VekDevice* vek = session ? session->GetVekDevice() : nullptr;
    // The sample's position counts from the controller's current zero.
    if (found && vek) vek->SetPositionZero(vek->GetPositionZero() + sample[kSlotPosition]);
    Disarm();

    double newest = 0.0;  // E: where the newest sample of the restarted run lies
    double newZero = sample[kSlotPosition];  // where the restarted run's 0 lies, as the run counted so far
    if (found) {
        // The two samples around the jump start the run again, the one
        // before it at position 0. They go into the recording too: the
        // saved file is aligned at the row where the positions start again
        // from 0, and the samples after them count on from the later one.
        std::vector<SampleRecord> copies;
        const bool recording = session && session->IsRecording();
        if (recording && intake.RunList().CopyNewest(2, copies) && copies.size() == 2) {
            const double zero = copies[0][kSlotPosition], zero2 = copies[0][kSlotPosition2];
            newZero = zero;
            for (SampleRecord& c : copies) {
                c[kSlotPosition] -= zero;
                c[kSlotPosition2] -= zero2;
            }
        } else {
            copies.clear();
        }
        intake.SetKeepLastRunSample(false);
        // The display and the graph are the GUI thread's: cleared there, in
        // the batch's order, so the samples below are the first it shows.
        intake.ClearPlotInOrder([&host = m_host, plot = intake.Plot()] {
            if (plot) plot->RedrawGraph();
            host.SetStatusText("");
        });
        intake.ClearRunSampleList();
        for (SampleRecord& c : copies) {
            intake.AppendSample(c, m_setup.detectionMode);
            session->WriteSampleToTempFile(c);
        }
        if (!copies.empty()) newest = copies.back()[kSlotPosition];
        // The run still ends where it was set to end: the piston must not
        // travel its whole distance again from the meniscus (past the
        // tube's bottom). Counted from the new zero, that is less by the
        // distance already travelled.
        if (session && session->IsRecording() && newZero > 0.0)
            session->GetRecording().ChangeFrozenSettings([newZero](RunSettings& run) {
                if (run.markerParameters && run.markerParameters->total_distance > 0.0)
                    run.markerParameters->total_distance =
                        std::max(0.0, run.markerParameters->total_distance - newZero);
            });
    }

    instrument::EventMarker* marker = session ? session->GetEventMarker() : nullptr;
    instrument::FractionTracker* tracker = session ? session->GetFractionTracker() : nullptr;
    if (found) {
        if (std::optional<SampleRecord> last = intake.GetLastRunSample()) {
            const double dead = marker ? marker->GetDeadVolumeDistance() : 0.0;
            if (marker) marker->SetLastMarkPosition(dead + kPositionStepMm);
            if (tracker) {
                tracker->SetMarkPosition((*last)[kSlotPosition] + dead);
                tracker->CountFraction();
            }
        }
        // The detector's travel estimate goes on from the restarted run.
        if (session && session->GetDetector()) session->SetPositionBase(newest, platform::TimeMs());
    } else {
        intake.RunList().MarkLast(kFractionEventMark);
        // The run goes on as one without a meniscus: its first fraction
        // starts here. The boundaries the search passed give one mark on the
        // next sample; the next ones lie whole fractions after it, not where
        // the run's start would put them.
        if (tracker) tracker->CountFraction();
        if (marker) marker->RestartScheduleAt(sample[kSlotPosition]);
        // Told now, while the user can still act on it; the reader goes on.
        m_host.QueueErrorMessage(kNotFoundText);
    }
}

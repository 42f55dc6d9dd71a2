#pragma once
// One instrument connection and its recording: where samples come from (one
// SampleSource each: the controller's packets, the detector, text lines of a
// plain COM port, the lines of testFile.txt, or a ZA-1 converter), their
// conversion to O.D. with the run's calibration, the run's settings (frozen
// at START, see RunSettingsNow) and the objects of a recording (event
// marker, fraction tracker, the Recording with its temp file).
//
// Locks, in order: the detector's mutex or the session mutex, then the
// recording's own lock. The session mutex is taken by the device reader
// per sample; every wait on it has a time-out.
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "data/cal_solution.h"
#include "data/calibration_constants.h"
#include "data/recording.h"
#include "shell/settings_key.h"
#include "data/recording_host.h"
#include "data/sample_record.h"
#include "instrument/event_marker.h"
#include "instrument/fraction_tracker.h"
#include "instrument/sample_source.h"
#include "platform/timed_mutex.h"
#include "shell/detection_modes.h"

namespace instrument {

class DetectorSampleSource;
class PelkoDevice;
class SerialSampleSource;
class SessionServices;
class VekDevice;

class AcquisitionSession : public RecordingHost, public SampleCalibration {
public:
    // Result codes of the sample sources.
    using Result = SampleSource::Result;
    using enum SampleSource::Result;
    static constexpr double kFluorDivisor = 1040000.0;

    // comNumber < 1: a controller driver (buildController) on the FTDI
    // library; otherwise a plain COM port, or testFile.txt in the folder in
    // test mode (then no port). converter: a ZA-1's link, owned from now on.
    AcquisitionSession(const std::string& folder, int comNumber, int baud, bool buildController,
                       std::unique_ptr<platform::FtdiLink> converter, bool testMode, int interByteDelayMs,
                       int detectorCom, SessionServices* services);
    ~AcquisitionSession() override;
    AcquisitionSession(const AcquisitionSession&) = delete;
    AcquisitionSession& operator=(const AcquisitionSession&) = delete;

    // Sources. The device reader's sample (test file, ZA-1, controller
    // packets, plain port; the controller's scan packets with scanPackets),
    // recorded unless noTempWrite (the detector reader records when there is
    // a detector); the detector reader's sample (the caller holds the
    // detector's mutex), recorded. run: RunSettingsNow(), taken by the reader
    // before it locks; without it, taken here.
    int ReadNextSample(SampleRecord& out, const RunSettings& run, bool scanPackets, bool noTempWrite);
    int ReadNextSample(SampleRecord& out, bool scanPackets, bool noTempWrite);
    // goOn: asked while a long averaging window fills (SampleRequest).
    int ReadDetectorSample(SampleRecord& out, const RunSettings& run, std::function<bool()> goOn = nullptr);
    // The detector's run clock starts at mm at timeMs (0: at its next sample).
    void SetPositionBase(double mm, uint32_t timeMs);
    // A plain port's line ring (also fed by hand when its port is closed).
    void FeedSerialBytes(const uint8_t* data, size_t count);
    int ParseSerialSample(SampleRecord& out);
    long long DroppedSerialLines() const;

    // The run's settings: while a run records, the value frozen at its
    // START; otherwise the main window's as they stand (CurrentRunSettings).
    // Any thread; never null.
    std::shared_ptr<const RunSettings> RunSettingsNow();
    // The value frozen at START while a run records; null otherwise.
    std::shared_ptr<const RunSettings> FrozenRunSettings() const { return m_recording.FrozenSettings(); }
    // The main window's settings now, with the event marker's block.
    RunSettings CurrentRunSettings();

    // Fluorescence and calibration.
    void ComputeFluorescence(const SampleRecord* in, SampleRecord* out) const;
    void SetFluorescenceZeros(double zero1, double zero2, const std::optional<std::string>& user);
    double GetFluorescenceZero(int which) const override { return which == 2 ? m_fluorZero2 : m_fluorZero1; }
    void ApplyOd(SampleRecord& s) const override;
    std::optional<CalibrationConstants> GetCalibration() const;
    void SetCalibration(const CalibrationConstants& constants);
    // Creates a zero-filled record when there is none; fn changes it.
    template <typename Fn>
    void UpdateCalibration(Fn fn) {
        std::lock_guard<std::mutex> lock(m_calibrationMutex);
        if (!m_calibration) m_calibration.emplace();
        fn(*m_calibration);
    }
    std::optional<CalSolution> GetStandardSolution() const;
    void SetStandardSolution(const std::optional<CalSolution>& solution);
    void ApplyDefaultCalibrationA();
    void ApplyDefaultCalibrationB();
    void ResetLastSamples();

    // Queries.
    bool HasEventMarker() const { return Marker() != nullptr; }
    bool HasVekDevice() const { return m_controller != nullptr; }
    bool IsRecording() { return m_recording.IsRecording(); }
    std::string GetTempFilePath() { return m_recording.GetTempFilePath(); }
    std::string GetLastRecordingPath() { return m_recording.GetLastRecordingPath(); }
    // The run's start distance, counted from the dead volume, lies behind.
    bool IsPastStartDistance(double position);
    bool IsPortOpen() const;
    bool IsTestMode() const { return m_testMode; }
    const std::string& Folder() const { return m_folder; }
    // settings.txt of a user (through the main window).
    std::string GetUserSettingsPathFor(const std::string& user) const;

    VekDevice* GetVekDevice() const { return m_controller.get(); }
    // The detector driver, beside the controller's (null without one).
    PelkoDevice* GetDetector() const;
    EventMarker* GetEventMarker() const { return Marker(); }
    // The user-settings loader makes the event marker when there is none.
    EventMarker& EnsureEventMarker();
    FractionTracker* GetFractionTracker();
    Recording& GetRecording() { return m_recording; }
    platform::TimedMutex& SessionMutex() { return m_sessionMutex; }

    // Recording (the Recording does the work). START: the run's settings
    // are frozen here, the main window's as they stand (CurrentRunSettings),
    // and kept until the recording is saved or ended.
    bool StartRecording(const std::string& tempPath, RunHeader* header);
    bool StartRecording(const std::string& tempPath, RunHeader* header, RunSettings run);
    void WriteSampleToTempFile(SampleRecord& sample) { m_recording.WriteSampleToTempFile(sample); }
    bool AddSample(const SampleRecord& sample, bool deadVolume = false) {
        return m_recording.AddSample(sample, deadVolume);
    }
    bool SaveDataFile(const std::string& path) { return m_recording.SaveDataFile(path); }
    void EndRecording() { m_recording.EndRecording(); }
    bool EndRecordingWhenWritten(std::string* why) { return m_recording.EndRecordingWhenWritten(why); }
    void RemoveDuplicateSamples(const std::string& path) { m_recording.RemoveDuplicateSamples(path); }
    // A collector mark closes the current fraction while recording.
    void CloseFractionOnMark();
    // The fraction closes at the sample at position; false when none runs.
    bool CloseFractionAt(double position);

    // RecordingHost: the run's settings (RunSettingsNow), and the live
    // recover-dead-volume choice.
    DetectionMode GetDetectionMode() override;
    bool IsTimeBasedRun() override;
    std::optional<RunHeader> RunHeaderSnapshot() override;
    bool RecoverDeadVolume() override;
    std::optional<Em1Settings> GetRunParameters() override;
    double GetDeadVolumeDistance() override;
    void NewFractionTracker() override;
    bool HasFractionTracker() override;
    bool TakeNewFraction(double position, int& number, double& volume) override;
    std::optional<double> GetFractionVolume(int code) override;
    HeaderBlockContext GetHeaderContext() override;
    void ShowMessage(const std::string& caption, const std::string& text, unsigned icon) override;
    void QueueErrorMessage(const std::string& text) override;

private:
    EventMarker* Marker() const { return m_marker.load(); }
    void ApplyDefaultCalibration(bool channelA);
    RunSettingsSource SettingsSource() {
        return [this] { return RunSettingsNow(); };
    }

    SessionServices* m_services;
    std::string m_folder;
    int m_detectorCom;
    bool m_testMode;
    platform::TimedMutex m_sessionMutex;

    mutable std::mutex m_calibrationMutex;
    std::optional<CalibrationConstants> m_calibration;
    std::optional<CalSolution> m_standardSolution;
    std::atomic<double> m_fluorZero1{0.0};
    std::atomic<double> m_fluorZero2{0.0};
    const double m_fluorScale1 = 100.0;
    const double m_fluorScale2 = 100.0;

    // Made at construction or later by the settings loader while readers
    // run: published through the atomic pointer.
    std::unique_ptr<EventMarker> m_markerOwner;
    std::atomic<EventMarker*> m_marker{nullptr};
    std::mutex m_markerMutex;
    std::mutex m_trackerMutex;
    std::shared_ptr<FractionTracker> m_tracker;
    std::unique_ptr<VekDevice> m_controller;
    std::unique_ptr<PelkoDevice> m_detector;  // only beside a controller

    // The device reader's source (test file, ZA-1, controller packets or
    // plain port; null without one) and the detector reader's.
    std::unique_ptr<SampleSource> m_source;
    SerialSampleSource* m_serialSource = nullptr;  // m_source when it is a plain port
    std::unique_ptr<DetectorSampleSource> m_detectorSource;
    // A port opened at construction (a ZA-1, or a COM number the controller
    // took over); a plain port's own state is its source's.
    bool m_portOpen = false;

    // Last: its destructor reaches the members above through the host calls.
    Recording m_recording{*this};
};

// The user's file's record of the LED1 on-time and the integration time
// (ms) the stored zero was taken at.
inline constexpr SettingsKey kZeroKeys[2] = {{"[soln]", "zero_led1ontime"}, {"[soln]", "zero_integration_time"}};

// The user's calibration from the CALIBRATE page's ratios and zeros, kept in
// the session and in the user's [soln] section. Nothing without a session,
// a live run header, or in single fluorescence mode.
void SaveUserCalibration(AcquisitionSession* session, double ratioA, double sourceZeroA, double ratioB,
                         double sourceZeroB, const std::optional<std::string>& user);

}  // namespace instrument

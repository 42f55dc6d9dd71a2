/*
 * Sets up one instrument connection, picks the source its samples come from and passes each good
 * sample on to the recording. The constructor makes the marker, controller, detector and port that
 * its arguments call for, then settles on a single source for the device reader. A detector, when
 * present, has a source of its own that is read through a separate method. Readers take one
 * settings value, the one frozen at the start of a run or a fresh one, and use it for the whole
 * sample. Calibration and fraction tracker are shared between threads, each under its own mutex,
 * while the event marker is reached through an atomic pointer.
 */
#include "instrument/acquisition_session.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "data/data_file_format.h"
#include "instrument/controller_sample_source.h"
#include "instrument/default_calibration.h"
#include "instrument/detector_sample_source.h"
#include "instrument/optical_density.h"
#include "instrument/pelko_device.h"
#include "instrument/serial_sample_source.h"
#include "instrument/session_services.h"
#include "instrument/test_file_sample_source.h"
#include "instrument/vek_device.h"
#include "instrument/za1_sample_source.h"
#include "platform/file_system.h"
#include "platform/ftdi_link.h"
#include "platform/serial_port.h"
#include "shell/detection_modes.h"
#include "shell/filedata.h"

namespace instrument {

namespace {

constexpr unsigned kIconError = 16;

}  // namespace

// ---- lifetime ---------------------------------------------------------------

AcquisitionSession::AcquisitionSession(const std::string& folder, int comNumber, int baud, bool buildController,
                                       std::unique_ptr<platform::FtdiLink> converter, bool testMode,
                                       int interByteDelayMs, int detectorCom, SessionServices* services)
    : m_services(services), m_folder(folder), m_detectorCom(detectorCom), m_testMode(testMode) {
    // Without a converter no marker exists yet; EnsureEventMarker can make one later. The
    // unique_ptr owns the marker and m_marker is only the view that other threads load.
    if (converter) {
        m_markerOwner = std::make_unique<EventMarker>(std::move(converter), services, SettingsSource());
        m_marker = m_markerOwner.get();
    }

    // The detector's source holds a reference to the detector, so the detector is made first, and
    // the warm-up thread starts only when both exist. The controller is given the session mutex,
    // so its traffic and the session's users share one lock.
    const auto buildVek = [&] {
        m_controller = std::make_unique<VekDevice>(folder, comNumber, baud, interByteDelayMs, &m_sessionMutex);
        // The detector comes with the controller and sits beside it.
        if (detectorCom > 0) {
            m_detector = std::make_unique<PelkoDevice>(detectorCom, services);
            m_detectorSource = std::make_unique<DetectorSampleSource>(*m_detector, *this);
            m_detector->StartWarmUpThread();
        }
    };

    // The COM number is tested first. Below 1 no port or test file is opened, and a controller is
    // built if asked for. From 1 up, test mode reads the file and builds no controller, even with
    // buildController set.
    if (comNumber < 1) {
        if (buildController) buildVek();
    } else if (testMode) {
        auto file = std::make_unique<TestFileSampleSource>(platform::JoinPath(folder, "testFile.txt"));
        // A file without lines leaves m_source null, so the session still exists after the message
        // but ReadNextSample returns kNoSource.
        if (file->HasLines())
            m_source = std::move(file);
        else
            ShowMessage("Error", "Error, unable to open testFile.txt", kIconError);
    } else {
        auto port = std::make_unique<platform::SerialPort>();
        // A failed open does not stop the construction: m_portOpen stays false, and the controller
        // or the serial source is made all the same.
        if (port->Open(comNumber, baud)) {
            m_portOpen = true;
            port->PurgeReceive();
            port->SetReadTimeout(SerialSampleSource::kReadTimeoutMs);
        }
        // m_portOpen is not cleared when the port is closed here: it keeps telling that the COM
        // number could be opened, which is what IsPortOpen reports for a controller session.
        if (buildController) {
            // The controller is reached through the FTDI library on the same number.
            port->Close();
            buildVek();
        } else {
            auto serial = std::make_unique<SerialSampleSource>(
                std::move(port), *this, [this](const std::string& text) { QueueErrorMessage(text); });
            // The raw pointer is taken before the move because m_source becomes the owner. It
            // gives access to the calls that only the serial source has, and must be cleared
            // whenever m_source is replaced.
            m_serialSource = serial.get();
            m_source = std::move(serial);
        }
    }
    // At this point a marker exists only if a converter was handed in, so the converter alone
    // counts as an open connection, also when no COM port was opened.
    if (Marker()) m_portOpen = true;
    // The device reader's source: in test mode the test file alone (made
    // above, if it was read); else a ZA-1 before the controller's packets.
    EventMarker* marker = Marker();
    if (!testMode && marker && marker->HasEm1Converter()) {
        m_source = std::make_unique<Za1SampleSource>(*marker);
        // The assignment above destroyed any serial source made earlier. Left set, this pointer
        // would dangle in IsPortOpen, Feed and the destructor; cleared, IsPortOpen falls back on
        // m_portOpen, which the marker has just set.
        m_serialSource = nullptr;
    } else if (!testMode && m_controller) {
        m_source = std::make_unique<ControllerSampleSource>(*m_controller, *this);
    }
}

AcquisitionSession::~AcquisitionSession() {
    // The services are told first, while every member is still whole, so whatever they do in this
    // call can still use the session.
    if (m_services) m_services->OnSessionClosing();
    if (m_serialSource) m_serialSource->Close();
    // The temp file stays on disk, cleaned of duplicate samples.
    if (m_recording.IsRecording()) m_recording.EndRecording();
    // The order matters: the sources hold references to the detector and the controller, so they
    // go before the devices they read from.
    m_detectorSource.reset();
    m_source.reset();
    m_detector.reset();  // with the detector's threads
    m_controller.reset();
}

// A plain port's source knows the current state of its port; the other kinds of connection report
// what the constructor found.
bool AcquisitionSession::IsPortOpen() const { return m_serialSource ? m_serialSource->IsPortOpen() : m_portOpen; }

PelkoDevice* AcquisitionSession::GetDetector() const { return m_detector.get(); }

std::string AcquisitionSession::GetUserSettingsPathFor(const std::string& user) const {
    return m_services ? m_services->GetUserSettingsPath(user) : std::string();
}

// The mutex lets two callers end up with the same marker. The owner is filled before the atomic
// pointer is stored, so a reader that sees the pointer sees a finished object. Once made, a marker
// is not replaced during the session's life, so the reference stays good until the session is
// destroyed.
EventMarker& AcquisitionSession::EnsureEventMarker() {
    std::lock_guard<std::mutex> lock(m_markerMutex);
    if (!m_markerOwner) {
        m_markerOwner = std::make_unique<EventMarker>(nullptr, m_services, SettingsSource());
        m_marker = m_markerOwner.get();
    }
    return *m_markerOwner;
}

FractionTracker* AcquisitionSession::GetFractionTracker() {
    std::lock_guard<std::mutex> lock(m_trackerMutex);
    return m_tracker.get();
}

// ---- O.D. and fluorescence -----------------------------------------------------

void AcquisitionSession::ApplyOd(SampleRecord& s) const {
    // Works on a copy: the lock is not held during the conversion, and one sample is converted
    // with one consistent set of constants. A null pointer tells ApplyOpticalDensity that no
    // calibration is set.
    std::optional<CalibrationConstants> calibration = GetCalibration();
    ApplyOpticalDensity(s, calibration ? &*calibration : nullptr);
}

// Scales the signal above its zero to a reading where kFluorDivisor counts give 100. With a zero
// of 40000, a raw value of 560000 becomes (560000 - 40000) / 1040000 * 100 = 50. A raw value below
// the zero gives a negative reading, which is not clamped. The first two slots receive the raw
// values themselves.
void AcquisitionSession::ComputeFluorescence(const SampleRecord* in, SampleRecord* out) const {
    if (!in || !out) return;
    (*out)[0] = (*in)[kSlotSampleB];
    (*out)[1] = (*in)[kSlotSourceB];
    (*out)[kSlotFluor] = ((*in)[kSlotSampleB] - m_fluorZero1) / kFluorDivisor * m_fluorScale1;
    (*out)[kSlotFluor2] = ((*in)[kSlotSourceB] - m_fluorZero2) / kFluorDivisor * m_fluorScale2;
}

std::optional<CalibrationConstants> AcquisitionSession::GetCalibration() const {
    std::lock_guard<std::mutex> lock(m_calibrationMutex);
    return m_calibration;
}

void AcquisitionSession::SetCalibration(const CalibrationConstants& constants) {
    std::lock_guard<std::mutex> lock(m_calibrationMutex);
    m_calibration = constants;
}

std::optional<CalSolution> AcquisitionSession::GetStandardSolution() const {
    std::lock_guard<std::mutex> lock(m_calibrationMutex);
    return m_standardSolution;
}

void AcquisitionSession::SetStandardSolution(const std::optional<CalSolution>& solution) {
    std::lock_guard<std::mutex> lock(m_calibrationMutex);
    m_standardSolution = solution;
}

void AcquisitionSession::SetFluorescenceZeros(double zero1, double zero2, const std::optional<std::string>& user) {
    // Without a user or services nothing changes, neither the zeros in memory nor the file.
    if (!user || user->empty() || !m_services) return;
    m_fluorZero1 = zero1;
    m_fluorZero2 = zero2;
    filedata file(GetUserSettingsPathFor(*user));
    file.SetDouble("[soln]", "fluor_pd_zero1", zero1);
    // With one channel the second key is removed, so that the file does not keep a second zero
    // from an earlier two-channel setting. The value in memory is set in either case.
    if (ModeHasTwoFluorescenceChannels(RunSettingsNow()->detectionMode))
        file.SetDouble("[soln]", "fluor_pd_zero2", zero2);
    else
        file.DeleteKey("[soln]", "fluor_pd_zero2");
}

// Fills in one channel from the default solution, and only when a controller and a calibration
// record exist. The lock is released while the default solution is created, so other threads can
// go on reading the calibration meanwhile.
void AcquisitionSession::ApplyDefaultCalibration(bool channelA) {
    using K = CalibrationConstants;
    {
        std::lock_guard<std::mutex> lock(m_calibrationMutex);
        if (!m_calibration || !m_controller) return;
        const K& c = *m_calibration;
        // A channel counts as calibrated as soon as one of its two factors is non-zero: 0 and 0.5
        // are left alone, 0 and 0 are replaced.
        if (channelA ? (c[K::kK1A] != 0.0 || c[K::kK2A] != 0.0) : (c[K::kK1B] != 0.0 || c[K::kK2B] != 0.0)) return;
    }
    std::optional<CalSolution> solution = CreateDefaultCalSolution();
    if (!solution) return;
    const K& d = solution->constants;
    std::lock_guard<std::mutex> lock(m_calibrationMutex);
    if (!m_calibration) return;
    K& c = *m_calibration;
    const int slots[2][7] = {{K::kK1A, K::kK2A, K::kOd260, K::kSampleAZero, K::kSourceAZero, K::kSampleACal, K::kSourceACal},
                             {K::kK1B, K::kK2B, K::kOd280, K::kSampleBZero, K::kSourceBZero, K::kSampleBCal, K::kSourceBCal}};
    // The seven slots of a channel are copied together, so its factors and zeros come from the
    // same solution. The other channel is not touched.
    for (int slot : slots[channelA ? 0 : 1]) c[slot] = d[slot];
}

void AcquisitionSession::ApplyDefaultCalibrationA() { ApplyDefaultCalibration(true); }
void AcquisitionSession::ApplyDefaultCalibrationB() { ApplyDefaultCalibration(false); }

void AcquisitionSession::ResetLastSamples() {
    if (m_source) m_source->Reset();
}

// Turns each ratio and source zero into a factor and a pair of zeros. A ratio of 2 with a source
// zero of 0.5 stores the factor 1 / 2 = 0.5, the source zero 0.5 and the sample zero 2 * 0.5 = 1.
// The session is changed first; the user's file follows only when a user is given.
void SaveUserCalibration(AcquisitionSession* session, double a, double b, double c, double d,
                         const std::optional<std::string>& user) {
    if (!session) return;
    const std::shared_ptr<const RunSettings> run = session->RunSettingsNow();
    const DetectionMode mode = run->detectionMode;
    if (!run->header || IsMode(mode, DetectionMode::kSingleFluorescence)) return;
    using K = CalibrationConstants;
    const bool dual = ModeHasTwoUvChannels(mode);
    CalibrationConstants saved;
    // The whole record is copied out while the lock is held, so the slow file writes below need no
    // lock and store values that belong together.
    session->UpdateCalibration([&](CalibrationConstants& k) {
        // A ratio of zero or less leaves the channel's constants as they were, which also keeps
        // the division from meeting a zero. The file then receives the values the session already
        // had.
        if (a > 0) {
            k[K::kK2A] = 1.0 / a;
            k[K::kSourceAZero] = b;
            k[K::kSampleAZero] = a * b;
        }
        if (dual && c > 0) {
            k[K::kK2B] = 1.0 / c;
            k[K::kSourceBZero] = d;
            k[K::kSampleBZero] = c * d;
        }
        saved = k;
    });
    if (!user || user->empty()) return;
    filedata file(session->GetUserSettingsPathFor(*user));
    const auto put = [&](int slot) { file.SetDouble("[soln]", K::kKeys[slot], saved[slot]); };
    if (IsMode(mode, DetectionMode::kDualUv)) {
        put(K::kK1B);
        put(K::kK2B);
    }
    for (int slot : {K::kK1A, K::kK2A, K::kOd260, K::kOd280, K::kSampleAZero, K::kSourceAZero}) put(slot);
    if (IsMode(mode, DetectionMode::kDualUv)) {
        put(K::kK1B);
        put(K::kK2B);
        put(K::kSampleBZero);
        put(K::kSourceBZero);
    }
    file.SetInt("[soln]", "useusercal", 1);
    // The light the zero was taken at: a run at another is told on PRE-RUN.
    if (const PelkoDevice* detector = session->GetDetector()) {
        const LedTimingSettings timing = detector->GetLedTiming();
        file.SetInt(kZeroKeys[0], static_cast<int>(timing.led1OnTime));
        file.SetInt(kZeroKeys[1], static_cast<int>(timing.period));
    }
}

// ---- sources --------------------------------------------------------------------

std::shared_ptr<const RunSettings> AcquisitionSession::RunSettingsNow() {
    // The shared pointer keeps the frozen value alive for its holder even if the recording ends
    // meanwhile. Outside a recording each call builds a new value, so code that needs several
    // fields to agree should take one pointer and read them all from it.
    if (std::shared_ptr<const RunSettings> frozen = m_recording.FrozenSettings()) return frozen;
    return std::make_shared<const RunSettings>(CurrentRunSettings());
}

RunSettings AcquisitionSession::CurrentRunSettings() {
    RunSettings run = m_services ? m_services->CurrentRunSettings() : RunSettings{};
    if (const EventMarker* marker = Marker()) {
        run.markerParameters = marker->Settings();
        // The distance depends on the marker's parameters, so it is worked out again after they
        // have replaced those from the main window.
        run.deadVolumeDistance = run.DeadVolumeDistance(*run.markerParameters);
    }
    return run;
}

int AcquisitionSession::ReadNextSample(SampleRecord& out, bool scanPackets, bool noTempWrite) {
    return ReadNextSample(out, *RunSettingsNow(), scanPackets, noTempWrite);
}

int AcquisitionSession::ReadNextSample(SampleRecord& out, const RunSettings& run, bool scanPackets,
                                       bool noTempWrite) {
    if (!m_source) return kNoSource;
    const int result = m_source->Next(out, SampleRequest{run, scanPackets});
    // Only a good sample is written; any other result goes back to the caller without touching the
    // temp file.
    if (result == kSampleOk && !noTempWrite && IsRecording()) WriteSampleToTempFile(out);
    return result;
}

// Returns kNoSource without a controller, and kLongLine when there is a controller but no detector
// beside it.
int AcquisitionSession::ReadDetectorSample(SampleRecord& out, const RunSettings& run, std::function<bool()> goOn) {
    if (!m_controller) return kNoSource;
    if (!m_detectorSource) return kLongLine;
    // Read once, so that the request, the closing of a fraction and the write below treat this
    // sample alike even if a recording starts or ends in between.
    const bool recording = IsRecording();
    const int result = m_detectorSource->Next(out, SampleRequest{run, recording, std::move(goOn)});
    // From here on the sample is good. CheckMarkDue stands before the recording test in the
    // condition below, so the marker is asked about each good sample, recording or not; the marker
    // is told of a closed fraction only when CloseFractionAt really closed one.
    if (result != kSampleOk) return result;
    // A boundary's mark stands on the first sample at or past it: its
    // fraction closes before that sample's row is written, whenever the
    // collector's pulse goes out.
    if (EventMarker* marker = Marker(); marker && marker->CheckMarkDue(out[kSlotPosition]) && recording &&
                                         CloseFractionAt(out[kSlotPosition]))
        marker->NoteFractionClosed();
    if (recording) WriteSampleToTempFile(out);
    return result;
}

void AcquisitionSession::SetPositionBase(double mm, uint32_t timeMs) {
    if (m_detectorSource) m_detectorSource->SetPositionBase(mm, timeMs);
}

void AcquisitionSession::FeedSerialBytes(const uint8_t* data, size_t count) {
    if (m_serialSource) m_serialSource->Feed(data, count);
}

int AcquisitionSession::ParseSerialSample(SampleRecord& out) {
    return m_serialSource ? m_serialSource->ParseLine(out) : kNoSource;
}

long long AcquisitionSession::DroppedSerialLines() const {
    return m_serialSource ? m_serialSource->DroppedLines() : 0;
}

// Compares the start distance with the position less the dead volume. With a start of 10 and a
// dead volume distance of 3 the answer turns true at position 13, since 13 - 3 = 10. Without a
// marker the answer is false.
bool AcquisitionSession::IsPastStartDistance(double position) {
    if (!Marker()) return false;
    const std::shared_ptr<const RunSettings> run = RunSettingsNow();
    const double start = run->markerParameters ? run->markerParameters->start_dist : 0.0;
    // No start distance means there is nothing to wait for, so every position passes, also one
    // still inside the dead volume.
    if (start <= 0) return true;
    return start <= position - run->deadVolumeDistance;
}

// ---- recording ------------------------------------------------------------------

bool AcquisitionSession::StartRecording(const std::string& tempPath, RunHeader* header) {
    return StartRecording(tempPath, header, CurrentRunSettings());
}

// The settings come by value because they are adjusted before they are frozen. The marker's live
// settings and this copy must both be cleared for a time-based run: the copy was taken earlier and
// would otherwise freeze the old start distance.
bool AcquisitionSession::StartRecording(const std::string& tempPath, RunHeader* header, RunSettings run) {
    // A time-based run has no start distance; cleared here, before the
    // readers record, rather than by the reader under the GUI's feet.
    if (run.timeBased) {
        if (EventMarker* marker = Marker()) marker->UpdateSettings([](Em1Settings& s) { s.start_dist = 0.0; });
        if (run.markerParameters) run.markerParameters->start_dist = 0.0;
    }
    if (!m_recording.StartRecording(tempPath, header, std::move(run))) return false;
    // The run's first recorded sample stands at 0: the detector's travel
    // clock starts with it, not when START got round to asking for it.
    SetPositionBase(0.0, 0);
    // The header block set the run's volume per mm: the dead volume's travel
    // follows it. The readers are idle while START records.
    m_recording.ChangeFrozenSettings([](RunSettings& frozen) {
        if (frozen.markerParameters) frozen.deadVolumeDistance = frozen.DeadVolumeDistance(*frozen.markerParameters);
    });
    return true;
}

// Closes at the position the tracker was last given; CloseFractionAt sets the position first.
void AcquisitionSession::CloseFractionOnMark() {
    if (!IsRecording()) return;
    if (FractionTracker* tracker = GetFractionTracker()) tracker->CloseFractionAtMark();
}

bool AcquisitionSession::CloseFractionAt(double position) {
    if (!IsRecording()) return false;
    FractionTracker* tracker = GetFractionTracker();
    if (!tracker) return false;
    tracker->SetPosition(position);
    tracker->CloseFractionAtMark();
    return true;
}

// Each of these getters takes the settings afresh. During a recording they all answer from the
// same frozen value; outside one, two calls in a row may fall on either side of a change in the
// main window.
DetectionMode AcquisitionSession::GetDetectionMode() { return RunSettingsNow()->detectionMode; }
bool AcquisitionSession::IsTimeBasedRun() { return RunSettingsNow()->timeBased; }
std::optional<RunHeader> AcquisitionSession::RunHeaderSnapshot() { return RunSettingsNow()->header; }
bool AcquisitionSession::RecoverDeadVolume() { return m_services && m_services->RecoverDeadVolume(); }
std::optional<Em1Settings> AcquisitionSession::GetRunParameters() { return RunSettingsNow()->markerParameters; }
double AcquisitionSession::GetDeadVolumeDistance() { return RunSettingsNow()->deadVolumeDistance; }

// The new tracker is built before the lock is taken, so the lock covers only the swap. A thread
// that copied the old shared pointer keeps that tracker alive until it is done.
void AcquisitionSession::NewFractionTracker() {
    auto tracker = std::make_shared<FractionTracker>(SettingsSource());
    std::lock_guard<std::mutex> lock(m_trackerMutex);
    m_tracker = std::move(tracker);
}

bool AcquisitionSession::HasFractionTracker() {
    std::lock_guard<std::mutex> lock(m_trackerMutex);
    return m_tracker != nullptr;
}

// Works on its own shared copy, so the tracker can be replaced meanwhile without being destroyed
// under this call. The position is set before the tracker is asked, and number and volume are
// written only when the result is true.
bool AcquisitionSession::TakeNewFraction(double position, int& number, double& volume) {
    std::shared_ptr<FractionTracker> tracker;
    {
        std::lock_guard<std::mutex> lock(m_trackerMutex);
        tracker = m_tracker;
    }
    if (!tracker) return false;
    tracker->SetPosition(position);
    if (!tracker->TakeNewFraction()) return false;
    number = tracker->GetFractionNumber();
    volume = tracker->GetCurrentFractionVolume();
    // After the run end added the dead volume's fraction, its row is the
    // file's last and is written "A".
    tracker->NoteRowMark(position, tracker->HasFinalFraction() ? kFractionAppended : number);
    return true;
}

std::optional<double> AcquisitionSession::GetFractionVolume(int code) {
    std::shared_ptr<FractionTracker> tracker;
    {
        std::lock_guard<std::mutex> lock(m_trackerMutex);
        tracker = m_tracker;
    }
    if (!tracker) return std::nullopt;
    return tracker->GetFractionVolume(code);
}

// Starts from the main window's fields and overwrites those the session knows better, so that
// during a recording the mode and run parameters are the frozen ones. Controller, detector and
// zeros stay unset when the session has none.
HeaderBlockContext AcquisitionSession::GetHeaderContext() {
    HeaderBlockContext context = m_services ? m_services->GetPageHeaderContext() : HeaderBlockContext{};
    const std::shared_ptr<const RunSettings> run = RunSettingsNow();
    context.detectionMode = run->detectionMode;
    context.timeBased = run->timeBased;
    if (run->markerParameters) {
        context.runParameters = run->markerParameters;
        context.totalDeadVolume = run->TotalDeadVolume(run->markerParameters->length_of_tubing);
    }
    if (m_controller) context.controllerFirmware = m_controller->FirmwareVersionText();
    if (PelkoDevice* detector = GetDetector()) {
        // One reading of the timing feeds all the detector fields, so on-times and integration
        // time belong together. The integration time is the timing's period.
        const LedTimingSettings timing = detector->GetLedTiming();
        HeaderDetectorInfo info;
        info.firmwareVersion = detector->GetFirmwareVersion();
        info.sensitivity = static_cast<int>(timing.sensitivity);
        info.integrationTimeMs = static_cast<int>(timing.period);
        info.averaging = detector->GetAveraging();
        info.led1OnTimeMs = static_cast<int>(timing.led1OnTime);
        info.led2OnTimeMs = static_cast<int>(timing.led2OnTime);
        info.led3OnTimeMs = static_cast<int>(timing.led3OnTime);
        context.detector = info;
    }
    context.hasSession = true;
    if (std::optional<CalibrationConstants> k = GetCalibration()) {
        using K = CalibrationConstants;
        // The order is fixed by position: sample A, source A, sample B, source B.
        context.zeros = std::array<double, 4>{(*k)[K::kSampleAZero], (*k)[K::kSourceAZero], (*k)[K::kSampleBZero],
                                              (*k)[K::kSourceBZero]};
    }
    return context;
}

void AcquisitionSession::ShowMessage(const std::string& caption, const std::string& text, unsigned icon) {
    if (m_services) m_services->ShowMessage(caption, text, icon);
}

void AcquisitionSession::QueueErrorMessage(const std::string& text) {
    if (m_services) m_services->QueueErrorMessage(text);
}

}  // namespace instrument

#include "instrument/acquisition_session.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "instrument/default_calibration.h"
#include "instrument/detector_channels.h"
#include "instrument/optical_density.h"
#include "instrument/pelko_device.h"
#include "instrument/session_services.h"
#include "instrument/vek_device.h"
#include "platform/c_locale.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/ftdi_link.h"
#include "platform/serial_port.h"
#include "platform/text_file.h"
#include "shell/detection_modes.h"
#include "shell/filedata.h"

namespace instrument {

namespace {

constexpr unsigned kIconError = 16;

bool IsCr(uint8_t c) { return c == '\r' || c == '\n'; }

}  // namespace

// ---- lifetime ---------------------------------------------------------------

AcquisitionSession::AcquisitionSession(const std::string& folder, int comNumber, int baud, bool buildController,
                                       std::unique_ptr<platform::FtdiLink> converter, bool testMode,
                                       int interByteDelayMs, int detectorCom, SessionServices* services)
    : m_services(services), m_folder(folder), m_detectorCom(detectorCom), m_testMode(testMode) {
    if (converter) {
        m_markerOwner = std::make_unique<EventMarker>(std::move(converter), services);
        m_marker = m_markerOwner.get();
    }

    const auto buildVek = [&] {
        m_controller = std::make_unique<VekDevice>(folder, comNumber, baud, interByteDelayMs, detectorCom,
                                                   &m_sessionMutex, services);
        if (PelkoDevice* detector = m_controller->GetDetector()) detector->StartWarmUpThread();
    };

    if (comNumber < 1) {
        if (buildController) buildVek();
    } else if (testMode) {
        std::string text;
        if (platform::ReadTextFile(platform::JoinPath(folder, "testFile.txt"), text)) {
            size_t start = 0;
            while (start < text.size()) {
                size_t end = text.find('\n', start);
                if (end == std::string::npos) end = text.size();
                m_testLines.push_back(text.substr(start, end - start));
                start = end + 1;
            }
            m_hasTestFile = !m_testLines.empty();
        }
        if (!m_hasTestFile) ShowMessage("Error", "Error, unable to open testFile.txt", kIconError);
    } else {
        m_serial = std::make_unique<platform::SerialPort>();
        if (m_serial->Open(comNumber, baud)) {
            m_portOpen = true;
            m_serial->PurgeReceive();
            m_serial->SetReadTimeout(kSerialReadTimeoutMs);
        }
        if (buildController) {
            // The controller is reached through the FTDI library on the same number.
            m_serial->Close();
            buildVek();
        }
    }
    if (Marker()) m_portOpen = true;
}

AcquisitionSession::~AcquisitionSession() {
    if (m_services) m_services->OnSessionClosing();
    if (m_serial) m_serial->Close();
    // The temp file stays on disk, cleaned of duplicate samples.
    if (m_recording.IsRecording()) m_recording.EndRecording();
    m_controller.reset();  // with its detector and the detector's threads
}

PelkoDevice* AcquisitionSession::GetDetector() const { return m_controller ? m_controller->GetDetector() : nullptr; }

std::string AcquisitionSession::GetUserSettingsPathFor(const std::string& user) const {
    return m_services ? m_services->GetUserSettingsPath(user) : std::string();
}

EventMarker& AcquisitionSession::EnsureEventMarker() {
    std::lock_guard<std::mutex> lock(m_markerMutex);
    if (!m_markerOwner) {
        m_markerOwner = std::make_unique<EventMarker>(nullptr, m_services);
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
    std::optional<CalibrationConstants> calibration = GetCalibration();
    ApplyOpticalDensity(s, calibration ? &*calibration : nullptr);
}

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
    if (!user || user->empty() || !m_services) return;
    m_fluorZero1 = zero1;
    m_fluorZero2 = zero2;
    filedata file(GetUserSettingsPathFor(*user));
    file.SetDouble("[soln]", "fluor_pd_zero1", zero1);
    if (ModeHasTwoFluorescenceChannels(m_services->GetDetectionMode()))
        file.SetDouble("[soln]", "fluor_pd_zero2", zero2);
    else
        file.DeleteKey("[soln]", "fluor_pd_zero2");
}

void AcquisitionSession::ApplyDefaultCalibration(bool channelA) {
    using K = CalibrationConstants;
    {
        std::lock_guard<std::mutex> lock(m_calibrationMutex);
        if (!m_calibration || !m_controller) return;
        const K& c = *m_calibration;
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
    for (int slot : slots[channelA ? 0 : 1]) c[slot] = d[slot];
}

void AcquisitionSession::ApplyDefaultCalibrationA() { ApplyDefaultCalibration(true); }
void AcquisitionSession::ApplyDefaultCalibrationB() { ApplyDefaultCalibration(false); }

void AcquisitionSession::ResetLastSamples() {
    m_current = SampleRecord{};
    m_previous = SampleRecord{};
}

void SaveUserCalibration(AcquisitionSession* session, double a, double b, double c, double d,
                         const std::optional<std::string>& user) {
    if (!session) return;
    const RunHeader* header = session->GetRunHeader();
    const int mode = session->GetDetectionMode();
    if (!header || mode == 1) return;
    using K = CalibrationConstants;
    const bool dual = mode == 2 || mode == 7;
    CalibrationConstants saved;
    session->UpdateCalibration([&](CalibrationConstants& k) {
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
    if (mode == 2) {
        put(K::kK1B);
        put(K::kK2B);
    }
    for (int slot : {K::kK1A, K::kK2A, K::kOd260, K::kOd280, K::kSampleAZero, K::kSourceAZero}) put(slot);
    if (mode == 2) {
        put(K::kK1B);
        put(K::kK2B);
        put(K::kSampleBZero);
        put(K::kSourceBZero);
    }
    file.SetInt("[soln]", "useusercal", 1);
}

// ---- sources --------------------------------------------------------------------

int AcquisitionSession::ReadNextSample(SampleRecord& out, bool scanPackets, bool noTempWrite) {
    if (m_testMode) return ReadTestFileSample(out);

    if (EventMarker* marker = Marker(); marker && marker->HasEm1Converter()) {
        double reading = 0;
        int trigger = 0, third = 0;
        if (!marker->ReadEm1Sample(reading, trigger, third)) return kNoData;
        out[kSlotSampleA] = reading;
        out[kSlotOdA] = marker->UsesRawEm1Scale() ? reading / 65535.0 : marker->ScaleEm1Reading(reading);
        out[kSlotSampleB] = trigger;
        out[kSlotPosition] = marker->GetPosition();
        if (IsRecording()) WriteSampleToTempFile(out);
        return kSampleOk;
    }

    if (m_controller && scanPackets) {
        Cmd3ProbePacket packet;
        if (!m_controller->ReadCmd3Packet(packet)) return kNoData;
        out[kSlotSampleB] = packet.probeA;
        out[kSlotSampleA] = packet.probeB;
        out[kSlotSourceB] = packet.probeC;
        out[kSlotSourceA] = packet.probeD;
        out[kSlotPosition] = out[kSlotPosition2] = packet.iPistonPos / 100.0 - m_controller->GetPositionZero();
        ApplyOd(out);
        if (!noTempWrite && IsRecording()) WriteSampleToTempFile(out);
        return kSampleOk;
    }

    if (m_controller) {
        const int result = SampleFromCmd0(out);
        out = m_current;
        return result;
    }

    if (!m_serial || !m_portOpen) return kNoSource;
    uint8_t bytes[16];
    size_t got = 0;
    if (!m_serial->Read(bytes, sizeof bytes, got)) {
        const int error = errno;
        // A port that fails (unplugged) is closed; one message, from the GUI thread.
        m_portOpen = false;
        if (!m_readErrorReported) {
            m_readErrorReported = true;
            QueueErrorMessage(platform::CFormat("Error: %u trying to read serial data.", static_cast<unsigned>(error)));
        }
        return kNoData;
    }
    FeedSerialBytes(bytes, got);
    return ParseSerialSample(out);
}

int AcquisitionSession::SampleFromCmd0(SampleRecord& out) {
    if (!m_controller) return kNoSource;
    Cmd0SettingsPacket packet;
    if (!m_controller->ReadCmd0Packet(packet)) return kNoData;
    out[kSlotSampleB] = static_cast<int32_t>(packet.readings[0]);
    out[kSlotSampleA] = static_cast<int32_t>(packet.readings[1]);
    out[kSlotSourceB] = static_cast<int32_t>(packet.readings[2]);
    out[kSlotSourceA] = static_cast<int32_t>(packet.readings[3]);
    ApplyOd(out);
    // The ratio pairs channel B with the mean of two A readings; the
    // positions still are the previous sample's here.
    const double odB = out[kSlotOdB];
    if (odB == 0.0) {
        out[kSlotRatio] = RatioNotANumber();
    } else {
        if (out[kSlotPosition] > out[kSlotPosition2])
            out[kSlotRatio] = ComputeOdRatio((m_current[kSlotOdA] + out[kSlotOdA]) * 0.5, odB);
        if (m_current[kSlotPosition2] >= m_current[kSlotPosition])
            m_current[kSlotRatio] = ComputeOdRatio((m_current[kSlotOdA] + out[kSlotOdA]) * 0.5, odB);
    }
    const double p = PistonPositionMm(packet.uiPistonPos);
    const double speed = packet.iPistonSpeed / 100.0 + 0.01;
    const double duty = packet.ucDutyCycleA / 100.0;
    const double t = packet.uiIntegrationTime / 1000.0;
    const double zero = m_controller->GetPositionZero();
    out[kSlotPosition] = (packet.ucCmd0CntlInfo & 1) ? p - duty * t * 0.5 * speed - speed * 0.01 - zero
                                                     : m_current[kSlotPosition];
    out[kSlotPosition2] = (packet.ucCmd0CntlInfo & 2) ? p - (1 - duty) * t * 0.5 * speed - speed * 0.01 - zero
                                                      : m_current[kSlotPosition2];
    const double keptRatio = m_current[kSlotRatio];
    m_previous = m_current;
    m_current = out;
    m_current[kSlotRatio] = keptRatio;
    if (m_current[kSlotSourceA] == 0.0 || m_current[kSlotSourceB] == 0.0) return kZeroSource;
    if (IsRecording()) {
        WriteSampleToTempFile(m_current);
        out.mark = m_current.mark;
    }
    return kSampleOk;
}

void AcquisitionSession::FeedSerialBytes(const uint8_t* data, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (m_serialCount == kSerialRingSize) ConsumeSerial(1);  // full: the oldest byte goes
        m_serialRing[m_serialWrite] = data[i];
        m_serialWrite = (m_serialWrite + 1) % kSerialRingSize;
        ++m_serialCount;
    }
}

uint8_t AcquisitionSession::SerialAt(size_t offset) const {
    return m_serialRing[(m_serialRead + offset) % kSerialRingSize];
}

void AcquisitionSession::ConsumeSerial(size_t count) {
    count = std::min(count, m_serialCount);
    m_serialRead = (m_serialRead + count) % kSerialRingSize;
    m_serialCount -= count;
}

// A line from the ring: true with the line consumed (terminators too);
// false with the result to answer.
bool AcquisitionSession::TakeLine(std::string& line, int& result) {
    if (m_skippingLongLine) {
        // The rest of an overlong line goes, up to its line end.
        size_t i = 0;
        while (i < m_serialCount && !IsCr(SerialAt(i))) ++i;
        if (i == m_serialCount) {
            ConsumeSerial(i);
            result = kPartialLine;
            return false;
        }
        while (i < m_serialCount && IsCr(SerialAt(i))) ++i;
        ConsumeSerial(i);
        m_skippingLongLine = false;
    }
    size_t end = 0;
    while (end < m_serialCount && !IsCr(SerialAt(end))) {
        if (end == kMaxLineLength) {
            // No line end within 256 characters: drop what came and
            // resynchronise on the next line end instead of stalling.
            ConsumeSerial(end);
            m_skippingLongLine = true;
            ++m_droppedLines;
            result = kLongLine;
            return false;
        }
        ++end;
    }
    if (end == m_serialCount) {
        result = kPartialLine;
        return false;
    }
    line.clear();
    for (size_t i = 0; i < end; ++i) line.push_back(static_cast<char>(SerialAt(i)));
    size_t after = end;
    while (after < m_serialCount && IsCr(SerialAt(after))) ++after;
    ConsumeSerial(after);
    return true;
}

int AcquisitionSession::ParseSerialSample(SampleRecord& out) {
    std::string line;
    int result = kSampleOk;
    if (!TakeLine(line, result)) return result;
    int v[6] = {};
    const int n = std::sscanf(line.c_str(), "%d,%d,%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    if (n != 5) return kBadLine;  // a sixth number is never used: the line is dropped
    out[kSlotSampleA] = v[0];
    out[kSlotSampleB] = v[1];
    out[kSlotSourceA] = v[2];
    out[kSlotSourceB] = v[3];
    out[kSlotPosition] = out[kSlotPosition2] = v[4] * 0.01;
    ApplyOd(out);
    if (IsRecording()) WriteSampleToTempFile(out);
    return kSampleOk;
}

int AcquisitionSession::ReadTestFileSample(SampleRecord& out) {
    if (!m_hasTestFile) return kNoSource;
    if (m_testLine >= m_testLines.size()) m_testLine = 0;  // at the end: from the top
    std::string line = m_testLines[m_testLine++];
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The line passes through the serial ring as a serial line would.
    line += "\r\n";
    FeedSerialBytes(reinterpret_cast<const uint8_t*>(line.data()), line.size());
    std::string taken;
    int result = kSampleOk;
    if (!TakeLine(taken, result)) return kBadLine;
    double v[7] = {};
    const int n = platform::CScan(taken.c_str(), "%lf,%lf,%lf,%lf,%lf,%lf,%lf", &v[0], &v[1], &v[2], &v[3], &v[4],
                                  &v[5], &v[6]);
    const bool parsed = n == 7;
    if (parsed) {
        out[kSlotSampleA] = v[0];
        out[kSlotSourceA] = v[1];
        out[kSlotOdA] = v[2];
        out[kSlotSampleB] = v[3];
        out[kSlotSourceB] = v[4];
        out[kSlotOdB] = v[5];
        out[kSlotPosition] = out[kSlotPosition2] = v[6];
        out[kSlotRatio] = ComputeOdRatio(out[kSlotOdA], out[kSlotOdB]);
        platform::SleepMs(50);  // test data arrive at about 20 samples a second
    }
    if (IsRecording()) WriteSampleToTempFile(out);
    return parsed ? kSampleOk : kBadLine;
}

int AcquisitionSession::ReadDetectorSample(SampleRecord* out, int mode) {
    if (!m_controller) return kNoSource;
    if (!out) return kNoData;
    PelkoDevice* detector = m_controller->GetDetector();
    if (!detector) return kLongLine;
    DetectorReading reading;
    if (!detector->ReadAveragedSample(reading)) return kZeroSource;
    detector->GetSpikeFilter().Apply(reading);

    DetectorChannels channels;
    ChannelMapSwitches switches;
    const bool hasHeader = m_services && m_services->GetChannelMapSwitches(switches);
    if (detector->IsNewFirmware())
        MapDetectorChannelsNew(&reading, &channels, mode, hasHeader ? &switches : nullptr);
    else
        MapDetectorChannels(&reading, &channels, mode, hasHeader ? &switches : nullptr);
    SampleRecord& s = *out;
    s[kSlotSampleA] = channels.sampleA;
    s[kSlotSourceA] = channels.sourceA;
    s[kSlotSampleB] = channels.sampleB;
    s[kSlotSourceB] = channels.sourceB;
    if (mode == 1 || (mode >= 3 && mode <= 6)) s[kSlotSampleB] = channels.fluor1 - m_fluorZero1;
    if (mode == 4 || mode == 5) s[kSlotSourceB] = channels.fluor2 - m_fluorZero2;
    if (mode == 7) s[kSlotFluor] = channels.fluor1 - m_fluorZero1;
    if (!ModeIsFluorescenceOnly(mode)) ApplyOd(s);
    if (IsRecording()) WriteSampleToTempFile(s);
    return kSampleOk;
}

bool AcquisitionSession::IsPastStartDistance(double position) const {
    const EventMarker* marker = Marker();
    if (!marker) return false;
    const double start = marker->Settings().start_dist;
    if (start <= 0) return true;
    return start <= position - marker->GetDeadVolumeDistance();
}

// ---- recording ------------------------------------------------------------------

bool AcquisitionSession::StartRecording(const std::string& tempPath, RunHeader* header) {
    return m_recording.StartRecording(tempPath, header);
}

void AcquisitionSession::CloseFractionOnMark() {
    if (!IsRecording()) return;
    if (FractionTracker* tracker = GetFractionTracker()) tracker->CloseFractionAtMark();
}

int AcquisitionSession::GetDetectionMode() { return m_services ? m_services->GetDetectionMode() : 0; }
bool AcquisitionSession::IsTimeBasedRun() { return m_services && m_services->IsTimeBasedRun(); }
const RunHeader* AcquisitionSession::GetRunHeader() { return m_services ? m_services->GetRunHeader() : nullptr; }
bool AcquisitionSession::RecoverDeadVolume() { return m_services && m_services->RecoverDeadVolume(); }
Em1Settings* AcquisitionSession::GetRunParameters() {
    EventMarker* marker = Marker();
    return marker ? &marker->Settings() : nullptr;
}
double AcquisitionSession::GetDeadVolumeDistance() {
    const EventMarker* marker = Marker();
    return marker ? marker->GetDeadVolumeDistance() : 0.0;
}

void AcquisitionSession::NewFractionTracker() {
    auto tracker = std::make_shared<FractionTracker>(m_services, [this]() -> std::optional<Em1Settings> {
        const EventMarker* marker = Marker();
        if (!marker) return std::nullopt;
        return marker->Settings();
    });
    std::lock_guard<std::mutex> lock(m_trackerMutex);
    m_tracker = std::move(tracker);
}

bool AcquisitionSession::HasFractionTracker() {
    std::lock_guard<std::mutex> lock(m_trackerMutex);
    return m_tracker != nullptr;
}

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

HeaderBlockContext AcquisitionSession::GetHeaderContext() {
    HeaderBlockContext context = m_services ? m_services->GetPageHeaderContext() : HeaderBlockContext{};
    context.detectionMode = GetDetectionMode();
    context.timeBased = IsTimeBasedRun();
    if (const EventMarker* marker = Marker()) {
        context.runParameters = marker->Settings();
        context.totalDeadVolume = marker->GetTotalDeadVolume(marker->Settings().length_of_tubing);
    }
    if (m_controller) context.controllerFirmware = m_controller->FirmwareVersionText();
    if (PelkoDevice* detector = GetDetector()) {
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

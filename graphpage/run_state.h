#pragma once
// The GRAPH page's run state: the live run header, the opened and compared
// data files, the FPLC/LC settings, the rotor table and the run's switches,
// behind one lock. Reader threads and the GUI thread both read it.
//
// The live run header is owned here. Pages and presets take deep copies
// (RunHeaderSnapshot) and hand them back whole (StoreRunHeader).
//
// The answers follow one precedence: a live session first (its event
// marker holds the run parameters), then the opened file (slot 0), for the
// run header and parameters the overlay's data set, the partner window's
// first compared file, then this window's first compared file (slots 1..4).
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "data/data_set.h"
#include "data/em1_settings.h"
#include "data/fluor_led_settings.h"
#include "data/rotor_table.h"
#include "data/run_header.h"
#include "data/standalone_settings.h"
#include "instrument/detector_channels.h"
#include "shell/detection_modes.h"

namespace instrument {
class AcquisitionSession;
class PelkoDevice;
class VekDevice;
}  // namespace instrument

class RunState {
public:
    static constexpr int kDataFileSlots = 5;
    using SessionSource = std::function<std::shared_ptr<instrument::AcquisitionSession>()>;

    // startDir: the folder of Text Files/rotors.txt and the LED settings.
    explicit RunState(const std::string& startDir);
    ~RunState();
    RunState(const RunState&) = delete;
    RunState& operator=(const RunState&) = delete;

    // The live session (null when none); set once by the owner.
    void SetSessionSource(SessionSource source) { m_session = std::move(source); }
    // Under m_mutex, take it before locking: the session's last release
    // (its destructor tells the readers) must not run under the lock.
    std::shared_ptr<instrument::AcquisitionSession> Session() const;
    bool HasSession() const { return Session() != nullptr; }
    // The fraction cell the recording gave its row at this piston position,
    // as the saved file holds it (a number, -3 "A"); -1 none.
    int RecordedFractionAt(double position) const;
    instrument::VekDevice* ControllerDriver() const;
    instrument::PelkoDevice* DetectorDevice() const;
    bool IsDetectorStreaming() const;
    // The Compare Data Sets window's run state (or null).
    // Under the lock: a reader inside a query is done with the old one when
    // this returns, so the caller may then destroy it.
    void SetPartner(const RunState* partner);

    // ---- the live run header
    // Writable (GUI thread), or null.
    RunHeader* LiveRunHeader();
    void SetRunHeader(std::unique_ptr<RunHeader> header);
    // The live header, made when there is none.
    RunHeader& EnsureRunHeader();
    // The header the answers read: the live one with a session, else the
    // files' (null when none).
    const RunHeader* RunHeaderNow() const;
    std::optional<RunHeader> RunHeaderSnapshot() const;
    // Replaces the live run header's contents at once; nothing without one.
    void StoreRunHeader(const RunHeader& header);
    std::optional<std::string> RunUserName() const;
    // The live header's start_recording_when (0 without one).
    int StartRecordingWhen() const;
    bool ChannelMapSwitches(instrument::ChannelMapSwitches& out) const;
    // The user's detection mode and LEDs into the live header (a header
    // without UV wavelengths takes the user's, 0 or missing as 260/280 nm).
    void ApplyUserDetectionMode(::DetectionMode mode, double led1, double led2);
    // A header without a rotor takes the table's first one.
    void EnsureRotor();

    // ---- data files: 0 the opened file, 1..4 the compared files
    void SetDataFile(int slot, std::unique_ptr<DataSet> dataSet);
    DataSet* DataFile(int slot) const;
    // The data set of a slot, which is left empty.
    std::unique_ptr<DataSet> TakeDataFile(int slot);
    const DataSet* FirstCompared() const { return DataFile(1); }
    // The overlay's data set (null when none); its owner clears it before
    // the set goes.
    void SetOverlayDataSet(const DataSet* set);
    int CountLoadedDataSets(bool compareMode) const;
    // Drops the header and the files (teardown).
    void Clear();

    // ---- queries ("any thread")
    ::DetectionMode DetectionMode() const;
    bool TimeBased() const;
    std::optional<Em1Settings> RunParameters() const;
    // The opened or compared file's run parameters only.
    std::optional<Em1Settings> FileRunParameters() const;
    const StandaloneSettings* GetStandaloneSettings() const;
    void CopyStandaloneSettings(const StandaloneSettings& source);
    double DeadVolumeDistance() const;
    bool ZeroValues(double* values) const;
    double DefaultScanDistance() const;
    bool HasStartDistance() const;
    bool HasEventMarkerData() const;
    bool IsDualFluorescence() const;
    bool IsOneDualChannelDisabled() const;

    // ---- rotor and run switches
    const RotorTable* GetRotorTable() const { return m_rotorTable.get(); }
    RotorVolumes GetRotorVolumes() const { return m_rotorVolumes; }
    double MaxDist() const { return m_maxDist; }
    void SetMaxDist(double mm) { m_maxDist = mm; }
    // The scan setup lengthened the total distance to a whole last fraction.
    bool StopExtended() const { return m_stopExtended; }
    // The SCAN SETUP page handed its settings to the run.
    bool ScanSetupHandedOver() const { return m_scanSetupHandedOver; }
    void SetScanSetupHandedOver(bool on) { m_scanSetupHandedOver = on; }
    void SetStopExtended(bool on) { m_stopExtended = on; }
    FluorLEDSettings* GetFluorLedSettings() const { return m_fluorLedSettings.get(); }
    // What loading the rotor table and the fluorescence LED table at
    // construction told: one text per table, empty ones left out.
    const std::vector<std::string>& TableLoadMessages() const { return m_tableLoadMessages; }
    // Why there is no rotor table (its loader's text); empty when there is one.
    const std::string& RotorTableFailure() const { return m_rotorTableFailure; }
    double TopOfTubeDistance() const { return m_topOfTubeDistance; }
    void SetTopOfTubeDistance(double mm) { m_topOfTubeDistance = mm; }
    bool RecoverDeadVolume() const { return m_recoverDeadVolume; }
    void SetRecoverDeadVolume(bool on) { m_recoverDeadVolume = on; }
    bool AutoSendEventMarks() const { return m_autoSendEventMarks; }
    void SetAutoSendEventMarks(bool on) { m_autoSendEventMarks = on; }
    // The partner window's first compared file; null without one.
    const DataSet* PartnerFirstCompared() const;

private:

    mutable std::recursive_mutex m_mutex;  // data sources read by reader threads
    std::string m_startDir;
    SessionSource m_session;
    const RunState* m_partner = nullptr;
    const DataSet* m_overlaySet = nullptr;
    std::unique_ptr<RunHeader> m_runHeader;
    std::array<std::unique_ptr<DataSet>, kDataFileSlots> m_dataFiles;
    std::unique_ptr<StandaloneSettings> m_standaloneSettings;
    std::unique_ptr<RotorTable> m_rotorTable;
    std::unique_ptr<FluorLEDSettings> m_fluorLedSettings;
    RotorVolumes m_rotorVolumes{};
    std::vector<std::string> m_tableLoadMessages;
    std::string m_rotorTableFailure;
    double m_maxDist = 0.0;
    double m_topOfTubeDistance = 0.0;
    bool m_recoverDeadVolume = false;
    std::atomic<bool> m_autoSendEventMarks{false};  // read by the detector reader
    bool m_stopExtended = false;
    bool m_scanSetupHandedOver = false;
};

/*
 * Answers questions about a run from whichever source holds the data: the live session's devices,
 * the live run header, or a data set that is opened, overlaid or compared. A query walks its
 * sources in order and stops at the first one present, and that order differs between queries, so
 * check it before reusing one for another. The mutex is recursive because queries call each other
 * while holding it. Some answers are copies, while others are bare pointers that last only until
 * the header or file behind them is replaced. The constructor loads the LED settings and the rotor
 * table and keeps their messages for later display.
 */
#include "graphpage/run_state.h"

#include <algorithm>
#include <cmath>

#include "data/export_file.h"
#include "instrument/acquisition_session.h"
#include "instrument/event_marker.h"
#include "instrument/fraction_tracker.h"
#include "instrument/pelko_device.h"
#include "instrument/vek_device.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "shell/detection_modes.h"

namespace {


// The first rotor of the loaded table, found by asking the table itself
// which names of its file's lines it knows (the table keeps no list).
std::optional<std::pair<std::string, std::string>> FirstRotorOfTable(const RotorTable& table,
                                                                     const std::string& startDir) {
    std::string text;
    if (!platform::ReadTextFile(platform::ResolvePath(platform::JoinPath(startDir, "Text Files/rotors.txt")), text))
        return std::nullopt;
    std::string block;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        // A last line without a newline ends at the end of the text; begin then passes text.size()
        // and the loop stops.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(begin, end - begin);
        begin = end + 1;
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.pop_back();
        // Blank lines are skipped without ending the current block.
        if (line.empty()) continue;
        // Longest name first: a model name may hold blanks.
        for (size_t cut = line.size(); !block.empty() && block != kRotorVolumesBlock && cut != std::string::npos;
             cut = cut == 0 ? std::string::npos : line.rfind(' ', cut - 1)) {
            // The row's name is the line's text up to some blank, so ever shorter prefixes are
            // asked. For "AB 12 30.5 2" these are the whole line, then "AB 12 30.5", "AB 12" and
            // "AB"; the first one known under the block wins. The pair returned is the block and
            // the row name, which EnsureRotor stores as manufacturer and model.
            if (cut > 0 && table.HasRow(block, line.substr(0, cut))) return std::make_pair(block, line.substr(0, cut));
        }
        // A line that matches no row becomes the block for the lines after it, so headings need no
        // mark of their own. The first nonblank line lands here because no block is set yet, and
        // so does the line after kRotorVolumesBlock, whose rows are not rotors.
        block = line;
    }
    return std::nullopt;
}

}  // namespace

// Neither table's messages stop the construction. The LED settings load first, but their text is
// held back so that the rotor table's text comes first in m_tableLoadMessages.
RunState::RunState(const std::string& startDir) : m_startDir(startDir) {
    // Puts a newline between texts, so "a" and "b" give "a\nb". No texts give an empty string,
    // which the tests below take as nothing to report.
    auto joined = [](const std::vector<std::string>& texts) {
        std::string text;
        for (const std::string& line : texts) text += (text.empty() ? "" : "\n") + line;
        return text;
    };
    m_fluorLedSettings = std::make_unique<FluorLEDSettings>(m_startDir);
    // Joined into a string of its own before ClearMessages empties the source.
    const std::string fluor = joined(m_fluorLedSettings->Messages());
    m_fluorLedSettings->ClearMessages();
    const RotorLoadResult rotors = LoadRotorVolumes(m_startDir, m_rotorTable, m_rotorVolumes, m_maxDist);
    if (std::string text = joined(rotors.errors); !text.empty()) {
        // A table that loaded with complaints still queues its text below but leaves
        // m_rotorTableFailure empty, since START shows that string as the reason for a missing
        // table. The copy must come before the move in the next step.
        if (!rotors.loaded) m_rotorTableFailure = text;
        m_tableLoadMessages.push_back(std::move(text));
    }
    if (!fluor.empty()) m_tableLoadMessages.push_back(fluor);
}

RunState::~RunState() = default;

// An unset source gives null instead of a call on an empty function. m_session is read without
// m_mutex, so the source must be in place before other threads ask.
std::shared_ptr<instrument::AcquisitionSession> RunState::Session() const {
    return m_session ? m_session() : nullptr;
}

int RunState::RecordedFractionAt(double position) const {
    // The tracker is a bare pointer obtained from the session; this copy keeps the session alive
    // while it is asked.
    const auto session = Session();
    instrument::FractionTracker* tracker = session ? session->GetFractionTracker() : nullptr;
    return tracker ? tracker->RowMarkAt(position).value_or(-1) : -1;
}

// The session copy made here ends on return. A caller that goes on using the driver must hold the
// session itself for that time; the same goes for DetectorDevice.
instrument::VekDevice* RunState::ControllerDriver() const {
    auto session = Session();
    return session ? session->GetVekDevice() : nullptr;
}

instrument::PelkoDevice* RunState::DetectorDevice() const {
    auto session = Session();
    return session ? session->GetDetector() : nullptr;
}

bool RunState::IsDetectorStreaming() const {
    const auto session = Session();  // held while read
    instrument::PelkoDevice* detector = session ? session->GetDetector() : nullptr;
    return detector && detector->IsStreaming();
}

// ---------------------------------------------------------------- the live run header

RunHeader* RunState::LiveRunHeader() {
    // The lock covers reading the pointer, not the caller's later use of the header. Another
    // thread should take RunHeaderSnapshot instead.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_runHeader.get();
}

// The old header is destroyed here, so pointers and references handed out earlier are dead
// afterwards. A null argument leaves the page without a live header.
void RunState::SetRunHeader(std::unique_ptr<RunHeader> header) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_runHeader = std::move(header);
}

RunHeader& RunState::EnsureRunHeader() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_runHeader) m_runHeader = std::make_unique<RunHeader>();
    return *m_runHeader;
}

const RunHeader* RunState::RunHeaderNow() const {
    // Declared before the lock, so on return this function's lock is released first and the
    // session copy after it.
    const auto session = Session();
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // With a session the search ends here even when the live header is null; a file's header is
    // not passed off as the live run's.
    if (session) return m_runHeader.get();
    // Likewise an opened file without a header answers null and the later sources are not tried.
    if (const DataSet* opened = m_dataFiles[0].get()) return opened->GetRunHeader();
    if (m_overlaySet) return m_overlaySet->GetRunHeader();
    if (const DataSet* partner = PartnerFirstCompared()) return partner->GetRunHeader();
    if (const DataSet* compared = FirstCompared()) return compared->GetRunHeader();
    return nullptr;
}

std::optional<RunHeader> RunState::RunHeaderSnapshot() const {
    // Held across both the lookup and the copy, so the live header cannot be replaced between
    // them. RunHeaderNow locks the same mutex again.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const RunHeader* header = RunHeaderNow();
    return header ? std::optional<RunHeader>(*header) : std::nullopt;
}

void RunState::StoreRunHeader(const RunHeader& header) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Assigns into the existing object, so pointers from LiveRunHeader stay valid, unlike after
    // SetRunHeader.
    if (m_runHeader) *m_runHeader = header;
}

std::optional<std::string> RunState::RunUserName() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const RunHeader* header = RunHeaderNow();
    // An empty name counts as no name, so a caller that gets a value has a usable one.
    if (!header || !header->userName || header->userName->empty()) return std::nullopt;
    return header->userName;
}

int RunState::StartRecordingWhen() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_runHeader ? m_runHeader->start_recording_when : 0;
}

bool RunState::ChannelMapSwitches(instrument::ChannelMapSwitches& out) const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const RunHeader* header = RunHeaderNow();
    // On false, out keeps whatever the caller had in it.
    if (!header) return false;
    out = instrument::ChannelMapSwitchesOf(*header);
    return true;
}

void RunState::ApplyUserDetectionMode(::DetectionMode mode, double led1, double led2) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_runHeader) return;
    m_runHeader->wavelength_type = mode;
    // A header without UV wavelengths takes the user's LEDs, 0 or missing
    // read as 260 and 280 nm as the user's mode settings do: the calibration
    // already treats them so, and the data file names them. Channel B is UV
    // only in the dual OD modes (elsewhere its wavelength picks the mapping).
    auto known = [](double nm) { return std::isfinite(nm) && nm > 0.0; };
    // A wavelength already in the header wins over the user's LED. With 0 in the header, led1 of
    // 254 gives 254, while led1 of 0 or NaN gives 260.
    if (!ModeIsFluorescenceOnly(mode) && !known(m_runHeader->wavelength_a))
        m_runHeader->wavelength_a = known(led1) ? led1 : 260.0;
    if (ModeHasTwoUvChannels(mode) && !known(m_runHeader->wavelength_b))
        m_runHeader->wavelength_b = known(led2) ? led2 : 280.0;
}

// Changes the rotor only when the manufacturer or the model is missing. Both are then replaced
// together, even if one was set, because they must name the same table row. Without a table, or
// when no rotor is found, just the header is made.
void RunState::EnsureRotor() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_runHeader) m_runHeader = std::make_unique<RunHeader>();
    // The scan setup page names the rotor; until it exists a header
    // without one takes the table's first rotor.
    if (m_rotorTable && (!m_runHeader->manufacturer || !m_runHeader->model)) {
        if (auto rotor = FirstRotorOfTable(*m_rotorTable, m_startDir)) {
            m_runHeader->manufacturer = rotor->first;
            m_runHeader->model = rotor->second;
            m_runHeader->manufacturer_index = 0;
            m_runHeader->rotormodel_index = 0;
            // The names come from a row the table confirmed with HasRow, so this lookup asks for a
            // known row. Its second value is the volume per millimetre.
            m_runHeader->volume_per_mm = m_rotorTable->Row(rotor->first, rotor->second)[1];
        }
    }
}

// ---------------------------------------------------------------- data files

void RunState::SetDataFile(int slot, std::unique_ptr<DataSet> dataSet) {
    // Checked before the cast, since a negative slot would turn into a huge index. A data set
    // offered for a slot out of range is destroyed with the parameter.
    if (slot < 0 || slot >= kDataFileSlots) return;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_dataFiles[static_cast<size_t>(slot)] = std::move(dataSet);
}

std::unique_ptr<DataSet> RunState::TakeDataFile(int slot) {
    if (slot < 0 || slot >= kDataFileSlots) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The caller becomes the owner and the data set itself is not destroyed, so pointers to it
    // live on as long as the caller keeps it.
    return std::move(m_dataFiles[static_cast<size_t>(slot)]);
}

DataSet* RunState::DataFile(int slot) const {
    if (slot < 0 || slot >= kDataFileSlots) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_dataFiles[static_cast<size_t>(slot)].get();
}

int RunState::CountLoadedDataSets(bool compareMode) const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!compareMode) return m_dataFiles[0] ? 1 : 0;  // the page adds its overlay
    // Counts slots 1 to 4 only. With files in slots 0, 1 and 3 the result is 2 here, and 1 outside
    // compare mode.
    return static_cast<int>(std::count_if(m_dataFiles.begin() + 1, m_dataFiles.end(),
                                          [](const std::unique_ptr<DataSet>& d) { return d != nullptr; }));
}

// The partner, the overlay pointer, the rotor table and the LED settings stay. The first two are
// not owned and are reset through their own setters.
void RunState::Clear() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_runHeader.reset();
    for (auto& file : m_dataFiles) file.reset();
    m_standaloneSettings.reset();
}

void RunState::SetPartner(const RunState* partner) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_partner = partner;
}

// The partner's mutex is held only while its slot is read. A caller that reads the data set under
// protection locks the partner around the whole use, as TimeBased and FileRunParameters do.
const DataSet* RunState::PartnerFirstCompared() const { return m_partner ? m_partner->FirstCompared() : nullptr; }

// ---------------------------------------------------------------- queries

DetectionMode RunState::DetectionMode() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Files go before the live header here, so an opened file decides the mode even while a live
    // header exists.
    if (const DataSet* opened = m_dataFiles[0].get()) return opened->GetDetectionMode();
    if (const DataSet* compared = FirstCompared()) {
        if (const RunHeader* header = compared->GetRunHeader()) return header->wavelength_type;
        // A compared set without a run header may still have an export file that knows the mode.
        // With neither, the search falls through to the live header.
        if (const ExportFile* document = compared->GetExportFile()) return document->GetDetectionMode();
    }
    if (m_runHeader) return m_runHeader->wavelength_type;
    return ::DetectionMode::kSingleUv;
}

void RunState::SetOverlayDataSet(const DataSet* set) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_overlaySet = set;
}

bool RunState::TimeBased() const {
    const auto session = Session();
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Each data set says so from its file (a time-based file's volumes give
    // it a position axis too; a file without positions is not time-based).
    auto timed = [](const DataSet& set) {
        const ExportFile* document = set.GetExportFile();
        return set.IsTimeBased() || (document && document->IsTimeBased());
    };
    // The first file found decides, true or false, and the live devices are asked only when there
    // is none.
    if (const DataSet* opened = m_dataFiles[0].get()) return timed(*opened);
    if (const DataSet* compared = FirstCompared()) return timed(*compared);
    if (m_partner) {
        std::lock_guard<std::recursive_mutex> partnerLock(m_partner->m_mutex);  // its files change under it
        if (const DataSet* partner = PartnerFirstCompared()) return timed(*partner);
    }
    // Live, a run is time-based when the session has a detector and a controller object whose
    // connection is not open. Lacking either object, the answer is false.
    instrument::VekDevice* vek = session ? session->GetVekDevice() : nullptr;
    return vek && session->GetDetector() && !vek->IsOpen();
}

std::optional<Em1Settings> RunState::RunParameters() const {
    const auto session = Session();
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (session) {
        instrument::EventMarker* marker = session->GetEventMarker();
        // A live session without a marker has no parameters; falling back to a file here would
        // describe another run.
        if (!marker) return std::nullopt;
        // A copy, so the delaytype set below does not reach the marker.
        Em1Settings settings = marker->Settings();
        instrument::VekDevice* vek = session->GetVekDevice();
        // Worked out from the devices, because TimeBased would let an opened file answer for the
        // live run. A start_recording_when of 0 then gives delaytype 0 if this is true and 1 if
        // not, while 2 gives 2 either way.
        const bool timeBased = vek && session->GetDetector() && !vek->IsOpen();
        // The live run's start is the one chosen for it, told as a data
        // file's header tells it: OD sensing for meniscus sensing, else at
        // the slow-down distance (at once in a time-based run).
        if (m_runHeader && settings.signal_type == 0)
            settings.delaytype = m_runHeader->start_recording_when == 2 ? 2 : timeBased ? 0 : 1;
        return settings;
    }
    return FileRunParameters();
}

std::optional<Em1Settings> RunState::FileRunParameters() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The compare window replaces its files on the GUI thread under its own
    // lock while readers ask here: copy its settings under that lock too.
    std::unique_lock<std::recursive_mutex> partnerLock;
    // Without a partner this lock stays empty. With one, it is held until the copy at the end is
    // made. The own mutex comes first and the partner's second; taking them the other way round
    // elsewhere could deadlock.
    if (m_partner) partnerLock = std::unique_lock<std::recursive_mutex>(m_partner->m_mutex);
    const Em1Settings* settings = nullptr;
    if (const DataSet* opened = m_dataFiles[0].get()) settings = opened->GetEm1Settings();
    else if (m_overlaySet) settings = m_overlaySet->GetEm1Settings();
    else if (const DataSet* partner = PartnerFirstCompared()) settings = partner->GetEm1Settings();
    else if (const DataSet* compared = FirstCompared()) settings = compared->GetEm1Settings();
    // Also reached when the chosen file has no settings: a source that is present but empty is not
    // skipped for the next.
    if (!settings) return std::nullopt;
    return *settings;
}

const StandaloneSettings* RunState::GetStandaloneSettings() const {
    const auto session = Session();
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (session) return m_standaloneSettings.get();
    if (const DataSet* opened = m_dataFiles[0].get()) return opened->GetStandaloneSettings();
    // This window's compared file goes before the partner's here, the reverse of the order in
    // RunHeaderNow.
    if (const DataSet* compared = FirstCompared()) return compared->GetStandaloneSettings();
    if (const DataSet* partner = PartnerFirstCompared()) return partner->GetStandaloneSettings();
    return nullptr;
}

void RunState::CopyStandaloneSettings(const StandaloneSettings& source) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Filling the existing object keeps pointers from GetStandaloneSettings valid.
    if (m_standaloneSettings) m_standaloneSettings->CopyFrom(source);
    else m_standaloneSettings = std::make_unique<StandaloneSettings>(source);
}

double RunState::DeadVolumeDistance() const {
    // Without the data lock: the marker asks the page for the run header
    // through the intake's relay, which readers enter before this lock.
    if (auto session = Session()) {
        instrument::EventMarker* marker = session->GetEventMarker();
        return marker ? marker->GetDeadVolumeDistance() : 0.0;
    }
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (const DataSet* opened = m_dataFiles[0].get()) return opened->GetDeadVolumeDistance();
    if (const DataSet* compared = FirstCompared()) return compared->GetDeadVolumeDistance();
    // Puts the whole question to the partner, so a session or an opened file of its own would
    // answer before its first compared file.
    if (m_partner && PartnerFirstCompared()) return m_partner->DeadVolumeDistance();
    return 0.0;
}

// The caller passes room for six doubles: sample and source zero of channel A, the same pair for
// channel B, then the two fluorescence zeros. In a live run, entries that do not apply are left
// untouched, so they should be set beforehand.
bool RunState::ZeroValues(double* values) const {
    if (!values) return false;
    const ::DetectionMode mode = DetectionMode();
    // Only the dual UV mode can have a channel switched off. With B unused, entries 0 and 1 are
    // written from the calibration and 2 and 3 are left alone.
    bool aUnused = false, bUnused = false;
    if (IsMode(mode, ::DetectionMode::kDualUv)) {
        if (const RunHeader* header = RunHeaderNow()) {
            aUnused = header->dontuse_dual_chanA;
            bUnused = header->dontuse_dual_chanB;
        }
    }
    if (auto session = Session()) {
        if (std::optional<CalibrationConstants> cal = session->GetCalibration()) {
            if (!aUnused) {
                values[0] = (*cal)[CalibrationConstants::kSampleAZero];
                values[1] = (*cal)[CalibrationConstants::kSourceAZero];
            }
            if (IsMode(mode, ::DetectionMode::kDualUv) && !bUnused) {
                values[2] = (*cal)[CalibrationConstants::kSampleBZero];
                values[3] = (*cal)[CalibrationConstants::kSourceBZero];
            }
        }
        if (ModeHasFluorescence(mode)) {
            values[4] = session->GetFluorescenceZero(1);
            if (ModeHasTwoFluorescenceChannels(mode)) values[5] = session->GetFluorescenceZero(2);
        }
        // True means a session answered, even if it had no calibration and entries 0 to 3 were not
        // written.
        return true;
    }
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // This window's own compared files are not asked; a file answer overwrites all six entries.
    const DataSet* source = m_dataFiles[0] ? m_dataFiles[0].get() : PartnerFirstCompared();
    if (!source) return false;
    const std::array<double, 6>& zeros = source->GetZeros();
    std::copy(zeros.begin(), zeros.end(), values);
    return true;
}

double RunState::DefaultScanDistance() const {
    const RunHeader* header = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // The live header is preferred even without a session, then the opened file's, then the
        // first compared file's.
        header = m_runHeader ? m_runHeader.get()
                 : m_dataFiles[0] ? m_dataFiles[0]->GetRunHeader()
                 : FirstCompared() ? FirstCompared()->GetRunHeader()
                                   : nullptr;
    }
    // Without a header or a table there is no rotor offset to take off, so the full distance is
    // the answer.
    if (!header || !m_rotorTable) return m_maxDist;
    // The scan starts at the top of the tube, so the way down to it is subtracted: a maximum of 80
    // mm and a top at 8 mm leave 72 mm.
    return m_maxDist - GetRotorTopOfTubeDistance(m_rotorTable.get(), header->manufacturer.value_or(""),
                                                 header->model.value_or(""));
}

bool RunState::HasStartDistance() const {
    const auto session = Session();
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (session) {
        instrument::EventMarker* marker = session->GetEventMarker();
        // A start distance of 0 means none is set, for the live run and for files alike.
        return marker && marker->Settings().start_dist > 0.0;
    }
    const Em1Settings* settings = nullptr;
    if (m_dataFiles[0]) {
        settings = m_dataFiles[0]->GetEm1Settings();
    } else if (FirstCompared()) {
        settings = FirstCompared()->GetEm1Settings();
    }
    return settings && settings->start_dist > 0.0;
}

bool RunState::HasEventMarkerData() const {
    const auto session = Session();
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // With a session the marker's presence alone decides, whatever file is open.
    if (session) return session->GetEventMarker() != nullptr;
    if (m_dataFiles[0]) return m_dataFiles[0]->IsAbsorbanceEventFile();
    if (FirstCompared()) return FirstCompared()->IsAbsorbanceEventFile();
    if (PartnerFirstCompared()) return PartnerFirstCompared()->IsAbsorbanceEventFile();
    return false;
}

bool RunState::IsDualFluorescence() const {
    const auto session = Session();
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Needs both the live header and a session; with just one of them the files answer.
    if (m_runHeader && session) return ModeHasTwoFluorescenceChannels(m_runHeader->wavelength_type);
    if (m_dataFiles[0]) return m_dataFiles[0]->HasTwoFluorescenceChannels();
    // With a partner set, its compared slots are searched in place of this window's own. One file
    // with two fluorescence channels is enough.
    const RunState* source = m_partner ? m_partner : this;
    for (int i = 1; i <= 4; ++i)
        if (const DataSet* file = source->DataFile(i); file && file->HasTwoFluorescenceChannels()) return true;
    return false;
}

bool RunState::IsOneDualChannelDisabled() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The switches come from the live header, so without one the answer is false. DetectionMode
    // locks the mutex again.
    return m_runHeader && IsMode(DetectionMode(), ::DetectionMode::kDualUv) &&
           (m_runHeader->dontuse_dual_chanA || m_runHeader->dontuse_dual_chanB);
}

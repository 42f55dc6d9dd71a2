/*
 * Turns the text of an export file into one in-memory document and writes the whole file anew from
 * that document when something changes. The constructor splits the text into lines and
 * ReadDocument checks the start lines, settles the detection mode and time base, and hands over to
 * the row reader of the file's form. Rows that hold unreadable cells are counted along the way and
 * summed up in a read message. Getters answer from the document; setters change it and go through
 * ApplyChange, while adding or removing a data set calls Write directly. Write renders the
 * document and replaces the file in one step.
 */
#include "data/export_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include "data/checked_settings.h"
#include "data/data_set.h"
#include "data/export_set_header.h"
#include "data/next_csv_value.h"
#include "data/row_scanner.h"
#include "data/text_fields.h"
#include "platform/c_locale.h"
#include "platform/text_file.h"
#include "shell/detection_modes.h"
#include "shell/time_texts.h"

using export_format::IsMissing;
using export_format::kMissingValue;
using row_scanner::Scan;

using row_scanner::Contains;
using row_scanner::Lower;

namespace {

// Tests against the four fixed slots, not against the data sets in use. Callers that rely on it
// therefore accept an unused slot and answer with its defaults, such as a gain of 1.
bool InSlot(int i) { return i >= 0 && i <= 3; }

}  // namespace

// Reading happens entirely in here: the line views in m_lines point into m_text, so neither may be
// touched before ReadDocument is done. A format without a known form, or a failed read, leaves
// m_readResult false and builds no read message.
ExportFile::ExportFile(int format, const std::string& path, std::string_view text) : m_format(format), m_path(path) {
    // The readers work on the text's lines; a Ctrl-Z ends the text.
    std::string_view body = text;
    if (auto z = body.find('\x1a'); z != std::string_view::npos) body = body.substr(0, z);
    m_text.assign(body);
    std::size_t pos = 0;
    std::string_view all(m_text);
    // A final newline yields no extra empty line, because pos then equals the text's size and the
    // loop ends. An unterminated last line is still taken, and a trailing carriage return is cut
    // from each line.
    while (pos < all.size()) {
        std::size_t nl = all.find('\n', pos);
        std::size_t end = nl == std::string_view::npos ? all.size() : nl;
        std::string_view line = all.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        m_lines.push_back(line);
        pos = end + 1;
    }
    const std::optional<ExportForm> form = FormOfFileFormat(format);
    m_readResult = form && ReadDocument(*form);
    if (m_readResult) FinishReadMessage();
    // The views go first, then the text they point into. Swapping with an empty string gives the
    // buffer back, which clear() need not do.
    m_lines.clear();
    std::string().swap(m_text);
}

ExportFile::~ExportFile() {
    // Changes held back by a suspension would be lost with the object, so they are written now. A
    // failure here can reach the user only through the notifier, since the return value is dropped
    // and m_writeError dies with the object.
    if (m_suspended) Write();
}

std::string ExportFile::GetDataSetName(int i) const {
    if (!InSlot(i) || !m_doc.sets[static_cast<std::size_t>(i)].name) return std::string();
    return *m_doc.sets[static_cast<std::size_t>(i)].name;
}

// Outside the four slots the answer is -1, which a caller can tell from a slot that has no rows.
// The offset and gain getters give 0 there instead.
int ExportFile::GetRowCount(int i) const { return InSlot(i) ? m_doc.sets[static_cast<std::size_t>(i)].rowCount : -1; }
int ExportFile::GetSampleOffset(int i) const {
    return InSlot(i) ? m_doc.sets[static_cast<std::size_t>(i)].sampleOffset : 0;
}
double ExportFile::GetXGain(int i) const { return InSlot(i) ? m_doc.sets[static_cast<std::size_t>(i)].xGain : 0.0; }
double ExportFile::GetYGain(int i) const { return InSlot(i) ? m_doc.sets[static_cast<std::size_t>(i)].yGain : 0.0; }
double ExportFile::GetYOffset(int i) const { return InSlot(i) ? m_doc.sets[static_cast<std::size_t>(i)].yOffset : 0.0; }

// ---- Changes ----

bool ExportFile::ApplyChange() { return m_suspended ? false : Write(); }

// The value is stored before ApplyChange decides about writing. While updates are suspended the
// result is false although the change was taken, so false alone does not mean that it was refused.
// The other setters work the same way.
bool ExportFile::SetSampleOffset(int samples, int i) {
    if (!InSlot(i)) return false;
    m_doc.sets[static_cast<std::size_t>(i)].sampleOffset = samples;
    return ApplyChange();
}

bool ExportFile::SetXGain(double gain, int i) {
    if (!InSlot(i)) return false;
    m_doc.sets[static_cast<std::size_t>(i)].xGain = gain;
    return ApplyChange();
}

bool ExportFile::SetYGain(double gain, int i) {
    if (!InSlot(i)) return false;
    m_doc.sets[static_cast<std::size_t>(i)].yGain = gain;
    return ApplyChange();
}

bool ExportFile::SetYOffset(double od, int i) {
    if (!InSlot(i)) return false;
    m_doc.sets[static_cast<std::size_t>(i)].yOffset = od;
    return ApplyChange();
}

// Writes everything changed during the suspension in one go. The suspension ends even if that
// write fails, so the destructor will not try again.
bool ExportFile::ResumeUpdates() {
    bool ok = Write();
    m_suspended = false;
    return ok;
}

// One notifier serves every ExportFile. Keeping it as a local static creates it on first use, so
// it is ready however early another static object asks for it.
std::function<void(const std::string&)>& ExportFile::WriteFailureNotifier() {
    static std::function<void(const std::string&)> notifier;
    return notifier;
}

void ExportFile::SetWriteFailureNotifier(std::function<void(const std::string&)> notifier) {
    WriteFailureNotifier() = std::move(notifier);
}

// Returns true only after the file has been replaced. Disabled writing and an empty rendering
// return false with no message; a failed replacement also fills m_writeError and calls the
// notifier. The suspension is not looked at here, which is why ApplyChange has to test it.
bool ExportFile::Write() {
    // Cleared before the early returns, so the message always belongs to the latest attempt.
    m_writeError.clear();
    if (!m_writingEnabled) return false;
    std::string text = Render();
    if (text.empty()) return false;
    std::string reason;
    if (!platform::AtomicReplace(m_path, platform::ToDiskText(text), &reason)) {
        m_writeError = "Error, unable to write export file " + m_path + ": " + reason +
                       ". The previous file was kept.";
        // The notifier is empty until one is set, and calling an empty std::function throws, hence
        // the test.
        if (WriteFailureNotifier()) WriteFailureNotifier()(m_writeError);
        return false;
    }
    return true;
}

// Appends a data set from its own file and fits its samples to the rows the document already has;
// no rows are added. The refusals (four sets in use, file not loaded, export not writable) all
// come before the first change to the document. A false from the final Write is different: the new
// data set then stays in the document.
bool ExportFile::AddDataFile(const std::string& path) {
    if (m_doc.count >= 4) return false;
    DataSet ds(path, 0.0);
    if (!ds.m_loaded) return false;
    std::string normalized = path;
    // Both kinds of separator are made alike just to find the last one. The replacement keeps the
    // length, so the index found also fits the original path: "C:/runs\a.dat" gives "a.dat".
    std::replace(normalized.begin(), normalized.end(), '/', '\\');
    std::size_t slash = normalized.find_last_of('\\');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The document's own file must be writable; checked without truncating it.
    if (!std::fstream(m_path, std::ios::in | std::ios::out | std::ios::binary).is_open()) return false;

    const int i = m_doc.count;
    ExportFileSet& set = m_doc.sets[static_cast<std::size_t>(i)];
    // The slot may hold leftovers although it was not in use; reading a Tarvolin document, for
    // instance, puts default wavelengths into all four slots. The reset also starts rowCount at 0
    // for the loops below.
    set = ExportFileSet{};
    set.name = name;
    const Em1Settings* em1 = ds.GetEm1Settings();
    auto nearest = [&](double x) { return ds.FindNodeAtPosition(x); };
    // Rows past the new data set's samples hold no value of it.
    const std::size_t ii = static_cast<std::size_t>(i);
    // The new column is first marked missing in every row, then the loops below fill as many rows
    // as the data set has samples. With 100 rows and 80 samples, rows 80 to 99 keep the missing
    // value, and GetSample refuses them. Morvesta rows are not filled afterwards, so there the
    // whole column stays missing.
    for (auto& row : m_doc.sulvenarRows) row.values[ii] = kMissingValue;
    for (auto& row : m_doc.tarvolinRows) row.valuesA[ii] = row.valuesB[ii] = kMissingValue;
    for (auto& row : m_doc.morvestaRows) row.values[ii] = kMissingValue;
    for (auto& row : m_doc.nivoraRows) row.absA[ii] = row.absB[ii] = row.fluor1[ii] = row.fluor2[ii] = kMissingValue;

    if (HasSulvenarRows()) {
        if (em1 != nullptr) {
            set.distancePerFraction = em1->fraction_distance;
            set.numberOfFractions = em1->num_fractions;
            set.pistonSpeed = em1->speed;
            set.samplesPerSecond = em1->samples_per_sec;
            set.scanDistance = em1->total_distance;
            set.startDistance = em1->start_dist;
        }
        set.runDate = ds.FormatFileDate();
        // A row for which no node is found repeats the value of the row before it. Rows ahead of
        // the first hit get 0, not the missing value.
        double last = 0.0;
        const std::size_t n = std::min<std::size_t>(m_doc.sulvenarRows.size(), static_cast<std::size_t>(ds.GetSampleCount()));
        for (std::size_t r = 0; r < n; ++r) {
            if (const NodeRef node = nearest(m_doc.sulvenarRows[r].distance)) last = node->sample[kSlotOdA];
            m_doc.sulvenarRows[r].values[static_cast<std::size_t>(i)] = last;
            ++set.rowCount;
        }
    } else if (HasTarvolinRows() || HasNivoraRows()) {
        const bool nivora = !HasTarvolinRows();
        // Must run before the form-specific steps below: the Tarvolin branch copies scanSpeed, and
        // the Nivora branch builds the timing record from the plain LED fields.
        ExportSetFromHeader(ds, set);
        if (!nivora) {
            // A fixed ratio that GetCollectionParameters later parses into a duty fraction of 50 /
            // (50 + 50) = 0.5.
            set.dutyCycle = "50:50";
            set.pistonSpeed = set.scanSpeed;
            std::array<double, 2> lastPair{0.0, 0.0};
            const std::size_t n =
                std::min<std::size_t>(m_doc.tarvolinRows.size(), static_cast<std::size_t>(ds.GetSampleCount()));
            for (std::size_t r = 0; r < n; ++r) {
                if (const NodeRef node = nearest(m_doc.tarvolinRows[r].distanceA))
                    lastPair = {node->sample[kSlotOdA], node->sample[kSlotOdB]};
                m_doc.tarvolinRows[r].valuesA[static_cast<std::size_t>(i)] = lastPair[0];
                m_doc.tarvolinRows[r].valuesB[static_cast<std::size_t>(i)] = lastPair[1];
                ++set.rowCount;
            }
        } else {
            set.timing = std::make_unique<LedTimingSettings>();
            // The timing record is unsigned, so negative fields are raised to 0 first. Without
            // that, -1 would turn into 4294967295. ReadDocument copies the other way, from the
            // record to the plain fields.
            set.timing->period = static_cast<uint32_t>(std::max(0, set.sampleInterval));
            set.timing->led1OnTime = static_cast<uint32_t>(std::max(0, set.led1OnTime));
            set.timing->led2OnTime = static_cast<uint32_t>(std::max(0, set.led2OnTime));
            set.timing->sensitivity = static_cast<uint32_t>(std::max(0, set.sensitivity));
            std::array<double, 4> lastValues{0.0, 0.0, 0.0, 0.0};
            const std::size_t n =
                std::min<std::size_t>(m_doc.nivoraRows.size(), static_cast<std::size_t>(ds.GetSampleCount()));
            for (std::size_t r = 0; r < n; ++r) {
                NivoraRow& row = m_doc.nivoraRows[r];
                if (const NodeRef node = nearest(row.x))
                    lastValues = {node->sample[kSlotOdA], node->sample[kSlotOdB], node->sample[kSlotSampleB],
                                  node->sample[kSlotSourceB]};
                row.absA[static_cast<std::size_t>(i)] = lastValues[0];
                row.absB[static_cast<std::size_t>(i)] = lastValues[1];
                row.fluor1[static_cast<std::size_t>(i)] = lastValues[2];
                row.fluor2[static_cast<std::size_t>(i)] = lastValues[3];
                ++set.rowCount;
            }
        }
    }
    set.sampleOffset = row_scanner::ToInt(ds.GetXOffset());
    set.yOffset = ds.GetYOffset();
    set.xGain = ds.GetXGain();
    set.yGain = ds.GetYGain();
    // Counted only now that the slot and its column are filled, and before Write, so that the
    // rendering includes the new data set.
    ++m_doc.count;
    return Write();
}

// Closes the gap by moving the later data sets down one slot, in the parameters and in each row's
// columns alike. The two must move together, since slot number i links a set to its values.
bool ExportFile::RemoveDataSet(int i) {
    if (i < 0 || i >= m_doc.count) return false;
    // Moved rather than copied because a set owns its timing record through a unique_ptr. With i =
    // 3 nothing moves and the reset of the last slot does the whole job.
    for (int k = i; k < 3; ++k) m_doc.sets[static_cast<std::size_t>(k)] = std::move(m_doc.sets[static_cast<std::size_t>(k + 1)]);
    m_doc.sets[3] = ExportFileSet{};
    auto shift = [&](std::array<double, 4>& v) {
        for (int k = i; k < 3; ++k) v[static_cast<std::size_t>(k)] = v[static_cast<std::size_t>(k + 1)];
        v[3] = kMissingValue;
    };
    for (auto& r : m_doc.sulvenarRows) shift(r.values);
    for (auto& r : m_doc.tarvolinRows) {
        shift(r.valuesA);
        shift(r.valuesB);
    }
    for (auto& r : m_doc.morvestaRows) shift(r.values);
    for (auto& r : m_doc.nivoraRows) {
        shift(r.absA);
        shift(r.absB);
        shift(r.fluor1);
        shift(r.fluor2);
    }
    --m_doc.count;
    // The first data set is the reference for the offsets, so a new first one is brought to 0 and
    // the others keep their distance from it. Offsets 0, 8 and 12 become 8 and 12 after the
    // removal, then 0 and 4.
    if (i == 0 && m_doc.count > 0) {
        // Taken as a copy, because the first pass of the loop sets this very offset to 0 and the
        // later sets would otherwise not be shifted.
        const int base = m_doc.sets[0].sampleOffset;
        for (int k = 0; k < m_doc.count; ++k) m_doc.sets[static_cast<std::size_t>(k)].sampleOffset -= base;
    }
    return Write();
}

// ---- Samples and parameters for the data sets ----

bool ExportFile::RowOrderOk(int r) const {
    // Walks back from row r and fails on an earlier row that lies further along. The walk ends at
    // the nearest row with a positive distance, or for Nivora at one of 0 or more; rows below that
    // bound are passed over. With 0.4, 0, 0.3 the last row fails in a Sulvenar file, since the 0
    // is skipped and 0.4 is found, but passes in a Nivora file, where the 0 ends the walk.
    auto check = [&](auto&& xOf, auto&& size, bool nivora) {
        const double x = xOf(r);
        for (int k = r - 1; k >= 0; --k) {
            const double e = xOf(k);
            if (e > x) return false;
            if (nivora ? e >= 0.0 : e > 0.0) break;
        }
        (void)size;
        return true;
    };
    if (HasSulvenarRows())
        return check([&](int k) { return m_doc.sulvenarRows[static_cast<std::size_t>(k)].distance; }, 0, false);
    // Both beams have their own distance and each must be in order. In a single OD file the reader
    // leaves distance B at 0 in each row, which passes.
    if (HasTarvolinRows())
        return check([&](int k) { return m_doc.tarvolinRows[static_cast<std::size_t>(k)].distanceA; }, 0, false) &&
               check([&](int k) { return m_doc.tarvolinRows[static_cast<std::size_t>(k)].distanceB; }, 0, false);
    if (HasNivoraRows())
        return check([&](int k) { return m_doc.nivoraRows[static_cast<std::size_t>(k)].x; }, 0, true);
    return true;
}

// Copies one row's values for data set i into the node and returns false where there is nothing to
// copy: a bad index, a row out of order or a missing value. Slots the form does not supply are
// left as they were. In the Nivora case some slots may already be written when false comes back,
// so the node counts only on true.
bool ExportFile::GetSample(DataSetNode& node, int r, int i) const {
    if (!InSlot(i) || r < 0) return false;
    const std::size_t ri = static_cast<std::size_t>(r), ii = static_cast<std::size_t>(i);
    SampleRecord& s = node.sample;
    if (HasSulvenarRows()) {
        if (ri >= m_doc.sulvenarRows.size() || !RowOrderOk(r)) return false;
        const SulvenarRow& row = m_doc.sulvenarRows[ri];
        if (IsMissing(row.values[ii])) return false;
        s[kSlotPosition] = row.distance;
        s[kSlotOdA] = row.values[ii];
        return true;
    }
    if (HasTarvolinRows()) {
        if (ri >= m_doc.tarvolinRows.size() || !RowOrderOk(r)) return false;
        const TarvolinRow& row = m_doc.tarvolinRows[ri];
        // In a single OD file the B values read from the file are 0, not missing, so they do not
        // block the sample.
        if (IsMissing(row.valuesA[ii]) || IsMissing(row.valuesB[ii])) return false;
        s[kSlotPosition] = row.distanceA;
        s[kSlotOdA] = row.valuesA[ii];
        s[kSlotPosition2] = row.distanceB;
        s[kSlotOdB] = row.valuesB[ii];
        // With B at 0 there is no quotient, and the ratio slot keeps what it held. An A of 0.6
        // over a B of 0.3 stores 2.
        if (s[kSlotOdB] != 0.0) s[kSlotRatio] = s[kSlotOdA] / s[kSlotOdB];
        return true;
    }
    if (HasMorvestaRows()) {
        if (ri >= m_doc.morvestaRows.size()) return false;
        const MorvestaRow& row = m_doc.morvestaRows[ri];
        // Morvesta rows carry a sample number and no distance, so the position slot is not set and
        // no row order is checked.
        if (IsMissing(row.values[ii])) return false;
        s[kSlotOdA] = row.values[ii];
        return true;
    }
    if (HasNivoraRows()) {
        if (ri >= m_doc.nivoraRows.size() || !RowOrderOk(r)) return false;
        const NivoraRow& row = m_doc.nivoraRows[ri];
        // Works for fluorescence-only files too, because ReadNivoraRows copies their first group
        // into absA. The groups after it are demanded only if the detection mode has them, since
        // the reader leaves the others missing.
        if (IsMissing(row.absA[ii])) return false;
        s[kSlotPosition] = row.x;
        s[kSlotOdA] = row.absA[ii];
        s[kSlotOdB] = row.absB[ii];
        if (IsMode(m_doc.detectionMode, DetectionMode::kDualUv)) {
            if (IsMissing(row.absB[ii])) return false;
            if (s[kSlotOdB] != 0.0) s[kSlotRatio] = s[kSlotOdA] / s[kSlotOdB];
        }
        if (ModeHasFluorescence(m_doc.detectionMode)) {
            if (IsMissing(row.fluor1[ii])) return false;
            s[kSlotSampleB] = row.fluor1[ii];
        }
        if (ModeHasTwoFluorescenceChannels(m_doc.detectionMode)) {
            if (IsMissing(row.fluor2[ii])) return false;
            s[kSlotSourceB] = row.fluor2[ii];
        }
        s[kSlotTime] = row.time;
        s[kSlotVolume] = row.volume;
        return true;
    }
    return false;
}

// Clears the output first, then fills the fields that the document's form knows. True means that
// the slot exists, not that settings were found: a distance-based Nivora document returns true
// with everything at its default.
bool ExportFile::GetEm1Settings(int i, Em1Settings& out) const {
    out = Em1Settings{};
    if (!InSlot(i)) return false;
    const ExportFileSet& set = m_doc.sets[static_cast<std::size_t>(i)];
    if (HasSulvenarRows()) {
        out.fraction_distance = set.distancePerFraction;
        out.samples_per_sec = set.samplesPerSecond;
        out.speed = set.pistonSpeed;
        out.total_distance = set.scanDistance;
        out.start_dist = set.startDistance;
        out.num_fractions = set.numberOfFractions;
        out.delaytype = set.typeOfStart;
    } else if (m_doc.timeBased) {
        out.runtime_minutes = set.runTimeMinutes;
        out.flow_rate = set.flowRate;
        out.vol_per_frac = set.volumePerFraction;
        out.length_of_tubing = set.tubingLength;
        // The same 0.2 with which ReadNivoraRows turns time into x, so speed and positions agree.
        // Change both together.
        out.speed = 0.2;
    }
    return true;
}

// The index is tested against the data sets in use, not the four slots, and the caller gets a
// copy. On false the output holds default timing.
bool ExportFile::GetLedTiming(int i, LedTimingSettings& out) const {
    out = LedTimingSettings{};
    if (!HasNivoraRows() || i < 0 || i >= m_doc.count) return false;
    const ExportFileSet& set = m_doc.sets[static_cast<std::size_t>(i)];
    if (!set.timing) return false;
    out = *set.timing;
    return true;
}

// An index out of range leaves the output untouched, and so does an unreadable duty cycle for
// dutyFraction, so the caller's own defaults survive.
void ExportFile::GetCollectionParameters(int i, ExportCollectionParameters& out) const {
    if (i < 0 || i >= m_doc.count) return;
    const ExportFileSet& set = m_doc.sets[static_cast<std::size_t>(i)];
    double v[2] = {0, 0};
    // Both numbers must be read and their sum must not be 0, as it is the divisor. "30:70" gives
    // 30 / 100 = 0.3.
    if (Scan(set.dutyCycle, "%lf:%lf", v, 2) == 2 && v[0] + v[1] != 0.0) out.dutyFraction = v[0] / (v[0] + v[1]);
    out.samplesPerMm = set.samplesPerMm;
    out.scanDistance = set.scanDistance;
    out.scanSpeed = set.scanSpeed;
    // A file without a sample rate still gives one through the scan: 10 samples per mm at a speed
    // of 0.2 make 2 per second.
    out.sampleRate = set.samplesPerSecond != 0.0 ? set.samplesPerSecond : set.samplesPerMm * set.scanSpeed;
    out.sensitivity = set.sensitivity;
    out.wavelengthA = set.wavelengthA != 0.0 ? set.wavelengthA : 260.0;
    out.wavelengthB = set.wavelengthB != 0.0 ? set.wavelengthB : 280.0;
}

// ---- Readers ----

int ExportFile::ParseExportedNames(std::string_view text) {
    // Returns the position of the last non-empty field, not the number of names, so a gap keeps
    // its column: "a,,b" names slots 0 and 2 and returns 3, while "a,b,," returns 2. A field of
    // blanks counts as used, with an empty name. Fields after the fourth are ignored.
    for (auto& set : m_doc.sets) set.name.reset();
    int last = 0;
    std::size_t pos = 0;
    for (int k = 0; k < 4; ++k) {
        if (pos > text.size()) break;
        std::size_t comma = text.find(',', pos);
        std::size_t end = (comma == std::string_view::npos) ? text.size() : comma;
        std::string_view field = text.substr(pos, end - pos);
        if (!field.empty()) {
            m_doc.sets[static_cast<std::size_t>(k)].name = std::string(text_fields::Trim(field));
            last = k + 1;
        }
        if (comma == std::string_view::npos) break;
        pos = comma + 1;
    }
    return last;
}

// Expects a fixed start: the line of names, then the sample offset heading, then one offset line
// per data set. The names come first because they set the count on which the rest of the reading
// depends.
bool ExportFile::ReadCommonStart(bool createTiming) {
    m_cursor = 0;
    if (m_cursor >= m_lines.size()) return false;
    std::string_view names = m_lines[m_cursor++];
    std::size_t colon = names.find(':');
    if (colon == std::string_view::npos) return false;
    m_doc.count = ParseExportedNames(names.substr(colon + 1));
    if (m_doc.count == 0) return false;
    if (m_cursor >= m_lines.size() || !Contains(m_lines[m_cursor++], export_label::kSampleOffsets)) return false;
    for (int k = 0; k < m_doc.count; ++k) {
        if (m_cursor >= m_lines.size()) return false;
        std::string_view line = m_lines[m_cursor++];
        std::size_t c = line.find(':');
        double v = 0.0;
        if (c != std::string_view::npos) Scan(line.substr(c + 1), "%lf sample", &v, 1);
        // Converting a double that does not fit an int is undefined, so such values, and
        // infinities or NaN, become 0. A line without a colon also gives 0.
        m_doc.sets[static_cast<std::size_t>(k)].sampleOffset = std::isfinite(v) && std::fabs(v) < 2e9 ? static_cast<int>(v) : 0;
    }
    // Nivora documents get their timing records here, before ReadExportRows runs, and ReadDocument
    // copies from them afterwards.
    if (createTiming)
        for (int k = 0; k < m_doc.count; ++k)
            if (!m_doc.sets[static_cast<std::size_t>(k)].timing)
                m_doc.sets[static_cast<std::size_t>(k)].timing = std::make_unique<LedTimingSettings>();
    return true;
}

// Replaces the offsets taken by ReadCommonStart. Lines are chosen by their content: after the
// heading, those that mention samples fill the slots in order of appearance, up to four. A
// matching line without a colon ends the search.
void ExportFile::ReadSampleOffsets() {
    for (auto& set : m_doc.sets) set.sampleOffset = 0;
    bool in = false;
    int taken = 0;
    for (std::string_view line : m_lines) {
        if (!in) {
            in = Contains(line, export_label::kSampleOffsets);
            continue;
        }
        if (taken >= 4 || line.size() < 2 || !Contains(line.substr(1), "samples")) continue;
        std::size_t c = line.find(':');
        if (c == std::string_view::npos) break;
        double v = 0;
        Scan(line.substr(c + 1), "%d", &v, 1);
        m_doc.sets[static_cast<std::size_t>(taken++)].sampleOffset = static_cast<int>(v);
    }
}

void ExportFile::ReadWavelengthMode(bool nivora) {
    std::array<std::string, 4> cells;
    if (!ReadExportTextRow(m_lines, m_doc.count, export_label::kWavelengthMode.key, cells, 31)) return;
    // The first data set's cell decides for the whole document. The table texts are in lower case,
    // so the cell is brought to the same case.
    const std::string mode = Lower(cells[0]);
    using M = DetectionMode;
    static const std::pair<const char*, M> kTarvolin[] = {{"single od", M::kSingleUv},
                                                          {"dual od", M::kDualUv},
                                                          {"single fluorescence", M::kUvSingleFluorescence},
                                                          {"dual fluorescence", M::kUvDualFluorescence}};
    // The order matters, as the first text contained in the cell wins. "dual fluorescence" is also
    // part of "od / dual fluorescence" and "dual fluorescence-fret", so the longer texts have to
    // come before it. If none fits, the mode stays as it was.
    static const std::pair<const char*, M> kNivora[] = {
        {"single od", M::kSingleUv},           {"od / single fluorescence", M::kUvSingleFluorescence},
        {"dual od", M::kDualUv},               {"od / dual fluorescence", M::kUvDualFluorescence},
        {"single fluorescence", M::kSingleFluorescence}, {"dual fluorescence-fret", M::kFret},
        {"dual fluorescence", M::kDualFluorescence}};
    if (nivora) {
        for (const auto& [text, m] : kNivora)
            if (Contains(mode, text)) {
                m_doc.detectionMode = m;
                return;
            }
    } else {
        for (const auto& [text, m] : kTarvolin)
            if (Contains(mode, text)) {
                m_doc.detectionMode = m;
                return;
            }
    }
}

bool ExportFile::ReadDocument(ExportForm form) {
    const bool nivora = form == ExportForm::Nivora;
    if (!ReadCommonStart(nivora)) return false;
    // The mode and the time base decide which rows the file holds.
    if (form == ExportForm::Tarvolin || nivora) ReadWavelengthMode(nivora);
    if (nivora) {
        m_doc.timeBased = false;
        // The column heading met first settles the time base. ReadNivoraRows then looks for that
        // same heading and reads either time and volume or a distance at the start of each row.
        for (std::string_view line : m_lines) {
            if (Contains(line, export_label::kDistanceColumn)) break;
            if (Contains(line, export_label::kTimeColumn)) {
                m_doc.timeBased = true;
                break;
            }
        }
    }
    if (!ReadExportRows(form, m_lines, m_doc)) return false;
    switch (form) {
        case ExportForm::Tarvolin:
            // Files without wavelengths get 260 and 280 nm, the same values
            // GetCollectionParameters falls back on.
            for (ExportFileSet& s : m_doc.sets) {
                if (s.wavelengthA == 0.0) s.wavelengthA = 260.0;
                if (s.wavelengthB == 0.0) s.wavelengthB = 280.0;
            }
            return ReadTarvolinRows();
        case ExportForm::Nivora:
            ReadSampleOffsets();
            // The timing records mirror the plain fields for the data sets.
            for (int k = 0; k < m_doc.count; ++k) {
                ExportFileSet& s = m_doc.sets[static_cast<std::size_t>(k)];
                if (!s.timing) continue;
                s.sampleInterval = static_cast<int>(s.timing->period);
                s.led1OnTime = static_cast<int>(s.timing->led1OnTime);
                s.led2OnTime = static_cast<int>(s.timing->led2OnTime);
            }
            return ReadNivoraRows();
        case ExportForm::Morvesta: return ReadMorvestaRows();
        case ExportForm::Sulvenar: return ReadSulvenarRows();
        // This form is not read back; a format that maps to it ends as a failed read.
        case ExportForm::NivoraFromDataSets: return false;
    }
    return false;
}

namespace {

// Index of the first line after the one that contains `heading`; npos when none.
std::size_t RowsAfterHeading(const std::vector<std::string_view>& lines, std::string_view heading) {
    // If the heading is the last line, the result equals the number of lines. The row readers then
    // loop zero times and succeed with no rows, while npos makes them fail.
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (Contains(lines[i], heading)) return i + 1;
    return std::string_view::npos;
}

// A row cell as a usable number (finite, within the export range).
std::optional<double> CellNumber(std::string_view cell) {
    return CheckedNumber(cell, -export_format::kMaxExportValue, export_format::kMaxExportValue);
}

bool Blank(std::string_view cell) { return text_fields::Trim(cell).empty(); }

// Reads a row's cells in turn; notes a cell that holds text but no usable
// number (an empty cell is a plain gap).
class CellReader {
public:
    explicit CellReader(std::string_view line, std::size_t position = 0) : line_(line), pos_(position) {}
    // A missing result can mean an empty cell or unusable text, so the cell is looked at again to
    // tell the two apart. The flag stays set for the rest of the row, which lets the row readers
    // check it once at the end.
    double Next() {
        const std::size_t start = pos_;
        const double v = NextCsvValue(line_, pos_);
        if (v == kMissingValue && start < line_.size()) {
            // Relies on pos_ standing one past the cell's comma. In "12,abc,7" the second cell
            // starts at 3 and pos_ ends at 7, so the length is 7 - 1 - 3 = 3.
            const std::string_view cell = line_.substr(start, pos_ - 1 - start);
            if (!Blank(cell) && !CellNumber(cell)) unreadable_ = true;
        }
        return v;
    }
    // A cell read apart from the sequence (a row's X value).
    double Value(std::string_view cell) {
        const std::optional<double> v = CellNumber(cell);
        if (!v && !Blank(cell)) unreadable_ = true;
        return v.value_or(kMissingValue);
    }
    void NoteUnreadable() { unreadable_ = true; }
    bool Unreadable() const { return unreadable_; }

private:
    std::string_view line_;
    std::size_t pos_;
    bool unreadable_ = false;
};

}  // namespace

void ExportFile::NoteUnreadableRow(std::string_view line) {
    // Only the first such row is kept, cut to 200 characters, while the others are just counted.
    // It is copied because the line is a view into text that the constructor releases.
    if (m_unreadableRows++ == 0) m_firstUnreadableRow = std::string(line.substr(0, 200));
}

// The message is a warning and leaves m_readResult alone: the document is used, without the values
// it names.
void ExportFile::FinishReadMessage() {
    m_readMessage.clear();
    if (m_unreadableRows > 0)
        m_readMessage = platform::CFormat(
            "Export file %s contains %d row(s) with values that could not be read (not a number, not finite or out "
            "of range); those values were left out. First: %s",
            m_path.c_str(), m_unreadableRows, m_firstUnreadableRow.c_str());
}

// A row is distance A, one value per data set and, unless the mode is single OD, distance B and
// its values. With two data sets, "1.0,0.5,0.6,1.1,0.7,0.8" gives A values 0.5 and 0.6 at 1.0 and
// B values 0.7 and 0.8 at 1.1.
bool ExportFile::ReadTarvolinRows() {
    m_doc.tarvolinRows.clear();
    std::size_t first = RowsAfterHeading(m_lines, export_label::kDistanceAColumn);
    if (first == std::string_view::npos) return false;
    for (auto& s : m_doc.sets) s.rowCount = 0;
    for (std::size_t li = first; li < m_lines.size(); ++li) {
        std::string_view line = m_lines[li];
        std::size_t comma = line.find(',');
        if (comma == std::string_view::npos) continue;
        TarvolinRow row;
        CellReader cells(line, comma + 1);
        row.distanceA = cells.Value(line.substr(0, comma));
        // An unreadable distance comes back as missing, so the next line drops the row and it is
        // not noted a second time further down.
        if (cells.Unreadable()) NoteUnreadableRow(line);
        if (row.distanceA == kMissingValue) continue;
        std::array<bool, 4> counted{};
        for (int k = 0; k < m_doc.count; ++k) {
            double v = cells.Next();
            row.valuesA[static_cast<std::size_t>(k)] = v;
            if (v != kMissingValue) {
                ++m_doc.sets[static_cast<std::size_t>(k)].rowCount;
                counted[static_cast<std::size_t>(k)] = true;
            }
        }
        if (!IsMode(m_doc.detectionMode, DetectionMode::kSingleUv)) {
            double b = cells.Next();
            if (b == kMissingValue) {
                // Without distance B the whole row is dropped, so the A values already counted for
                // it are taken back. Otherwise rowCount would exceed the rows kept.
                for (int k = 0; k < 4; ++k)
                    if (counted[static_cast<std::size_t>(k)]) --m_doc.sets[static_cast<std::size_t>(k)].rowCount;
                if (cells.Unreadable()) NoteUnreadableRow(line);
                continue;
            }
            row.distanceB = b;
            for (int k = 0; k < m_doc.count; ++k) row.valuesB[static_cast<std::size_t>(k)] = cells.Next();
        }
        if (cells.Unreadable()) NoteUnreadableRow(line);
        // Slots not in use are marked missing, as their default of 0 would pass for a measured
        // value in GetSample.
        for (int k = m_doc.count; k < 4; ++k) {
            row.valuesA[static_cast<std::size_t>(k)] = kMissingValue;
            row.valuesB[static_cast<std::size_t>(k)] = kMissingValue;
        }
        m_doc.tarvolinRows.push_back(row);
    }
    return true;
}

bool ExportFile::ReadNivoraRows() {
    m_doc.nivoraRows.clear();
    std::size_t first = RowsAfterHeading(m_lines, m_doc.timeBased ? export_label::kTimeColumn : export_label::kDistanceColumn);
    if (first == std::string_view::npos) return false;
    for (auto& s : m_doc.sets) s.rowCount = 0;
    const DetectionMode m = m_doc.detectionMode;
    const std::size_t count = static_cast<std::size_t>(m_doc.count);
    for (std::size_t li = first; li < m_lines.size(); ++li) {
        std::string_view line = m_lines[li];
        NivoraRow row;
        // All groups start as missing, so those the mode does not read stay recognisable as absent
        // and are not taken for zeros.
        row.absA.fill(kMissingValue);
        row.absB.fill(kMissingValue);
        row.fluor1.fill(kMissingValue);
        row.fluor2.fill(kMissingValue);
        CellReader cells(line);
        if (m_doc.timeBased) {
            row.time = cells.Next();
            row.volume = cells.Next();
            // Time-based rows get a position as well, so the code that works by x serves both
            // kinds: a time of 30 becomes x = 6. A missing time makes this x meaningless, which is
            // why the placement test below looks at the time itself.
            row.x = row.time * 0.2;
        } else {
            row.x = cells.Next();
        }
        // Reads one cell per data set and tells whether at least one held a value. Each call moves
        // on in the line, so the calls must follow the column order of the file.
        auto group = [&](std::array<double, 4>& into) {
            bool any = false;
            for (std::size_t k = 0; k < count; ++k) {
                into[k] = cells.Next();
                if (into[k] != kMissingValue) any = true;
            }
            return any;
        };
        bool firstAny = group(ModeIsFluorescenceOnly(m) ? row.fluor1 : row.absA);
        if (ModeIsFluorescenceOnly(m)) row.absA = row.fluor1;  // the first group is the trace of such files
        bool further = true;
        if (IsMode(m, DetectionMode::kDualUv)) further = group(row.absB);
        if (IsMode(m, DetectionMode::kUvSingleFluorescence)) further = group(row.fluor1);
        // The single & is deliberate in effect: it reads the second group even if the first was
        // empty, so unreadable cells there are noted too.
        if (IsMode(m, DetectionMode::kUvDualFluorescence)) further = group(row.fluor1) & group(row.fluor2);
        if (IsMode(m, DetectionMode::kDualFluorescence)) further = group(row.fluor2);
        for (std::size_t k = 0; k < count; ++k) {
            double v = ModeIsFluorescenceOnly(m) ? row.fluor1[k] : row.absA[k];
            if (v != kMissingValue) ++m_doc.sets[k].rowCount;
        }
        if (cells.Unreadable()) NoteUnreadableRow(line);
        // A row without its X value has no place in the document.
        const bool placed = (m_doc.timeBased ? row.time : row.x) != kMissingValue;
        // A row needs its X value, a value in the first group and, where the mode has further
        // groups, values there as well. Gaps for single data sets are kept as missing.
        if (firstAny && further && placed) m_doc.nivoraRows.push_back(row);
    }
    return true;
}

bool ExportFile::ReadMorvestaRows() {
    m_doc.morvestaRows.clear();
    std::size_t first = RowsAfterHeading(m_lines, export_label::kSampleNumberColumn);
    if (first == std::string_view::npos) return false;
    for (auto& s : m_doc.sets) s.rowCount = 0;
    for (std::size_t li = first; li < m_lines.size(); ++li) {
        std::string_view line = m_lines[li];
        std::size_t comma = line.find(',');
        const std::string_view numberCell = line.substr(0, comma == std::string_view::npos ? line.size() : comma);
        double number = 0;
        // A first cell that holds no whole number cannot start a row. Text there is noted as
        // unreadable, whereas a blank cell is skipped silently.
        if (Scan(numberCell, "%d", &number, 1) != 1) {
            if (!Blank(numberCell)) NoteUnreadableRow(line);
            continue;
        }
        MorvestaRow row;
        row.sampleNumber = static_cast<int>(number);
        row.values.fill(kMissingValue);
        // Without a comma the reader starts past the end of the line, so the sample number is not
        // taken again as the first value. Such a row is kept with its values missing.
        CellReader cells(line, comma == std::string_view::npos ? line.size() + 1 : comma + 1);
        for (int k = 0; k < m_doc.count; ++k) {
            double v = cells.Next();
            row.values[static_cast<std::size_t>(k)] = v;
            if (v != kMissingValue) ++m_doc.sets[static_cast<std::size_t>(k)].rowCount;
        }
        if (cells.Unreadable()) NoteUnreadableRow(line);
        m_doc.morvestaRows.push_back(row);
    }
    return true;
}

bool ExportFile::ReadSulvenarRows() {
    m_doc.sulvenarRows.clear();
    std::size_t first = RowsAfterHeading(m_lines, export_label::kDistanceColumn);
    if (first == std::string_view::npos) return false;
    for (std::size_t li = first; li < m_lines.size(); ++li) {
        std::string_view line = m_lines[li];
        std::array<std::string_view, 5> fields;
        std::size_t pos = 0;
        // Takes the distance and up to four values whatever the number of data sets in use. Cells
        // after the fifth are ignored, and those a short line lacks stay empty and are read as
        // gaps.
        for (int k = 0; k < 5; ++k) {
            if (pos > line.size()) break;
            std::size_t c = k < 4 ? line.find(',', pos) : line.find(',', pos);
            std::size_t end = c == std::string_view::npos ? line.size() : c;
            fields[static_cast<std::size_t>(k)] = line.substr(pos, end - pos);
            // One past the end marks the line as used up. A line that ends in a comma leaves pos
            // equal to the size instead, which still gives its last, empty cell.
            pos = c == std::string_view::npos ? line.size() + 1 : c + 1;
        }
        if (fields[0].empty()) continue;
        SulvenarRow row;
        CellReader cells(line);
        row.distance = cells.Value(fields[0]);
        // Once the distance is missing the values are not looked at, since the row is dropped
        // below. An unreadable distance has set the flag by then, so the row is still noted.
        for (int k = 0; k < 4 && row.distance != kMissingValue; ++k)
            row.values[static_cast<std::size_t>(k)] = cells.Value(fields[static_cast<std::size_t>(k + 1)]);
        if (cells.Unreadable()) NoteUnreadableRow(line);
        if (row.distance == kMissingValue) continue;
        m_doc.sulvenarRows.push_back(row);
    }
    return true;
}

// ---- Writing ----

std::string ExportFile::Render() const {
    if (HasSulvenarRows()) return RenderExport(ExportForm::Sulvenar, m_doc);
    if (HasTarvolinRows()) return RenderExport(ExportForm::Tarvolin, m_doc);
    if (HasMorvestaRows()) return RenderExport(ExportForm::Morvesta, m_doc);
    if (HasNivoraRows()) return RenderExport(ExportForm::Nivora, m_doc);
    // Write takes the empty text as nothing to write and leaves the file on disk as it is.
    return std::string();
}

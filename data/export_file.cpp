#include "data/export_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include "data/checked_settings.h"
#include "data/data_set.h"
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

constexpr std::size_t kLongText = 255;
constexpr std::size_t kShortText = 63;

bool InSlot(int i) { return i >= 0 && i <= 3; }

// "%lf" then "%lf,%lf", ... for one to four data sets.
std::string RowPattern(int count, bool ints) {
    int n = count >= 1 && count <= 3 ? count : 4;
    std::string p;
    for (int k = 0; k < n; ++k) {
        if (k > 0) p += ",";
        p += ints ? "%d" : "%lf";
    }
    return p;
}

// A row: the label with its separator, each cell with its separator, and the
// last separator cut.
std::string Row(std::string_view label, const std::vector<std::string>& cells) {
    std::string out(label);
    for (const std::string& c : cells) {
        out += c;
        out += ", ";
    }
    if (out.size() >= 2) out.resize(out.size() - 2);
    return out;
}

std::string Cell(const char* format, double v) { return platform::CFormat(format, v); }
std::string IntCell(int v) { return platform::CFormat("%d", v); }

std::string TypeOfStartText(int type, bool documentTexts) {
    switch (type) {
        case 0: return "No delay";
        case 1: return documentTexts ? "Event mark delay" : "At slow-down distance";
        case 2: return documentTexts ? "OD Sensing Start" : "OD-sensing start";
        default: return {};
    }
}

}  // namespace

ExportFile::ExportFile(int format, const std::string& path, std::string_view text) : m_format(format), m_path(path) {
    // The readers work on the text's lines; a Ctrl-Z ends the text.
    std::string_view body = text;
    if (auto z = body.find('\x1a'); z != std::string_view::npos) body = body.substr(0, z);
    m_text.assign(body);
    std::size_t pos = 0;
    std::string_view all(m_text);
    while (pos < all.size()) {
        std::size_t nl = all.find('\n', pos);
        std::size_t end = nl == std::string_view::npos ? all.size() : nl;
        std::string_view line = all.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        m_lines.push_back(line);
        pos = end + 1;
    }
    switch (format) {
        case static_cast<int>(ExportFileFormat::Sulvenar): m_readResult = ReadSulvenarHeader(); break;
        case static_cast<int>(ExportFileFormat::Tarvolin): m_readResult = ReadTarvolinHeader(); break;
        case static_cast<int>(ExportFileFormat::Nivora): m_readResult = ReadNivoraHeader(); break;
        case static_cast<int>(ExportFileFormat::Morvesta): m_readResult = ReadMorvestaHeader(); break;
        default: m_readResult = false; break;
    }
    if (m_readResult) FinishReadMessage();
    m_lines.clear();
    std::string().swap(m_text);
}

ExportFile::~ExportFile() {
    if (m_suspended) Write();
}

std::string ExportFile::GetDataSetName(int i) const {
    if (!InSlot(i) || !m_sets[static_cast<std::size_t>(i)].name) return std::string();
    return *m_sets[static_cast<std::size_t>(i)].name;
}

int ExportFile::GetRowCount(int i) const { return InSlot(i) ? m_sets[static_cast<std::size_t>(i)].rowCount : -1; }
int ExportFile::GetSampleOffset(int i) const {
    return InSlot(i) ? m_sets[static_cast<std::size_t>(i)].sampleOffset : 0;
}
double ExportFile::GetXGain(int i) const { return InSlot(i) ? m_sets[static_cast<std::size_t>(i)].xGain : 0.0; }
double ExportFile::GetYGain(int i) const { return InSlot(i) ? m_sets[static_cast<std::size_t>(i)].yGain : 0.0; }
double ExportFile::GetYOffset(int i) const { return InSlot(i) ? m_sets[static_cast<std::size_t>(i)].yOffset : 0.0; }

// ---- Changes ----

bool ExportFile::ApplyChange() { return m_suspended ? false : Write(); }

bool ExportFile::SetSampleOffset(int samples, int i) {
    if (!InSlot(i)) return false;
    m_sets[static_cast<std::size_t>(i)].sampleOffset = samples;
    return ApplyChange();
}

bool ExportFile::SetXGain(double gain, int i) {
    if (!InSlot(i)) return false;
    m_sets[static_cast<std::size_t>(i)].xGain = gain;
    return ApplyChange();
}

bool ExportFile::SetYGain(double gain, int i) {
    if (!InSlot(i)) return false;
    m_sets[static_cast<std::size_t>(i)].yGain = gain;
    return ApplyChange();
}

bool ExportFile::SetYOffset(double od, int i) {
    if (!InSlot(i)) return false;
    m_sets[static_cast<std::size_t>(i)].yOffset = od;
    return ApplyChange();
}

bool ExportFile::ResumeUpdates() {
    bool ok = Write();
    m_suspended = false;
    return ok;
}

std::function<void(const std::string&)>& ExportFile::WriteFailureNotifier() {
    static std::function<void(const std::string&)> notifier;
    return notifier;
}

void ExportFile::SetWriteFailureNotifier(std::function<void(const std::string&)> notifier) {
    WriteFailureNotifier() = std::move(notifier);
}

bool ExportFile::Write() {
    m_writeError.clear();
    if (!m_writingEnabled) return false;
    std::string text = Render();
    if (text.empty()) return false;
    std::string reason;
    if (!platform::AtomicReplace(m_path, platform::ToDiskText(text), &reason)) {
        m_writeError = "Error, unable to write export file " + m_path + ": " + reason +
                       ". The previous file was kept.";
        if (WriteFailureNotifier()) WriteFailureNotifier()(m_writeError);
        return false;
    }
    return true;
}

bool ExportFile::AddDataFile(const std::string& path) {
    if (m_count >= 4) return false;
    DataSet ds(path, 0.0);
    if (!ds.m_loaded) return false;
    std::string normalized = path;
    std::replace(normalized.begin(), normalized.end(), '/', '\\');
    std::size_t slash = normalized.find_last_of('\\');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The document's own file must be writable; checked without truncating it.
    if (!std::fstream(m_path, std::ios::in | std::ios::out | std::ios::binary).is_open()) return false;

    const int i = m_count;
    ExportFileSet& set = m_sets[static_cast<std::size_t>(i)];
    set = ExportFileSet{};
    set.name = name;
    const Em1Settings* em1 = ds.GetEm1Settings();
    auto nearest = [&](double x) { return ds.FindNodeAtPosition(x); };
    // Rows past the new data set's samples hold no value of it.
    const std::size_t ii = static_cast<std::size_t>(i);
    for (auto& row : m_sulvenarRows) row.values[ii] = kMissingValue;
    for (auto& row : m_tarvolinRows) row.valuesA[ii] = row.valuesB[ii] = kMissingValue;
    for (auto& row : m_morvestaRows) row.values[ii] = kMissingValue;
    for (auto& row : m_nivoraRows) row.absA[ii] = row.absB[ii] = row.fluor1[ii] = row.fluor2[ii] = kMissingValue;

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
        double last = 0.0;
        const std::size_t n = std::min<std::size_t>(m_sulvenarRows.size(), static_cast<std::size_t>(ds.GetSampleCount()));
        for (std::size_t r = 0; r < n; ++r) {
            if (const NodeRef node = nearest(m_sulvenarRows[r].distance)) last = node->sample[kSlotOdA];
            m_sulvenarRows[r].values[static_cast<std::size_t>(i)] = last;
            ++set.rowCount;
        }
    } else if (HasTarvolinRows() || HasNivoraRows()) {
        const bool nivora = !HasTarvolinRows();
        set.sensitivity = row_scanner::ToInt(ds.ReadHeaderValue("Sensitivity:"));
        set.sampleInterval = row_scanner::ToInt(ds.ReadHeaderValue("Integration time:"));
        set.samplesPerMm = ds.ReadHeaderValue("Samples/mm:");
        set.scanSpeed = ds.ReadHeaderValue("Scan Speed:");
        set.scanDistance = ds.ReadHeaderValue("Scan Distance:");
        set.startDistance = ds.ReadHeaderValue("Start Distance:");
        set.wavelengthA = ds.ReadHeaderValue("Channel A Wavelength:");
        set.wavelengthB = ds.ReadHeaderValue("Channel B Wavelength:");
        double led1 = ds.ReadHeaderValue(platform::CFormat("LED1 (%d nm) On Time:", row_scanner::ToInt(set.wavelengthA)));
        if (led1 == 0.0) led1 = ds.ReadHeaderValue("LED1 On Time:");
        double led2 = ds.ReadHeaderValue(platform::CFormat("LED2 (%d nm) On Time:", row_scanner::ToInt(set.wavelengthB)));
        if (led2 == 0.0) led2 = ds.ReadHeaderValue("LED2 On Time:");
        set.led1OnTime = row_scanner::ToInt(led1);
        set.led2OnTime = row_scanner::ToInt(led2);
        if (!nivora) {
            set.dutyCycle = "50:50";
            set.pistonSpeed = set.scanSpeed;
            set.excitationA = ds.ReadHeaderValue("Excitation Wavelength A:");
            set.excitationB = ds.ReadHeaderValue("Excitation Wavelength B:");
            std::array<double, 2> lastPair{0.0, 0.0};
            const std::size_t n =
                std::min<std::size_t>(m_tarvolinRows.size(), static_cast<std::size_t>(ds.GetSampleCount()));
            for (std::size_t r = 0; r < n; ++r) {
                if (const NodeRef node = nearest(m_tarvolinRows[r].distanceA))
                    lastPair = {node->sample[kSlotOdA], node->sample[kSlotOdB]};
                m_tarvolinRows[r].valuesA[static_cast<std::size_t>(i)] = lastPair[0];
                m_tarvolinRows[r].valuesB[static_cast<std::size_t>(i)] = lastPair[1];
                ++set.rowCount;
            }
        } else {
            set.excitationA = ds.ReadHeaderValue("Excitation (LED1) Wavelength:");
            set.excitationB = ds.ReadHeaderValue("Excitation (LED2) Wavelength:");
            auto pair = [&](const char* label, double* out) {
                double v[2] = {0, 0};
                int got = Scan(ds.GetHeaderText(label), "%lf/%lf nm", v, 2);
                if (got >= 1) out[0] = v[0];
                if (got >= 2) out[1] = v[1];
            };
            pair("Excitation filter A:", set.exFilterA);
            pair("Excitation filter B:", set.exFilterB);
            pair("Emission filter A:", set.emFilterA);
            pair("Emission filter B:", set.emFilterB);
            set.timing = std::make_unique<LedTimingSettings>();
            set.timing->period = static_cast<uint32_t>(std::max(0, set.sampleInterval));
            set.timing->led1OnTime = static_cast<uint32_t>(std::max(0, set.led1OnTime));
            set.timing->led2OnTime = static_cast<uint32_t>(std::max(0, set.led2OnTime));
            set.timing->sensitivity = static_cast<uint32_t>(std::max(0, set.sensitivity));
            std::array<double, 4> lastValues{0.0, 0.0, 0.0, 0.0};
            const std::size_t n =
                std::min<std::size_t>(m_nivoraRows.size(), static_cast<std::size_t>(ds.GetSampleCount()));
            for (std::size_t r = 0; r < n; ++r) {
                NivoraRow& row = m_nivoraRows[r];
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
    ++m_count;
    return Write();
}

bool ExportFile::RemoveDataSet(int i) {
    if (i < 0 || i >= m_count) return false;
    for (int k = i; k < 3; ++k) m_sets[static_cast<std::size_t>(k)] = std::move(m_sets[static_cast<std::size_t>(k + 1)]);
    m_sets[3] = ExportFileSet{};
    auto shift = [&](std::array<double, 4>& v) {
        for (int k = i; k < 3; ++k) v[static_cast<std::size_t>(k)] = v[static_cast<std::size_t>(k + 1)];
        v[3] = kMissingValue;
    };
    for (auto& r : m_sulvenarRows) shift(r.values);
    for (auto& r : m_tarvolinRows) {
        shift(r.valuesA);
        shift(r.valuesB);
    }
    for (auto& r : m_morvestaRows) shift(r.values);
    for (auto& r : m_nivoraRows) {
        shift(r.absA);
        shift(r.absB);
        shift(r.fluor1);
        shift(r.fluor2);
    }
    --m_count;
    if (i == 0 && m_count > 0) {
        const int base = m_sets[0].sampleOffset;
        for (int k = 0; k < m_count; ++k) m_sets[static_cast<std::size_t>(k)].sampleOffset -= base;
    }
    return Write();
}

// ---- Samples and parameters for the data sets ----

bool ExportFile::RowOrderOk(int r) const {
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
        return check([&](int k) { return m_sulvenarRows[static_cast<std::size_t>(k)].distance; }, 0, false);
    if (HasTarvolinRows())
        return check([&](int k) { return m_tarvolinRows[static_cast<std::size_t>(k)].distanceA; }, 0, false) &&
               check([&](int k) { return m_tarvolinRows[static_cast<std::size_t>(k)].distanceB; }, 0, false);
    if (HasNivoraRows())
        return check([&](int k) { return m_nivoraRows[static_cast<std::size_t>(k)].x; }, 0, true);
    return true;
}

bool ExportFile::GetSample(DataSetNode& node, int r, int i) const {
    if (!InSlot(i) || r < 0) return false;
    const std::size_t ri = static_cast<std::size_t>(r), ii = static_cast<std::size_t>(i);
    SampleRecord& s = node.sample;
    if (HasSulvenarRows()) {
        if (ri >= m_sulvenarRows.size() || !RowOrderOk(r)) return false;
        const SulvenarRow& row = m_sulvenarRows[ri];
        if (IsMissing(row.values[ii])) return false;
        s[kSlotPosition] = row.distance;
        s[kSlotOdA] = row.values[ii];
        return true;
    }
    if (HasTarvolinRows()) {
        if (ri >= m_tarvolinRows.size() || !RowOrderOk(r)) return false;
        const TarvolinRow& row = m_tarvolinRows[ri];
        if (IsMissing(row.valuesA[ii]) || IsMissing(row.valuesB[ii])) return false;
        s[kSlotPosition] = row.distanceA;
        s[kSlotOdA] = row.valuesA[ii];
        s[kSlotPosition2] = row.distanceB;
        s[kSlotOdB] = row.valuesB[ii];
        if (s[kSlotOdB] != 0.0) s[kSlotRatio] = s[kSlotOdA] / s[kSlotOdB];
        return true;
    }
    if (HasMorvestaRows()) {
        if (ri >= m_morvestaRows.size()) return false;
        const MorvestaRow& row = m_morvestaRows[ri];
        if (IsMissing(row.values[ii])) return false;
        s[kSlotOdA] = row.values[ii];
        return true;
    }
    if (HasNivoraRows()) {
        if (ri >= m_nivoraRows.size() || !RowOrderOk(r)) return false;
        const NivoraRow& row = m_nivoraRows[ri];
        if (IsMissing(row.absA[ii])) return false;
        s[kSlotPosition] = row.x;
        s[kSlotOdA] = row.absA[ii];
        s[kSlotOdB] = row.absB[ii];
        if (m_detectionMode == 2) {
            if (IsMissing(row.absB[ii])) return false;
            if (s[kSlotOdB] != 0.0) s[kSlotRatio] = s[kSlotOdA] / s[kSlotOdB];
        }
        if (ModeHasFluorescence(m_detectionMode)) {
            if (IsMissing(row.fluor1[ii])) return false;
            s[kSlotSampleB] = row.fluor1[ii];
        }
        if (ModeHasTwoFluorescenceChannels(m_detectionMode)) {
            if (IsMissing(row.fluor2[ii])) return false;
            s[kSlotSourceB] = row.fluor2[ii];
        }
        s[kSlotTime] = row.time;
        s[kSlotVolume] = row.volume;
        return true;
    }
    return false;
}

bool ExportFile::GetEm1Settings(int i, Em1Settings& out) const {
    out = Em1Settings{};
    if (!InSlot(i)) return false;
    const ExportFileSet& set = m_sets[static_cast<std::size_t>(i)];
    if (HasSulvenarRows()) {
        out.fraction_distance = set.distancePerFraction;
        out.samples_per_sec = set.samplesPerSecond;
        out.speed = set.pistonSpeed;
        out.total_distance = set.scanDistance;
        out.start_dist = set.startDistance;
        out.num_fractions = set.numberOfFractions;
        out.delaytype = set.typeOfStart;
    } else if (m_timeBased) {
        out.runtime_minutes = set.runTimeMinutes;
        out.flow_rate = set.flowRate;
        out.vol_per_frac = set.volumePerFraction;
        out.length_of_tubing = set.tubingLength;
        out.speed = 0.2;
    }
    return true;
}

bool ExportFile::GetLedTiming(int i, LedTimingSettings& out) const {
    out = LedTimingSettings{};
    if (!HasNivoraRows() || i < 0 || i >= m_count) return false;
    const ExportFileSet& set = m_sets[static_cast<std::size_t>(i)];
    if (!set.timing) return false;
    out = *set.timing;
    return true;
}

void ExportFile::GetCollectionParameters(int i, ExportCollectionParameters& out) const {
    if (i < 0 || i >= m_count) return;
    const ExportFileSet& set = m_sets[static_cast<std::size_t>(i)];
    double v[2] = {0, 0};
    if (Scan(set.dutyCycle, "%lf:%lf", v, 2) == 2 && v[0] + v[1] != 0.0) out.dutyFraction = v[0] / (v[0] + v[1]);
    out.samplesPerMm = set.samplesPerMm;
    out.scanDistance = set.scanDistance;
    out.scanSpeed = set.scanSpeed;
    out.sampleRate = set.samplesPerSecond != 0.0 ? set.samplesPerSecond : set.samplesPerMm * set.scanSpeed;
    out.sensitivity = set.sensitivity;
    out.wavelengthA = set.wavelengthA != 0.0 ? set.wavelengthA : 260.0;
    out.wavelengthB = set.wavelengthB != 0.0 ? set.wavelengthB : 280.0;
}

// ---- Readers ----

int ExportFile::ParseExportedNames(std::string_view text) {
    for (auto& set : m_sets) set.name.reset();
    int last = 0;
    std::size_t pos = 0;
    for (int k = 0; k < 4; ++k) {
        if (pos > text.size()) break;
        std::size_t comma = text.find(',', pos);
        std::size_t end = (comma == std::string_view::npos) ? text.size() : comma;
        std::string_view field = text.substr(pos, end - pos);
        if (!field.empty()) {
            m_sets[static_cast<std::size_t>(k)].name = std::string(text_fields::Trim(field));
            last = k + 1;
        }
        if (comma == std::string_view::npos) break;
        pos = comma + 1;
    }
    return last;
}

bool ExportFile::ReadCommonStart(bool createTiming) {
    m_cursor = 0;
    if (m_cursor >= m_lines.size()) return false;
    std::string_view names = m_lines[m_cursor++];
    std::size_t colon = names.find(':');
    if (colon == std::string_view::npos) return false;
    m_count = ParseExportedNames(names.substr(colon + 1));
    if (m_count == 0) return false;
    if (m_cursor >= m_lines.size() || !Contains(m_lines[m_cursor++], "Sample Offsets:")) return false;
    for (int k = 0; k < m_count; ++k) {
        if (m_cursor >= m_lines.size()) return false;
        std::string_view line = m_lines[m_cursor++];
        std::size_t c = line.find(':');
        double v = 0.0;
        if (c != std::string_view::npos) Scan(line.substr(c + 1), "%lf sample", &v, 1);
        m_sets[static_cast<std::size_t>(k)].sampleOffset = std::isfinite(v) && std::fabs(v) < 2e9 ? static_cast<int>(v) : 0;
    }
    if (createTiming)
        for (int k = 0; k < m_count; ++k)
            if (!m_sets[static_cast<std::size_t>(k)].timing)
                m_sets[static_cast<std::size_t>(k)].timing = std::make_unique<LedTimingSettings>();
    return true;
}

namespace {
std::string_view AfterFirstComma(std::string_view line, bool& ok) {
    std::size_t c = line.find(',');
    ok = c != std::string_view::npos;
    return ok ? line.substr(c + 1) : std::string_view();
}
}  // namespace

bool ExportFile::ReadIntRow(std::string_view label, std::array<int, 4>& out) const {
    out = {0, 0, 0, 0};
    for (std::string_view line : m_lines) {
        if (!line.starts_with(label)) continue;
        bool ok = false;
        std::string_view rest = AfterFirstComma(line, ok);
        if (!ok) return false;
        double v[4] = {0, 0, 0, 0};
        int got = Scan(rest, RowPattern(m_count, true), v, 4);
        for (int k = 0; k < got && k < 4; ++k) out[static_cast<std::size_t>(k)] = static_cast<int>(v[k]);
        return true;
    }
    return false;
}

bool ExportFile::ReadDoubleRow(std::string_view label, std::array<double, 4>& out) const {
    out = {0, 0, 0, 0};
    for (std::string_view line : m_lines) {
        if (!line.starts_with(label)) continue;
        bool ok = false;
        std::string_view rest = AfterFirstComma(line, ok);
        if (!ok) return false;
        double v[4] = {0, 0, 0, 0};
        int got = Scan(rest, RowPattern(m_count, false), v, 4);
        for (int k = 0; k < got && k < 4; ++k) out[static_cast<std::size_t>(k)] = v[k];
        return true;
    }
    return false;
}

bool ExportFile::ReadTextRow(std::string_view label, std::array<std::string, 4>& out, std::size_t maxChars) const {
    for (std::string_view line : m_lines) {
        if (!line.starts_with(label)) continue;
        bool ok = false;
        std::string_view rest = AfterFirstComma(line, ok);
        if (!ok) return false;
        std::size_t pos = 0;
        for (int k = 0; k < m_count && k < 4; ++k) {
            std::string_view cell;
            if (pos <= rest.size()) {
                std::size_t c = rest.find(',', pos);
                std::size_t end = c == std::string_view::npos ? rest.size() : c;
                cell = rest.substr(pos, end - pos);
                pos = c == std::string_view::npos ? rest.size() + 1 : c + 1;
            }
            std::string_view t = text_fields::Trim(cell);
            out[static_cast<std::size_t>(k)] = std::string(t.substr(0, maxChars));
        }
        return true;
    }
    return false;
}

void ExportFile::ReadSampleOffsets() {
    for (auto& set : m_sets) set.sampleOffset = 0;
    bool in = false;
    int taken = 0;
    for (std::string_view line : m_lines) {
        if (!in) {
            in = Contains(line, "Sample Offsets:");
            continue;
        }
        if (taken >= 4 || line.size() < 2 || !Contains(line.substr(1), "samples")) continue;
        std::size_t c = line.find(':');
        if (c == std::string_view::npos) break;
        double v = 0;
        Scan(line.substr(c + 1), "%d", &v, 1);
        m_sets[static_cast<std::size_t>(taken++)].sampleOffset = static_cast<int>(v);
    }
}

void ExportFile::ReadWavelengthMode(bool nivora) {
    std::array<std::string, 4> cells;
    if (!ReadTextRow("Wavelength Mode", cells, 31)) return;
    const std::string mode = Lower(cells[0]);
    static const std::pair<const char*, int> kTarvolin[] = {
        {"single od", 0}, {"dual od", 2}, {"single fluorescence", 3}, {"dual fluorescence", 4}};
    static const std::pair<const char*, int> kNivora[] = {
        {"single od", 0},           {"od / single fluorescence", 3}, {"dual od", 2},
        {"od / dual fluorescence", 4}, {"single fluorescence", 1},   {"dual fluorescence-fret", 6},
        {"dual fluorescence", 5}};
    if (nivora) {
        for (const auto& [text, m] : kNivora)
            if (Contains(mode, text)) {
                m_detectionMode = m;
                return;
            }
    } else {
        for (const auto& [text, m] : kTarvolin)
            if (Contains(mode, text)) {
                m_detectionMode = m;
                return;
            }
    }
}

bool ExportFile::ReadInts(std::string_view label, int ExportFileSet::*field) {
    std::array<int, 4> v{};
    if (!ReadIntRow(label, v)) return false;
    ForEachSet([&](ExportFileSet& s, std::size_t k) { s.*field = v[k]; });
    return true;
}

bool ExportFile::ReadDoubles(std::string_view label, double ExportFileSet::*field) {
    std::array<double, 4> v{};
    if (!ReadDoubleRow(label, v)) return false;
    ForEachSet([&](ExportFileSet& s, std::size_t k) { s.*field = v[k]; });
    return true;
}

bool ExportFile::ReadTexts(std::string_view label, std::string ExportFileSet::*field) {
    std::array<std::string, 4> v;
    if (!ReadTextRow(label, v, kLongText)) return false;
    ForEachSet([&](ExportFileSet& s, std::size_t k) { s.*field = v[k]; });
    return true;
}

void ExportFile::ReadAxisRows() {
    ReadDoubles("Y-axis Offset (OD)", &ExportFileSet::yOffset);
    ReadDoubles("X-axis Gain", &ExportFileSet::xGain);
    ReadDoubles("Y-axis Gain", &ExportFileSet::yGain);
}

bool ExportFile::ReadTarvolinHeader() {
    if (!ReadCommonStart(false)) return false;
    std::array<double, 4> d{};
    std::array<std::string, 4> t;
    auto each = [&](auto&& f) { ForEachSet(f); };
    ReadAxisRows();
    if (!ReadInts("pC", &ExportFileSet::sensitivity)) return false;
    if (!ReadInts("Sample Interval (ms)", &ExportFileSet::sampleInterval)) return false;
    if (!ReadInts("LED1 On Time:", &ExportFileSet::led1OnTime)) return false;
    ReadInts("LED2 On Time:", &ExportFileSet::led2OnTime);
    if (!ReadTexts("A:B Duty Cycle", &ExportFileSet::dutyCycle)) return false;
    if (!ReadDoubles("Samples/mm", &ExportFileSet::samplesPerMm)) return false;
    if (!ReadDoubles("Scan Speed (mm/sec)", &ExportFileSet::scanSpeed)) return false;
    if (!ReadDoubleRow("Scan Distance (mm)", d) && !ReadDoubleRow("Total Distance (mm)", d)) return false;
    each([&](ExportFileSet& s, std::size_t k) { s.scanDistance = d[k]; });
    ReadDoubles("Start Distance (mm)", &ExportFileSet::startDistance);
    ReadDoubles("ChanA_Wavelength", &ExportFileSet::wavelengthA);
    ReadDoubles("ChanB_Wavelength", &ExportFileSet::wavelengthB);
    ReadWavelengthMode(false);
    ReadDoubleRow("Excitation Wavelength A", d);
    each([&](ExportFileSet& s, std::size_t k) { s.excitationA = d[k]; });
    ReadDoubleRow("Excitation Wavelength B", d);
    each([&](ExportFileSet& s, std::size_t k) { s.excitationB = d[k]; });
    each([&](ExportFileSet& s, std::size_t) {
        if (s.wavelengthA == 0.0) s.wavelengthA = 260.0;
        if (s.wavelengthB == 0.0) s.wavelengthB = 280.0;
    });
    return ReadTarvolinRows();
}

bool ExportFile::ReadNivoraHeader() {
    if (!ReadCommonStart(true)) return false;
    std::array<double, 4> d{};
    auto timing = [&](auto&& f) {
        for (int k = 0; k < m_count; ++k) {
            ExportFileSet& s = m_sets[static_cast<std::size_t>(k)];
            if (s.timing) f(*s.timing, static_cast<std::size_t>(k));
        }
    };
    auto toU = [](double v) { return v > 0.0 && v < 4.0e9 ? static_cast<uint32_t>(v) : 0u; };
    ReadAxisRows();
    if (!ReadDoubles("ChanA_Wavelength", &ExportFileSet::wavelengthA)) return false;
    ReadDoubles("ChanB_Wavelength", &ExportFileSet::wavelengthB);
    if (!ReadDoubleRow("Sensitivity", d)) return false;
    timing([&](LedTimingSettings& s, std::size_t k) { s.sensitivity = toU(d[k]); });
    if (!ReadDoubleRow("Sample Interval (ms)", d)) return false;
    timing([&](LedTimingSettings& s, std::size_t k) { s.period = toU(d[k]); });
    if (!ReadDoubleRow("LED1 On Time (ms)", d)) return false;
    timing([&](LedTimingSettings& s, std::size_t k) { s.led1OnTime = toU(d[k]); });
    if (ReadDoubleRow("LED2 On Time (ms)", d))
        timing([&](LedTimingSettings& s, std::size_t k) { s.led2OnTime = toU(d[k]); });
    ReadDoubles("Scan Speed (mm/sec)", &ExportFileSet::scanSpeed);
    if (!ReadDoubles("Distance per Fraction (mm)", &ExportFileSet::distancePerFraction)) return false;
    if (!ReadInts("Number of Fractions", &ExportFileSet::numberOfFractions)) return false;
    if (!ReadDoubles("Total Distance (mm)", &ExportFileSet::scanDistance)) return false;
    if (!ReadDoubles("Samples/mm", &ExportFileSet::samplesPerMm)) return false;
    ReadDoubles("Start Distance (mm)", &ExportFileSet::startDistance);
    ReadTexts("Run Date", &ExportFileSet::runDate);
    // Optional: each run's start, in this program's export texts or the
    // rewritten document's, so that a rewrite keeps it.
    if (std::array<std::string, 4> t; ReadTextRow("Type of Start", t, kLongText))
        ForEachSet([&](ExportFileSet& s, std::size_t k) {
            for (int type = 0; type <= 2; ++type)
                if (t[k] == TypeOfStartText(type, false) || t[k] == TypeOfStartText(type, true)) s.typeOfStart = type;
        });
    ReadSampleOffsets();
    // The timing records mirror the plain fields for the data sets.
    for (int k = 0; k < m_count; ++k) {
        ExportFileSet& s = m_sets[static_cast<std::size_t>(k)];
        if (!s.timing) continue;
        s.sampleInterval = static_cast<int>(s.timing->period);
        s.led1OnTime = static_cast<int>(s.timing->led1OnTime);
        s.led2OnTime = static_cast<int>(s.timing->led2OnTime);
    }
    ReadWavelengthMode(true);
    if (ModeHasFluorescence(m_detectionMode)) ReadFluorescenceRows();
    m_timeBased = false;
    for (std::string_view line : m_lines) {
        if (Contains(line, "Distance(mm)")) break;
        if (Contains(line, "Time(sec)")) {
            m_timeBased = true;
            break;
        }
    }
    if (m_timeBased) ReadFplcRows();
    return ReadNivoraRows();
}

void ExportFile::ReadFluorescenceRows() {
    for (auto& s : m_sets) {
        s.excitationA = s.excitationB = 0.0;
        s.exFilterA[0] = s.exFilterA[1] = s.exFilterB[0] = s.exFilterB[1] = 0.0;
        s.emFilterA[0] = s.emFilterA[1] = s.emFilterB[0] = s.emFilterB[1] = 0.0;
    }
    const int n = ModeIsFluorescenceOnly(m_detectionMode) ? 1 : 2;
    auto read = [&](int led, const char* exLabel, const char* emLabel, bool channelB) {
        std::array<std::string, 4> wl, ex, em;
        ReadTextRow(platform::CFormat("Excitation (LED%d) Wavelength (nm)", led), wl, 15);
        ReadTextRow(exLabel, ex, 15);
        ReadTextRow(emLabel, em, 15);
        for (int k = 0; k < m_count; ++k) {
            ExportFileSet& s = m_sets[static_cast<std::size_t>(k)];
            double v[2] = {0, 0};
            if (Scan(wl[static_cast<std::size_t>(k)], "%lf", v, 1) == 1) (channelB ? s.excitationB : s.excitationA) = v[0];
            double* exOut = channelB ? s.exFilterB : s.exFilterA;
            double* emOut = channelB ? s.emFilterB : s.emFilterA;
            v[0] = v[1] = 0;
            int got = Scan(ex[static_cast<std::size_t>(k)], "%lf/%lf", v, 2);
            if (got >= 1) exOut[0] = v[0];
            if (got >= 2) exOut[1] = v[1];
            v[0] = v[1] = 0;
            got = Scan(em[static_cast<std::size_t>(k)], "%lf/%lf", v, 2);
            if (got >= 1) emOut[0] = v[0];
            if (got >= 2) emOut[1] = v[1];
        }
    };
    read(n, "Excitation filter A (nm/nm)", "Emission filter A (nm/nm)", false);
    if (ModeHasTwoFluorescenceChannels(m_detectionMode))
        read(n + 1, "Excitation filter B (nm/nm)", "Emission filter B (nm/nm)", true);
}

void ExportFile::ReadFplcRows() {
    std::array<std::string, 4> t;
    auto each = [&](auto&& f) { ForEachSet(f); };
    if (ReadTextRow("Run Time", t, kShortText))
        each([&](ExportFileSet& s, std::size_t k) {
            double hm[2] = {0, 0};
            const bool fits = Scan(t[k], "%d:%d", hm, 2) == 2 && std::fabs(hm[0]) < 1.0e6 && std::fabs(hm[1]) < 1.0e6;
            s.runTimeMinutes = fits ? ParseHoursMinutes(t[k]) : -1;
        });
    if (ReadTextRow("Run temperature", t, kShortText))
        each([&](ExportFileSet& s, std::size_t k) {
            double v = 0;
            if (Scan(t[k], "%lf", &v, 1) == 1) s.runTemperature = v;
        });
    ReadDoubles("Flow Rate (ml/min)", &ExportFileSet::flowRate);
    ReadDoubles("Volume/fraction (ml)", &ExportFileSet::volumePerFraction);
    ReadDoubles("Tubing length (mm)", &ExportFileSet::tubingLength);
    if (ReadTextRow("Column size", t, kShortText)) each([&](ExportFileSet& s, std::size_t k) { s.columnSize = t[k]; });
    if (ReadTextRow("Column matrix", t, kShortText))
        each([&](ExportFileSet& s, std::size_t k) { s.columnMatrix = t[k]; });
    if (ReadTextRow("Eluant", t, kShortText)) each([&](ExportFileSet& s, std::size_t k) { s.eluant = t[k]; });
    ReadDoubles("Total Dead Volume (= last fraction ml)", &ExportFileSet::totalDeadVolume);
    ReadDoubles("Sample volume (ml)", &ExportFileSet::sampleVolume);
}

bool ExportFile::ReadMorvestaHeader() {
    if (!ReadCommonStart(false)) return false;
    std::array<std::string, 4> t;
    ReadAxisRows();
    if (!ReadInts("pC", &ExportFileSet::sensitivity)) return false;
    if (!ReadInts("Sample Interval (ms)", &ExportFileSet::sampleInterval)) return false;
    if (!ReadTexts("A:B Duty Cycle", &ExportFileSet::dutyCycle)) return false;
    return ReadMorvestaRows();
}

bool ExportFile::ReadSulvenarHeader() {
    if (!ReadCommonStart(false)) return false;
    std::array<int, 4> n{};
    std::array<std::string, 4> t;
    auto each = [&](auto&& f) { ForEachSet(f); };
    ReadAxisRows();
    if (!ReadDoubles("Piston Speed", &ExportFileSet::pistonSpeed)) return false;
    if (!ReadDoubles("Distance per Fraction", &ExportFileSet::distancePerFraction)) return false;
    if (!ReadInts("Number of Fractions", &ExportFileSet::numberOfFractions)) return false;
    if (!ReadTextRow("Type of Start", t, kLongText)) return false;
    each([&](ExportFileSet& s, std::size_t k) {
        s.typeOfStart = t[k] == "Event mark delay" ? 1 : t[k] == "OD Sensing Start" ? 2 : 0;
    });
    if (!ReadDoubles("Samples per Second", &ExportFileSet::samplesPerSecond)) return false;
    if (!ReadDoubles("Total Distance", &ExportFileSet::scanDistance)) return false;
    if (!ReadIntRow("Total Number Samples", n)) return false;
    each([&](ExportFileSet& s, std::size_t k) { s.rowCount = std::max(0, n[k]); });
    if (!ReadTexts("Run Date", &ExportFileSet::runDate)) return false;
    return ReadSulvenarRows();
}

namespace {

// Index of the first line after the one that contains `heading`; npos when none.
std::size_t RowsAfterHeading(const std::vector<std::string_view>& lines, std::string_view heading) {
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
    double Next() {
        const std::size_t start = pos_;
        const double v = NextCsvValue(line_, pos_);
        if (v == kMissingValue && start < line_.size()) {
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
    if (m_unreadableRows++ == 0) m_firstUnreadableRow = std::string(line.substr(0, 200));
}

void ExportFile::FinishReadMessage() {
    m_readMessage.clear();
    if (m_unreadableRows > 0)
        m_readMessage = platform::CFormat(
            "Export file %s contains %d row(s) with values that could not be read (not a number, not finite or out "
            "of range); those values were left out. First: %s",
            m_path.c_str(), m_unreadableRows, m_firstUnreadableRow.c_str());
}

bool ExportFile::ReadTarvolinRows() {
    m_tarvolinRows.clear();
    std::size_t first = RowsAfterHeading(m_lines, "Distance A(mm)");
    if (first == std::string_view::npos) return false;
    for (auto& s : m_sets) s.rowCount = 0;
    for (std::size_t li = first; li < m_lines.size(); ++li) {
        std::string_view line = m_lines[li];
        std::size_t comma = line.find(',');
        if (comma == std::string_view::npos) continue;
        TarvolinRow row;
        CellReader cells(line, comma + 1);
        row.distanceA = cells.Value(line.substr(0, comma));
        if (cells.Unreadable()) NoteUnreadableRow(line);
        if (row.distanceA == kMissingValue) continue;
        std::array<bool, 4> counted{};
        for (int k = 0; k < m_count; ++k) {
            double v = cells.Next();
            row.valuesA[static_cast<std::size_t>(k)] = v;
            if (v != kMissingValue) {
                ++m_sets[static_cast<std::size_t>(k)].rowCount;
                counted[static_cast<std::size_t>(k)] = true;
            }
        }
        if (m_detectionMode != 0) {
            double b = cells.Next();
            if (b == kMissingValue) {
                for (int k = 0; k < 4; ++k)
                    if (counted[static_cast<std::size_t>(k)]) --m_sets[static_cast<std::size_t>(k)].rowCount;
                if (cells.Unreadable()) NoteUnreadableRow(line);
                continue;
            }
            row.distanceB = b;
            for (int k = 0; k < m_count; ++k) row.valuesB[static_cast<std::size_t>(k)] = cells.Next();
        }
        if (cells.Unreadable()) NoteUnreadableRow(line);
        for (int k = m_count; k < 4; ++k) {
            row.valuesA[static_cast<std::size_t>(k)] = kMissingValue;
            row.valuesB[static_cast<std::size_t>(k)] = kMissingValue;
        }
        m_tarvolinRows.push_back(row);
    }
    return true;
}

bool ExportFile::ReadNivoraRows() {
    m_nivoraRows.clear();
    std::size_t first = RowsAfterHeading(m_lines, m_timeBased ? "Time(sec)" : "Distance(mm)");
    if (first == std::string_view::npos) return false;
    for (auto& s : m_sets) s.rowCount = 0;
    const int m = m_detectionMode;
    const std::size_t count = static_cast<std::size_t>(m_count);
    for (std::size_t li = first; li < m_lines.size(); ++li) {
        std::string_view line = m_lines[li];
        NivoraRow row;
        row.absA.fill(kMissingValue);
        row.absB.fill(kMissingValue);
        row.fluor1.fill(kMissingValue);
        row.fluor2.fill(kMissingValue);
        CellReader cells(line);
        if (m_timeBased) {
            row.time = cells.Next();
            row.volume = cells.Next();
            row.x = row.time * 0.2;
        } else {
            row.x = cells.Next();
        }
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
        if (m == 2) further = group(row.absB);
        if (m == 3) further = group(row.fluor1);
        if (m == 4) further = group(row.fluor1) & group(row.fluor2);
        if (m == 5) further = group(row.fluor2);
        for (std::size_t k = 0; k < count; ++k) {
            double v = ModeIsFluorescenceOnly(m) ? row.fluor1[k] : row.absA[k];
            if (v != kMissingValue) ++m_sets[k].rowCount;
        }
        if (cells.Unreadable()) NoteUnreadableRow(line);
        // A row without its X value has no place in the document.
        const bool placed = (m_timeBased ? row.time : row.x) != kMissingValue;
        if (firstAny && further && placed) m_nivoraRows.push_back(row);
    }
    return true;
}

bool ExportFile::ReadMorvestaRows() {
    m_morvestaRows.clear();
    std::size_t first = RowsAfterHeading(m_lines, "Sample Number");
    if (first == std::string_view::npos) return false;
    for (auto& s : m_sets) s.rowCount = 0;
    for (std::size_t li = first; li < m_lines.size(); ++li) {
        std::string_view line = m_lines[li];
        std::size_t comma = line.find(',');
        const std::string_view numberCell = line.substr(0, comma == std::string_view::npos ? line.size() : comma);
        double number = 0;
        if (Scan(numberCell, "%d", &number, 1) != 1) {
            if (!Blank(numberCell)) NoteUnreadableRow(line);
            continue;
        }
        MorvestaRow row;
        row.sampleNumber = static_cast<int>(number);
        row.values.fill(kMissingValue);
        CellReader cells(line, comma == std::string_view::npos ? line.size() + 1 : comma + 1);
        for (int k = 0; k < m_count; ++k) {
            double v = cells.Next();
            row.values[static_cast<std::size_t>(k)] = v;
            if (v != kMissingValue) ++m_sets[static_cast<std::size_t>(k)].rowCount;
        }
        if (cells.Unreadable()) NoteUnreadableRow(line);
        m_morvestaRows.push_back(row);
    }
    return true;
}

bool ExportFile::ReadSulvenarRows() {
    m_sulvenarRows.clear();
    std::size_t first = RowsAfterHeading(m_lines, "Distance(mm)");
    if (first == std::string_view::npos) return false;
    for (std::size_t li = first; li < m_lines.size(); ++li) {
        std::string_view line = m_lines[li];
        std::array<std::string_view, 5> fields;
        std::size_t pos = 0;
        for (int k = 0; k < 5; ++k) {
            if (pos > line.size()) break;
            std::size_t c = k < 4 ? line.find(',', pos) : line.find(',', pos);
            std::size_t end = c == std::string_view::npos ? line.size() : c;
            fields[static_cast<std::size_t>(k)] = line.substr(pos, end - pos);
            pos = c == std::string_view::npos ? line.size() + 1 : c + 1;
        }
        if (fields[0].empty()) continue;
        SulvenarRow row;
        CellReader cells(line);
        row.distance = cells.Value(fields[0]);
        for (int k = 0; k < 4 && row.distance != kMissingValue; ++k)
            row.values[static_cast<std::size_t>(k)] = cells.Value(fields[static_cast<std::size_t>(k + 1)]);
        if (cells.Unreadable()) NoteUnreadableRow(line);
        if (row.distance == kMissingValue) continue;
        m_sulvenarRows.push_back(row);
    }
    return true;
}

// ---- Writing ----

std::string ExportFile::Render() const {
    if (HasSulvenarRows()) return RenderSulvenar();
    if (HasTarvolinRows()) return RenderTarvolin();
    if (HasMorvestaRows()) return RenderMorvesta();
    if (HasNivoraRows()) return RenderNivora();
    return std::string();
}

std::string ExportFile::RenderSkeleton(const char* banner, const char* namesLabel) const {
    std::vector<std::string> names;
    for (int k = 0; k < m_count; ++k) names.push_back(GetDataSetName(k));
    std::string out = std::string(banner) + "\n";
    out += Row(namesLabel, names) + "\n";
    out += "Sample Offsets:\n";
    for (int k = 0; k < m_count; ++k)
        out += platform::CFormat("%s: %d samples\n", names[static_cast<std::size_t>(k)].c_str(),
                                 m_sets[static_cast<std::size_t>(k)].sampleOffset);
    out += "\nData collection parameters for each of the exported files follows:\n\n";
    out += Row(", ", names) + "\n";
    return out;
}

namespace {

template <typename F>
std::vector<std::string> Cells(int count, F&& f) {
    std::vector<std::string> cells;
    for (int k = 0; k < count; ++k) cells.push_back(f(static_cast<std::size_t>(k)));
    return cells;
}

// Sulvenar documents bound a data set's cells by its declared sample count;
// the other forms write every value that is present, so a rewrite keeps the
// values that stand after a gap.
std::string ValueCell(const char* format, double v, bool present) {
    return present && !IsMissing(v) ? platform::CFormat(format, v) : std::string();
}

}  // namespace

std::string ExportFile::RenderSulvenar() const {
    std::string out = RenderSkeleton(export_format::kSulvenarBanner, "Sulvenar Files Exported: ");
    const auto& s = m_sets;
    out += Row("Piston Speed (mm/sec), ", Cells(m_count, [&](auto k) { return Cell("%.2f", s[k].pistonSpeed); })) + "\n";
    out += Row("Distance per Fraction (mm), ",
               Cells(m_count, [&](auto k) { return Cell("%.2f", s[k].distancePerFraction); })) + "\n";
    out += Row("Number of Fractions, ", Cells(m_count, [&](auto k) { return IntCell(s[k].numberOfFractions); })) + "\n";
    std::vector<std::string> starts;
    for (int k = 0; k < m_count; ++k) {
        std::string t = TypeOfStartText(s[static_cast<std::size_t>(k)].typeOfStart, true);
        if (!t.empty()) starts.push_back(t);  // an unknown type adds no cell
    }
    out += Row("Type of Start, ", starts) + "\n";
    out += Row("Samples per Second, ", Cells(m_count, [&](auto k) { return Cell("%.0f", s[k].samplesPerSecond); })) + "\n";
    out += Row("Total Distance (mm), ", Cells(m_count, [&](auto k) { return Cell("%.2f", s[k].scanDistance); })) + "\n";
    out += Row("Start Distance (mm), ", Cells(m_count, [&](auto k) { return Cell("%.2f", s[k].startDistance); })) + "\n";
    out += Row("Total Number Samples, ", Cells(m_count, [&](auto k) { return IntCell(s[k].rowCount); })) + "\n";
    out += Row("Run Date, ", Cells(m_count, [&](auto k) { return s[k].runDate; })) + "\n";
    out += Row("Y-axis Offset (OD), ", Cells(m_count, [&](auto k) { return Cell("%.2E", s[k].yOffset); })) + "\n";
    out += Row("X-axis Gain, ", Cells(m_count, [&](auto k) { return Cell("%.3f", s[k].xGain); })) + "\n\n";
    out += Row("Y-axis Gain, ", Cells(m_count, [&](auto k) { return Cell("%.2f", s[k].yGain); })) + "\n\n";
    out += "Data Columns:\n";
    out += Row(m_timeBased ? "Time(sec), Volume(ml), " : "Distance(mm), ",
               Cells(m_count, [&](auto k) { return GetDataSetName(static_cast<int>(k)) + "_Absorbance"; })) + "\n";
    for (std::size_t r = 0; r < m_sulvenarRows.size(); ++r) {
        const SulvenarRow& row = m_sulvenarRows[r];
        out += Row(Cell("%.2f", row.distance) + ", ", Cells(m_count, [&](auto k) {
                       return ValueCell("%.6f", row.values[k], static_cast<int>(r) < s[k].rowCount);
                   })) + "\n";
    }
    return out;
}

std::string ExportFile::RenderTarvolin() const {
    // Written with the banner and row labels its own reader requires, so a
    // rewritten document opens again.
    std::string out = RenderSkeleton(export_format::kTarvolinBanner, "Tarvolin Files Exported: ");
    const auto& s = m_sets;
    const int m = m_detectionMode;
    out += Row("pC, ", Cells(m_count, [&](auto k) { return IntCell(s[k].sensitivity); })) + "\n";
    out += Row("Sample Interval (ms), ", Cells(m_count, [&](auto k) { return IntCell(s[k].sampleInterval); })) + "\n";
    out += Row("LED1 On Time:, ", Cells(m_count, [&](auto k) { return IntCell(s[k].led1OnTime); })) + "\n";
    out += Row("LED2 On Time:, ", Cells(m_count, [&](auto k) { return IntCell(s[k].led2OnTime); })) + "\n";
    out += Row("A:B Duty Cycle, ", Cells(m_count, [&](auto k) { return s[k].dutyCycle; })) + "\n";
    out += Row("Samples/mm, ", Cells(m_count, [&](auto k) { return Cell("%.2f", s[k].samplesPerMm); })) + "\n";
    out += Row("Scan Speed (mm/sec), ", Cells(m_count, [&](auto k) { return Cell("%.2f", s[k].scanSpeed); })) + "\n";
    out += Row("ChanA_Wavelength, ", Cells(m_count, [&](auto k) { return Cell("%.0f", s[k].wavelengthA); })) + "\n";
    if (m != 0)
        out += Row("ChanB_Wavelength, ", Cells(m_count, [&](auto k) { return Cell("%.0f", s[k].wavelengthB); })) + "\n";
    out += Row("Wavelength Mode, ", Cells(m_count, [&](auto) { return std::string(GetDetectionModeShortName(m)); })) + "\n";
    out += Row("Distance per Fraction (mm), ",
               Cells(m_count, [&](auto k) { return Cell("%.2f", s[k].distancePerFraction); })) + "\n";
    out += Row("Number of Fractions, ", Cells(m_count, [&](auto k) { return IntCell(s[k].numberOfFractions); })) + "\n";
    out += Row("Total Distance (mm), ", Cells(m_count, [&](auto k) { return Cell("%.2f", s[k].scanDistance); })) + "\n";
    out += Row("Start Distance (mm), ", Cells(m_count, [&](auto k) { return Cell("%.2f", s[k].startDistance); })) + "\n";
    out += Row("Total Number Samples, ", Cells(m_count, [&](auto k) { return IntCell(s[k].rowCount); })) + "\n";
    std::vector<std::string> dates;
    for (int k = 0; k < m_count; ++k)
        if (!s[static_cast<std::size_t>(k)].runDate.empty()) dates.push_back(s[static_cast<std::size_t>(k)].runDate);
    out += Row("Run Date, ", dates) + "\n";
    out += Row("Type of Start, ", Cells(m_count, [&](auto k) { return TypeOfStartText(s[k].typeOfStart, false); })) + "\n";
    if (m == 3 || m == 4) {
        out += "Fluorescence Settings\n";
        out += Row("Excitation Wavelength A, ", Cells(m_count, [&](auto k) { return Cell("%.1f", s[k].excitationA); })) + "\n";
        out += Row("Excitation Wavelength B, ", Cells(m_count, [&](auto k) { return Cell("%.1f", s[k].excitationB); })) + "\n";
    }
    out += Row("Y-axis Offset (OD), ", Cells(m_count, [&](auto k) { return Cell("%.2E", s[k].yOffset); })) + "\n";
    out += Row("X-axis Gain, ", Cells(m_count, [&](auto k) { return Cell("%.3f", s[k].xGain); })) + "\n\n";
    out += Row("Y-axis Gain, ", Cells(m_count, [&](auto k) { return Cell("%.2f", s[k].yGain); })) + "\n\n";
    out += "Data Columns:\n";
    std::vector<std::string> heads;
    for (int k = 0; k < m_count; ++k) heads.push_back(GetDataSetName(k) + "_AbsorbanceA");
    if (m != 0) {
        heads.push_back("Distance B(mm)");
        for (int k = 0; k < m_count; ++k)
            heads.push_back(GetDataSetName(k) + (m == 2 ? "_AbsorbanceB" : "_Fluorescence"));
    }
    out += Row("Distance A(mm), ", heads) + "\n";
    for (std::size_t r = 0; r < m_tarvolinRows.size(); ++r) {
        const TarvolinRow& row = m_tarvolinRows[r];
        std::vector<std::string> cells;
        for (int k = 0; k < m_count; ++k)
            cells.push_back(ValueCell("%.6f", row.valuesA[static_cast<std::size_t>(k)],
                                      true));
        if (m != 0) {
            cells.push_back(Cell("%.2f", row.distanceB));
            for (int k = 0; k < m_count; ++k)
                cells.push_back(ValueCell("%.6f", row.valuesB[static_cast<std::size_t>(k)],
                                          true));
        }
        out += Row(Cell("%.2f", row.distanceA) + ", ", cells) + "\n";
    }
    return out;
}

std::string ExportFile::RenderMorvesta() const {
    // With the rows its own reader requires ("pC", "A:B Duty Cycle").
    std::string out = RenderSkeleton(export_format::kMorvestaBanner, "Morvesta Files Exported: ");
    const auto& s = m_sets;
    out += Row("pC, ", Cells(m_count, [&](auto k) { return IntCell(s[k].sensitivity); })) + "\n";
    out += Row("Sample Interval (ms), ", Cells(m_count, [&](auto k) { return IntCell(s[k].sampleInterval); })) + "\n";
    out += Row("A:B Duty Cycle, ", Cells(m_count, [&](auto k) { return s[k].dutyCycle; })) + "\n";
    out += Row("LED1 On Time (ms), ", Cells(m_count, [&](auto k) { return IntCell(s[k].led1OnTime); })) + "\n";
    out += Row("LED2 On Time (ms), ", Cells(m_count, [&](auto k) { return IntCell(s[k].led2OnTime); })) + "\n";
    out += Row("Total Number Samples, ", Cells(m_count, [&](auto k) { return IntCell(s[k].rowCount); })) + "\n";
    out += Row("Y-axis Offset (OD), ", Cells(m_count, [&](auto k) { return Cell("%.2E", s[k].yOffset); })) + "\n";
    out += Row("X-axis Gain, ", Cells(m_count, [&](auto k) { return Cell("%.3f", s[k].xGain); })) + "\n\n";
    out += Row("Y-axis Gain, ", Cells(m_count, [&](auto k) { return Cell("%.2f", s[k].yGain); })) + "\n\n";
    out += "Data Columns:\n";
    out += Row("Sample Number, ",
               Cells(m_count, [&](auto k) { return GetDataSetName(static_cast<int>(k)) + "_Fluorescence"; })) + "\n";
    for (std::size_t r = 0; r < m_morvestaRows.size(); ++r) {
        const MorvestaRow& row = m_morvestaRows[r];
        out += Row(IntCell(row.sampleNumber) + ", ", Cells(m_count, [&](auto k) {
                       return ValueCell("%.6f", row.values[k], true);
                   })) + "\n";
    }
    return out;
}

std::string ExportFile::RenderNivora() const {
    std::string out = RenderSkeleton(export_format::kNivoraBanner, "Nivora Files Exported: ");
    const auto& s = m_sets;
    const int m = m_detectionMode;
    const bool noB = m == 0 || m == 1 || m == 6;
    auto timingValue = [&](std::size_t k, uint32_t LedTimingSettings::*field, int plain) {
        return s[k].timing ? static_cast<int>(s[k].timing.get()->*field) : plain;
    };
    out += Row("Sensitivity, ", Cells(m_count, [&](auto k) {
                   return IntCell(timingValue(k, &LedTimingSettings::sensitivity, s[k].sensitivity));
               })) + "\n";
    out += Row("Sample Interval (ms), ", Cells(m_count, [&](auto k) {
                   return IntCell(timingValue(k, &LedTimingSettings::period, s[k].sampleInterval));
               })) + "\n";
    out += Row("LED1 On Time (ms), ", Cells(m_count, [&](auto k) {
                   return IntCell(timingValue(k, &LedTimingSettings::led1OnTime, s[k].led1OnTime));
               })) + "\n";
    if (!noB)
        out += Row("LED2 On Time (ms), ", Cells(m_count, [&](auto k) {
                       return IntCell(timingValue(k, &LedTimingSettings::led2OnTime, s[k].led2OnTime));
                   })) + "\n";
    out += Row("Samples/mm, ", Cells(m_count, [&](auto k) { return Cell("%.2f", s[k].samplesPerMm); })) + "\n";
    out += Row("Scan Speed (mm/sec), ", Cells(m_count, [&](auto k) { return Cell("%.2f", s[k].scanSpeed); })) + "\n";
    out += Row("ChanA_Wavelength, ", Cells(m_count, [&](auto k) { return Cell("%.0f", s[k].wavelengthA); })) + "\n";
    if (!noB)
        out += Row("ChanB_Wavelength, ", Cells(m_count, [&](auto k) { return Cell("%.0f", s[k].wavelengthB); })) + "\n";
    out += Row("Wavelength Mode, ", Cells(m_count, [&](auto) { return std::string(GetDetectionModeShortName(m)); })) + "\n";
    out += Row("Distance per Fraction (mm), ",
               Cells(m_count, [&](auto k) { return Cell("%.2f", s[k].distancePerFraction); })) + "\n";
    out += Row("Number of Fractions, ", Cells(m_count, [&](auto k) { return IntCell(s[k].numberOfFractions); })) + "\n";
    out += Row("Total Distance (mm), ", Cells(m_count, [&](auto k) { return Cell("%.2f", s[k].scanDistance); })) + "\n";
    out += Row("Start Distance (mm), ", Cells(m_count, [&](auto k) { return Cell("%.2f", s[k].startDistance); })) + "\n";
    out += Row("Total Number Samples, ", Cells(m_count, [&](auto k) { return IntCell(s[k].rowCount); })) + "\n";
    out += Row("Run Date, ", Cells(m_count, [&](auto k) { return s[k].runDate; })) + "\n";
    std::vector<std::string> starts;
    for (int k = 0; k < m_count; ++k) {
        std::string t = TypeOfStartText(s[static_cast<std::size_t>(k)].typeOfStart, true);
        if (!t.empty()) starts.push_back(t);
    }
    out += Row("Type of Start, ", starts) + "\n";
    out += Row("Y-axis Offset (OD), ", Cells(m_count, [&](auto k) { return Cell("%.2E", s[k].yOffset); })) + "\n";
    out += Row("X-axis Gain, ", Cells(m_count, [&](auto k) { return Cell("%.3f", s[k].xGain); })) + "\n\n";
    out += Row("Y-axis Gain, ", Cells(m_count, [&](auto k) { return Cell("%.2f", s[k].yGain); })) + "\n\n";
    if (m_timeBased) {
        out += "*** FPLC / LC ***\n";
        out += Row("Column size, ", Cells(m_count, [&](auto k) { return s[k].columnSize.value_or(""); })) + "\n";
        out += Row("Run temperature, ", Cells(m_count, [&](auto k) { return Cell("%.1f deg C", s[k].runTemperature); })) + "\n";
        out += Row("Column matrix, ", Cells(m_count, [&](auto k) { return s[k].columnMatrix.value_or(""); })) + "\n";
        out += Row("Sample volume (ml), ", Cells(m_count, [&](auto k) { return Cell("%.2f", s[k].sampleVolume); })) + "\n";
        out += Row("Eluant, ", Cells(m_count, [&](auto k) { return s[k].eluant.value_or(""); })) + "\n\n";
        out += "*** FRACTIONATION SETTINGS ***\n";
        out += Row("Tubing length (mm), ", Cells(m_count, [&](auto k) { return Cell("%.2f", s[k].tubingLength); })) + "\n";
        out += Row("Total Dead Volume (= last fraction ml), ",
                   Cells(m_count, [&](auto k) { return Cell("%.3f", s[k].totalDeadVolume); })) + "\n";
        out += Row("Run Time, ", Cells(m_count, [&](auto k) {
                       return FormatHoursMinutes(row_scanner::ToInt(60.0 * s[k].runTimeMinutes));
                   })) + "\n";
        out += Row("Flow Rate (ml/min), ", Cells(m_count, [&](auto k) { return Cell("%.2f", s[k].flowRate); })) + "\n";
        out += Row("Volume/fraction (ml), ", Cells(m_count, [&](auto k) { return Cell("%.2f", s[k].volumePerFraction); })) +
               "\n\n";
    }
    if (ModeHasFluorescence(m)) {
        const int n = ModeIsFluorescenceOnly(m) ? 1 : 2;
        out += "Fluorescence Settings:\n";
        out += Row(platform::CFormat("Excitation (LED%d) Wavelength (nm), ", n),
                   Cells(m_count, [&](auto k) { return Cell("%.0f", s[k].excitationA); })) + "\n";
        out += Row("Excitation filter A (nm/nm), ", Cells(m_count, [&](auto k) {
                       return platform::CFormat("%.0f/%.0f", s[k].exFilterA[0], s[k].exFilterA[1]);
                   })) + "\n";
        out += Row("Emission filter A (nm/nm), ", Cells(m_count, [&](auto k) {
                       return platform::CFormat("%.0f/%.0f", s[k].emFilterA[0], s[k].emFilterA[1]);
                   })) + "\n";
        if (ModeHasTwoFluorescenceChannels(m)) {
            out += Row(platform::CFormat("Excitation (LED%d) Wavelength (nm), ", n + 1),
                       Cells(m_count, [&](auto k) { return Cell("%.0f", s[k].excitationB); })) + "\n";
            out += Row("Excitation filter B (nm/nm), ", Cells(m_count, [&](auto k) {
                           return platform::CFormat("%.0f/%.0f", s[k].exFilterB[0], s[k].exFilterB[1]);
                       })) + "\n";
            out += Row("Emission filter B (nm/nm), ", Cells(m_count, [&](auto k) {
                           return platform::CFormat("%.0f/%.0f", s[k].emFilterB[0], s[k].emFilterB[1]);
                       })) + "\n";
        }
    }
    out += "\nData Columns:\n";
    const bool absA = !ModeIsFluorescenceOnly(m);
    const bool fluor1 = ModeHasFluorescence(m);
    const bool absB = !fluor1 && m == 2;
    const bool fluor2 = m == 4 || m == 5;
    std::vector<std::string> heads;
    auto names = [&](const char* suffix) {
        for (int k = 0; k < m_count; ++k) heads.push_back(GetDataSetName(k) + suffix);
    };
    if (absA) names("_AbsorbanceA");
    if (fluor1) names("_Fluorescence1");
    if (absB) names("_AbsorbanceB");
    if (fluor2) names("_Fluorescence2");
    out += Row(m_timeBased ? "Time(sec), Volume(ml), " : "Distance(mm), ", heads) + "\n";
    for (std::size_t r = 0; r < m_nivoraRows.size(); ++r) {
        const NivoraRow& row = m_nivoraRows[r];
        std::vector<std::string> cells;
        auto group = [&](const std::array<double, 4>& v, const char* format) {
            for (int k = 0; k < m_count; ++k)
                cells.push_back(ValueCell(format, v[static_cast<std::size_t>(k)],
                                          true));
        };
        if (absA) group(row.absA, "%.6f");
        if (fluor1) group(row.fluor1, "%.0f");
        if (absB) group(row.absB, "%.6f");
        if (fluor2) group(row.fluor2, "%.0f");
        std::string first = m_timeBased ? platform::CFormat("%.3f, %.3f, ", row.time, row.volume)
                                        : platform::CFormat("%.2f, ", row.x);
        out += Row(first, cells) + "\n";
    }
    return out;
}

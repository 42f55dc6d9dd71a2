/*
 * Builds a data set from a data file or from one data set of an export document, and answers
 * questions about its samples, mode, speed and positions. Both constructors fill m_nodes, the
 * layout or export flags and the header records, which the later queries consult in a fixed order
 * of preference. Adjustments are kept in members and, when a document is attached, written through
 * to it. The lookups compare positions scaled by m_xGain, while the position range adds m_xShift
 * instead. Whenever the rows change, the cached fraction index has to be dropped with them.
 */
#include "data/data_set.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "data/export_file.h"
#include "data/fraction_index.h"
#include "data/row_scanner.h"
#include "platform/file_system.h"
#include "shell/detection_modes.h"

DataSet::DataSet(const std::string& path, double xOffsetSamples) : m_path(path), m_xOffset(xOffsetSamples) {
    const std::string resolved = platform::ResolvePath(path);
    // A device or a pipe is no data file (/dev/zero would never end).
    std::FILE* file = platform::FileExists(resolved) ? std::fopen(resolved.c_str(), "rb") : nullptr;
    if (file == nullptr) {
        m_readMessage = "Error, unable to open data file: " + path;
        m_loaded = false;
    } else {
        m_hasFile = true;
        m_loaded = true;
        ChunkedFile source;
        source.file = file;
        source.remainingEstimate = static_cast<std::size_t>(platform::FileSize(resolved));
        // ReadDataFile reaches the file through m_source, which points at this local. It must be
        // set before the call and cleared again before the block ends, or it would dangle.
        m_source = &source;
        if (!ReadDataFile())
            m_loaded = false;
        else
            SetXShiftFromSamples(xOffsetSamples, 0.0);
        m_source = nullptr;
        std::fclose(file);
    }
    m_yOffset = 0.0;
    // A document exists here when reading handed the file over to an ExportFile. This set then
    // stands for index 0, so the count comes from that document's rows.
    if (m_exportFile != nullptr) m_sampleCount = m_exportFile->GetRowCount(0);
}

DataSet::DataSet(ExportFile* document, int index) {
    // Has to come before BuildFromDocument, which only ever clears m_loaded, on a null document, a
    // bad index or a negative row count.
    m_loaded = true;
    if (document != nullptr) {
        if (document->HasSulvenarRows()) m_exportRows |= ExportRowsBit(ExportFileFormat::Sulvenar);
        if (document->HasTarvolinRows()) m_exportRows |= ExportRowsBit(ExportFileFormat::Tarvolin);
        if (document->HasMorvestaRows()) m_exportRows |= ExportRowsBit(ExportFileFormat::Morvesta);
        if (document->HasNivoraRows()) m_exportRows |= ExportRowsBit(ExportFileFormat::Nivora);
        // Plain member assignments rather than the setters, because the values come from the
        // document and need not be written back to it.
        m_xOffset = document->GetSampleOffset(index);
        m_xGain = document->GetXGain(index);
        m_yGain = document->GetYGain(index);
        m_yOffset = document->GetYOffset(index);
    }
    BuildFromDocument(document, index);
    // The index also decides ownership: a set holding index 0 deletes the document in its
    // destructor, so sets that merely share one need 1 to 3.
    m_exportIndex = index;
    m_exportFile = document;
    if (document == nullptr) return;
    m_sampleCount = document->GetRowCount(index);
    if (document->HasSulvenarRows()) {
        m_em1 = std::make_unique<Em1Settings>();
        document->GetEm1Settings(index, *m_em1);
    } else if (document->HasNivoraRows()) {
        m_ledTiming = std::make_unique<LedTimingSettings>();
        document->GetLedTiming(index, *m_ledTiming);
    }
}

// Sets 1 to 3 keep the same raw pointer and call through it, for instance in GetSampleCount and
// the gain setters, so the index 0 set must outlive their last use of it.
DataSet::~DataSet() {
    // The data set of index 0 owns the shared document; its destructor
    // writes pending changes.
    if (m_exportIndex == 0) delete m_exportFile;
    m_exportFile = nullptr;
}

// Appends to m_nodes without clearing it, so a set that already holds rows must go through
// ClearSamples first, as ReloadFromExport does. Rows that GetSample refuses are left out, so fewer
// nodes than document rows may be held.
void DataSet::BuildFromDocument(ExportFile* document, int index) {
    m_fractionIndex.reset();
    int n = document != nullptr && index >= 0 && index <= 3 ? document->GetRowCount(index) : -1;
    if (document == nullptr || n < 0) {
        m_loaded = false;
        return;
    }
    m_nodes.reserve(static_cast<std::size_t>(n));
    for (int r = 0; r < n; ++r) {
        DataSetNode node;
        if (document->GetSample(node, r, index)) m_nodes.push_back(node);
    }
    // A data set without usable rows still holds one zero-filled sample.
    if (m_nodes.empty()) m_nodes.push_back(DataSetNode{});
}

// The attached document and index stay as they were, so GetSampleCount still asks m_exportFile
// when there is one. If the row count is negative, m_sampleCount keeps the 0 from ClearSamples.
void DataSet::ReloadFromExport(ExportFile* document, int index) {
    ClearSamples();
    BuildFromDocument(document, index);
    if (document != nullptr && index >= 0 && index <= 3 && document->GetRowCount(index) >= 0)
        m_sampleCount = document->GetRowCount(index);
}

// Does nothing for a distance document. Once m_em1 is set, GetScanSpeed and GetSampleRate prefer
// it to the other records.
void DataSet::LoadEm1SettingsFromExport(ExportFile* document, int index) {
    if (document == nullptr || !document->IsTimeBased()) return;
    m_em1 = std::make_unique<Em1Settings>();
    document->GetEm1Settings(index, *m_em1);
}

// Invalidates each NodeRef handed out earlier. Header records and adjustments are kept.
void DataSet::ClearSamples() {
    m_fractionIndex.reset();
    m_nodes.clear();
    m_sampleCount = 0;
}

// ---- Adjustments ----

void DataSet::SetXGain(double gain) {
    m_xGain = gain;
    if (m_exportFile != nullptr) m_exportFile->SetXGain(gain, m_exportIndex);
}

void DataSet::SetXOffset(double samples) {
    m_xOffset = samples;
    // The document stores whole samples, while m_xOffset keeps the value as given.
    if (m_exportFile != nullptr) m_exportFile->SetSampleOffset(row_scanner::ToInt(samples), m_exportIndex);
}

void DataSet::SetYGain(double gain) {
    m_yGain = gain;
    if (m_exportFile != nullptr) m_exportFile->SetYGain(gain, m_exportIndex);
}

// The result is the document's answer. Without a document it is false, although the offset has
// been set here.
bool DataSet::SetYOffset(double od) {
    m_yOffset = od;
    if (m_exportFile == nullptr) return false;
    return m_exportFile->SetYOffset(od, m_exportIndex);
}

void DataSet::SetXShift(double mm) {
    m_xShift = mm;
    m_xShift2 = mm;
}

// Resets members only: a document keeps its stored values, and the two shifts are left alone.
void DataSet::ResetAdjustments() {
    m_xGain = 1.0;
    m_yGain = 1.0;
    m_yOffset = 0.0;
    m_xOffset = 0.0;
}

// Turns an offset in samples into a shift in position units by stepping along the rows from the
// node nearest to position. If that node is missing or the walk leaves the list, the average
// sample spacing is used.
void DataSet::SetXShiftFromSamples(double samples, double position) {
    if (std::fabs(samples) < 0.0001) {
        m_xShift = m_xShift2 = 0.0;
        return;
    }
    if (m_nodes.empty()) return;
    const NodeRef found = FindNodeAtPosition(position);
    if (found != nullptr) {
        long i = static_cast<long>(found.Index());
        const long n = static_cast<long>(m_nodes.size());
        const long step = samples > 0 ? 1 : -1;
        const double wanted = std::fabs(samples);
        int counted = 0;
        // Only rows with a position above 0 count as steps. From position 0 over rows at 0.1, 0.2
        // and 0.3, an offset of 2 stops at 0.2 and gives a shift of 0.2. A fractional offset is
        // rounded up, so 2.5 takes three steps.
        while (counted < wanted) {
            i += step;
            if (i < 0 || i >= n) break;
            if (m_nodes.Value(static_cast<std::size_t>(i), kSlotPosition) > 0.0) ++counted;
        }
        if (i >= 0 && i < n) {
            m_xShift = m_nodes.Value(static_cast<std::size_t>(i), kSlotPosition) - position;
            return;
        }
    }
    double lo = 0.0, hi = 0.0;
    GetPositionRange(lo, hi);
    int count = GetSampleCount();
    // With 500 samples over a range of 50, an offset of 10 gives 50 / 500 * 10 = 1. Any present
    // shift cancels out in hi - lo.
    double shift = count != 0 ? (hi - lo) / count * samples : 0.0;
    m_xShift = m_xShift2 = shift;
}

void DataSet::ApplyXOffset(double value, bool byPosition, double position) {
    if (!byPosition) {
        SetXOffset(value);
        SetXShiftFromSamples(value, position);
        return;
    }
    // By position the shift is given and the sample offset is derived from it, the reverse of the
    // branch above.
    m_xShift = m_xShift2 = value;
    const NodeRef a = FindNodeAtPosition(position);
    const NodeRef b = FindNodeAtPosition(position + value);
    double samples = 0.0;
    if (a != nullptr && b != nullptr) {
        // Both ends lie on the data, so the offset is the number of rows between them, negative
        // for a backward shift.
        samples = GetNodeIndex(b) - GetNodeIndex(a);
    } else if (a != nullptr) {
        double speed = GetScanSpeed();
        // The far end lies off the data, so the offset is estimated from speed and rate: a value
        // of 5 at speed 0.5, rate 10 and gain 1 gives 100 samples. If the start is not found
        // either, the offset stays 0.
        samples = speed != 0.0 && m_xGain != 0.0 ? value / speed * GetSampleRate() / m_xGain : 0.0;
    }
    SetXOffset(samples);
}

// ---- Records and counts ----

const FluorLEDEntry* DataSet::GetFluorEntry(int channel) const {
    if (channel < 0 || channel > 1) return nullptr;
    return m_fluor[static_cast<std::size_t>(channel)].get();
}

int DataSet::GetSampleCount() const {
    // The document's count can differ from GetNodeCount, as refused rows are not held and an empty
    // set holds one zero-filled node.
    if (m_exportFile != nullptr) return m_exportFile->GetRowCount(m_exportIndex);
    return m_sampleCount;
}

DetectionMode DataSet::GetDetectionMode() const {
    // The run header wins if its mode is a known one; otherwise the document decides, and after
    // that the layout.
    if (m_runHeader && IsKnownMode(m_runHeader->wavelength_type)) return m_runHeader->wavelength_type;
    if (m_exportFile != nullptr) return m_exportFile->GetDetectionMode();
    using M = DetectionMode;
    // The older absorbance/event layouts hold one absorbance channel.
    if (IsAbsorbanceEventFile()) return M::kSingleUv;
    // Absorbance A and fluorescence, as its column line says (it has no header).
    if (IsLayout(DataFileLayout::LegacyDualPositionFluor)) return M::kUvSingleFluorescence;
    switch (Family()) {
        case LayoutFamily::SingleOd: return M::kSingleUv;
        case LayoutFamily::OdSingleFluor: return M::kUvSingleFluorescence;
        case LayoutFamily::SingleFluor: return M::kSingleFluorescence;
        case LayoutFamily::OdDualFluor: return M::kUvDualFluorescence;
        case LayoutFamily::DualFluor: return M::kDualFluorescence;
        case LayoutFamily::DualOdSingleFluor: return M::kDualUvSingleFluorescence;
        default: return M::kDualUv;
    }
}

// A run header with a missing or unreadable speed yields 1.0. With no record at all the result is
// 0.0, which callers must test before dividing.
double DataSet::GetScanSpeed() const {
    if (m_em1) return m_em1->speed;
    if (m_runHeader) {
        if (!m_runHeader->speed) return 1.0;
        double v = 0.0;
        return row_scanner::ReadDouble(*m_runHeader->speed, v) ? v : 1.0;
    }
    return 0.0;
}

double DataSet::GetSampleRate() const {
    if (m_em1) return m_em1->samples_per_sec;
    // The period is in milliseconds, so 50 gives 20 samples per second.
    if (m_ledTiming) return m_ledTiming->period != 0 ? 1000.0 / static_cast<double>(m_ledTiming->period) : 0.0;
    if (m_runHeader) {
        double lo = 0.0, hi = 0.0;
        GetPositionRange(lo, hi);
        // Samples divided by scan duration: 600 samples at speed 0.3 over a range of 60 give 3.
        return hi != lo ? GetSampleCount() * GetScanSpeed() / (hi - lo) : 0.0;
    }
    return 0.0;
}

// ---- Position lookups ----

NodeRef DataSet::FindNodeAtPosition(double x) const {
    if (m_nodes.empty()) return nullptr;
    const SampleColumns::SlotReader position = m_nodes.Slot(kSlotPosition);
    auto pos = [&](std::size_t i) { return position[i] * m_xGain; };
    auto at = [&](std::size_t i) { return NodeRef(&m_nodes, i); };
    const std::size_t n = m_nodes.size();
    if (!IsAbsorbanceEventFile()) {
        if (x < pos(0)) return nullptr;
        // A negative gain would reverse the order the binary search relies on, and n > 1 ensures
        // that i + 1 exists below.
        if (n > 1 && m_xGain > 0.0 && Fractions().PositionsAscending()) {
            // Ascending positions: the first pair around x is the one just
            // below the first position at or above x (a marker step or click
            // on a long file searched a million pairs).
            std::size_t lo = 0, hi = n;
            while (lo < hi) {
                const std::size_t mid = lo + (hi - lo) / 2;
                if (pos(mid) < x)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            if (lo == n) return nullptr;
            const std::size_t i = lo == 0 ? 0 : lo - 1;
            const double d = pos(i), e = pos(i + 1);
            // For positions 0, 1, 2, 3 and x = 1.4 the search stops at index 2, the pair is 1 and
            // 2, and index 1 is nearer.
            return std::fabs(x - d) < std::fabs(e - x) ? at(i) : at(i + 1);
        }
        // Positions may fall as well as rise here, so each pair is tested in both directions and
        // the first one enclosing x is taken.
        for (std::size_t i = 0; i + 1 < n; ++i) {
            double d = pos(i), e = pos(i + 1);
            if (std::fmin(d, e) <= x && x <= std::fmax(d, e))
                return std::fabs(x - d) < std::fabs(e - x) ? at(i) : at(i + 1);
        }
        // A single sample forms no pair, so only an exact match finds it.
        return x == pos(n - 1) ? at(n - 1) : nullptr;
    }
    // These files are more lenient at the ends: an x before the first row gives that row, and one
    // up to 1.0 past the last gives the last. With a last position of 20, 20.8 is found and 21.5
    // is not.
    if (x <= pos(0)) return at(0);
    for (std::size_t i = 1; i < n; ++i) {
        if (pos(i) >= x) return std::fabs(pos(i - 1) - x) < std::fabs(pos(i) - x) ? at(i - 1) : at(i);
    }
    return x <= pos(n - 1) + 1.0 ? at(n - 1) : nullptr;
}

void DataSet::GetPositionRange(double& lo, double& hi) const {
    // Rows are read by sample number here, so the range is the count and the average spacing comes
    // out as 1.
    if (m_noPositions) {
        lo = 0.0;
        hi = GetSampleCount();
        return;
    }
    // Inverted limits let the first position replace both. With no samples they are returned as
    // they are, with lo above hi.
    lo = 999999999.9;
    hi = -999999999.9;
    const SampleColumns::SlotReader position = m_nodes.Slot(kSlotPosition);
    for (std::size_t i = 0; i < m_nodes.size(); ++i) {
        double p = position[i] + m_xShift;
        if (p < lo) lo = p;
        if (p > hi) hi = p;
    }
}

// ---- Predicates ----

std::optional<DataFileLayout> DataSet::Layout() const {
    if (m_layout < 0) return std::nullopt;
    return static_cast<DataFileLayout>(m_layout);
}

LayoutFamily DataSet::Family() const {
    return m_layout < 0 ? LayoutFamily::None : LayoutInfo(static_cast<DataFileLayout>(m_layout)).family;
}

bool DataSet::IsFamily(std::initializer_list<LayoutFamily> families) const {
    const LayoutFamily family = Family();
    if (family == LayoutFamily::None) return false;
    for (LayoutFamily f : families)
        if (f == family) return true;
    return false;
}

bool DataSet::IsTimeBased() const {
    return m_layout >= 0 && LayoutInfo(static_cast<DataFileLayout>(m_layout)).timeBased;
}

bool DataSet::IsChannelBOnly() const {
    return m_layout >= 0 && LayoutInfo(static_cast<DataFileLayout>(m_layout)).channelBOnly;
}

bool DataSet::IsAbsorbanceEventFile() const {
    return IsLayout(DataFileLayout::LegacyAbsorbanceEvent) || IsLayout(DataFileLayout::LegacyAbsorbanceFraction);
}

bool DataSet::IsFluorescenceOnlyLayout() const {
    return IsFamily({LayoutFamily::SingleFluor, LayoutFamily::DualFluor});
}

bool DataSet::HasPositionAxis() const {
    // Export rows carry distances too (Morvesta rows only sample numbers;
    // a time-based document's x is its time, shown on the time axis).
    const bool exportDistances =
        HasExportRows(ExportFileFormat::Sulvenar) || HasExportRows(ExportFileFormat::Tarvolin) ||
        (HasExportRows(ExportFileFormat::Nivora) && !(m_exportFile != nullptr && m_exportFile->IsTimeBased()));
    using L = DataFileLayout;
    bool any = IsLayout(L::LegacyWithPosition) || IsLayout(L::LegacyWithTwoPositions) ||
               IsLayout(L::LegacyDualPositionRatio) || IsAbsorbanceEventFile() ||
               IsLayout(L::LegacyDualPositionFluor) || AnyFamilyFlag() || exportDistances;
    if (!any || m_nodes.empty()) return false;
    const SampleColumns::SlotReader position = m_nodes.Slot(kSlotPosition);
    // An axis needs at least two different positions; a single row or a constant column gives
    // none.
    const double first = position[0];
    for (std::size_t i = 1; i < m_nodes.size(); ++i)
        if (position[i] != first) return true;
    return false;
}

bool DataSet::HasTwoFluorescenceChannels() const {
    return m_runHeader && ModeHasTwoFluorescenceChannels(m_runHeader->wavelength_type);
}

bool DataSet::IsRecorderLayout() const {
    return AnyFamilyFlag() && !IsFamily({LayoutFamily::DualOdSingleFluor});
}

bool DataSet::HasFluorescence() const {
    const LayoutFamily family = Family();
    // The older dual-position layout has no row family, so it is tested by name.
    if ((family != LayoutFamily::None && family != LayoutFamily::SingleOd && family != LayoutFamily::DualOd) ||
        IsLayout(DataFileLayout::LegacyDualPositionFluor))
        return true;
    if (m_exportFile != nullptr)
        return m_exportFile->HasMorvestaRows() || ModeHasFluorescence(m_exportFile->GetDetectionMode());
    return false;
}

// ---- Export hand-off ----

bool DataSet::HandOffToExport(int format, std::string text) {
    // Assigned rather than added to, so at most one kind is marked, and an unknown format leaves
    // none.
    m_exportRows = 0;
    for (ExportFileFormat kind : {ExportFileFormat::Sulvenar, ExportFileFormat::Tarvolin, ExportFileFormat::Morvesta,
                                  ExportFileFormat::Nivora})
        if (format == static_cast<int>(kind)) m_exportRows = ExportRowsBit(kind);
    ClearSamples();
    // Only an owned document may be deleted, so the test must run before the index becomes 0,
    // which makes this set the owner of the new one.
    if (m_exportIndex == 0) delete m_exportFile;
    m_exportIndex = 0;
    m_exportFile = new ExportFile(format, m_path, text);
    // On failure the document stays attached, and the destructor frees it.
    if (!m_exportFile->GetReadResult()) {
        m_readMessage = "Error, " + m_path + " is not a readable export file.";
        return false;
    }
    m_readMessage = m_exportFile->GetReadMessage();
    return true;
}

#include "data/data_exporter.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "data/data_set.h"
#include "data/export_file_format.h"
#include "data/export_layout.h"
#include "platform/c_locale.h"
#include "platform/text_file.h"

using platform::CFormat;

namespace {

constexpr int kErrorIcon = 16;
constexpr int kInformationIcon = 64;

int Truncated(double v) { return std::isfinite(v) && std::fabs(v) < 2.0e9 ? static_cast<int>(v) : 0; }

double ChannelAWavelength(const DataSet& ds) {
    if (ds.IsFluorescenceOnlyLayout()) return ds.ReadHeaderValue("Excitation (LED1) Wavelength:");
    double w = ds.ReadHeaderValue("Channel A (LED1) Wavelength:");
    return w != 0.0 ? w : ds.ReadHeaderValue("Channel A Wavelength:");
}

// One data set's export parameters from its data file's header.
void FillSet(const DataSet& ds, ExportFileSet& set) {
    set.name = ds.GetFileTitle();
    set.sampleOffset = Truncated(ds.GetXOffset());
    set.ownMode = ds.GetDetectionMode();
    set.sensitivity = Truncated(ds.ReadHeaderValue("Sensitivity:"));
    set.sampleInterval = Truncated(ds.ReadHeaderValue("Integration time:"));
    double led1 = ds.ReadHeaderValue(CFormat("LED1 (%d nm) On Time:", Truncated(ChannelAWavelength(ds))));
    if (led1 == 0.0) led1 = ds.ReadHeaderValue("LED1 On Time:");
    set.led1OnTime = Truncated(led1);
    set.samplesPerMm = ds.ReadHeaderValue("Data Samples/mm:");
    if (set.samplesPerMm == 0.0) set.samplesPerMm = ds.ReadHeaderValue("Samples/mm:");
    set.scanSpeed = ds.ReadHeaderValue("Scan Speed:");
    set.wavelengthA = ChannelAWavelength(ds);
    set.wavelengthB = ds.ReadHeaderValue("Channel B (LED2) Wavelength:");
    if (set.wavelengthB == 0.0) set.wavelengthB = ds.ReadHeaderValue("Channel B Wavelength:");
    const Em1Settings em1 = ds.GetEm1Settings() != nullptr ? *ds.GetEm1Settings() : Em1Settings{};
    set.distancePerFraction = em1.fraction_distance;
    set.numberOfFractions = em1.num_fractions;
    set.scanDistance = em1.total_distance;
    set.startDistance = em1.start_dist;
    set.typeOfStart = em1.delaytype;
    set.rowCount = ds.GetSampleCount();
    set.runDate = ds.FormatFileDate();
    set.yOffset = ds.GetYOffset();
    set.xGain = ds.GetXGain();
    set.yGain = ds.GetYGain();
    // Dyes from the data set's own entries; a missing one exports as zeros.
    auto dye = [](const FluorLEDEntry* f, auto& entry, auto& name, auto& excitation, auto& exFilter, auto& emFilter) {
        if (!f) return;
        entry = true;
        name = f->name;
        excitation = f->excitationWavelength;
        exFilter[0] = f->exFilterCentre;
        exFilter[1] = f->exFilterWidth;
        emFilter[0] = f->emFilterCentre;
        emFilter[1] = f->emFilterWidth;
    };
    dye(ds.GetFluorEntry(0), set.fluorEntry[0], set.fluorNameA, set.excitationA, set.exFilterA, set.emFilterA);
    dye(ds.GetFluorEntry(1), set.fluorEntry[1], set.fluorNameB, set.excitationB, set.exFilterB, set.emFilterB);
    {  // written for time-based exports only
        set.columnSize = ds.GetHeaderText("Column size:");
        set.runTemperatureText = ds.GetHeaderText("Run temperature:");
        set.columnMatrix = ds.GetHeaderText("Column matrix:");
        set.sampleVolume = ds.ReadHeaderValue("Sample volume:");
        set.eluant = ds.GetHeaderText("Eluant:");
        set.tubingLength = ds.ReadHeaderValue("Tubing length:");
        set.totalDeadVolume = ds.ReadHeaderValue("Total Dead Volume (= last fraction):");
        set.runTimeText = ds.GetHeaderText("Run Time:");
        set.flowRate = ds.ReadHeaderValue("Flow Rate:");
        set.volumePerFraction = ds.ReadHeaderValue("Volume/fraction:");
        set.startModeText = ds.GetHeaderText("Start mode:");
    }
}

}  // namespace

void DataExporter::SetDataSets(const std::array<DataSet*, 4>& sets, int count) {
    m_sets = sets;
    m_count = std::clamp(count, 0, 4);
}

void DataExporter::Export() {
    if (m_owner == nullptr) return;
    std::optional<std::string> path = m_owner->AskSavePath(kDefaultExtension, kFilter);
    if (!path) return;
    m_owner->SetWaitCursor(true);
    m_sets.fill(nullptr);
    m_count = 0;
    if (m_owner->IsCompareMode()) {
        for (int slot = 1; slot <= 4; ++slot)
            if (DataSet* ds = m_owner->GetDataFile(slot)) m_sets[static_cast<std::size_t>(m_count++)] = ds;
    } else {
        DataSet* opened = m_owner->GetDataFile(0);
        DataSet* overlay = m_owner->GetOverlayDataSet();
        if (opened == nullptr || overlay == nullptr) {
            m_owner->ShowMessage("Error", "Error, no data files available for export.", kErrorIcon);
            m_owner->SetWaitCursor(false);
            return;
        }
        m_sets[0] = opened;
        m_sets[1] = overlay;
        m_count = 2;
    }
    if (WriteExportFile(*path))
        m_owner->ShowMessage("Success", "Data exported successfully to: " + *path, kInformationIcon);
    else
        m_owner->ShowMessage("Error", "Error exporting data files.", kErrorIcon);
    m_owner->SetWaitCursor(false);
}

bool DataExporter::WriteExportFile(const std::string& path) {
    if (m_count == 0) {
        if (m_owner != nullptr) m_owner->ShowMessage("Error", "Error, no files available to export.", kErrorIcon);
        return false;
    }
    // Replaced atomically: a failure leaves any previous file as it was.
    if (!platform::AtomicReplace(path, platform::ToDiskText(Render()))) {
        if (m_owner != nullptr) m_owner->ShowMessage("Error", "Error, unable to write to file: " + path, kErrorIcon);
        return false;
    }
    return true;
}

std::string DataExporter::Render() const {
    if (m_count == 0) return std::string();
    const std::size_t n = static_cast<std::size_t>(m_count);
    std::vector<const DataSet*> sets(m_sets.begin(), m_sets.begin() + static_cast<long>(n));
    ExportContent doc;
    doc.count = m_count;
    doc.detectionMode = sets[0]->GetDetectionMode();
    doc.timeBased = sets[0]->IsTimeBased();
    for (std::size_t k = 0; k < n; ++k) FillSet(*sets[k], doc.sets[k]);

    // Rows walk the sample lists in step; data set k starts at the row of its
    // sample offset counted from data set 0's first sample.
    std::vector<long> offset(n, 0), cursor(n, 0);
    long r = 0;
    for (std::size_t k = 1; k < n; ++k) {
        offset[k] = doc.sets[k].sampleOffset;
        r = std::min(r, offset[k]);
    }
    auto current = [&](std::size_t k) -> NodeRef {
        return cursor[k] < sets[k]->GetNodeCount() ? sets[k]->GetNodeAt(static_cast<int>(cursor[k])) : nullptr;
    };
    auto value = [](NodeRef node, int slot) { return node.Rows()->Value(node.Index(), slot); };
    for (;;) {
        NodeRef lead;
        for (std::size_t k = 0; k < n && lead == nullptr; ++k) lead = current(k);
        if (lead == nullptr) break;
        NivoraRow row;
        row.x = value(lead, kSlotPosition);
        row.time = value(lead, kSlotTime);
        row.volume = value(lead, kSlotVolume);
        for (std::size_t k = 0; k < 4; ++k) {
            const NodeRef c = k < n ? current(k) : NodeRef();
            row.blank[k] = k >= n || r < offset[k] || c == nullptr;
            if (row.blank[k]) continue;
            row.absA[k] = value(c, kSlotOdA);
            row.absB[k] = value(c, kSlotOdB);
            row.fluor1[k] = value(c, kSlotSampleB);
            row.fluor2[k] = value(c, kSlotSourceB);
        }
        doc.nivoraRows.push_back(row);
        for (std::size_t k = 0; k < n; ++k)
            if (r >= offset[k] && current(k) != nullptr) ++cursor[k];
        ++r;
    }
    return RenderExport(ExportForm::NivoraFromDataSets, doc);
}

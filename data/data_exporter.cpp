/*
 * Merges up to four data sets into one export file. Export asks its owner for a path, collects the
 * sets and calls WriteExportFile, which has Render build the whole text before the file is
 * replaced. Render steps through the sample lists together, shifting each set by its offset
 * against the first. m_sets and m_count carry the choice of sets between these steps, and Export
 * overwrites whatever SetDataSets stored.
 */
#include "data/data_exporter.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "data/data_set.h"
#include "data/export_file_format.h"
#include "data/export_layout.h"
#include "data/export_set_header.h"
#include "platform/text_file.h"

namespace {

constexpr int kErrorIcon = 16;
constexpr int kInformationIcon = 64;

// Cuts toward zero, so -3.7 gives -3. NaN, infinities and magnitudes from 2.0e9 up give 0, which
// keeps the cast within the range of int.
int Truncated(double v) { return std::isfinite(v) && std::fabs(v) < 2.0e9 ? static_cast<int>(v) : 0; }

// One data set's export parameters from its data file's header.
void FillSet(const DataSet& ds, ExportFileSet& set) {
    // Runs before the assignments below, so the data set's own values win wherever both set a
    // field.
    ExportSetFromHeader(ds, set);
    set.name = ds.GetFileTitle();
    set.sampleOffset = Truncated(ds.GetXOffset());
    set.ownMode = ds.GetDetectionMode();
    set.rowCount = ds.GetSampleCount();
    set.runDate = ds.FormatFileDate();
    set.yOffset = ds.GetYOffset();
    set.xGain = ds.GetXGain();
    set.yGain = ds.GetYGain();
}

}  // namespace

void DataExporter::SetDataSets(const std::array<DataSet*, 4>& sets, int count) {
    m_sets = sets;
    // Render dereferences the first m_count entries without a check, so those must not be null.
    m_count = std::clamp(count, 0, 4);
}

void DataExporter::Export() {
    if (m_owner == nullptr) return;
    std::optional<std::string> path = m_owner->AskSavePath(kDefaultExtension, kFilter);
    if (!path) return;
    // Set only once a path is chosen; each way out from here on has to switch it off again.
    m_owner->SetWaitCursor(true);
    m_sets.fill(nullptr);
    m_count = 0;
    if (m_owner->IsCompareMode()) {
        // Loaded slots are packed without gaps: with slots 2 and 4 loaded, they become sets 0 and
        // 1. If none is loaded, the count stays 0 and WriteExportFile reports it.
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
    // The first set decides the detection mode and the axis for the whole file.
    doc.detectionMode = sets[0]->GetDetectionMode();
    doc.timeBased = sets[0]->IsTimeBased();
    for (std::size_t k = 0; k < n; ++k) FillSet(*sets[k], doc.sets[k]);

    // Rows walk the sample lists in step; data set k starts at the row of its
    // sample offset counted from data set 0's first sample.
    std::vector<long> offset(n, 0), cursor(n, 0);
    long r = 0;
    for (std::size_t k = 1; k < n; ++k) {
        offset[k] = doc.sets[k].sampleOffset;
        // Rows start at the lowest offset, or at 0 if none is negative. Offsets 0 and -3 start at
        // row -3, so set 1 has three rows before set 0 begins; with 0 and 2, set 1 is blank on
        // rows 0 and 1.
        r = std::min(r, offset[k]);
    }
    auto current = [&](std::size_t k) -> NodeRef {
        return cursor[k] < sets[k]->GetNodeCount() ? sets[k]->GetNodeAt(static_cast<int>(cursor[k])) : nullptr;
    };
    auto value = [](NodeRef node, int slot) { return node.Rows()->Value(node.Index(), slot); };
    for (;;) {
        NodeRef lead;
        // The first set in order with samples left supplies the row's x, time and volume; when
        // none has any, the export is complete.
        for (std::size_t k = 0; k < n && lead == nullptr; ++k) lead = current(k);
        if (lead == nullptr) break;
        NivoraRow row;
        row.x = value(lead, kSlotPosition);
        row.time = value(lead, kSlotTime);
        row.volume = value(lead, kSlotVolume);
        // Runs over all four places, not just n, so the unused ones are marked blank; k >= n is
        // tested first because offset holds only n entries.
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
        // Uses the same condition as the blank test, so a set moves on exactly when its sample was
        // written. A set still waiting for its offset keeps its first sample.
        for (std::size_t k = 0; k < n; ++k)
            if (r >= offset[k] && current(k) != nullptr) ++cursor[k];
        ++r;
    }
    return RenderExport(ExportForm::NivoraFromDataSets, doc);
}

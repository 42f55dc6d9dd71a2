#include "data/data_exporter.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "data/data_set.h"
#include "data/export_file_format.h"
#include "platform/c_locale.h"
#include "platform/text_file.h"
#include "shell/detection_modes.h"

using platform::CFormat;

namespace {

constexpr int kErrorIcon = 16;
constexpr int kInformationIcon = 64;

std::string Row(std::string_view label, const std::vector<std::string>& cells) {
    std::string out(label);
    for (const std::string& c : cells) {
        out += c;
        out += ", ";
    }
    if (out.size() >= 2) out.resize(out.size() - 2);
    return out + "\n";
}

int Truncated(double v) { return std::isfinite(v) && std::fabs(v) < 2.0e9 ? static_cast<int>(v) : 0; }

double ChannelAWavelength(const DataSet& ds) {
    if (ds.IsFluorescenceOnlyLayout()) return ds.ReadHeaderValue("Excitation (LED1) Wavelength:");
    double w = ds.ReadHeaderValue("Channel A (LED1) Wavelength:");
    return w != 0.0 ? w : ds.ReadHeaderValue("Channel A Wavelength:");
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
    const DataSet& first = *sets[0];
    const int d = first.GetDetectionMode();
    const bool timeBased = first.m_timeBased;
    auto cells = [&](auto&& f) {
        std::vector<std::string> out;
        for (const DataSet* ds : sets) out.push_back(f(*ds));
        return out;
    };

    std::vector<std::string> names = cells([](const DataSet& ds) { return ds.GetFileTitle(); });
    std::string out = std::string(export_format::kNivoraBanner) + "\n";
    out += Row("Nivora Files Exported: ", names);
    out += "Sample Offsets:\n";
    for (std::size_t k = 0; k < n; ++k)
        out += CFormat("%s: %d samples\n", names[k].c_str(), Truncated(sets[k]->GetXOffset()));
    out += "\nData collection parameters for each of the exported files follows:\n\n";
    out += Row(", ", names);

    auto em1 = [](const DataSet& ds) { return ds.GetEm1Settings() != nullptr ? *ds.GetEm1Settings() : Em1Settings{}; };
    out += Row("Sensitivity, ", cells([](const DataSet& ds) {
                   return CFormat("%d", Truncated(ds.ReadHeaderValue("Sensitivity:")));
               }));
    out += Row("Sample Interval (ms), ", cells([](const DataSet& ds) {
                   return CFormat("%d", Truncated(ds.ReadHeaderValue("Integration time:")));
               }));
    out += Row("LED1 On Time (ms), ", cells([](const DataSet& ds) {
                   double v = ds.ReadHeaderValue(CFormat("LED1 (%d nm) On Time:", Truncated(ChannelAWavelength(ds))));
                   if (v == 0.0) v = ds.ReadHeaderValue("LED1 On Time:");
                   return CFormat("%d", Truncated(v));
               }));
    out += Row("Samples/mm, ", cells([](const DataSet& ds) {
                   double v = ds.ReadHeaderValue("Data Samples/mm:");
                   if (v == 0.0) v = ds.ReadHeaderValue("Samples/mm:");
                   return CFormat("%.2f", v);
               }));
    out += Row("Scan Speed (mm/sec), ",
               cells([](const DataSet& ds) { return CFormat("%.2f", ds.ReadHeaderValue("Scan Speed:")); }));
    out += Row("ChanA_Wavelength, ", cells([](const DataSet& ds) { return CFormat("%.0f", ChannelAWavelength(ds)); }));
    if (d != 0 && d != 1 && d != 6)
        out += Row("ChanB_Wavelength, ", cells([](const DataSet& ds) {
                       double v = ds.ReadHeaderValue("Channel B (LED2) Wavelength:");
                       if (v == 0.0) v = ds.ReadHeaderValue("Channel B Wavelength:");
                       return CFormat("%.0f", v);
                   }));
    out += Row("Wavelength Mode, ",
               cells([](const DataSet& ds) { return std::string(GetDetectionModeShortName(ds.GetDetectionMode())); }));
    out += Row("Distance per Fraction (mm), ",
               cells([&](const DataSet& ds) { return CFormat("%.2f", em1(ds).fraction_distance); }));
    out += Row("Number of Fractions, ", cells([&](const DataSet& ds) { return CFormat("%d", em1(ds).num_fractions); }));
    out += Row("Total Distance (mm), ", cells([&](const DataSet& ds) { return CFormat("%.2f", em1(ds).total_distance); }));
    out += Row("Start Distance (mm), ", cells([&](const DataSet& ds) { return CFormat("%.2f", em1(ds).start_dist); }));
    out += Row("Total Number Samples, ", cells([](const DataSet& ds) { return CFormat("%d", ds.GetSampleCount()); }));
    out += Row("Run Date, ", cells([](const DataSet& ds) { return ds.FormatFileDate(); }));
    out += Row("Type of Start, ", cells([&](const DataSet& ds) {
                   switch (em1(ds).delaytype) {
                       case 0: return std::string("No delay");
                       case 1: return std::string("At slow-down distance");
                       case 2: return std::string("OD-sensing start");
                       default: return std::string();
                   }
               }));
    out += Row("Y-axis Offset (OD), ", cells([](const DataSet& ds) { return CFormat("%.2E", ds.GetYOffset()); }));
    out += Row("X-axis Gain, ", cells([](const DataSet& ds) { return CFormat("%.3f", ds.GetXGain()); }));
    out += Row("Y-axis Gain, ", cells([](const DataSet& ds) { return CFormat("%.2f", ds.GetYGain()); }));

    // Fluorescence rows, from each data set's dye entries.
    const int fn = ModeIsFluorescenceOnly(d) ? 1 : 2;
    auto fluorRows = [&](int channel, int led, const char* nameLabel, const char* exLabel, const char* emLabel) {
        out += Row(CFormat(nameLabel, led), cells([&](const DataSet& ds) {
                       const FluorLEDEntry* f = ds.GetFluorEntry(channel);
                       return f != nullptr ? f->name : std::string();
                   }));
        out += Row(CFormat("Excitation (LED%d) Wavelength (nm), ", led), cells([&](const DataSet& ds) {
                       const FluorLEDEntry* f = ds.GetFluorEntry(channel);
                       return f != nullptr ? CFormat("%.0f", f->excitationWavelength) : std::string("0");
                   }));
        out += Row(exLabel, cells([&](const DataSet& ds) {
                       const FluorLEDEntry* f = ds.GetFluorEntry(channel);
                       return f != nullptr ? CFormat("%.0f/%.0f", f->exFilterCentre, f->exFilterWidth) : std::string("0/0");
                   }));
        out += Row(emLabel, cells([&](const DataSet& ds) {
                       const FluorLEDEntry* f = ds.GetFluorEntry(channel);
                       return f != nullptr ? CFormat("%.0f/%.0f", f->emFilterCentre, f->emFilterWidth) : std::string("0/0");
                   }));
    };
    auto any = [&](int channel) {
        return std::any_of(sets.begin(), sets.end(), [&](const DataSet* ds) { return ds->GetFluorEntry(channel) != nullptr; });
    };
    if (any(0)) {
        out += "Fluorescence Settings:\n";
        fluorRows(0, fn, fn == 1 ? "Channel A (LED%d) Fluor, " : "Channel B (LED%d) Fluor, ",
                  "Excitation filter A (nm/nm), ", "Emission filter A (nm/nm), ");
    }
    if (any(1))
        fluorRows(1, fn + 1, "Channel B (LED%d) Fluor, ", "Excitation filter B (nm/nm), ", "Emission filter B (nm/nm), ");
    out += "\n";

    if (timeBased) {
        auto text = [](const char* label) {
            return [label](const DataSet& ds) { return ds.GetHeaderText(label); };
        };
        auto value = [](const char* label, const char* format) {
            return [label, format](const DataSet& ds) { return CFormat(format, ds.ReadHeaderValue(label)); };
        };
        out += "*** FPLC / LC ***\n";
        out += Row("Column size, ", cells(text("Column size:")));
        out += Row("Run temperature, ", cells(text("Run temperature:")));
        out += Row("Column matrix, ", cells(text("Column matrix:")));
        out += Row("Sample volume (ml), ", cells(value("Sample volume:", "%.2f")));
        out += Row("Eluant, ", cells(text("Eluant:")));
        out += "\n*** FRACTIONATION SETTINGS ***\n";
        out += Row("Tubing length (mm), ", cells(value("Tubing length:", "%.2f")));
        out += Row("Total Dead Volume (= last fraction ml), ", cells(value("Total Dead Volume (= last fraction):", "%.3f")));
        out += Row("Run Time, ", cells(text("Run Time:")));
        out += Row("Flow Rate (ml/min), ", cells(value("Flow Rate:", "%.2f")));
        out += Row("Volume/fraction (ml), ", cells(value("Volume/fraction:", "%.2f")));
        out += Row("Start mode, ", cells(text("Start mode:")));
        out += "\n";
    }

    // Columns: absorbance A, the second channel, fluorescence 2, each with
    // one column per data set.
    struct Group {
        const char* suffix;
        int slot;
        const char* format;
    };
    std::vector<Group> groups;
    if (d != 1 && d != 5 && d != 6) groups.push_back({"_AbsorbanceA", kSlotOdA, "%.6f"});
    if (d != 0) groups.push_back(d == 2 ? Group{"_AbsorbanceB", kSlotOdB, "%.6f"} : Group{"_Fluorescence1", kSlotSampleB, "%.0f"});
    if (d == 4 || d == 5) groups.push_back({"_Fluorescence2", kSlotSourceB, "%.0f"});
    out += "Data Columns:\n";
    std::vector<std::string> heads;
    for (const Group& g : groups)
        for (const std::string& name : names) heads.push_back(name + g.suffix);
    out += Row(timeBased ? "Time(sec), Volume(ml), " : "Distance(mm), ", heads);

    // Rows walk the sample lists in step; data set k starts at the row of its
    // sample offset counted from data set 0's first sample.
    std::vector<long> offset(n, 0), cursor(n, 0);
    long r = 0;
    for (std::size_t k = 1; k < n; ++k) {
        offset[k] = Truncated(sets[k]->GetXOffset());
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
        std::string line = timeBased ? CFormat("%.3f, %.3f, ", value(lead, kSlotTime), value(lead, kSlotVolume))
                                     : CFormat("%.2f, ", value(lead, kSlotPosition));
        std::vector<std::string> row;
        for (const Group& g : groups)
            for (std::size_t k = 0; k < n; ++k) {
                const NodeRef c = current(k);
                row.push_back(r < offset[k] || c == nullptr ? std::string() : CFormat(g.format, value(c, g.slot)));
            }
        out += Row(line, row);
        for (std::size_t k = 0; k < n; ++k)
            if (r >= offset[k] && current(k) != nullptr) ++cursor[k];
        ++r;
    }
    return out;
}

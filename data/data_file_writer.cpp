/*
 * Builds the text of a data file in memory: the banner, the header block and the data rows.
 * WriteHeaderBlock puts the sections together through the Lines helper and ends with the column
 * line of the layout that RunLayout picks. AppendRecordingRows formats the stored records by the
 * layout number it is given, so header and rows fit together only if both use the same one. Column
 * kinds, value formats and line texts come from shared tables. Nothing here touches the disk; the
 * text is returned or appended to the caller's string.
 */
#include "data/data_file_writer.h"

#include <charconv>
#include <cmath>

#include "data/data_file_format.h"
#include "data/fluor_led_entry.h"
#include "data/rotor_table.h"
#include "data/run_leds.h"
#include "data/standalone_settings.h"
#include "data/text_fields.h"
#include "platform/c_locale.h"
#include "platform/file_system.h"
#include "shell/detection_modes.h"
#include "shell/time_texts.h"

namespace {

using platform::CFormat;

// Appends lines to a string it holds by reference, so that string must outlive it. Each call ends
// its line with '\n'.
class Lines {
public:
    explicit Lines(std::string& out) : out_(out) {}
    template <class... Args>
    void Add(const char* format, Args... args) {
        // Without arguments the text is appended as it stands, so a percent sign in it is not a
        // conversion. With arguments it goes through printf-style formatting, which is why callers
        // pass c_str() and not a std::string.
        if constexpr (sizeof...(Args) == 0)
            out_ += format;
        else
            out_ += CFormat(format, args...);
        out_ += '\n';
    }
    void Empty() { out_ += '\n'; }
    // The formatted line with the text, or the label alone (with its blank)
    // when the text is absent.
    void Text(const HeaderLine& line, const std::optional<std::string>& text) {
        if (text)
            Add(line.format, text->c_str());
        else
            Add("%s ", line.label);
    }

private:
    std::string& out_;
};

// The value 2 is tested first and so wins for both kinds of run. The value 3 matters only when the
// run is not time-based; any other value there gives the plain slow-down text.
const char* StartModeText(int startRecordingWhen, bool timeBased) {
    if (startRecordingWhen == 2) return header::kStartMeniscus;
    if (timeBased) return header::kStartOk;
    return startRecordingWhen == 3 ? header::kStartSlowDownRinse : header::kStartSlowDown;
}

// The formats come from the row chosen for the channel, the values from the LED entry. A filter
// line is left out only if centre and width are both 0; a centre of 0 with a width of 20 is still
// written.
void FluorLines(Lines& lines, const FluorLEDEntry& entry, const FluorChannelLines& row) {
    lines.Add(row.fluor.format, entry.name.c_str());
    lines.Add(row.excitation.format, entry.excitationWavelength);
    // An LED typed on the MODE page has no filters to name.
    if (entry.exFilterCentre != 0.0 || entry.exFilterWidth != 0.0)
        lines.Add(row.exFilter.format, entry.exFilterCentre, entry.exFilterWidth);
    if (entry.emFilterCentre != 0.0 || entry.emFilterWidth != 0.0)
        lines.Add(row.emFilter.format, entry.emFilterCentre, entry.emFilterWidth);
}

}  // namespace

// Only '/' is searched for, so the path has to go through NormalizePath first. A path without a
// separator is returned whole.
std::string DataFileName(const std::string& path) {
    const std::string normal = platform::NormalizePath(path);
    const size_t slash = normal.find_last_of('/');
    return slash == std::string::npos ? normal : normal.substr(slash + 1);
}

// Includes the line end, so a caller can put it straight in front of the remaining lines.
std::string BannerLine(const std::string& path) {
    return CFormat(header::kBanner.format, DataFileName(path).c_str()) + "\n";
}

// A negative result means that no layout fits: WriteHeaderBlock then leaves out the column line,
// and AppendRecordingRows writes nothing for such a number.
int RunLayout(DetectionMode detectionMode, bool timeBased, const RunHeader& header) {
    return LayoutForMode(detectionMode, timeBased, header.dontuse_dual_chanA, header.dontuse_dual_chanB);
}

// The file name goes into the banner as given, without being cut from a path. The header is not
// just read: for a run that is not time-based its volume_per_mm is filled in here. Without run
// parameters the result is empty and the header stays untouched.
std::string WriteHeaderBlock(const std::string& fileName, RunHeader& header, const HeaderBlockContext& c) {
    std::string out;
    if (!c.runParameters) return out;
    const Em1Settings& run = *c.runParameters;
    const DetectionMode mode = c.detectionMode;
    Lines lines(out);

    // Banner and versions.
    lines.Add(header::kBanner.format, fileName.c_str());
    lines.Add(header::kSoftwareVersion.format, c.softwareVersion.c_str());
    if (c.detector) lines.Add(header::kPelkoFirmware.format, static_cast<double>(static_cast<float>(c.detector->firmwareVersion)));
    if (!c.timeBased && c.controllerFirmware) lines.Add(header::kFractionatorFirmware.format, c.controllerFirmware->c_str());
    // Date and time come from one reading of the clock, so they cannot fall on two sides of
    // midnight. A caller can supply the moment through c.now.
    const platform::LocalTime now = c.now ? *c.now : platform::Now();
    lines.Add(header::kDate.format, now.year, now.month, now.day);
    lines.Add(header::kTime.format, now.hour, now.minute, now.second);
    lines.Text(header::kUser, header.userName);
    lines.Empty();
    lines.Text(header::kExperimentName, header.experimentName);
    lines.Empty();

    // Run block.
    if (!c.timeBased) {
        lines.Add(header::kCentrifugeSection);
        lines.Text(header::kRotorManufacturer, header.manufacturer);
        lines.Text(header::kRotorModel, header.model);
        lines.Text(header::kSpeed, header.speed);
        // The percentages and the unit mean something only with a gradient name; without one the
        // line keeps just its label, as Text does for the simple fields.
        if (header.gradient)
            lines.Add(header::kGradient.format, header.gradient->c_str(), header.grad_pct1, header.grad_pct2,
                      header::GradientUnitText(header.grad_units));
        else
            lines.Add("%s ", header::kGradient.label);
        lines.Text(header::kCentrifugeTime, header.time_w2t);
        if (header.W2T)
            lines.Add(header::kW2t.format, header.W2T->c_str(), header.time_exponent);
        else
            lines.Add("%s ", header::kW2t.label);
        lines.Add(header::kNumberOfTubes.format, header.numtubes);
        lines.Text(header::kSampleVolume, header.samplevolume);
        lines.Add(header::kTemperature.format, header.temperature);
        lines.Empty();
    } else {
        lines.Add(header::kStandaloneSection);
        if (c.standalone) {
            const StandaloneSettings& s = *c.standalone;
            lines.Add(header::kColumnSize.format, s.column_size_width, s.column_size_length);
            lines.Add(header::kRunTemperature.format, s.temp);
            lines.Add(header::kColumnMatrix.format, s.column_matrix.c_str());
            lines.Add(header::kStandaloneSampleVolume.format, s.sample_volume);
            lines.Add(header::kEluant.format, s.eluant1.c_str(), s.eluant2.c_str());
            lines.Empty();
        }
    }

    // Fractionation block.
    lines.Add(header::kFractionationSection);
    if (!c.timeBased) {
        // Must come before the volume per fraction further down, which multiplies by this value. A
        // missing model or manufacturer is looked up as an empty string.
        header.volume_per_mm = GetRotorVolumePerMm(c.rotorTable, header.model.value_or(""),
                                                   header.manufacturer.value_or(""));
        lines.Add(header::kVolumePerMm.format, header.volume_per_mm);
    }
    lines.Add(header::kTubingLength.format, run.length_of_tubing);
    lines.Add(header::kTotalDeadVolume.format, c.totalDeadVolume);
    if (c.timeBased) {
        // The cast drops part minutes: 90.7 becomes 90 and is passed on as 5400 seconds.
        const int minutes = static_cast<int>(run.runtime_minutes);
        lines.Add(header::kRunTime.format, FormatHoursMinutes(minutes * 60).c_str());
        lines.Add(header::kFlowRate.format, run.flow_rate);
        lines.Add(header::kTimeVolumePerFraction.format, run.vol_per_frac);
        lines.Add(header::kStartMode.format, StartModeText(header.start_recording_when, true));
    } else {
        lines.Add(header::kScanSpeed.format, run.speed);
        lines.Add(header::kTotalDistance.format, run.total_distance);
        lines.Add(header::kSlowDownDistance.format, c.slowDownDistance);
        lines.Add(header::kStartMode.format, StartModeText(header.start_recording_when, false));
        lines.Add(header::kFailSafeDistance.format, c.failSafeDistance);
        lines.Add(header::kNumberOfFractions.format, run.num_fractions);
        lines.Add(header::kDistancePerFraction.format, run.fraction_distance);
        lines.Add(header::kStartDistance.format, run.start_dist);
        lines.Add(header::kVolumePerFraction.format, header.volume_per_mm * run.fraction_distance);
        // Nothing sensible divides by a zero integration time or speed: 0 is written.
        const int integration = c.detector ? c.detector->integrationTimeMs : 0;
        // An integration time of 100 ms gives 10 samples a second; at a speed of 0.2 mm a second
        // that makes 50 samples per mm.
        const double perMm = integration > 0 && run.speed > 0.0 ? 1000.0 / integration / run.speed : 0.0;
        lines.Add(header::kDataSamplesPerMm.format, perMm);
    }
    lines.Empty();

    // Scanning block and channel lines.
    lines.Add(header::kScanningSection);
    lines.Add(header::kScanningMode.format, ScanningModeText(mode));
    const DetectionModeTraits& traits = ModeTraits(mode);
    // The two "dontuse" flags count here only in dual UV mode, so a flag left set does not hide a
    // channel's lines in another mode.
    const bool dualUv = IsMode(mode, DetectionMode::kDualUv);
    const bool chanAUnused = dualUv && header.dontuse_dual_chanA;
    const bool chanBUnused = dualUv && header.dontuse_dual_chanB;
    // Both the fluorescence lines and the on-time lines below are taken from this one result, so
    // they describe the same LEDs. An absent fluorescence entry is passed as null.
    const RunLeds leds = LedsOfRun(mode, &header, c.fluor1 ? &*c.fluor1 : nullptr, c.fluor2 ? &*c.fluor2 : nullptr);
    if (!traits.fluorescenceOnly) {
        // A channel that is not used still gets its line, with a fixed text in place of the
        // wavelength. Channel B has a line only in modes with two UV channels.
        if (chanAUnused)
            lines.Add(header::kChannelAWavelengthNa);
        else
            lines.Add(header::kChannelAWavelength.format, header.wavelength_a);
        if (traits.twoUv) {
            if (chanBUnused)
                lines.Add(header::kChannelBWavelengthNa);
            else
                lines.Add(header::kChannelBWavelength.format, header.wavelength_b);
        }
    }
    // A channel gets lines only if the run has an LED for it and the format table has a row for
    // this mode, channel and LED.
    for (int channel = 0; channel < 2; ++channel)
        if (const std::optional<FluorChannel>& f = leds.fluor[static_cast<size_t>(channel)])
            if (const FluorChannelLines* row = WrittenFluorLines(mode, channel, f->led))
                FluorLines(lines, f->entry, *row);

    // Detector and LED lines: one on-time line for each LED the run lights.
    if (c.detector) {
        const HeaderDetectorInfo& d = *c.detector;
        // The file holds the setting on a reversed scale: a sensitivity of 2 is written as 5, so
        // code that reads it back has to subtract from 7 again.
        lines.Add(header::kSensitivity.format, 7 - d.sensitivity);
        lines.Add(header::kIntegrationTime.format, d.integrationTimeMs);
        lines.Add(header::kAveraging.format, d.averaging);
        // The order must match leds.wavelength, because one index picks the wavelength and the
        // time. LEDs are numbered from 1 in the file, and one without a wavelength gets no line.
        const int onTimes[3] = {d.led1OnTimeMs, d.led2OnTimeMs, d.led3OnTimeMs};
        for (int i = 0; i < 3; ++i)
            if (const std::optional<double>& nm = leds.wavelength[static_cast<size_t>(i)])
                lines.Add(header::kLedOnTimeFormat, i + 1, platform::IntOf(*nm).value_or(0), onTimes[i]);
    }

    // Zero lines.
    if (c.hasSession && traits.uv) {
        // The order is sample A, source A, sample B, source B. If the session has no zeros yet,
        // the lines are still written, with 0 values.
        const std::array<double, 4> zeros = c.zeros.value_or(std::array<double, 4>{});
        if (!chanAUnused) {
            lines.Add(header::kSampleAZero.format, zeros[0]);
            lines.Add(header::kSourceAZero.format, zeros[1]);
        }
        if (dualUv && !chanBUnused) {
            lines.Add(header::kSampleBZero.format, zeros[2]);
            lines.Add(header::kSourceBZero.format, zeros[3]);
        }
    }

    lines.Empty();
    // The column line has to follow directly: MergeFractionEvents finds this line and takes the
    // next one for the column header, whatever it holds.
    lines.Add(header::kDataColumns);
    const int layout = RunLayout(mode, c.timeBased, header);
    if (layout >= 0) lines.Add(ColumnLine(static_cast<DataFileLayout>(layout)));
    return out;
}

namespace {

// The decimals of a "%.Nf" value format of the shared format tables.
int Decimals(const char* format) {
    int decimals = 6;
    platform::CScan(format, "%%.%df", &decimals);
    return decimals;
}

// "%.Nf" without a formatting call per field: std::to_chars writes what
// printf writes in the C locale, and this loop runs once per stored row.
void AppendFixed(std::string& out, double value, int decimals) {
    // The largest double has 309 digits before the point; with sign and point that leaves room for
    // 39 decimals. The result's error code is not looked at, so more decimals would need a larger
    // buffer.
    char buffer[350];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    out.append(buffer, result.ptr);
}

}  // namespace

// AppendRecordingRows indexes row.values by column without a check of its own and relies on this.
static_assert(TempFileRecord::kMaxValues >= static_cast<int>(kMaxValueColumns), "a record holds a row's values");

// True for a numbered fraction such as "3" with "0.250", false for a letter mark or an empty cell.
// After one optional sign only the first character of the number is tested.
bool WholeFractionCells(std::string_view number, std::string_view volume) {
    number = text_fields::Trim(number);
    if (!number.empty() && (number[0] == '-' || number[0] == '+')) number.remove_prefix(1);
    if (number.empty() || number[0] < '0' || number[0] > '9') return false;
    return text_fields::LeadingNumber(text_fields::Trim(volume)).has_value();
}

// Rows are added after whatever out already holds. Both the repeat check and the "last row" test
// see only the rows of this call, so a caller that writes in parts must pass recoverDeadVolume
// with the final part only.
void AppendRecordingRows(std::string& out, std::span<const TempFileRecord> rows, int layout, double flowRate,
                         bool recoverDeadVolume, bool dropRepeats) {
    if (layout < 0 || layout >= kWrittenLayoutCount) return;
    const DataFileLayoutInfo& info = LayoutInfo(static_cast<DataFileLayout>(layout));
    const bool timeBased = info.timeBased;
    const size_t count = static_cast<size_t>(info.valueColumnCount);
    std::array<int, kMaxValueColumns> decimals{};
    // The value count stands for "no position column", since valid indexes lie below it.
    size_t positionColumn = count;
    for (size_t i = 0; i < count; ++i) {
        decimals[i] = Decimals(ValueFormat(info.columns[i].kind, timeBased));
        if (info.columns[i].kind == ColumnKind::Position) positionColumn = i;
    }
    // Repeats are judged by position alone, so the check is switched off where the layout has no
    // such column or runs by time.
    dropRepeats = dropRepeats && !timeBased && positionColumn < count;
    const double perSecond = flowRate / 60.0;
    // Starts far below zero, so that a first row at 0.00 is compared with something smaller.
    double last = -10000.0;
    for (size_t r = 0; r < rows.size(); ++r) {
        const TempFileRecord& row = rows[r];
        const size_t rowStart = out.size();
        size_t positionStart = 0, positionEnd = 0;
        // The time column (time-based layouts) comes from the position field.
        size_t i = 0;
        // The flow rate counts per minute: 0.6 gives 0.01 per second, so a position field of 1.5
        // becomes 150 seconds. With no flow the time is written as 0.
        if (timeBased) AppendFixed(out, perSecond != 0.0 ? row.position / perSecond : 0.0, decimals[i++]);
        // Two counters are needed because the time column takes nothing from row.values: in a
        // time-based layout column 1 holds value 0.
        for (size_t value = 0; i < count; ++i, ++value) {
            if (i > 0) out += kFieldSeparator;
            // Kept as offsets, not pointers, because the string may move in memory as it grows.
            if (i == positionColumn) positionStart = out.size();
            AppendFixed(out, row.values[value], decimals[i]);
            if (i == positionColumn) positionEnd = out.size();
        }
        const size_t fractionStart = out.size();
        AppendFractionFields(out, FractionCellStyle::Recording, row.mark, row.fractionVolume,
                             recoverDeadVolume && r + 1 == rows.size());
        if (dropRepeats) {
            // The position as it reads back from the file, not as it was measured.
            double position = 0.0;
            // from_chars also accepts "nan" and "inf", so the value itself is tested for being
            // finite. With two decimals, 1.001 and 1.004 both read back as 1.00, which makes the
            // second one a repeat.
            const bool number = std::isfinite(row.values[positionColumn - (timeBased ? 1 : 0)]) &&
                                std::from_chars(out.data() + positionStart, out.data() + positionEnd, position).ec ==
                                    std::errc();
            bool whole = false;
            // The cell's first character stands two places on, after the comma and the blank. For
            // ", 3, 0.250" it is '3'; another comma there means an empty cell. The length is
            // tested first to keep the index inside the string.
            if (number && out.size() > fractionStart + 2 && out[fractionStart + 2] != ',') {
                // ", <number>, <volume>": split at the comma between them.
                const std::string_view cells = std::string_view(out).substr(fractionStart + 1);
                const size_t comma = cells.find(',');
                whole = comma != std::string_view::npos &&
                        WholeFractionCells(cells.substr(0, comma), cells.substr(comma + 1));
            }
            // A numbered fraction keeps its row even at a repeated position, because dropping it
            // would lose the mark. Letter marks have no such right, and a row without a readable
            // position goes in any case.
            if (!number || (!whole && !PositionAdvances(position, last))) {
                // Cuts the half-built row off again, and last keeps the position of the last row
                // written.
                out.resize(rowStart);
                continue;
            }
            last = position;
        }
        out += '\n';
    }
}

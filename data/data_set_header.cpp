// The header block of a data file: line lookups by label and the section
// readers that fill the data set's records. Where older files and this
// program's writer label a value differently, both labels are accepted.
#include <cctype>
#include <cmath>
#include <cstring>

#include "data/aufs_table.h"
#include "data/cal_solution.h"
#include "data/data_file_format.h"
#include "data/data_set.h"
#include "data/gradient_solute.h"
#include "data/led_on_time_line.h"
#include "data/rotor_name_table.h"
#include "data/row_scanner.h"
#include "data/scan_settings.h"
#include "data/text_fields.h"
#include "platform/c_locale.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "shell/detection_modes.h"
#include "shell/filedata.h"
#include "shell/time_texts.h"

using row_scanner::Contains;
using row_scanner::Lower;

namespace h = header;
using F = LayoutFamily;
using row_scanner::Scan;

namespace {

// The second argument is a set of characters, not a suffix: characters of the set go from both
// ends and those inside the text stay. With " ml" the text "1.50 ml" gives "1.50". An empty text,
// or one made up wholly of the set, gives an empty string, which the readers below take as "no
// value" for a model, volume or speed.
std::string TrimChars(std::string_view s, std::string_view chars) {
    std::size_t b = s.find_first_not_of(chars);
    if (b == std::string_view::npos) return {};
    std::size_t e = s.find_last_not_of(chars);
    return std::string(s.substr(b, e - b + 1));
}

// The line must start with the label, as substr throws when labelLength is past its end; both
// callers test starts_with first. A number that can't be read gives 0.0, the same as a written
// zero, so the lookups built on this can't tell the two apart.
double NumberAfter(std::string_view line, std::size_t labelLength) {
    double v = 0.0;
    return row_scanner::ReadDouble(line.substr(labelLength), v) ? v : 0.0;
}

}  // namespace

// Hands f the header line by line with a zero-based index until f returns false. The views point
// into m_header, so text that outlives the walk has to be copied. They lack the '\n' but keep a
// '\r' where the file has one, which is why callers trim. Blank lines count in the index.
template <typename F>
void DataSet::ForEachHeaderLine(F&& f) const {
    std::string_view text(m_header);
    std::size_t pos = 0;
    int index = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::size_t end = nl == std::string_view::npos ? text.size() : nl;
        if (!f(text.substr(pos, end - pos), index++)) return;
        // Without a last newline, end is the text size, so pos lands one past it and the loop
        // stops after that line. A text that does end in a newline yields no extra empty line.
        pos = end + 1;
    }
}

// ---- Line lookups ----

double DataSet::ReadHeaderValue(std::string_view label) const {
    // The first line that starts with the label decides, even when its number can't be read: the
    // walk stops there with 0.0. Unlike FindHeaderNumber, this lookup goes through the whole
    // header.
    double value = 0.0;
    ForEachHeaderLine([&](std::string_view line, int) {
        std::string_view t = text_fields::Trim(line);
        if (!t.starts_with(label)) return true;
        value = NumberAfter(t, label.size());
        return false;
    });
    return value;
}

// A result of 0.0 stands for an absent label, an unreadable number and a written zero alike. The
// section readers therefore test for zero before they turn to an older label.
double DataSet::FindHeaderNumber(std::string_view label) const {
    double value = 0.0;
    ForEachHeaderLine([&](std::string_view line, int index) {
        // Lines with index 0 to 199 are searched. A label further down counts as absent.
        if (index >= 200) return false;
        std::string_view t = text_fields::Trim(line);
        if (!t.starts_with(label)) return true;
        value = NumberAfter(t, label.size());
        return false;
    });
    return value;
}

// Gives the trimmed text after the label on the first line that starts with it. An empty result
// means either no such line or a line with nothing after the label; the walk does not go on to a
// second line of the same label.
std::string DataSet::GetHeaderText(std::string_view label) const {
    std::string out;
    ForEachHeaderLine([&](std::string_view line, int index) {
        // The first three lines of the header are not searched, so a line there that happens to
        // start with the label is not taken for its value.
        if (index < 3) return true;
        std::string_view t = text_fields::Trim(line);
        if (!t.starts_with(label)) return true;
        out = std::string(text_fields::Trim(t.substr(label.size())));
        return false;
    });
    return out;
}

// Turns "absent or blank" into nullopt, so that replaceText in ReadRunHeader can leave a field as
// it was instead of storing an empty text.
std::optional<std::string> DataSet::CopyHeaderText(std::string_view label) const {
    std::string t = GetHeaderText(label);
    if (t.empty()) return std::nullopt;
    return t;
}

// Starts at the sixth line, index 5, to pass over an earlier line with the same label. The first
// match from there on decides: if it is blank the result is nullopt, and later lines are not
// tried.
std::optional<std::string> DataSet::CopyLaterHeaderText(std::string_view label) const {
    std::optional<std::string> out;
    ForEachHeaderLine([&](std::string_view line, int index) {
        if (index < 5) return true;
        std::string_view t = text_fields::Trim(line);
        if (!t.starts_with(label)) return true;
        std::string_view rest = text_fields::Trim(t.substr(label.size()));
        if (!rest.empty()) out = std::string(rest);
        return false;
    });
    return out;
}

// Takes the date and the time from separate lines, found by "Date:" and "Time:" anywhere in the
// line, and stops once both have been seen. A line that holds both words is read as the date,
// since that test comes first.
std::optional<int64_t> DataSet::ReadHeaderDateTime() const {
    double d[3] = {0, 0, 0}, t[3] = {0, 0, 0};
    bool haveDate = false, haveTime = false;
    ForEachHeaderLine([&](std::string_view line, int) {
        if (Contains(line, "Date:")) {
            Scan(line, "Date: %d-%d-%d", d, 3);
            haveDate = true;
        } else if (Contains(line, "Time:")) {
            Scan(line, "Time: %d:%d:%d", t, 3);
            haveTime = true;
        }
        return !(haveDate && haveTime);
    });
    // Values that were not read are still 0 here. A missing date thus gives year 0 and fails the
    // check below, while a missing time gives 0:0:0 and passes as midnight.
    const int year = static_cast<int>(d[0]), month = static_cast<int>(d[1]), day = static_cast<int>(d[2]);
    const int hour = static_cast<int>(t[0]), minute = static_cast<int>(t[1]), second = static_cast<int>(t[2]);
    // Without a valid pair the run has no time value.
    if (year < 1970 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    return platform::MakeLocalTime(year, month, day, hour, minute, second);
}

// ---- Section readers ----

void DataSet::ReadFractionSection() {
    if (!m_hasFile) return;
    // An existing settings object is reused, so fields this reader doesn't assign, such as
    // delaytype, keep their values, and the old aufs index can be handed to IndexOf further down.
    if (!m_em1) m_em1 = std::make_unique<Em1Settings>();
    Em1Settings& e = *m_em1;
    if (!IsTimeBased()) {
        m_volumePerMm = FindHeaderNumber(h::kVolumePerMm.label);
        // A zero or negative value counts as absent, and the older label is tried.
        if (m_volumePerMm <= 0.0) m_volumePerMm = FindHeaderNumber(h::kVolumePerMmOld);
        e.fraction_distance = FindHeaderNumber(h::kDistancePerFraction.label);
        e.start_dist = FindHeaderNumber(h::kStartDistance.label);
    }
    const double integration = FindHeaderNumber(h::kIntegrationTime.label);
    // The header gives the time of one sample in milliseconds, so 200 becomes 1000 / 200 = 5
    // samples per second. The test for zero keeps a missing line from dividing by zero.
    e.samples_per_sec = integration != 0.0 ? 1000.0 / integration : 0.0;
    e.speed = IsTimeBased() ? 0.2 : FindHeaderNumber(h::kScanSpeed.label);
    e.chana_wavelength = FindHeaderNumber(h::kChannelAWavelength.label);
    // In the two fluorescence-only families channel A is lit by the first excitation LED, so its
    // wavelength replaces the one just read, even if that line is absent and gives 0.
    if (IsFamily({F::SingleFluor, F::DualFluor})) e.chana_wavelength = FindHeaderNumber(h::kExcitationLed1.label);
    e.chanb_wavelength = IsFamily({F::DualOd, F::DualOdSingleFluor}) ? FindHeaderNumber(h::kChannelBWavelength.label)
                                                                     : FindHeaderNumber(h::kExcitationLed2.label);
    if (IsTimeBased()) {
        // Hours beyond an int's minutes are no run time (and would overflow).
        const std::string runTime = GetHeaderText(h::kRunTime.label);
        double hm[2] = {0, 0};
        // Both fields must be read and lie under a million before ParseHoursMinutes gets the text.
        // A million hours are 60 million minutes, well within an int. Text that fails the test
        // stores -1 as the run time.
        const bool fits = Scan(runTime, "%d:%d", hm, 2) == 2 && std::fabs(hm[0]) < 1.0e6 && std::fabs(hm[1]) < 1.0e6;
        e.runtime_minutes = fits ? ParseHoursMinutes(runTime) : -1;
        e.flow_rate = FindHeaderNumber(h::kFlowRate.label);
        e.vol_per_frac = FindHeaderNumber(h::kTimeVolumePerFraction.label);
    } else {
        e.aufs = AufsTable::IndexOf(FindHeaderNumber(h::kAufs), e.aufs);
        e.num_fractions = row_scanner::ToInt(FindHeaderNumber(h::kNumberOfFractions.label));
        const double t = FindHeaderNumber(h::kTotalDistance.label);
        const double product = e.num_fractions * e.fraction_distance;
        // The larger of the written total and the fractions' own span wins. Ten fractions of 7.5
        // span 75: a written total of 70 becomes 75, one of 80 stays 80, and a missing total (0)
        // gives 75. fraction_distance has to be read before this point.
        e.total_distance = t > product ? t : product;
    }
}

namespace {

// Splits a gradient line into name, end points and unit. "sucrose 10.0% to 40.0% w/v" gives the
// name "sucrose", grad_pct1 10, grad_pct2 40 and unit 0. A text without "%" returns early and
// leaves r untouched, so a caller that reuses a header must clear the old name itself.
void ReadGradient(const std::string& text, RunHeader& r) {
    // The writer puts the end points after the name ("%s %.1f%% to %.1f%% %s"),
    // and a name may hold a "%" of its own ("10-40% sucrose"): the end points
    // are the last "% to " pair, else the first "%".
    std::size_t percent = text.rfind("% to ");
    // A single percentage has no "% to " pair. "sucrose 15%" is then split at its first "%", which
    // gives the name "sucrose" and grad_pct1 15, while grad_pct2 keeps its value.
    if (percent == std::string::npos) percent = text.find('%');
    if (percent == std::string::npos) return;
    // Walk back over the first percentage's digits; the character where the
    // walk stops separates the name from the numbers.
    std::size_t i = percent;
    while (i > 0 && (std::isdigit(static_cast<unsigned char>(text[i - 1])) || text[i - 1] == '.')) --i;
    std::string numbers;
    // The test for 0 is needed because i - 1 would wrap round to the largest size and substr would
    // take the whole text as the name.
    if (i == 0) {
        r.gradient = std::string();  // no name before the numbers
        numbers = text;
    } else {
        // The length i - 1 drops the one separating character as well: in "sucrose 10.0% to 40.0%"
        // the walk stops at i = 8 and the name is the first 7 characters.
        r.gradient = std::string(text.substr(0, i - 1));
        numbers = text.substr(i);
    }
    double v[2] = {0, 0};
    int got = Scan(numbers, "%lf%% to %lf", v, 2);
    // An end point is stored when the scan got that far; one that was not read keeps its former
    // value.
    if (got >= 1) r.grad_pct1 = v[0];
    if (got >= 2) r.grad_pct2 = v[1];
    // Lower case lets "W/V" and "w/v" match alike.
    std::string lower = Lower(numbers);
    // The unit as the file holds it: w/v 0, w/w 1, anything else (v/v) 2.
    r.grad_units = Contains(lower, "w/v") ? 0 : Contains(lower, "w/w") ? 1 : 2;
}

}  // namespace

void DataSet::ReadRunHeader() {
    if (!m_hasFile) return;
    // A header left by an earlier reader is kept and filled further. Most texts below are stored
    // when the file has them, so a missing line leaves the earlier value standing.
    if (!m_runHeader) m_runHeader = std::make_unique<RunHeader>();
    RunHeader& r = *m_runHeader;

    using M = DetectionMode;
    // Set first, because family None assigns nothing in the switch and would otherwise keep the
    // mode of an earlier read.
    r.wavelength_type = kNoDetectionMode;
    // The family gives a first answer. The tests after the switch for a single used channel and
    // for FRET overwrite it, so they have to stay behind it.
    switch (Family()) {
        case F::SingleOd: r.wavelength_type = M::kSingleUv; break;
        case F::DualOd: r.wavelength_type = M::kDualUv; break;
        case F::OdSingleFluor: r.wavelength_type = M::kUvSingleFluorescence; break;
        case F::SingleFluor: r.wavelength_type = M::kSingleFluorescence; break;
        case F::OdDualFluor: r.wavelength_type = M::kUvDualFluorescence; break;
        case F::DualOdSingleFluor: r.wavelength_type = M::kDualUvSingleFluorescence; break;
        case F::DualFluor: r.wavelength_type = M::kDualFluorescence; break;
        case F::None: break;
    }
    // A file with channel B alone is treated as a dual UV run whose channel A is marked unused,
    // whatever its family gave.
    if (IsChannelBOnly()) {
        r.wavelength_type = M::kDualUv;
        r.dontuse_dual_chanA = true;
    }
    // The channel-A-only layouts are written for dual UV OD with channel B
    // unused; read them back as such.
    if (IsLayout(DataFileLayout::DistanceOdChannelA) || IsLayout(DataFileLayout::TimeOdChannelA)) {
        r.wavelength_type = M::kDualUv;
        r.dontuse_dual_chanB = true;
    }
    // The fluorescence-only run of the single-fluorescence layouts may be FRET.
    if (IsFamily({F::SingleFluor}) && Contains(GetHeaderText(h::kScanningMode.label), "FRET"))
        r.wavelength_type = M::kFret;

    // Cleared because ReadGradient leaves the name alone when the line has no "%", and a
    // time-based run doesn't call it at all. Either way a name from an earlier read would remain.
    r.gradient.reset();
    if (IsTimeBased()) {
        // Besides the returned settings, the call writes temperature and samplevolume into r when
        // the section is there. Without the section m_standalone becomes null and r stays as it
        // was.
        m_standalone = ReadStandaloneSection(&r);
    } else {
        ReadGradient(GetHeaderText(h::kGradient.label), r);
        r.volume_per_mm = FindHeaderNumber(h::kVolumePerMm.label);
        if (r.volume_per_mm <= 0.0) r.volume_per_mm = FindHeaderNumber(h::kVolumePerMmOld);
        r.temperature = FindHeaderNumber(h::kTemperature.label);
    }
    // Placed after both branches, when r.gradient has been read or reset.
    SetSoluteFromGradient(r);

    const DetectionMode mode = GetDetectionMode();
    // The mode picks between the LED line and the channel A line, the family test below forces the
    // LED line for SingleFluor, and the older label is tried last, when the result is still zero.
    r.wavelength_a = ModeIsFluorescenceOnly(mode) ? FindHeaderNumber(h::kExcitationLed1.label)
                                                  : FindHeaderNumber(h::kChannelAWavelength.label);
    if (IsFamily({F::SingleFluor})) r.wavelength_a = FindHeaderNumber(h::kExcitationLed1.label);
    if (r.wavelength_a == 0.0) r.wavelength_a = FindHeaderNumber(h::kChannelAWavelengthOld);
    // If none of the three tests holds, wavelength_b keeps its former value.
    if (IsFamily({F::DualOd, F::DualOdSingleFluor}))
        r.wavelength_b = FindHeaderNumber(h::kChannelBWavelength.label);
    else if (IsFamily({F::DualFluor, F::OdDualFluor}))
        r.wavelength_b = FindHeaderNumber(h::kExcitationLed2.label);
    else if (IsChannelBOnly())
        r.wavelength_b = FindHeaderNumber(h::kChannelBWavelength.label);

    // Texts replace what an older section reader found only when present.
    auto replaceText = [](std::optional<std::string>& field, std::optional<std::string> value) {
        // nullopt means the file has no such text, so the field stays.
        if (value) field = std::move(value);
    };
    replaceText(r.experimentName, CopyHeaderText(h::kExperimentName.label));

    std::string start = Lower(GetHeaderText(h::kStartMode.label));
    // Meniscus sensing is tested first and gives 2, rinse gives 3, and anything else, a missing
    // start line included, gives 1.
    r.start_recording_when = Contains(start, "meniscus sensing") ? 2 : Contains(start, "rinse") ? 3 : 1;
    // The run's own start is its delay type (what an export names as its
    // "Type of Start"): meniscus sensing starts on the O.D., an OK start of
    // a time-based run at once, the others at the slow-down distance.
    if (m_em1 && !start.empty())
        m_em1->delaytype = r.start_recording_when == 2 ? 2 : IsTimeBased() ? 0 : 1;

    if (!IsTimeBased()) {
        std::string manufacturer = std::string(text_fields::Trim(GetHeaderText(h::kRotorManufacturer.label)));
        for (int i = 0; i < rotor_names::kManufacturerCount; ++i) {
            // The name may stand anywhere in the line, and the first match in table order wins.
            // Without a match manufacturer_index keeps its value, and that index still selects the
            // model list used below.
            if (Contains(manufacturer, rotor_names::Manufacturer(i))) {
                r.manufacturer_index = i;
                break;
            }
        }
        // The text is kept also when the built-in names do not know it: the
        // rotor table file may name other rotors.
        if (!manufacturer.empty()) r.manufacturer = manufacturer;
        r.numtubes = row_scanner::ToInt(FindHeaderNumber(h::kNumberOfTubes.label));
        std::string model = TrimChars(GetHeaderText(h::kRotorModel.label), " ");
        // The models are those of the manufacturer chosen above, so that loop has to come first.
        // rotormodel_index is a position within this list and means nothing without
        // manufacturer_index. Unlike the manufacturer, a model must match exactly.
        auto models = rotor_names::Models(r.manufacturer_index);
        for (std::size_t i = 0; i < models.size(); ++i) {
            if (!model.empty() && models[i] == model) {
                r.rotormodel_index = static_cast<int>(i);
                break;
            }
        }
        if (!model.empty()) r.model = model;

        std::string w2t = GetHeaderText(h::kW2t.label);
        // "1.25 x 10^11" is split at the "x": W2T becomes "1.25", and the five characters "x 10^"
        // are skipped to read 11 as time_exponent.
        if (auto x = w2t.find("x 10^"); x != std::string::npos) {
            // Without the blank before "x": the writer adds it again.
            r.W2T = TrimChars(w2t.substr(0, x), " ");
            double e = 0;
            if (Scan(std::string_view(w2t).substr(x + 5), "%d", &e, 1) == 1) r.time_exponent = static_cast<int>(e);
        } else if (w2t.size() > 4) {
            // A text without "x 10^" gives up just its exponent, read from the fifth character on;
            // W2T keeps its value. The size test guarantees at least one character there.
            double e = 0;
            if (Scan(std::string_view(w2t).substr(4), "%d", &e, 1) == 1) r.time_exponent = static_cast<int>(e);
        }
        // Lowered before trimming, as the set holds lower-case letters: "1.50 mL" gives "1.50".
        std::string volume = TrimChars(Lower(GetHeaderText(h::kSampleVolume.label)), " ml");
        if (!volume.empty()) r.samplevolume = volume;
    }

    if (auto when = ReadHeaderDateTime()) r.runDateTime = when;

    if (!IsTimeBased()) {
        // Blanks too, so that "%s rpm" writes the same line again.
        std::string speed = TrimChars(Lower(GetHeaderText(h::kSpeed.label)), "krpm ");
        if (!speed.empty()) r.speed = speed;
        // The centrifugation time is the "Time:" line of the centrifuge block;
        // older files without the block have it from the sixth line on.
        bool inBlock = false;
        std::optional<std::string> found;
        ForEachHeaderLine([&](std::string_view line, int) {
            std::string_view t = text_fields::Trim(line);
            if (t == h::kCentrifugeSection) inBlock = true;
            if (inBlock && t.starts_with(h::kCentrifugeTime.label)) {
                std::string_view rest = text_fields::Trim(t.substr(std::strlen(h::kCentrifugeTime.label)));
                if (!rest.empty()) found = std::string(rest);
                return false;
            }
            return true;
        });
        // Older distance-absorbance files keep the time their own reader took
        // from the second "Time:" line.
        if (!IsAbsorbanceEventFile() || !r.time_w2t)
            replaceText(r.time_w2t, inBlock ? found : CopyLaterHeaderText(h::kCentrifugeTime.label));
    }
    replaceText(r.userName, CopyHeaderText(h::kUser.label));
}

// Reads the column run's block that follows the marker line. The result is null when the marker is
// missing, and then header is not touched. A null header is allowed and just skips the copy of
// temperature and sample volume.
std::unique_ptr<StandaloneSettings> DataSet::ReadStandaloneSection(RunHeader* header) const {
    bool started = false;
    int examined = 0, counted = 0;
    double width = 0, length = 0, temperature = 0, volume = 0;
    std::string matrix, eluant1, eluant2;
    ForEachHeaderLine([&](std::string_view raw, int) {
        std::string_view line = raw;
        // The matrix and eluant texts run to the end of the line, so a '\r' left on it would
        // become part of them.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!started) {
            started = Contains(line, h::kStandaloneSectionMarker);
            return true;
        }
        // Seven values make up the block: two column sizes, temperature, matrix, sample volume and
        // two eluants. The walk ends when that many are counted, or after 100 lines behind the
        // marker if some are missing.
        if (examined >= 100 || counted >= 7) return false;
        ++examined;
        double v[2] = {0, 0};
        if (Contains(line, h::kColumnSize.label)) {
            int got = Scan(line, "Column size: %lf x %lf", v, 2);
            if (got >= 1) width = v[0];
            if (got >= 2) length = v[1];
            // A negative scan result must not lower the count, so it adds 0.
            counted += got > 0 ? got : 0;
        } else if (Contains(line, h::kRunTemperature.label)) {
            int got = Scan(line, "Run temperature: %lf", v, 1);
            if (got == 1) temperature = v[0];
            counted += got > 0 ? got : 0;
        } else if (Contains(line, h::kColumnMatrix.label)) {
            // The extra 1 steps over the character between label and text. If the line ends there,
            // the matrix is empty but still counts as found.
            std::size_t at = line.find(h::kColumnMatrix.label) + std::strlen(h::kColumnMatrix.label) + 1;
            matrix = at < line.size() ? std::string(line.substr(at)) : std::string();
            counted += 1;
        } else if (Contains(line, h::kStandaloneSampleVolume.label)) {
            int got = Scan(line, "Sample volume: %lf", v, 1);
            if (got == 1) volume = v[0];
            counted += got > 0 ? got : 0;
        } else if (Contains(line, h::kEluant.label)) {
            std::size_t marker = line.find(h::kEluantGradientMarker);
            // A line without the marker text is passed over, so both eluants stay empty and the
            // count can't reach seven.
            if (marker != std::string_view::npos && marker > 0) {
                std::size_t from = std::strlen("Eluant: ");
                std::size_t to = marker > 0 ? marker - 1 : 0;
                // In "Eluant: water (if gradient) to salt" the text starts at 8 and the marker at
                // 14. Taking characters 8 up to 13 gives "water" without the blank before the
                // marker; skipping the 17 characters of "(if gradient) to " gives "salt" from 31
                // on.
                eluant1 = from < to ? std::string(line.substr(from, to - from)) : std::string();
                std::size_t second = marker + std::strlen("(if gradient) to ");
                eluant2 = second < line.size() ? std::string(line.substr(second)) : std::string();
                counted += 2;
            }
        }
        return true;
    });
    if (!started) return nullptr;
    if (header != nullptr) {
        // These are written whenever the marker was found. A block without the lines therefore
        // gives temperature 0 and the volume text "0.00".
        header->temperature = temperature;
        header->samplevolume = platform::CFormat("%.2f", volume);
    }
    return std::make_unique<StandaloneSettings>(width, length, temperature, matrix, volume, eluant1, eluant2);
}

void DataSet::ReadLedTimingSection() {
    // The wavelengths for the label lookups come from the run header, so ReadRunHeader or
    // ReadLegacyRunHeader has to come first.
    if (!m_hasFile || !m_runHeader) return;
    if (!m_ledTiming) m_ledTiming = std::make_unique<LedTimingSettings>();
    LedTimingSettings& t = *m_ledTiming;
    // Converting a negative or too large double to uint32_t is undefined, so such values become 0.
    // The limit of 4.0e9 lies just below 2^32, and a NaN fails both comparisons and gives 0 too.
    auto asUnsigned = [](double v) { return v > 0.0 && v < 4.0e9 ? static_cast<uint32_t>(v) : 0u; };
    t.period = asUnsigned(FindHeaderNumber(h::kIntegrationTime.label));
    t.framesAveraged = asUnsigned(FindHeaderNumber(h::kAveraging.label));
    if (ModeHasFluorescence(GetDetectionMode())) ReadFluorescenceSection();
    // On-times: the label with the run's wavelength (this writer's "LED" form
    // or the older "PD" form), else any LED line of that number, else the
    // older line that names no wavelength.
    const int wa = row_scanner::ToInt(m_runHeader->wavelength_a);
    const int wb = row_scanner::ToInt(m_runHeader->wavelength_b);
    // Each step runs while the result is still zero, so an on-time written as 0 is passed over
    // just like a missing line. The order goes from the most specific label to the least.
    auto onTime = [&](int led, int nm) {
        double v = FindHeaderNumber(LedOnTimeLabel(led, nm));
        if (v == 0.0) v = FindHeaderNumber(LedOnTimeLabel(led, nm, true));
        if (v == 0.0) v = FindAnyLedOnTimeLine(*this, led).value_or(LedOnTimeLine{}).onTime;
        if (v == 0.0) v = FindHeaderNumber(LedOnTimeLabelWithoutWavelength(led));
        return v;
    };
    t.led1OnTime = asUnsigned(onTime(1, wa));
    t.led2OnTime = asUnsigned(onTime(2, wb));
    // LED3 lights only a fluorescence channel, at its dye's wavelength.
    t.led3OnTime = asUnsigned(onTime(3, 0));
    t.sensitivity = asUnsigned(FindHeaderNumber(h::kSensitivity.label));
}

void DataSet::ReadFluorescenceSection() {
    // The first entry marks the section as read. ReadLedTimingSection can thus call this again
    // without replacing values already held.
    if (m_fluor[0]) return;
    const DetectionMode m = GetDetectionMode();
    m_fluor[0] = std::make_unique<FluorLEDEntry>();
    if (ModeHasTwoFluorescenceChannels(m)) m_fluor[1] = std::make_unique<FluorLEDEntry>();

    // Each value under the first of the channel's labels (the written ones,
    // then older ones) that gives one.
    for (std::size_t channel = 0; channel < m_fluor.size(); ++channel) {
        if (!m_fluor[channel]) continue;
        FluorLEDEntry& f = *m_fluor[channel];
        // The row order is the order of preference: each loop below takes the first row that gives
        // a value and ignores the rest.
        const std::vector<const FluorChannelLines*> rows = FluorLinesOf(m, static_cast<int>(channel));
        for (const FluorChannelLines* row : rows)
            if (f.name.empty()) f.name = GetHeaderText(row->fluor.label);
        for (const FluorChannelLines* row : rows)
            if (f.excitationWavelength == 0.0) f.excitationWavelength = FindHeaderNumber(row->excitation.label);
        // The pointer to member picks which line of a row is read, so one search serves both the
        // excitation and the emission filter.
        auto filter = [&](const HeaderLine FluorChannelLines::*line, double& centre, double& width) {
            for (const FluorChannelLines* row : rows) {
                double v[2] = {0, 0};
                const int got = Scan(GetHeaderText((row->*line).label), h::kFilterPairScan, v, 2);
                // A row that gives the centre ends the search even without a width. The width then
                // keeps its value and is not taken from another row, so the two never come from
                // different lines.
                if (got < 1) continue;
                centre = v[0];
                if (got >= 2) width = v[1];
                return;
            }
        };
        filter(&FluorChannelLines::exFilter, f.exFilterCentre, f.exFilterWidth);
        filter(&FluorChannelLines::emFilter, f.emFilterCentre, f.emFilterWidth);
    }
}

// Indexes 0 and 1 hold sample and source of channel A, 2 and 3 those of channel B, 4 and 5 the
// fluorescence zeros. Entries the mode doesn't use are not assigned, so they keep what they held.
void DataSet::ReadZeroLines() {
    const DetectionMode m = GetDetectionMode();
    m_zeros[0] = FindHeaderNumber(h::kSampleAZero.label);
    m_zeros[1] = FindHeaderNumber(h::kSourceAZero.label);
    using M = DetectionMode;
    if (IsAnyMode(m, {M::kSingleFluorescence, M::kUvSingleFluorescence, M::kUvDualFluorescence}))
        m_zeros[4] = FindHeaderNumber(h::kFluorZero1);
    if (IsMode(m, M::kUvDualFluorescence)) m_zeros[5] = FindHeaderNumber(h::kFluorZero2);
    if (IsMode(m, DetectionMode::kDualUv)) {
        m_zeros[2] = FindHeaderNumber(h::kSampleBZero.label);
        m_zeros[3] = FindHeaderNumber(h::kSourceBZero.label);
    }
}

void DataSet::ReadLegacyFractionSection() {
    if (!m_hasFile) return;
    if (!m_em1) m_em1 = std::make_unique<Em1Settings>();
    Em1Settings& e = *m_em1;
    e.length_of_tubing = FindHeaderNumber(h::kLegacyLengthOfTubing);
    e.deadvolume = FindHeaderNumber(h::kLegacyDeadVolume);
    e.fraction_distance = FindHeaderNumber(h::kLegacyDistance);
    // The presence of text after the label decides, not what it says: some text gives 0, a missing
    // or blank line gives 1.
    e.signal_type = GetHeaderText(h::kLegacyEventMarkTriggered).empty() ? 1 : 0;
    const std::string delay = GetHeaderText(h::kLegacyDelay);
    // The delay texts are compared whole and with case. An unknown or missing text falls through
    // to delay type 0.
    if (delay == "Event Mark Delay" || delay == "Event with Delay" || delay == "Slow-down distance")
        e.delaytype = 1;
    else if (delay == "OD Sensing Start")
        e.delaytype = 2;
    else
        e.delaytype = 0;
    // The file's full scale, which its absorbance is drawn against.
    e.aufs = AufsTable::IndexOf(FindHeaderNumber(h::kLegacyAufs), e.aufs);
}

void DataSet::ReadLegacyRunHeader() {
    if (!m_hasFile) return;
    if (!m_runHeader) m_runHeader = std::make_unique<RunHeader>();
    RunHeader& r = *m_runHeader;
    ReadGradient(GetHeaderText(h::kGradient.label), r);
    r.temperature = FindHeaderNumber(h::kTemperature.label);
    r.volume_per_mm = FindHeaderNumber(h::kVolumePerMmOld);
    // Assigned outright, as are runDateTime and userName: a missing line clears them, whereas
    // ReadRunHeader keeps the earlier value. Sample volume and speed are replaced only when
    // present.
    r.experimentName = CopyHeaderText(h::kExperimentName.label);
    std::string volume = TrimChars(Lower(GetHeaderText(h::kSampleVolume.label)), " ml");
    if (!volume.empty()) r.samplevolume = volume;
    r.runDateTime = ReadHeaderDateTime();
    std::string speed = TrimChars(Lower(GetHeaderText(h::kSpeed.label)), "krpm ");
    if (!speed.empty()) r.speed = speed;
    r.userName = CopyHeaderText(h::kUser.label);
    int seen = 0;
    ForEachHeaderLine([&](std::string_view line, int) {
        std::size_t at = line.find("Time:");
        if (at == std::string_view::npos) return true;
        // The first "Time:" line is passed over and the second gives the centrifugation time. The
        // walk stops at that second line even when it is blank, and time_w2t is then not changed.
        if (++seen < 2) return true;
        std::string_view rest = text_fields::Trim(line.substr(at + 5));
        if (!rest.empty()) r.time_w2t = std::string(rest);
        return false;
    });
    const double aufs = FindHeaderNumber(h::kLegacyAufs);
    // The value 7 stays when none of the table entries 0 to 6 matches. The comparison has a small
    // tolerance, since a decimal read from text need not equal the table's double bit for bit.
    r.aufs = 7;
    for (int i = 0; i < 7; ++i)
        if (std::fabs(AufsTable::kValues[static_cast<std::size_t>(i)] - aufs) < 1e-7) r.aufs = i;
}

// ---- Scan settings for the preset and run-setup pages ----

int FindSolutionIndex(const std::string& name, const std::string& folder) {
    // The saved solutions are searched before the default ones, four keys in each, "soln000" to
    // "soln003". A match means that the stored text contains the wanted name, in either case. The
    // returned index doesn't tell which section matched, and 1 is also the answer when nothing
    // did.
    filedata solutions(platform::JoinPath(folder, "Text Files/solutions.txt"));
    const std::string wanted = Lower(name);
    for (const char* section : {"[saved_solutions]", "[default_solutions]"}) {
        for (int i = 0; i < 4; ++i) {
            std::optional<std::string> value = solutions.GetString(section, platform::CFormat("soln%03d", i));
            if (value && Contains(Lower(*value), wanted)) return i;
        }
    }
    return 1;
}

// Returns false without a run header, or when a named standard's three numbers can't be read. In
// the second case out is already filled except for solution, so callers must go by the return
// value.
bool DataSet::MakeScanSettings(ScanSettings& out, const std::string& folder) const {
    out = ScanSettings{};
    out.solutionIndex = 0;
    out.num_to_avg = 0;
    out.sample_interval = 0.0;
    out.autosend_eventmarks = false;
    out.auto_y_axis = true;
    out.auto_yy_axis = true;
    if (!m_runHeader) return false;
    // This program's writer labels some of these values differently; its
    // labels are read when the older ones are absent.
    auto value = [&](const char* label, const char* writerLabel) {
        double v = ReadHeaderValue(label);
        // Zero counts as absent. A null writerLabel means there is no second label to try.
        return v != 0.0 || writerLabel == nullptr ? v : ReadHeaderValue(writerLabel);
    };
    out.sample_interval = value(h::kSampleInterval, h::kIntegrationTime.label);
    out.samples_per_mm = value(h::kSamplesPerMmOld, h::kDataSamplesPerMm.label);
    out.scan_distance = value(h::kScanDistance, h::kTotalDistance.label);
    out.scan_speed = value(h::kScanSpeed.label, nullptr);
    const double sensitivity = ReadHeaderValue(h::kSensitivity.label);
    // The gain has to fit a uint8_t, so values outside the range become 0, and 0 is replaced by 7
    // below. A sensitivity of 3 stays 3; 300, 0.5 and a missing line give 7.
    const int gain = sensitivity > 0.0 && sensitivity < 256.0 ? static_cast<int>(sensitivity) : 0;
    out.atod_gain = static_cast<uint8_t>(gain == 0 ? 7 : gain);
    // A plain pointer into this data set: out must not be used after the data set is gone or its
    // run header has been replaced.
    out.runHeader = m_runHeader.get();

    std::string text = GetHeaderText(h::kCalibration);
    // The name ends at the first blank; without one, find gives npos and the whole text is the
    // name. It is cut out before BlankLetters changes the text for the number scan.
    const std::string name = text.substr(0, text.find(' '));
    // Files of this program's writer carry no calibration line: no standard
    // was named, which is the default one (an empty name would otherwise
    // match the first solution on file and its numbers be looked for here).
    if (text_fields::Trim(text).empty() || Contains(text, "default")) {
        out.solutionIndex = 1;
        return true;
    }
    out.solutionIndex = FindSolutionIndex(name, folder);
    BlankLetters(text);
    // Index 1 is the default standard and needs no numbers from the file. A name that
    // FindSolutionIndex can't match ends here as well.
    if (out.solutionIndex == 1) return true;
    double v[3] = {0, 0, 0};
    // In order, the numbers are the concentration and the constants at 260 and 280. Fewer than
    // three is a failure, so a partly filled solution is not handed out.
    if (Scan(text, "%lf   ; %lf;  %lf", v, 3) != 3) return false;
    auto solution = std::make_shared<CalSolution>();
    solution->name = name;
    solution->concentration = v[0];
    solution->constants[CalibrationConstants::kOd260] = v[1];
    solution->constants[CalibrationConstants::kOd280] = v[2];
    out.solution = std::move(solution);
    return true;
}

/*
 * Turns the run on screen into the text lines of the settings panel and into a numeric record of
 * the same settings. UpdateSettingsSummary gets its lines from BuildSummaryLines, which draws on
 * GetRunSettingsInfo for the figures and on WavelengthLines for the wavelengths; absorbance/event
 * files go through FormatFileSummary, which works from the run parameters alone. For the numeric
 * record a live session comes before a loaded file. The shared run state is read afresh on each
 * call, and the one thing kept in between is a copy of the live fluorescence entries.
 */
#include "graphpage/plot/settings_summary.h"

#include <cmath>

#include "data/data_file_format.h"
#include "data/data_set.h"
#include "data/export_file.h"
#include "data/led_on_time_line.h"
#include "data/rotor_table.h"
#include "data/run_leds.h"
#include "graph/settings_static.h"
#include "graphpage/graph_page_ids.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/run_state.h"
#include "instrument/acquisition_session.h"
#include "instrument/controller_packet.h"
#include "instrument/pelko_device.h"
#include "instrument/vek_device.h"
#include "platform/c_locale.h"
#include "platform/clock.h"
#include "shell/detection_modes.h"

using platform::CFormat;

std::string SummaryTimeLine(int hour, int minute, int second) {
    // Noon to one o'clock is afternoon: a clock reading 12:30 is PM.
    const int hour12 = hour == 0 ? 12 : hour > 12 ? hour - 12 : hour;
    // The suffix tests the 24-hour value because hour12 is 12 at both midnight and noon: hour 0
    // gives 12 AM, hour 12 gives 12 PM.
    return CFormat("Time: %2d:%02d:%02d", hour12, minute, second) + (hour >= 12 ? " PM" : " AM");
}

SettingsSummary::SettingsSummary(GraphPageWindow& window, RunState& run) : m_window(window), m_run(run) {}

CSettingsStatic* SettingsSummary::Panel() const {
    // The cast gives null when the control is absent or of another class, so callers test the
    // result before using it.
    return dynamic_cast<CSettingsStatic*>(m_window.Control(kIdSettingsSummary));
}

const DataSet* SettingsSummary::FirstLoadedDataSet() const {
    if (const DataSet* opened = m_run.DataFile(0)) return opened;
    if (const DataSet* compared = m_run.FirstCompared()) return compared;
    return m_run.PartnerFirstCompared();
}

const FluorLEDEntry* SettingsSummary::CurrentFluorEntry(int channel) const {
    // Unlike FirstLoadedDataSet this does not look at the partner window: with no file opened or
    // compared here, the live run's LEDs answer. The channel is an unchecked index into two slots,
    // so it must be 0 or 1.
    const DataSet* file = m_run.DataFile(0) ? m_run.DataFile(0) : m_run.FirstCompared();
    if (file) return file->GetFluorEntry(channel);
    const RunLeds leds = LedsOfRun(m_run.DetectionMode(), m_run.RunHeaderNow(), m_run.GetFluorLedSettings());
    // The LED record is a local that ends with this call, so the entry is copied into a member
    // before its address is returned. Each channel has its own slot, which lets WavelengthLines
    // hold both pointers at once; asking again for the same channel overwrites its slot.
    std::optional<FluorLEDEntry>& kept = m_liveChannels[static_cast<std::size_t>(channel)];
    const std::optional<FluorChannel>& live = leds.fluor[static_cast<std::size_t>(channel)];
    kept = live ? std::optional<FluorLEDEntry>(live->entry) : std::nullopt;
    return kept ? &*kept : nullptr;
}

const FluorLEDEntry* SettingsSummary::GetCurrentFluor1Entry() const { return CurrentFluorEntry(0); }

const FluorLEDEntry* SettingsSummary::GetCurrentFluor2Entry() const { return CurrentFluorEntry(1); }

// Tries files in the order of FirstLoadedDataSet but stops before the partner window. Whenever
// this returns a timing, FirstLoadedDataSet therefore names the file it came from, and
// BuildSummaryLines relies on that to match the LED lines to the timing.
const LedTimingSettings* SettingsSummary::GetLoadedLedTiming() const {
    if (const DataSet* opened = m_run.DataFile(0)) return opened->GetLedTiming();
    if (const DataSet* compared = m_run.FirstCompared()) return compared->GetLedTiming();
    return nullptr;
}

// Every failing return comes before the first write, so on false the caller's record is unchanged.
// On true, a field the source does not supply keeps the value it came in with, such as the start
// distance of an export document.
bool SettingsSummary::GetRunSettingsInfo(RunSettingsInfo& out) const {
    const RunState& run = m_run;
    if (run.HasSession()) {
        instrument::VekDevice* controller = run.ControllerDriver();
        const std::optional<Em1Settings> params = run.RunParameters();
        if (!controller || !params) return false;
        instrument::PelkoDevice* detector = run.DetectorDevice();
        const RunHeader* header = run.RunHeaderNow();
        // Converts a period in milliseconds to a rate: 20 ms gives 50 per second. A period of 0
        // gives 0 instead of a division by zero.
        auto perSecond = [](double periodMs) { return periodMs > 0 ? 1000.0 / periodMs : 0.0; };
        if (run.TimeBased()) {
            out.aShare = 0.5;
            if (detector) out.samplesPerSecond = perSecond(detector->GetIntegrationTime());
        } else {
            // Only a run that is not time-based needs the controller's last settings packet; until
            // one is there, the settings count as unknown and the summary is hidden.
            const std::optional<instrument::Cmd0SettingsPacket> packet = controller->GetLastCmd0();
            if (!packet) return false;
            out.aShare = packet->ucDutyCycleA / 100.0;
            // The detector's own integration time goes before the packet's, which serves only when
            // there is no detector.
            out.samplesPerSecond =
                detector ? perSecond(detector->GetIntegrationTime()) : perSecond(packet->uiIntegrationTime);
            // The packet holds wavelengths in tens of nanometres, so 26 becomes 260.
            out.wavelengthA = packet->ucWavelenghtA * 10.0;
            out.wavelengthB = packet->ucWavelenghtB * 10.0;
            out.sensitivity = packet->ucATODGain * 50;
        }
        out.scanDistance = params->total_distance;
        out.scanSpeed = params->speed;
        out.startDistance = params->start_dist;
        // Must follow the packet branch: the header's wavelengths replace the packet's rounded
        // ones. For a time-based run they are the only wavelengths set here.
        if (header) {
            out.wavelengthA = header->wavelength_a;
            out.wavelengthB = header->wavelength_b;
        }
        // Needs both the rate and the speed set above: 50 samples per second at 0.5 mm/s make 100
        // samples per mm. A speed of 0 gives 0.
        out.samplesPerMm = out.scanSpeed > 0 ? out.samplesPerSecond / out.scanSpeed : 0.0;
        return true;
    }

    const DataSet* file = FirstLoadedDataSet();
    if (!file) return false;
    // An export document supplies its figures ready-made, picked by the data set's index in it, so
    // none of the header text below is read for such a file.
    if (ExportFile* document = file->GetExportFile()) {
        ExportCollectionParameters p;
        document->GetCollectionParameters(file->GetExportIndex(), p);
        out.aShare = p.dutyFraction;
        out.samplesPerMm = p.samplesPerMm;
        out.scanDistance = p.scanDistance;
        out.scanSpeed = p.scanSpeed;
        out.samplesPerSecond = p.sampleRate;
        out.sensitivity = p.sensitivity;
        out.wavelengthA = p.wavelengthA;
        out.wavelengthB = p.wavelengthB;
        return true;
    }
    const DetectionMode mode = file->GetDetectionMode();
    out.aShare = 0.5;
    out.samplesPerMm = file->ReadHeaderValue("Data Samples/mm:");
    // The interval is cut to a whole number before the test, so a value below 1 counts as absent
    // and gives a rate of 0; 20 gives 50 per second.
    const int interval = int(file->ReadHeaderValue("Sample Interval:"));
    out.samplesPerSecond = interval > 0 ? 1000.0 / interval : 0.0;
    out.scanSpeed = file->ReadHeaderValue("Scan Speed:");
    // The label of the first LED depends on the mode, so the mode decides which header line is
    // searched first.
    const bool excitationA = IsAnyMode(mode, {DetectionMode::kSingleFluorescence, DetectionMode::kFret});
    out.wavelengthA = file->ReadHeaderValue(excitationA ? "Excitation (LED1) Wavelength:"
                                                        : "Channel A (LED1) Wavelength:");
    // A reading of 0 means the wavelength was not found. The steps must stay in this order, the
    // mode's label, then the plain channel label, then the default of 260, so that a stated value
    // is never replaced by the default. Channel B below goes the same way and ends at 280.
    if (out.wavelengthA == 0) out.wavelengthA = file->ReadHeaderValue("Channel A Wavelength:");
    // The older absorbance/event layout names no wavelength: none is made up.
    const bool older = file->IsAbsorbanceEventFile();
    if (out.wavelengthA == 0 && !older) out.wavelengthA = 260;
    out.wavelengthB = file->ReadHeaderValue(ModeHasTwoUvChannels(mode) ? "Channel B (LED2) Wavelength:"
                                                                     : "Excitation (LED2) Wavelength:");
    if (out.wavelengthB == 0) out.wavelengthB = file->ReadHeaderValue("Channel B Wavelength:");
    if (out.wavelengthB == 0 && !older) out.wavelengthB = 280;
    out.sensitivity = int(file->ReadHeaderValue("Sensitivity:"));
    // Scan distance and start distance stay as the caller passed them when the file has no such
    // settings and states no total distance.
    if (const Em1Settings* em1 = file->GetEm1Settings()) {
        out.scanDistance = em1->total_distance;
        out.startDistance = em1->start_dist;
    }
    // The distance the file states; its fractions may reach further (the
    // run parameters take the longer one for the fraction marks).
    if (const double stated = file->ReadHeaderValue("Total Distance:"); stated > 0) out.scanDistance = stated;
    return true;
}

// The three modes in the first switch return from it. The others go on to the fluorescence entries
// and need the run state's LED settings. The figures in rs must already be filled by
// GetRunSettingsInfo.
std::vector<std::string> SettingsSummary::WavelengthLines(DetectionMode mode, const RunSettingsInfo& rs) const {
    const RunHeader* header = m_run.RunHeaderNow();
    const double hA = header ? header->wavelength_a : 0.0, hB = header ? header->wavelength_b : 0.0;
    std::vector<std::string> lines;
    auto add = [&](std::string line) { lines.push_back(std::move(line)); };
    switch (mode) {
    case DetectionMode::kSingleUv:
        // At most one line comes out: LED 1 is named when it is on, LED 2 only when LED 1 is off.
        // With no header, or with both off, there is none.
        if (header && !header->led1_off) add(CFormat("UV1 (A) Wavelength: %.0f nm", rs.wavelengthA));
        else if (header && !header->led2_off) add(CFormat("UV1 (B) Wavelength: %.0f nm", rs.wavelengthB));
        return lines;
    case DetectionMode::kDualUv:
        // A channel is dropped only when a header says it is unused; without a header both are
        // listed.
        if (!(header && header->dontuse_dual_chanA)) add(CFormat("UV1 (A) Wavelength: %.0f nm", rs.wavelengthA));
        if (!(header && header->dontuse_dual_chanB)) add(CFormat("UV2 (B) Wavelength: %.0f nm\n", rs.wavelengthB));
        return lines;
    case DetectionMode::kDualUvSingleFluorescence: {
        add(CFormat("UV1 (A) Wavelength: %.0f nm", rs.wavelengthA));
        add(CFormat("UV2 (B) Wavelength: %.0f nm", rs.wavelengthB));
        // The fluorescence channel's LED3, as the MODE page set it (or the file names it).
        if (const FluorLEDEntry* vis = m_run.GetFluorLedSettings() ? GetCurrentFluor1Entry() : nullptr)
            add(CFormat("VIS Wavelength: %.0f nm", vis->excitationWavelength));
        return lines;
    }
    default: break;
    }
    if (!m_run.GetFluorLedSettings()) return lines;
    const FluorLEDEntry* e1 = GetCurrentFluor1Entry();
    const FluorLEDEntry* e2 = GetCurrentFluor2Entry();
    // A missing entry reads as 0, so the lines with two wavelengths print 0 nm for an absent
    // second channel rather than shifting the values.
    const double E1 = e1 ? e1->excitationWavelength : 0, M1 = e1 ? e1->emFilterCentre : 0;
    const double E2 = e2 ? e2->excitationWavelength : 0, M2 = e2 ? e2->emFilterCentre : 0;
    // Without an entry for channel 1 the header's two wavelengths stand in, and no emission line
    // can be given.
    if (!e1) {
        if (IsMode(mode, DetectionMode::kSingleFluorescence)) {
            add(CFormat("VIS1 (A) Wavelength: %.0f nm", hA));
        } else {
            add(CFormat("UV1 (A) Wavelength: %.0f nm", hA));
            add(CFormat("VIS Wavelength: %.0f nm", hB));
        }
        return lines;
    }
    switch (mode) {
    case DetectionMode::kUvDualFluorescence:
        add(CFormat("UV1 (A) Wavelength: %.0f nm", rs.wavelengthA));
        add(CFormat("VIS Wavelengths: %.0f nm, %.0f nm\n", E1, E2));
        break;
    case DetectionMode::kDualFluorescence:
        add(CFormat("VIS Wavelengths: %.0f nm, %.0f nm\n", E1, E2));
        add(CFormat("Emission Wavelengths: %.0f nm, %.0f nm\n", M1, M2));
        break;
    case DetectionMode::kSingleFluorescence:
    case DetectionMode::kFret:
        add(CFormat("VIS1 (A) Wavelength: %.0f nm", E1));
        add(CFormat("Emission (A) Wavelength: %.0f nm", M1));
        break;
    case DetectionMode::kUvSingleFluorescence:
        add(CFormat("UV1 (A) Wavelength: %.0f nm", rs.wavelengthA));
        add(CFormat("VIS1 (A) Wavelength: %.0f nm", E1));
        break;
    default: break;
    }
    return lines;
}

std::optional<std::vector<std::string>> SettingsSummary::BuildSummaryLines() const {
    const RunState& run = m_run;
    const RunHeader* header = run.RunHeaderNow();
    if (!header) return std::vector<std::string>{};
    RunSettingsInfo rs;
    const std::optional<Em1Settings> params = run.RunParameters();
    // The figures and the run parameters are both needed below, params being dereferenced without
    // another test. If either is missing, the caller hides the panel rather than show half a
    // summary.
    if (!GetRunSettingsInfo(rs) || !params) return std::nullopt;

    const DetectionMode mode = run.DetectionMode();
    const bool timed = run.TimeBased();
    instrument::PelkoDevice* detector = run.DetectorDevice();
    std::vector<std::string> lines;
    auto add = [&](std::string line) { lines.push_back(std::move(line)); };

    if (header->runDateTime) {
        const platform::LocalTime t = platform::LocalTimeOf(*header->runDateTime);
        add(CFormat("Date: %2d/%2d/%d", t.month, t.day, t.year));
        add(SummaryTimeLine(t.hour, t.minute, t.second));
    }
    add(header->experimentName ? CFormat("Experiment: %s", header->experimentName->c_str()) : "Experiment: ");
    // A column run has no gradient of its own: no empty line stands for it.
    if (header->gradient) add(CFormat("Gradient: %s\n", header->gradient->c_str()));
    else if (!timed) add("Gradient: ");
    // The order in which lines are added is the order the panel receives them, so a line moved or
    // inserted here shifts those after it.
    for (std::string& line : WavelengthLines(mode, rs)) add(std::move(line));

    const LedTimingSettings* fileTiming = GetLoadedLedTiming();
    // Without a detector this is a default record; the lines below read it only in branches that
    // have tested the detector.
    const LedTimingSettings timing = detector ? detector->GetLedTiming() : LedTimingSettings{};
    if (detector) {
        add(CFormat("Int Time: %d ms, Avg = %d samples", int(timing.period), detector->GetAveraging()));
    } else if (fileTiming) {
        if (!(IsMode(mode, DetectionMode::kDualUv) && header->dontuse_dual_chanA))
            add(CFormat("Int Time: %d ms, Avg = %d samples", int(fileTiming->period), int(fileTiming->framesAveraged)));
    } else {
        add(CFormat("Samples/sec: %.2f Hz", rs.samplesPerSecond));
    }
    if (detector) {
        // The LEDs the run lights, each at its wavelength, as its data file names them.
        const RunLeds leds = LedsOfRun(mode, header, run.GetFluorLedSettings());
        // Ordered like the wavelength array: index 0 is LED 1, hence the i + 1 in the printed
        // line. An LED without a wavelength gets no line.
        const uint32_t onTimes[3] = {timing.led1OnTime, timing.led2OnTime, timing.led3OnTime};
        for (int i = 0; i < 3; ++i)
            if (const std::optional<double>& nm = leds.wavelength[static_cast<std::size_t>(i)])
                add(CFormat(::header::kLedOnTimeFormat, i + 1, int(*nm), int(onTimes[i])));
    } else if (const DataSet* file = fileTiming ? FirstLoadedDataSet() : nullptr) {
        // A data file holds the LEDs its run lit with their on-times: the
        // lines the live run showed.
        for (int led = 1; led <= 3; ++led)
            if (const std::optional<LedOnTimeLine> lit = FindLedOnTimeLine(*file, led))
                add(CFormat(::header::kLedOnTimeFormat, led, int(lit->wavelength), int(lit->onTime)));
    }
    // Without a detector or the file's timing nothing in the run gives a
    // sensitivity: the line is left out.
    if (detector || fileTiming) {
        // The detector reports its level, a data file the value it stored.
        const int sensitivity = detector ? 7 - detector->GetSensitivity() : int(fileTiming->sensitivity);
        using M = DetectionMode;
        // The two formats differ only in the closing line break. The modes that do without it
        // depend on the source: for a detector the one-LED modes and dual UV, for a file only
        // single and dual UV.
        const bool plain = detector ? ModeUsesOneLed(mode) || IsMode(mode, M::kDualUv)
                                    : IsAnyMode(mode, {M::kSingleUv, M::kDualUv});
        add(CFormat(plain ? "Sensitivity: %d" : "Sensitivity: %d\n", sensitivity));
    }
    // Built ahead of its use because its place varies: one-LED runs show it before the volume and
    // distance lines, the others after them. The flag below keeps it from appearing twice.
    const std::string speedLine = timed ? CFormat("Flow Rate: %.2f ml/min", params->flow_rate)
                                        : CFormat("Speed: %.2f mm/sec", rs.scanSpeed);
    bool speedAdded = false;
    if (detector ? ModeUsesOneLed(mode) : IsMode(mode, DetectionMode::kSingleUv)) {
        add(speedLine);
        speedAdded = true;
    }
    if (timed) {
        add(CFormat("Vol/Frac: %.2f ml", params->vol_per_frac));
        add(CFormat("Run Time: %.0f min", params->runtime_minutes));
    } else {
        add(CFormat("Samples/mm: %.2f", rs.samplesPerMm));
        // The volume of one fraction: 0.08 ml per mm over a fraction distance of 3 mm gives 0.240
        // ml.
        add(CFormat("Sample Volume: %.3f ml", header->volume_per_mm * params->fraction_distance));
        add(CFormat("Distance: %.2f mm", params->fraction_distance));
        add(CFormat("Number of Fractions: %d", params->num_fractions));
        add(CFormat("Start Distance: %.2f mm", params->start_dist));
        // A file's own figure, as its printout shows it.
        add(CFormat("Total Distance: %.2f mm", run.HasSession() ? params->total_distance : rs.scanDistance));
        // If the header lacks the manufacturer or the model, the top distance is 0 and the full
        // maximum distance is used below.
        const double top = header->manufacturer && header->model
                               ? GetRotorTopOfTubeDistance(run.GetRotorTable(), *header->manufacturer, *header->model)
                               : 0.0;
        const double M = run.MaxDist() - top;
        // Shown only when the distance available exceeds the run's total by more than 0.1 mm. With
        // a maximum of 90 and a top of 5, M is 85: a total of 80 adds the line, a total of 84.95
        // does not.
        if (M - 0.1 > params->total_distance) add(CFormat("Default Distance: %.2f mm", M));
    }
    if (!speedAdded) add(speedLine);
    // A time-based run starts at once ("OK start") unless it waits for the
    // OD: it has no slow-down distance.
    if (timed) {
        add(header->start_recording_when == kStartAtMeniscus ? "START MODE: OD Sensing" : "START MODE: No Delay");
    } else {
        // Any code other than 0, 1 and 3 reads as OD sensing. These codes are not the delay types
        // of FormatFileSummary, so the two tables cannot be merged.
        switch (header->start_recording_when) {
        case 0: add("START MODE: No Delay"); break;
        case 1: add("START MODE: At slow-down distance"); break;
        case 3: add("START MODE: Slow-down with rinse"); break;
        default: add("START MODE: OD Sensing"); break;
        }
    }
    return lines;
}

void SettingsSummary::UpdateSettingsSummary() {
    CSettingsStatic* panel = Panel();
    if (!panel) return;
    // The missing header is handled here because BuildSummaryLines would return an empty list,
    // which would show an empty panel. During a session, or with no file loaded, the panel stays
    // as it is.
    if (!m_run.RunHeaderNow()) {
        // An opened file without a header describes no run: the last run's
        // lines would read as this file's.
        if (!m_run.HasSession() && FirstLoadedDataSet()) HidePanel(*panel);
        return;
    }
    const std::optional<std::vector<std::string>> lines = BuildSummaryLines();
    if (!lines) {
        // Only hides the panel; its previous lines stay in it until the next successful rebuild
        // replaces them. The window is asked to repaint as well.
        panel->hide();
        m_window.update();
        return;
    }
    panel->show();
    panel->SetSummaryLines(*lines);
    panel->update();
}

void SettingsSummary::HidePanel(CSettingsStatic& panel) {
    // Both the lines and the window text are cleared, since FormatFileSummary fills both while
    // UpdateSettingsSummary replaces only the lines.
    panel.SetSummaryLines({});
    panel.setText(QString());
    panel.hide();
    m_window.update();
}

void SettingsSummary::FormatFileSummary() {
    CSettingsStatic* panel = Panel();
    if (!panel) return;
    const std::optional<Em1Settings> params = m_run.RunParameters();
    // The file tests apply only without a session; a live run is summarised from its own
    // parameters whatever file is open.
    if (!m_run.HasSession()) {
        const DataSet* opened = m_run.DataFile(0);
        if (!opened || !opened->IsAbsorbanceEventFile()) return;
        // A file that gives no run parameters: nothing of another run stays.
        if (!params) {
            HidePanel(*panel);
            return;
        }
    }
    // Reached without parameters only during a session, and then the panel is left untouched.
    if (!params) return;
    std::string start;
    // A signal or delay type not listed leaves the text empty, and the last add below then drops
    // the line.
    if (params->signal_type == 0) {
        if (params->delaytype == 0) start = "START MODE: No Delay";
        else if (params->delaytype == 1) start = "START MODE: At slow-down distance";
        else if (params->delaytype == 2) start = "START MODE: OD Sensing";
    } else if (params->signal_type == 1) {
        start = "START MODE: Manual Triggered";
    }
    // The older layouts hold a few of these values; one they do not hold
    // reads 0 and is left out rather than shown as the run's.
    std::vector<std::string> lines;
    auto add = [&](bool held, std::string line) {
        if (held) lines.push_back(std::move(line));
    };
    add(params->chana_wavelength > 0, CFormat("UV Wavelength: %.0f nm", params->chana_wavelength));
    add(params->samples_per_sec > 0, CFormat("Samples/sec: %.0f Hz", params->samples_per_sec));
    // Speeds under 1 mm/s keep two decimals so that small differences still show: 0.35 prints as
    // 0.35, while 1.25 is cut to one decimal.
    add(params->speed > 0, CFormat(params->speed >= 1.0 ? "Speed: %.1f mm/sec" : "Speed: %.2f mm/sec", params->speed));
    add(params->fraction_distance > 0, CFormat("Distance: %.2f mm", params->fraction_distance));
    add(params->num_fractions > 0, CFormat("Number: %d", params->num_fractions));
    add(params->total_distance > 0, CFormat("Total Distance: %.2f mm", params->total_distance));
    add(!start.empty(), start);
    // The window text pairs the lines as the panel's columns do.
    std::string text;
    // Lines with an even index are followed by two tabs, those with an odd index by a line break,
    // the last by nothing. Five lines thus make two rows of two and a single one at the end.
    for (size_t i = 0; i < lines.size(); ++i) text += lines[i] + (i + 1 == lines.size() ? "" : i % 2 ? "\n" : "\t\t");
    panel->show();
    panel->setText(QString::fromStdString(text));
    panel->SetSummaryLines(lines);
    panel->update();
    m_window.update();
}

void SettingsSummary::ShowFileSummary(const DataSet& file) {
    // The file only selects the formatter and is not passed on. Both formatters read the run
    // state, which must therefore already hold the file when this is called.
    if (file.IsAbsorbanceEventFile()) FormatFileSummary();
    else UpdateSettingsSummary();
}

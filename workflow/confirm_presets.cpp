/*
 * Turns the settings of the current run into labelled lines for a confirmation screen and settles
 * the path the preset is to be saved under. The full set of labels comes from a fixed table, and
 * Summary yields changes to lay over it, matched by control id, so the two share nothing but the
 * ids. Choosing the path is a separate step: a proposal is worked out first, then handed to the
 * asker, and the answer is kept until the next attempt.
 */
#include "workflow/confirm_presets.h"

#include "data/data_file_format.h"
#include "data/preset_run_file.h"
#include "pages/page_context.h"
#include "platform/c_locale.h"
#include "shell/detection_modes.h"

using platform::CFormat;

// The table is built once, on the first call, and shared afterwards. Its order is also the screen
// order, since the dialog places each line by its index; moving an entry moves its label.
const std::vector<SummaryLine>& ConfirmPresets::TemplateLines() {
    static const std::vector<SummaryLine> lines = {
        {kIdUvUnit, "UV Unit: Dual Wavelength"},
        {kIdWavelengthA, "Channel A Wavelength:"},
        {kIdWavelengthB, "Channel B Wavelength:"},
        {kIdWavelengthC, "Channel C Wavelength:"},
        {kIdMaker, "Rotor Manufacturer: "},
        {kIdRotor, "Rotor: "},
        {kIdSampleVolume, "Sample Volume:"},
        {kIdGradient, "Gradient:"},
        {kIdTubes, "Number of Tubes:"},
        {kIdTubing, "Length of Tubing: "},
        {kIdSpeed, "Speed:"},
        {kIdTime, "Time:"},
        {kIdW2t, "w2t:"},
        {kIdPistonSpeed, "Piston Speed:"},
        {kIdIntegration, "Integration Time:"},
        {kIdSamplesPerMm, "Samples Per MM:"},
        {kIdDistance, "Total Distance:"},
        {kIdPc, "pC Value:"},
        {kIdYAxis, "Y-Axis:"},
        {kIdYyAxis, "YY-Axis:"},
        {kIdOverlay, "Overlay:"},
        {kIdStartAt, "Start recording at:"},
        {kIdDistancePerFraction, "Distance/fraction:"},
        {kIdVolumePerFraction, "Volume/fraction:"},
    };
    return lines;
}

// Produces changes rather than a complete list. Without a detector or a run header it returns
// nothing, so the labels all keep their template text. The scan pointer is read here and not
// owned, so the settings it points to must still exist at the time of the call.
std::vector<SummaryLine> ConfirmPresets::Summary(const PresetSummarySource& s) {
    std::vector<SummaryLine> out;
    if (!s.detector || !s.header) return out;
    const RunHeader& h = *s.header;
    auto set = [&](int id, const std::string& text) { out.push_back({id, text, false}); };
    auto hide = [&](int id) { out.push_back({id, {}, true}); };
    // A missing wavelength adds no entry at all: the line stays visible with its template text,
    // for instance "Channel B Wavelength:", instead of being hidden or showing 0 nm.
    auto fluor = [&](int id, const char* format, const std::optional<double>& nm) {
        if (nm) set(id, CFormat(format, *nm));
    };

    const char* title = "";
    const DetectionMode mode = s.detectionMode;
    switch (mode) {
    case DetectionMode::kSingleUv: title = "Single UV Wavelength Scan"; break;
    case DetectionMode::kDualUv: title = "Dual UV Wavelength Scan"; break;
    case DetectionMode::kUvSingleFluorescence: title = "UV Wavelength With Single Fluorescence Scan"; break;
    case DetectionMode::kUvDualFluorescence: title = "UV Wavelength With Dual Fluorescence Scan"; break;
    case DetectionMode::kDualUvSingleFluorescence: title = "Dual UV Wavelength With Single Fluorescence Scan"; break;
    default: break;
    }
    set(kIdUvUnit, std::string("UV Unit: ") + title);
    set(kIdWavelengthA, CFormat(ModeHasTwoUvChannels(mode) ? "UV Wavelength A: %.0f nm" : "UV Wavelength: %.0f nm",
                                h.wavelength_a));
    // Channels B and C depend on the mode. Lines the mode has no use for are hidden; a mode
    // outside these cases leaves both at their template text.
    switch (mode) {
    case DetectionMode::kSingleUv:
        hide(kIdWavelengthB);
        hide(kIdWavelengthC);
        break;
    case DetectionMode::kDualUv:
        set(kIdWavelengthB, CFormat("UV Wavelength B: %.0f nm", h.wavelength_b));
        hide(kIdWavelengthC);
        break;
    case DetectionMode::kUvSingleFluorescence:
        fluor(kIdWavelengthB, "Excitation Wavelength: %.0f nm", s.fluor1Wavelength);
        hide(kIdWavelengthC);
        break;
    case DetectionMode::kUvDualFluorescence:
        fluor(kIdWavelengthB, "Excitation Wavelength A: %.0f nm", s.fluor1Wavelength);
        fluor(kIdWavelengthC, "Excitation Wavelength B: %.0f nm", s.fluor2Wavelength);
        break;
    case DetectionMode::kDualUvSingleFluorescence:
        set(kIdWavelengthB, CFormat("UV Wavelength B: %.0f nm", h.wavelength_b));
        // Line B already holds the second UV wavelength in this mode, so the first fluorescence
        // wavelength moves down to line C.
        fluor(kIdWavelengthC, "Excitation Wavelength C: %.0f nm", s.fluor1Wavelength);
        break;
    default: break;
    }

    if (h.manufacturer) set(kIdMaker, "Rotor Manufacturer: " + *h.manufacturer);
    if (h.model) set(kIdRotor, "Rotor: " + *h.model);
    if (h.samplevolume) set(kIdSampleVolume, "Sample Volume: " + *h.samplevolume + " ml");
    // Percentages are rounded to whole numbers: 10 and 50 give "10% - 50%". The unit text is
    // looked up only for codes 0 to 2; with another code the line ends after the second
    // percentage.
    if (h.gradient) {
        std::string text = CFormat("Gradient: %s  %.0f%% - %.0f%%", h.gradient->c_str(), h.grad_pct1, h.grad_pct2);
        if (h.grad_units >= 0 && h.grad_units <= 2) text += std::string(" ") + ::header::GradientUnitText(h.grad_units);
        set(kIdGradient, text);
    }
    set(kIdTubes, CFormat("Number of Tubes: %d", h.numtubes));
    set(kIdTubing, CFormat("Length of Tubing: %.0f mm", s.tubingLength));
    if (h.speed) set(kIdSpeed, "Speed: " + *h.speed + " kRPM");
    if (h.time_w2t) set(kIdTime, "Time: " + *h.time_w2t);
    // With W2T "1.5" and time_exponent 11 the line reads "w2t: 1.5 x 10^11".
    if (h.W2T) set(kIdW2t, CFormat("w2t: %s x 10^%d", h.W2T->c_str(), h.time_exponent));
    // Everything below needs the scan settings, the fraction lines included: fractions given
    // without a scan are not shown.
    if (!s.scan) return out;

    // The pC line shows the gain in steps of 50 pF, so an atod_gain of 3 reads "pC Value: 150 pF".
    // The axis limits appear only when autoscale is off for that axis.
    const ScanSettings& scan = *s.scan;
    set(kIdPistonSpeed, CFormat("Piston Speed: %.2f mm/sec", scan.scan_speed));
    set(kIdIntegration, CFormat("Integration Time: %d milliseconds", s.integrationTimeMs));
    set(kIdSamplesPerMm, CFormat("Samples Per MM: %.2f samples/mm", scan.samples_per_mm));
    set(kIdDistance, CFormat("Total Distance: %.2f mm", scan.scan_distance));
    set(kIdPc, CFormat("pC Value: %d pF", scan.atod_gain * 50));
    set(kIdYAxis, scan.auto_y_axis ? std::string("Y-Axis: Autoscale")
                                   : CFormat("Y-Axis: %.2f min to %.2f max O.D.", scan.ymin, scan.ymax));
    set(kIdYyAxis, scan.auto_yy_axis ? std::string("YY-Axis: Autoscale")
                                     : CFormat("YY-Axis: %.2f min to  %.2f max A/B ratio", scan.yy_min, scan.yy_max));
    set(kIdOverlay, scan.overlay ? "Overlay: " + s.overlayTitle.value_or("") : std::string("Overlay: None"));
    // The volume comes from the header's volume per mm and the fraction distance: 0.15 and 2.0
    // give "Volume/fraction: 0.30 ml". Without fraction settings these three lines keep their
    // template text.
    if (s.fractions) {
        const Em1Settings& e = *s.fractions;
        // An OD-sensing run starts where the O.D. shows the meniscus, not at
        // the slow-down distance.
        set(kIdStartAt, e.delaytype == 2   ? "Start recording at: OD Sensing"
                        : e.delaytype != 0 ? "Start recording at: Slow-down distance"
                                           : "Start recording at: 1st Event Mark");
        set(kIdDistancePerFraction, CFormat("Distance/fraction: %.2f", e.fraction_distance));
        set(kIdVolumePerFraction, CFormat("Volume/fraction: %.2f ml", h.volume_per_mm * e.fraction_distance));
    }
    return out;
}

// A preset already in use wins and is returned unchanged, even if the run header would now give
// another name. An empty result is valid and means there is no proposal.
std::string ConfirmPresets::ProposedPath(const std::string& activePresetPath) const {
    if (!activePresetPath.empty()) return activePresetPath;
    // A name the name check refuses (a model such as "AH-629/38") proposes
    // none: nothing may lead out of the preset folder.
    if (std::optional<RunHeader> header = m_context.run.RunHeaderCopy())
        return PresetRunFile::DefaultPresetPath(m_context.startDir, *header);
    return {};
}

// Each attempt overwrites the stored path, so cancelling also clears a path chosen earlier. The
// return value is just whether the stored path is non-empty.
bool ConfirmPresets::OnOK(const PresetPathAsker& ask, const std::string& activePresetPath) {
    m_chosenPath = ChoosePresetPath(m_context, ask, "Save Preset Run", ProposedPath(activePresetPath));
    return !m_chosenPath.empty();
}

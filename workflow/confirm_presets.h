#pragma once
// The preset summary's logic: the lines that sum up the current run's
// settings before they are saved as a preset run, and where that preset
// goes. The summary is shown only: the preset is written from the run's
// records, never from the texts on screen.
#include <optional>
#include <string>
#include <vector>

#include "data/em1_settings.h"
#include "data/run_header.h"
#include "data/scan_settings.h"
#include "pages/preset_path.h"
#include "shell/detection_modes.h"

struct PageContext;

// What the summary shows, as the GRAPH page knows it.
struct PresetSummarySource {
    bool detector = false;
    std::optional<RunHeader> header;
    DetectionMode detectionMode = DetectionMode::kSingleUv;
    // The LED wavelengths of the selected FLUOR1 and FLUOR2 rows.
    std::optional<double> fluor1Wavelength;
    std::optional<double> fluor2Wavelength;
    const ScanSettings* scan = nullptr;
    double tubingLength = 0.0;  // mm
    int integrationTimeMs = 0;
    std::optional<std::string> overlayTitle;  // the overlay data file's title
    // The session's fraction settings, else the opened (or first compared)
    // data file's.
    std::optional<Em1Settings> fractions;
};

struct SummaryLine {
    int id;
    std::string text;
    bool hidden = false;
};

class ConfirmPresets {
public:
    enum ControlId : int {
        kIdUvUnit = 1362, kIdWavelengthA = 1590, kIdWavelengthB = 1591, kIdWavelengthC = 1592,
        kIdMaker = 1363, kIdRotor = 1364, kIdSampleVolume = 1365, kIdGradient = 1366, kIdTubes = 1367,
        kIdTubing = 1593, kIdSpeed = 1368, kIdTime = 1369, kIdW2t = 1370, kIdPistonSpeed = 1371,
        kIdIntegration = 1372, kIdSamplesPerMm = 1373, kIdDistance = 1374, kIdPc = 1379, kIdYAxis = 1375,
        kIdYyAxis = 1376, kIdOverlay = 1377, kIdStartAt = 1380, kIdDistancePerFraction = 1378,
        kIdVolumePerFraction = 1381,
    };
    // Every summary line with its template text, in template order.
    static const std::vector<SummaryLine>& TemplateLines();

    // The lines to set; a line not listed keeps its template text.
    static std::vector<SummaryLine> Summary(const PresetSummarySource& source);

    explicit ConfirmPresets(PageContext& context) : m_context(context) {}
    // The preset in use, else <user>_<rotor model>_<gradient>_.txt when that
    // makes a name, else none (the folder is offered).
    std::string ProposedPath(const std::string& activePresetPath) const;
    // OK: the path is asked for; true with a path chosen (the dialog ends),
    // false when cancelled (it stays).
    bool OnOK(const PresetPathAsker& ask, const std::string& activePresetPath);
    const std::string& ChosenPath() const { return m_chosenPath; }

private:
    PageContext& m_context;
    std::string m_chosenPath;
};

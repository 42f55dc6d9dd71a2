#pragma once
// The rotor table (Text Files/rotors.txt): per rotor model the top-of-tube
// distance, the volume displaced per mm of piston travel and a start offset,
// grouped in one block per manufacturer, plus a "Volumes" block with the fixed
// volumes of the fluid path.
//
// Blocks open with a line holding the block's name alone; rows are the model
// name (it may contain blanks), one blank and up to three numbers. A lookup
// reads the file as the settings engine does: the first line that is the
// manufacturer's name, then the first line from there on that begins with the
// model's name and a blank (a later block's row counts too, as the table has
// no bracketed lines), up to the first '['. The numbers are read from that
// line only, up to three; a name may end in a number ("SW 28").
//
// A row whose numbers are not finite or not plausible reads as absent. Lines
// that will not read as they look (text among the numbers, too few or too
// many numbers, implausible values, a '[') are named in Problems().
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/filedata.h"

// Keys of the "Volumes" block, in the order the GRAPH page keeps them.
inline constexpr const char* kRotorVolumesBlock = "Volumes";
inline constexpr std::array<const char*, 4> kRotorVolumeKeys = {
    "Volume_ValveToBeam", "Volume_BeamToOutletJunction", "Volume_Per_MM", "Default_Tubing_Length"};
inline constexpr double kDefaultTubingLength = 290.0;  // mm
inline constexpr double kDefaultMaxDist = 121.2;       // mm
// Longest piston travel a prefs.cfg maxdist may give; beyond is no station.
inline constexpr double kMaxPistonTravelMm = 1000.0;

class RotorTable {
public:
    using Problem = LineProblem;

    // Parses a table held in memory (LF or CR LF line ends).
    static RotorTable Parse(std::string_view text);
    // Reads and parses a file; nullptr when it is missing, empty or refused
    // as not text (*error then says so).
    static std::unique_ptr<RotorTable> Load(const std::string& path, std::string* error = nullptr);

    // The three numbers of a model (missing numbers 0); three zeros when the
    // manufacturer's block or the model is absent or its numbers are unusable.
    std::array<double, 3> Row(std::string_view manufacturer, std::string_view model) const;
    bool HasRow(std::string_view manufacturer, std::string_view model) const;
    // A number of the "Volumes" block as it stands; nullopt when the key or
    // its number is missing.
    std::optional<double> StoredVolume(std::string_view key) const;
    // The same when usable (finite, 0 to 1000); 0 otherwise.
    double Volume(std::string_view key) const;

    // Load notes them on the file (filedata::NoteLineProblem): told with its
    // damage, and the file is held.
    const std::vector<Problem>& Problems() const { return problems_; }

private:
    // Offset of the blank after a key of a block, as the settings engine finds it.
    std::optional<size_t> KeyAt(std::string_view block, std::string_view key) const;
    // The numbers after a key of a block: how many were read, -1 when the
    // block or key is missing.
    int Read(std::string_view block, std::string_view key, int count, double* out) const;
    void NoteProblems();

    std::string text_;
    std::vector<Problem> problems_;
};

// The four "Volumes" numbers in the order of kRotorVolumeKeys.
using RotorVolumes = std::array<double, 4>;

// What loading the table gives the GRAPH page.
struct RotorLoadResult {
    bool loaded = false;                   // false: a file was missing or empty; nothing changed
    std::vector<std::string> errors;       // messages for the user (caption "Error")
};

// Loads "Text Files/rotors.txt" and prefs.cfg of the start folder: replaces
// `table`, reads the volumes (a missing or 0 Default_Tubing_Length becomes 290
// and is written into the table file; a negative one is a line the table
// cannot use: 290 is used and the file is held) and [scan] maxdist (missing
// or 0 becomes 121.2 and is written back; a negative one is told and held).
// A missing file leaves everything as it was and gives "Error, file: %s could
// not be opened."; one that cannot be read gives the reading's own text.
RotorLoadResult LoadRotorVolumes(const std::string& startFolder, std::unique_ptr<RotorTable>& table,
                                 RotorVolumes& volumes, double& maxDist);

// Why no scan can be set up or started: `why` is the loader's text naming
// the file that did not load.
std::string NoRotorTableText(const std::string& why);

// The rotor table's file in a start folder ("Text Files/rotors.txt").
std::string RotorTablePath(const std::string& startFolder);
// Whether a run can take a rotor's numbers: "" when the table holds the
// rotor's own row; otherwise an "Error, ..." text naming the rotor and the
// table's file. Without a row every lookup gives 0 (top of tube, volume per
// mm), which must never reach the controller or a run.
std::string MissingRotorRowText(const RotorTable* table, const std::string& startFolder,
                                std::string_view manufacturer, std::string_view model);

// Lookups; their argument orders differ and are part of their contract. A
// missing table, manufacturer or model gives zeros.
// result = (top-of-tube distance, maxdist of the folder's prefs.cfg - that
// distance, volume per mm).
void GetRotorTubeDistances(const RotorTable* table, double result[3], const std::string& folder,
                           std::string_view model, std::string_view manufacturer);
double GetRotorThirdValue(const RotorTable* table, std::string_view model, std::string_view manufacturer);
double GetRotorTopOfTubeDistance(const RotorTable* table, std::string_view manufacturer, std::string_view model);
double GetRotorVolumePerMm(const RotorTable* table, std::string_view model, std::string_view manufacturer);
// [scan] maxdist of the folder's prefs.cfg; 0 when missing (no default here).
double ReadMaxDist(const std::string& folder);

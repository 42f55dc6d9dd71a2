#pragma once
// The rotor table (Text Files/rotors.txt): per rotor model the top-of-tube
// distance, the volume displaced per mm of piston travel and a start offset,
// grouped in one block per manufacturer, plus a "Volumes" block with the fixed
// volumes of the fluid path.
//
// Blocks open with a line holding the block's name alone; rows are the model
// name (it may contain blanks), one blank and up to three numbers. A lookup
// finds the first block line that is the manufacturer's name, then the first
// row of that model from there on (a later block's row counts too, as the
// table has no bracketed lines).
//
// Malformed lines (text where a number belongs, missing or surplus numbers,
// absurd values, overlong lines) are skipped; Problems() tells which and why.
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Keys of the "Volumes" block, in the order the GRAPH page keeps them.
inline constexpr const char* kRotorVolumesBlock = "Volumes";
inline constexpr std::array<const char*, 4> kRotorVolumeKeys = {
    "Volume_ValveToBeam", "Volume_BeamToOutletJunction", "Volume_Per_MM", "Default_Tubing_Length"};
inline constexpr double kDefaultTubingLength = 290.0;  // mm
inline constexpr double kDefaultMaxDist = 121.2;       // mm

class RotorTable {
public:
    struct Problem {
        int line = 0;        // 1-based
        std::string reason;
    };

    // Parses a table held in memory (LF or CR LF line ends).
    static RotorTable Parse(std::string_view text);
    // Reads and parses a file; nullptr when it is missing or empty.
    static std::unique_ptr<RotorTable> Load(const std::string& path);

    // The three numbers of a model (missing numbers 0); three zeros when the
    // manufacturer's block or the model is absent.
    std::array<double, 3> Row(std::string_view manufacturer, std::string_view model) const;
    bool HasRow(std::string_view manufacturer, std::string_view model) const;
    // A number of the "Volumes" block; 0 when missing.
    double Volume(std::string_view key) const;

    const std::vector<Problem>& Problems() const { return problems_; }
    // One message for the user naming every skipped line, or "" when none.
    std::string ProblemMessage(const std::string& path) const;

private:
    enum class Kind { Block, Row };
    struct Entry {
        Kind kind;
        std::string name;
        std::array<double, 3> values{};
        int line = 0;
    };
    const Entry* FindRow(std::string_view manufacturer, std::string_view model) const;

    std::vector<Entry> entries_;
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
// `table`, reads the volumes (a Default_Tubing_Length of 0 or less becomes 290
// and is written into the table file) and [scan] maxdist (0 or less becomes
// 121.2 and is written back). A missing or empty file leaves everything as it
// was and gives "Error, file: %s could not be opened.".
RotorLoadResult LoadRotorVolumes(const std::string& startFolder, std::unique_ptr<RotorTable>& table,
                                 RotorVolumes& volumes, double& maxDist);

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

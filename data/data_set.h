#pragma once
// One scan in memory: the samples of a data file (or of one data set of an
// export document), the header records the file carries, and the display
// adjustments the GRAPH page and the compare view apply to it.
//
// Samples are held by column in row order (SampleColumns); a "node" is a
// NodeRef to one row and stays valid until the sample list changes.
// No lock of its own: the GUI thread creates, changes and destroys data sets.
#include <array>
#include <cstdio>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/data_file_format.h"
#include "data/data_set_node.h"
#include "data/node_ref.h"
#include "data/sample_columns.h"
#include "data/em1_settings.h"
#include "data/fraction_index.h"
#include "data/fluor_led_entry.h"
#include "data/led_timing_settings.h"
#include "data/run_header.h"
#include "data/standalone_settings.h"
#include "shell/detection_modes.h"

class ExportFile;
class SeriesTarget;
struct ScanSettings;

class DataSet {
public:
    // Reads a data file (any layout, or an export file that is handed to an
    // ExportFile). m_loaded tells the result; GetReadMessage the reason.
    DataSet(const std::string& path, double xOffsetSamples = 0.0);
    // Data set `index` (1..3) of an existing document.
    DataSet(ExportFile* document, int index);
    ~DataSet();
    DataSet(const DataSet&) = delete;
    DataSet& operator=(const DataSet&) = delete;

    // ---- Building from a document ----
    void ReloadFromExport(ExportFile* document, int index);
    void LoadEm1SettingsFromExport(ExportFile* document, int index);
    void ClearSamples();
    ExportFile* GetExportFile() const { return m_exportFile; }
    int GetExportIndex() const { return m_exportIndex; }

    // ---- Adjustments (stored into the document too when there is one) ----
    void SetXGain(double gain);
    void SetXOffset(double samples);
    void SetYGain(double gain);
    bool SetYOffset(double od);
    void SetXShift(double mm);
    void ApplyXOffset(double value, bool byPosition, double position);
    void SetXShiftFromSamples(double samples, double position);
    void ResetAdjustments();
    double GetXGain() const { return m_xGain; }
    double GetYGain() const { return m_yGain; }
    double GetYOffset() const { return m_yOffset; }
    double GetXOffset() const { return m_xOffset; }
    double GetXShift() const { return m_xShift; }
    double GetXShift2() const { return m_xShift2; }

    // ---- Header records and counts ----
    const RunHeader* GetRunHeader() const { return m_runHeader.get(); }
    RunHeader* GetRunHeader() { return m_runHeader.get(); }
    const Em1Settings* GetEm1Settings() const { return m_em1.get(); }
    const LedTimingSettings* GetLedTiming() const { return m_ledTiming.get(); }
    const StandaloneSettings* GetStandaloneSettings() const { return m_standalone.get(); }
    const FluorLEDEntry* GetFluorEntry(int channel) const;
    const std::array<double, 6>& GetZeros() const { return m_zeros; }
    double GetVolumePerMm() const { return m_volumePerMm; }
    int GetSampleCount() const;
    DetectionMode GetDetectionMode() const;
    double GetScanSpeed() const;
    double GetSampleRate() const;

    // ---- Position lookups ----
    NodeRef FindNodeAtPosition(double x) const;
    void GetPositionRange(double& lo, double& hi) const;

    // ---- Predicates ----
    bool HasPositionAxis() const;
    bool HasTwoFluorescenceChannels() const;
    bool IsAbsorbanceEventFile() const;
    bool IsRecorderLayout() const;
    bool HasFluorescence() const;
    bool IsFluorescenceOnlyLayout() const;
    // Rows begin with a time column (the time-based layouts of FPLC/LC runs).
    bool IsTimeBased() const;

    // ---- Layout of what was read ----
    // The column line's layout; nullopt for an export document or a file
    // that was not read.
    std::optional<DataFileLayout> Layout() const;
    bool IsLayout(DataFileLayout layout) const { return m_layout == static_cast<int>(layout); }
    // Row family of a written layout; None for the older layouts and exports.
    LayoutFamily Family() const;
    // The row family is one of these (None never matches).
    bool IsFamily(std::initializer_list<LayoutFamily> families) const;
    // A written layout that holds channel B alone.
    bool IsChannelBOnly() const;
    // No row told the positions apart: the rows are read by sample number.
    bool HasNoPositions() const { return m_noPositions; }
    // Rows of an export document of this kind are held.
    bool HasExportRows(ExportFileFormat format) const { return (m_exportRows & ExportRowsBit(format)) != 0; }

    // ---- Reading (the path constructor calls ReadDataFile) ----
    bool ReadDataFile();
    // Parse one row of the current layouts (trimmed; letters in any case) into
    // node, setting every field such a row sets.
    bool ParseRow(std::string_view row, DataSetNode& node) const;
    bool ParseTimeRow(std::string_view row, DataSetNode& node) const;
    void DetectMissingPositions();
    // Rows of a current layout that could not be read and were left out.
    int GetSkippedRowCount() const { return m_skippedRows; }
    // Rows read with a value that is not a number (nan, inf) as a missing value.
    int GetNotNumberRowCount() const { return m_notNumberRows; }
    // A Ctrl-Z byte with more of the file after it ended the rows read.
    bool EndedEarly() const { return m_endedEarly; }
    // What the reader has to tell the user: "Error, ..." when the file was
    // refused, a note when rows were skipped; empty otherwise.
    const std::string& GetReadMessage() const { return m_readMessage; }

    // ---- Header lookups (on the header block kept from the file) ----
    double ReadHeaderValue(std::string_view label) const;
    double FindHeaderNumber(std::string_view label) const;
    std::string GetHeaderText(std::string_view label) const;
    std::optional<std::string> CopyHeaderText(std::string_view label) const;
    std::optional<std::string> CopyLaterHeaderText(std::string_view label) const;
    std::optional<int64_t> ReadHeaderDateTime() const;

    // Section readers, run by ReadDataFile in a fixed order.
    void ReadFractionSection();
    void ReadRunHeader();
    void ReadLedTimingSection();
    void ReadFluorescenceSection();
    void ReadLegacyFractionSection();
    void ReadLegacyRunHeader();
    void ReadZeroLines();
    // The FPLC / LC block; fills the run header's temperature and sample
    // volume when one is passed. Nothing when the block is absent.
    std::unique_ptr<StandaloneSettings> ReadStandaloneSection(RunHeader* header) const;
    // Scan settings from the header for the preset and run-setup pages; the
    // calibration standard is looked up in "Text Files/solutions.txt" of
    // folder. False without a run header or with an unreadable standard.
    bool MakeScanSettings(ScanSettings& out, const std::string& folder) const;

    // ---- Queries ----
    NodeRef GetNodeAt(int i) const;
    SampleRef GetSampleAt(int i) const;
    double GetAbsAAt(int i) const;
    double GetAbsBAt(int i) const;
    double GetRatioAt(int i) const;
    double GetPositionAt(int i) const;
    NodeRef GetFirstNode() const;
    double GetFirstPosition() const;
    NodeRef GetLastNode() const;
    int GetNodeIndex(NodeRef node) const;
    // Number of nodes in the sample list (rows actually held).
    int GetNodeCount() const { return static_cast<int>(m_nodes.size()); }
    const SampleColumns& Nodes() const { return m_nodes; }
    // Heap bytes held by the sample list.
    std::size_t GetSampleMemoryBytes() const { return m_nodes.MemoryBytes(); }

    int GetFractionAt(double x, bool byPosition) const;
    // The sample number PlotChannel gives node 0 when not by position
    // (sample numbers of a file with positions start at 1).
    double PlotSampleBase() const;
    // The node a sample-number x stands on (the nearer one; may lie outside
    // the list) and the sample number of node i, both by that base.
    int SampleIndexAt(double x) const;
    double SampleXOf(int index) const { return index + PlotSampleBase(); }
    int CountSamplesBetween(double lo, double hi) const;
    double CountSamplesInSpan(double width, double position) const;
    int FindPeakInRange(double from, double to, double& peakPosition, bool bySampleIndex, bool channelA,
                        bool useSecondShift) const;

    void GetYRange(double& lo, double& hi, double xFrom, double xTo, bool showSampleA, bool showSourceA,
                   bool showAbsA, bool showSampleB, bool showSourceB, bool showAbsB, bool logScale,
                   bool byPosition, bool absAOnYY, bool absBOnYY, bool fluorOnYY, bool sourceAOnYY,
                   bool sourceBOnYY, bool sampleBOnYY) const;
    void GetYYRange(double& lo, double& hi, double xFrom, double xTo, bool ignored, bool showRatio,
                    bool absAOnYY, bool absBOnYY, bool fluorOnYY, bool sourceAOnYY, bool sourceBOnYY,
                    bool sampleBOnYY, bool logScale, bool byPosition) const;
    void PlotChannel(SeriesTarget& graph, int channel, bool byPosition, bool processed) const;
    void PlotOverlayChannel(SeriesTarget& graph, int channel, int series, bool byPosition) const;

    std::string FormatSampleTime(int i) const;
    std::string GetName() const;
    std::string GetFileTitle() const;
    std::string GetFilePath() const;
    std::string FormatFileDate() const;
    std::string FormatFileTime() const;
    double GetAufs() const;
    double GetDeadVolumeDistance() const;

    // ---- State other parts test directly ----
    bool m_loaded = false;

private:
    static unsigned ExportRowsBit(ExportFileFormat format) { return 1u << static_cast<unsigned>(format); }
    bool AnyFamilyFlag() const { return Family() != LayoutFamily::None; }
    bool HandOffToExport(int format, std::string text);
    void ClearLayoutFlags();
    void BuildFromDocument(ExportFile* document, int index);
    // The data file while it is read: a growing buffer fed from the file.
    struct ChunkedFile {
        std::FILE* file = nullptr;
        std::vector<char, platform::LargeAllocator<char>> buffer;
        bool ended = false;
        std::size_t remainingEstimate = 0;  // bytes of the file, for the list's size
        std::size_t bytesRead = 0;
        // File offset of a Ctrl-Z that ended the text; npos when none did.
        std::size_t ctrlZAt = std::string_view::npos;
        std::string_view Text() const { return {buffer.data(), buffer.size()}; }
        bool ReadMore();                    // appends the next chunk; false at the end
        void Drop(std::size_t n);           // forgets the first n bytes
    };
    // The rows of one stretch of lines, parsed apart from the data set so
    // stretches can be parsed side by side and appended in file order.
    struct RowBatch {
        SampleColumns nodes;
        int skipped = 0;
        int notNumbers = 0;  // rows read with a value cell that is nan or inf
        std::string firstNotNumber;
        int outOfRange = 0;  // rows whose fraction number lies beyond int
        std::string firstOutOfRange;
        bool ended = false;  // a blank line ended the data
        std::string firstBad;
        std::string lower;
    };
    void ReadRows(ChunkedFile& src, int layout);
    // Appends the rows of whole lines; true when a blank line ended the data.
    bool ReadRowLines(std::string_view rows, int layout, std::vector<RowBatch>& batches, std::string& firstBad);
    // Rows into nodes; the batch gets the counts.
    void ParseRowLines(std::string_view rows, int layout, SampleColumns& nodes, RowBatch& batch) const;
    // *outOfRange (when given) tells a fraction cell holding a whole number
    // beyond int: no fraction number, so the row is read without a mark.
    bool ParseLegacyRow(std::string_view row, int layout, DataSetNode& node, double previousOd,
                        bool* outOfRange = nullptr) const;
    // *notNumber (when given) tells a value cell that was nan or inf, read as
    // a missing value (the ratio's own "nan" marker aside).
    bool ParseFamilyRow(std::string_view row, DataSetNode& node, bool timeBased, bool* notNumber = nullptr,
                        bool* outOfRange = nullptr) const;
    void DetectLegacyDistances(std::string_view rows);
    void DetectMissingPositionsIn(std::string_view rows);
    bool InRange(double position, std::size_t index, double xFrom, double xTo, bool byPosition) const;
    // Lines of the kept header, LF-separated, untrimmed.
    template <typename F>
    void ForEachHeaderLine(F&& f) const;

    SampleColumns m_nodes;
    int m_layout = -1;  // DataFileLayout of the column line; -1 none or export
    bool m_noPositions = false;
    unsigned m_exportRows = 0;  // ExportRowsBit of each kind of export rows held
    int m_sampleCount = 0;
    int m_skippedRows = 0;
    int m_notNumberRows = 0;
    int m_outOfRangeRows = 0;
    bool m_endedEarly = false;
    std::string m_readMessage;
    std::string m_firstNotNumber;  // the first row read with a value that is not a number
    std::string m_firstOutOfRange;  // the first row whose fraction number is beyond int

    // The data file: its path and the header block (every line before the
    // first data row), kept for the header lookups.
    bool m_hasFile = false;
    std::string m_path;
    std::string m_header;
    ChunkedFile* m_source = nullptr;  // only while the constructor reads the file

    std::unique_ptr<RunHeader> m_runHeader;
    std::unique_ptr<Em1Settings> m_em1;
    std::unique_ptr<LedTimingSettings> m_ledTiming;
    std::unique_ptr<StandaloneSettings> m_standalone;
    std::array<std::unique_ptr<FluorLEDEntry>, 2> m_fluor;

    ExportFile* m_exportFile = nullptr;
    int m_exportIndex = 0;

    double m_xGain = 1.0;
    double m_yGain = 1.0;
    double m_yOffset = 0.0;
    double m_xOffset = 0.0;
    double m_xShift = 0.0;
    double m_xShift2 = 0.0;
    double m_volumePerMm = 0.0;
    std::array<double, 6> m_zeros{};
    // Sorted once at the first fraction look-up; dropped when the rows change.
    mutable std::unique_ptr<FractionIndex> m_fractionIndex;
    const FractionIndex& Fractions() const;
};

// The solutions.txt entry (0..3) whose name contains `name`; 1 when none does.
int FindSolutionIndex(const std::string& name, const std::string& folder);
// "...\" and the last three parts of a path with four or more backslashes.
std::string ShortenPath(const std::string& path);
// Detection mode from the first column line found in a file: 0, 2, 3, 4, 1;
// 254 when none, 255 when the file cannot be opened.
inline constexpr DetectionMode kUnknownLayoutMode = static_cast<DetectionMode>(254);
inline constexpr DetectionMode kUnreadableFileMode = static_cast<DetectionMode>(255);
DetectionMode GetDataFileDetectionMode(const std::string& path);

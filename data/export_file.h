#pragma once
// The in-memory document of one export file: up to four data sets with their
// names, sample offsets, display gains and offsets, collection parameters and
// one list of sample rows. Every change rewrites the file at once (atomically)
// unless updates are suspended or writing is disabled.
// Used from the GUI thread only.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/em1_settings.h"
#include "data/export_file_format.h"
#include "data/led_timing_settings.h"

struct DataSetNode;

// The collection parameters the GRAPH page takes from a document's data set.
struct ExportCollectionParameters {
    double dutyFraction = 0.0;  // A / (A + B) of the duty cycle
    double samplesPerMm = 0.0;
    double scanDistance = 0.0;
    double scanSpeed = 0.0;
    double sampleRate = 0.0;
    int sensitivity = 0;
    double wavelengthA = 0.0;
    double wavelengthB = 0.0;
};

struct ExportFileSet {
    std::optional<std::string> name;
    int sampleOffset = 0;
    double yOffset = 0.0;
    // Gains of 1 unless the file gives others: a file without axis rows must
    // not collapse its data sets.
    double xGain = 1.0;
    double yGain = 1.0;
    int rowCount = 0;
    int sensitivity = 0;
    int sampleInterval = 0;
    int led1OnTime = 0;
    int led2OnTime = 0;
    std::unique_ptr<LedTimingSettings> timing;  // Nivora documents
    std::string dutyCycle;                      // at most 255 characters
    std::string runDate;                        // at most 255 characters
    double samplesPerMm = 0.0;
    double scanSpeed = 0.0;
    double scanDistance = 0.0;
    double startDistance = 0.0;
    double pistonSpeed = 0.0;
    double distancePerFraction = 0.0;
    double samplesPerSecond = 0.0;
    int numberOfFractions = 0;
    int typeOfStart = 0;
    double wavelengthA = 0.0;
    double wavelengthB = 0.0;
    double excitationA = 0.0;
    double excitationB = 0.0;
    double exFilterA[2] = {0.0, 0.0};
    double exFilterB[2] = {0.0, 0.0};
    double emFilterA[2] = {0.0, 0.0};
    double emFilterB[2] = {0.0, 0.0};
    double runTimeMinutes = 0.0;
    double flowRate = 0.0;
    double volumePerFraction = 0.0;
    double tubingLength = 0.0;
    double totalDeadVolume = 0.0;
    double sampleVolume = 0.0;
    double runTemperature = 0.0;
    std::optional<std::string> columnSize;  // at most 63 characters
    std::optional<std::string> columnMatrix;
    std::optional<std::string> eluant;
};

struct SulvenarRow {
    double distance = 0.0;
    std::array<double, 4> values{};
};
struct TarvolinRow {
    double distanceA = 0.0;
    std::array<double, 4> valuesA{};
    double distanceB = 0.0;
    std::array<double, 4> valuesB{};
};
struct MorvestaRow {
    int sampleNumber = 0;
    std::array<double, 4> values{};
};
struct NivoraRow {
    double x = 0.0;  // mm; time x 0.2 in a time-based document
    std::array<double, 4> absA{};
    std::array<double, 4> absB{};
    std::array<double, 4> fluor1{};
    std::array<double, 4> fluor2{};
    double time = 0.0;
    double volume = 0.0;
};

class ExportFile {
public:
    // Reads `text` (the file after its banner line, disk or memory line ends)
    // with the reader of `format`; `path` is where the document rewrites itself.
    ExportFile(int format, const std::string& path, std::string_view text);
    ~ExportFile();
    ExportFile(const ExportFile&) = delete;
    ExportFile& operator=(const ExportFile&) = delete;

    bool GetReadResult() const { return m_readResult; }
    // After a successful read: which rows held values that could not be read
    // (not numbers, not finite, out of range) and were skipped or left with
    // those values missing; empty when every row was readable.
    const std::string& GetReadMessage() const { return m_readMessage; }
    int GetFormat() const { return m_format; }
    const std::string& GetFilePath() const { return m_path; }
    std::string GetDataSetName(int i) const;
    int GetDataSetCount() const { return m_count; }
    int GetRowCount(int i) const;
    int GetSampleOffset(int i) const;
    int GetDetectionMode() const { return m_detectionMode; }
    bool IsTimeBased() const { return m_timeBased; }
    double GetXGain(int i) const;
    double GetYGain(int i) const;
    double GetYOffset(int i) const;
    bool HasSulvenarRows() const { return !m_sulvenarRows.empty(); }
    bool HasTarvolinRows() const { return !m_tarvolinRows.empty(); }
    bool HasMorvestaRows() const { return !m_morvestaRows.empty(); }
    bool HasNivoraRows() const { return !m_nivoraRows.empty(); }
    const ExportFileSet& GetSet(int i) const { return m_sets[static_cast<std::size_t>(i < 0 || i > 3 ? 0 : i)]; }

    // Changes that rewrite the file. Each returns the write's result (false
    // too when nothing was written because updates are suspended).
    bool SetSampleOffset(int samples, int i);
    bool SetXGain(double gain, int i);
    bool SetYGain(double gain, int i);
    bool SetYOffset(double od, int i);
    bool AddDataFile(const std::string& path);
    bool RemoveDataSet(int i);
    void SuspendUpdates() { m_suspended = true; }
    bool ResumeUpdates();
    void EnableWriting(bool enable) { m_writingEnabled = enable; }
    // Rewrites the whole file through an atomic replace: a failure leaves the
    // previous file intact. False with writing disabled, without rows, or on
    // a failed write (GetWriteError tells why).
    bool Write();
    const std::string& GetWriteError() const { return m_writeError; }
    // Called with the message of every failed write (the GRAPH page shows it).
    static void SetWriteFailureNotifier(std::function<void(const std::string&)> notifier);
    // The text Write would put on disk (memory line ends); empty without rows.
    std::string Render() const;

    // For the data set built from data set i.
    bool GetSample(DataSetNode& node, int r, int i) const;
    bool GetEm1Settings(int i, Em1Settings& out) const;
    bool GetLedTiming(int i, LedTimingSettings& out) const;
    void GetCollectionParameters(int i, ExportCollectionParameters& out) const;

    // Splits the exported-names line into the data-set names; returns the count.
    int ParseExportedNames(std::string_view text);

private:
    bool ReadTarvolinHeader();
    bool ReadNivoraHeader();
    bool ReadMorvestaHeader();
    bool ReadSulvenarHeader();
    bool ReadCommonStart(bool createTiming);
    void ReadAxisRows();
    // One labelled row into a field of every data set; false when absent.
    bool ReadInts(std::string_view label, int ExportFileSet::*field);
    bool ReadDoubles(std::string_view label, double ExportFileSet::*field);
    bool ReadTexts(std::string_view label, std::string ExportFileSet::*field);
    template <typename F>
    void ForEachSet(F&& f) {
        for (std::size_t k = 0; k < m_sets.size(); ++k) f(m_sets[k], k);
    }
    bool ReadIntRow(std::string_view label, std::array<int, 4>& out) const;
    bool ReadDoubleRow(std::string_view label, std::array<double, 4>& out) const;
    bool ReadTextRow(std::string_view label, std::array<std::string, 4>& out, std::size_t maxChars) const;
    void ReadSampleOffsets();
    void ReadWavelengthMode(bool nivora);
    void ReadFluorescenceRows();
    void ReadFplcRows();
    bool ReadTarvolinRows();
    bool ReadNivoraRows();
    bool ReadMorvestaRows();
    bool ReadSulvenarRows();
    bool RowOrderOk(int r) const;
    // Notes a row line with a cell that could not be read.
    void NoteUnreadableRow(std::string_view line);
    void FinishReadMessage();
    bool ApplyChange();
    std::string RenderSulvenar() const;
    std::string RenderTarvolin() const;
    std::string RenderMorvesta() const;
    std::string RenderNivora() const;
    std::string RenderSkeleton(const char* banner, const char* namesLabel) const;

    static std::function<void(const std::string&)>& WriteFailureNotifier();

    int m_format = 0;
    std::string m_path;
    std::string m_text;  // the file's text while reading
    std::vector<std::string_view> m_lines;  // the file's lines while reading
    std::size_t m_cursor = 0;               // next line of the sequential reads
    bool m_readResult = false;
    bool m_timeBased = false;
    bool m_suspended = false;
    bool m_writingEnabled = true;
    int m_detectionMode = 0;
    int m_count = 0;
    std::string m_writeError;
    int m_unreadableRows = 0;
    std::string m_firstUnreadableRow;
    std::string m_readMessage;
    std::array<ExportFileSet, 4> m_sets;
    std::vector<SulvenarRow> m_sulvenarRows;
    std::vector<TarvolinRow> m_tarvolinRows;
    std::vector<MorvestaRow> m_morvestaRows;
    std::vector<NivoraRow> m_nivoraRows;
};

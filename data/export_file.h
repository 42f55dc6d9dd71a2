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
#include "data/export_content.h"
#include "data/export_layout.h"
#include "data/export_file_format.h"
#include "shell/detection_modes.h"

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
    int GetDataSetCount() const { return m_doc.count; }
    int GetRowCount(int i) const;
    int GetSampleOffset(int i) const;
    DetectionMode GetDetectionMode() const { return m_doc.detectionMode; }
    bool IsTimeBased() const { return m_doc.timeBased; }
    double GetXGain(int i) const;
    double GetYGain(int i) const;
    double GetYOffset(int i) const;
    bool HasSulvenarRows() const { return !m_doc.sulvenarRows.empty(); }
    bool HasTarvolinRows() const { return !m_doc.tarvolinRows.empty(); }
    bool HasMorvestaRows() const { return !m_doc.morvestaRows.empty(); }
    bool HasNivoraRows() const { return !m_doc.nivoraRows.empty(); }
    const ExportFileSet& GetSet(int i) const { return m_doc.sets[static_cast<std::size_t>(i < 0 || i > 3 ? 0 : i)]; }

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
    // Reads the document in its form through the export table.
    bool ReadDocument(ExportForm form);
    bool ReadCommonStart(bool createTiming);
    void ReadSampleOffsets();
    void ReadWavelengthMode(bool nivora);
    bool ReadTarvolinRows();
    bool ReadNivoraRows();
    bool ReadMorvestaRows();
    bool ReadSulvenarRows();
    bool RowOrderOk(int r) const;
    // Notes a row line with a cell that could not be read.
    void NoteUnreadableRow(std::string_view line);
    void FinishReadMessage();
    bool ApplyChange();

    static std::function<void(const std::string&)>& WriteFailureNotifier();

    int m_format = 0;
    std::string m_path;
    std::string m_text;  // the file's text while reading
    std::vector<std::string_view> m_lines;  // the file's lines while reading
    std::size_t m_cursor = 0;               // next line of the sequential reads
    bool m_readResult = false;
    bool m_suspended = false;
    bool m_writingEnabled = true;
    std::string m_writeError;
    int m_unreadableRows = 0;
    std::string m_firstUnreadableRow;
    std::string m_readMessage;
    ExportContent m_doc;
};

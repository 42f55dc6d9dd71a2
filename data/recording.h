#pragma once
// A recording: the part of a run whose samples end up in a data file. Every
// recorded sample becomes a TempFileRecord kept in memory and written to the
// temp file (TEMP/tempFile....csv) within a second; the run is then saved as
// a data file or ended, leaving the temp file for Rescue Lost Data.
//
// The acquisition session owns one Recording and forwards its recording
// operations to it. Reader threads call WriteSampleToTempFile; the GUI thread
// starts, saves and ends. Messages are shown after the recording's lock is
// released, so a reader never waits for a message box.
//
// Failures never lose rows: a temp file that cannot be written (full disk, a
// vanished folder) is reported once, and the rows stay in memory so the run
// can be saved elsewhere; a data file that cannot be written leaves the
// recording as it was.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "data/recording_host.h"
#include "data/run_settings.h"
#include "data/sample_record.h"
#include "data/temp_file_record.h"
#include "shell/line_problem.h"

class CTempFile;

class Recording {
public:
    // The longest wait for the recording's lock; a reader that cannot get it
    // in time drops the sample rather than stall (counted in DroppedSamples).
    static constexpr int kLockWaitMs = 5000;

    explicit Recording(RecordingHost& host);
    // Writes the pending rows and closes the temp file, which stays on disk.
    // Owners call EndRecording first to have it cleaned of duplicates.
    ~Recording();
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    // The temp file's name for a start time: "tempFile%d%d%d%d%d%d.csv" (no
    // leading zeros) in "<start folder>/TEMP", which is created when missing.
    // The file itself gets a suffix when the name is taken (Create).
    static std::string TempFilePath(const std::string& startFolder, const platform::LocalTime& start);

    // Creates the temp file (never over an existing one) and writes the
    // header block with the run header (which sets its volume per mm). False
    // when it cannot be created; no recording runs then. Its errors go to
    // the host's queue, to be shown after START. run: the settings frozen at
    // START, which every row of the run follows; the header copy and the dead
    // volume are taken again after the header block. Without run, the host's
    // answers now.
    bool StartRecording(const std::string& tempPath, RunHeader* header, RunSettings run);
    bool StartRecording(const std::string& tempPath, RunHeader* header);
    // The settings of the run being recorded; null when none is.
    std::shared_ptr<const RunSettings> FrozenSettings() const;
    // Replaces them with a changed copy (the session, right after the start,
    // for what follows from the header block); nothing when none is recorded.
    void ChangeFrozenSettings(const std::function<void(RunSettings&)>& change);
    // Records one sample (either reader thread).
    // The sample carries back its event flag: 1 where a new fraction begins.
    void WriteSampleToTempFile(SampleRecord& sample) { sample.mark = Record(sample, false); }
    void WriteSampleToTempFile(SampleRecord&& sample) { Record(sample, false); }
    // Records one of the run's final rows (the run end writes them after
    // closing the last fraction). Their marks are the run end's, never a
    // first fraction boundary to align the file at. True when the row
    // carries a fraction mark (the live list marks the same sample).
    // deadVolume: the row is the dead volume's fraction the run end added;
    // only then does a save write the last row as that fraction ("A").
    bool AddSample(const SampleRecord& sample, bool deadVolume = false) {
        SampleRecord row = sample;
        row.mark = 0;
        return Record(row, true, deadVolume) > 0;
    }
    // Writes the data file (banner, header block, rows, duplicates removed)
    // and deletes the temp file. False when nothing was saved; a failed save
    // leaves the recording running.
    bool SaveDataFile(const std::string& path);
    // Ends the recording; the temp file stays, cleaned of duplicate samples.
    void EndRecording();
    // The same, but only when the temp file takes every row: rows it cannot
    // take (full disk) would be lost, so the recording is left as it is and
    // *why tells how many rows are held and where (false then).
    bool EndRecordingWhenWritten(std::string* why);
    // Rewrites a data or temp file without rows whose position does not
    // advance (distance runs only).
    void RemoveDuplicateSamples(const std::string& path);
    // Marks moved back by the offset, for the buffered writers.
    std::vector<int> MergeFractionMarks(const std::vector<int>& marks, const std::vector<double>& positions,
                                        double offset);

    bool IsRecording();
    std::string GetTempFilePath();
    std::string GetLastRecordingPath();
    int GetRowCount();
    std::vector<TempFileRecord> GetRows();
    long long DroppedSamples();
    // The temp file's bytes with every pending row written first (Save Graph
    // Data As while recording); rows a full disk holds back are added from
    // memory. False when there is no temp file.
    bool CopyTempFile(std::string& bytes);

    // The row steps of a save, on a list of rows.
    // Moves marks (at least lowestMark, or event marks) back by shift onto an
    // earlier row; the last row takes no part with excludeLast. `grid` gives
    // the boundaries the marks stand for, where known.
    static void ShiftMarks(std::vector<TempFileRecord>& rows, double shift, int lowestMark, bool excludeLast,
                           const FractionGrid* grid = nullptr);
    // The fraction boundaries of a distance run with a collector, in its
    // rows' positions (as the event marker sets its marks).
    static std::optional<FractionGrid> BoundaryGrid(const RunSettings& run);
    static void AlignRowsAtFirstMark(std::vector<TempFileRecord>& rows);
    // positionColumn: index of P among the value columns.
    static void AlignRowsAtMeniscus(std::vector<TempFileRecord>& rows, int positionColumn);
    // The same, leaving the rows before the new start in the list: the
    // index where the aligned rows begin (0 when nothing was aligned).
    static size_t AlignFromFirstMark(std::vector<TempFileRecord>& rows);
    static size_t AlignFromMeniscus(std::vector<TempFileRecord>& rows, int positionColumn,
                                    std::vector<std::pair<size_t, double>>* oldValues = nullptr);
    // The session's duplicate removal on a file's memory text; nothing with
    // the error text when the text has no distance column line.
    static std::optional<std::string> RemoveDuplicateRows(std::string_view text);
    // Which marks a save moves back by the dead volume: 0 and up when the run
    // starts at a slow start point (its first boundary is the "0" mark) or
    // after a start distance in meniscus mode, else 1 and up.
    static int LowestShiftedMark(const RunSettings& run);
    // The temp file's line after its banner that tells Rescue Lost Data how
    // far its marks lie behind their rows: the temp file writes each mark
    // where the collector got it, and the rows it belongs to may be on disk
    // already.
    static std::string MarkShiftLine(double shift, int lowestMark, const std::optional<FractionGrid>& grid);
    static bool HasMarkShiftLine(std::string_view text);
    // A temp file's text with the rows and marks a save of the run writes:
    // the marks moved back as a save moves them (the mark shift line taken
    // out), and in a distance run the rows whose written position does not
    // advance left out. Text without a distance column line (older temp
    // files, time-based runs) comes back unchanged. A row whose fraction cell
    // holds a number that is no fraction number (beyond int) keeps no mark:
    // its fraction cells are written empty and its line (of the temp file)
    // goes into *problems when given.
    static std::string PlaceTempFileMarks(std::string_view text, std::vector<LineProblem>* problems = nullptr);
    // The marks moved as the buffered writers move them.
    static std::vector<int> MergeMarks(const std::vector<int>& marks, const std::vector<double>& positions,
                                       double offset, bool excludeLast);

private:
    // The sample's event flag as recorded (its own when not recorded).
    int Record(SampleRecord sample, bool finalRow, bool deadVolume = false);
    // A save writes the last row as the dead volume's fraction: the user's
    // choice asks for it and the run end added that row.
    bool LastRowIsDeadVolume();
    // What the preparation of a save changed in the rows, to put back when
    // the file cannot be written.
    struct MarkState {
        int32_t mark;
        bool marked;
        double fractionVolume;
    };
    struct SaveUndo {
        std::vector<double> positions;
        std::vector<MarkState> markStates;
        std::vector<std::pair<size_t, double>> positionValues;
        int positionColumn = 0;
    };
    // The rows of the data file, prepared in place (marks shifted, rows
    // aligned): the index of its first row. rows_ is not copied: a million
    // rows would double the recording's memory for the save.
    size_t PrepareRows(const RunSettings& run, SaveUndo& undo);
    void UndoPrepare(const SaveUndo& undo);
    void SetFrozen(std::shared_ptr<const RunSettings> run);
    void StartFlusher();
    void StopFlusher();
    void FlushLoop(std::stop_token stop);
    void NoteWriteError(std::vector<std::string>& errors);
    void EndLocked(std::vector<std::string>& errors, std::string& cleanPath);
    void ShowErrors(const std::vector<std::string>& errors);

    RecordingHost& host_;
    // The run's settings; its own lock, as readers take it per sample.
    mutable std::mutex runMutex_;
    std::shared_ptr<const RunSettings> run_;
    std::mutex mutex_;
    std::unique_ptr<CTempFile> tempFile_;
    // Written under mutex_, read without it: IsRecording is asked on the
    // GUI thread and per sample.
    std::atomic<bool> recording_{false};
    std::vector<TempFileRecord> rows_;
    int rowCount_ = 0;
    size_t finalRows_ = SIZE_MAX;  // index of the first final row; SIZE_MAX: none yet
    bool deadVolumeRow_ = false;   // the last row is the dead volume's fraction
    std::string headerBody_;  // header block lines after the banner
    std::string lastRecordingPath_;
    bool writeErrorReported_ = false;
    std::atomic<long long> droppedSamples_{0};

    std::mutex flusherMutex_;
    std::condition_variable_any flusherWake_;
    std::jthread flusher_;
};

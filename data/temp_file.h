#pragma once
// The temp file of a running recording (TEMP/tempFile....csv): the header
// block, then one line per recorded row, appended in bursts so that a crash
// loses at most the rows of the last second. Rescue Lost Data turns a temp
// file left behind into a data file.
//
// Rows wait in a pending list so that a fraction mark can still be moved back
// by the dead-volume distance onto an earlier row; the list is written at each
// fraction boundary and at the latest one second after its oldest row arrived.
// Every burst is synced to disk. A burst that cannot be written (full disk) is
// cut back off the file, so the file always ends with a whole line; its rows
// (and a header block that could not be written) stay pending and are tried
// again, in order, until space returns.
//
// Not thread-safe: the recording's lock guards it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/temp_file_record.h"
#include "shell/detection_modes.h"

class CTempFile {
public:
    static constexpr uint32_t kMaxPendingMs = 1000;

    // markOffset: distance by which a fraction mark moves back (0: marks stay).
    // The channel switches choose the row form of dual UV OD runs.
    CTempFile(double markOffset, DetectionMode detectionMode, bool channelAOff = false, bool channelBOff = false);
    // Writes the pending rows.
    ~CTempFile();
    CTempFile(const CTempFile&) = delete;
    CTempFile& operator=(const CTempFile&) = delete;

    // Creates the file, never replacing an existing one: when the name is
    // taken, "_2", "_3", ... is added before the extension. False when no
    // file could be created.
    bool Create(const std::string& path);
    bool IsOpen() const { return open_; }
    const std::string& GetFilePath() const { return path_; }
    DetectionMode GetDetectionMode() const { return mode_; }

    // Appends memory text (LF line ends) at once and syncs it; text that
    // cannot be written is held and goes first with the next flush.
    bool WriteText(std::string_view text);
    // Stores a copy of the row; a fraction boundary writes the pending rows
    // (after moving its mark back), so does a row arriving a second after the
    // oldest pending one. The mode argument is the caller's; rows are written
    // in the mode fixed at construction.
    void AddRecord(const TempFileRecord& row, DetectionMode detectionMode);
    // Writes the pending rows; false (rows kept) when the write failed.
    bool Flush();
    // Writes the pending rows when the oldest has waited a second.
    bool FlushIfDue();
    // Drops the pending rows without writing them.
    void FreeRecords() { pending_.clear(); }
    size_t PendingCount() const { return pending_.size(); }
    // What is not on disk yet (memory text): held text, then the pending rows.
    std::string UnwrittenText() const;
    // Reason of the last failed write; empty when the last write succeeded.
    const std::string& LastError() const { return lastError_; }

    // One temp-file line (with its line end): the value columns, then the
    // mark ("R" for the run start, "M" for an event mark) and its volume.
    static void AppendRow(std::string& out, const TempFileRecord& row, const TempFileColumns& columns);
    // Index of the row nearest to target: scanning from the first row, stop at
    // the first row beyond the target that is no nearer than the best so far.
    // Rows before the last position zero at or before `last` (the zero set at
    // the meniscus) are not searched: they are no place for a later mark, and
    // a save cuts them off.
    static size_t NearestRow(const std::vector<TempFileRecord>& rows, double target, size_t last);
    // The first row a search up to `last` may use: the meniscus zero's row.
    static size_t SearchStart(const std::vector<TempFileRecord>& rows, size_t last);
    // Where the mark of row `source` moves when moved back by `shift`: a
    // fraction mark to the first row at or past its boundary less the shift
    // when `grid` gives the boundary passed since the row before, else to the
    // first row past the boundary's earliest place (the row before the mark
    // less the shift); an event mark to the nearest row; past rows that
    // already carry a mark (two fractions never share a row, or one would be
    // lost). `source` when none is free.
    static size_t MarkTargetRow(const std::vector<TempFileRecord>& rows, double shift, size_t source,
                                const FractionGrid* grid = nullptr);

private:
    bool Append(const std::string& memoryText);

    double markOffset_;
    DetectionMode mode_;
    TempFileColumns columns_;
    std::vector<TempFileRecord> pending_;
    std::string held_;  // text whose write failed; it precedes the pending rows
    uint32_t oldestPendingMs_ = 0;
    std::string path_;
    bool open_ = false;
    std::string lastError_;
};

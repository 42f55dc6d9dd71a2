#include "data/recording.h"

#include <algorithm>
#include <chrono>
#include <span>
#include <cmath>

#include "data/data_file_format.h"
#include "data/data_file_writer.h"
#include "data/temp_file.h"
#include "data/text_fields.h"
#include "platform/c_locale.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "shell/file_utils.h"
#include "shell/name_check.h"
#include "shell/temp_data_files.h"
#include "shell/units.h"

namespace {

using platform::CFormat;

constexpr auto kLockWait = std::chrono::milliseconds(Recording::kLockWaitMs);
constexpr auto kFlushPoll = std::chrono::milliseconds(200);

// Takes the lock within `wait` on the steady clock. Polls try_lock rather
// than a timed lock: contention is rare (a save against a reader), and the
// timed lock's clock wait is invisible to the thread sanitizer of this
// toolchain, which then reports every access under the lock as a race.
bool LockWithin(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!lock.try_lock()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The duplicate removal's column-line search: the first line (of LF-split
// text) that holds a distance layout's column line, tried in a fixed order.
// Its layout and the index of the line after it; none when no line has one.
struct ColumnLineHit {
    const DataFileLayoutInfo* layout = nullptr;
    int layoutIndex = -1;
    size_t rowsLine = 0;
};
ColumnLineHit FindDistanceColumnLine(const std::vector<std::string_view>& lines) {
    static constexpr int kOrder[] = {0, 1, 4, 6, 5, 2, 3, 7, 8};
    for (size_t i = 0; i < lines.size(); ++i)
        for (int candidate : kOrder) {
            const DataFileLayoutInfo& info = LayoutInfo(static_cast<DataFileLayout>(candidate));
            if (lines[i].find(info.columnLine) != std::string_view::npos) return {&info, candidate, i + 1};
        }
    return {};
}

}  // namespace

Recording::Recording(RecordingHost& host) : host_(host) {}

Recording::~Recording() {
    // No host calls here: the owner may already be half destroyed. Its own
    // destructor ends the recording (EndRecording) to clean the temp file.
    StopFlusher();
    tempFile_.reset();
}

std::string Recording::TempFilePath(const std::string& startFolder, const platform::LocalTime& t) {
    const std::string folder = GetTempFolder(startFolder);
    platform::MakeFolders(folder);
    return platform::JoinPath(folder, CFormat("tempFile%d%d%d%d%d%d.csv", t.year, t.month, t.day, t.hour, t.minute,
                                              t.second));
}

void Recording::ShowErrors(const std::vector<std::string>& errors) {
    for (const std::string& text : errors) host_.ShowMessage("Error", text, kMessageIconError);
}

void Recording::NoteWriteError(std::vector<std::string>& errors) {
    if (!tempFile_ || tempFile_->LastError().empty() || writeErrorReported_) return;
    writeErrorReported_ = true;
    errors.push_back(CFormat("Error, unable to write to file: %s. The run so far is kept in memory; "
                             "save it to another folder.",
                             tempFile_->GetFilePath().c_str()));
}

bool Recording::StartRecording(const std::string& tempPath, RunHeader* header) {
    RunSettings run;
    run.detectionMode = host_.GetDetectionMode();
    run.timeBased = host_.IsTimeBasedRun();
    run.header = host_.RunHeaderSnapshot();
    run.markerParameters = host_.GetRunParameters();
    if (run.markerParameters) run.deadVolumeDistance = host_.GetDeadVolumeDistance();
    return StartRecording(tempPath, header, std::move(run));
}

std::shared_ptr<const RunSettings> Recording::FrozenSettings() const {
    std::lock_guard<std::mutex> lock(runMutex_);
    return run_;
}

void Recording::ChangeFrozenSettings(const std::function<void(RunSettings&)>& change) {
    std::lock_guard<std::mutex> lock(runMutex_);
    if (!run_) return;
    auto next = std::make_shared<RunSettings>(*run_);
    change(*next);
    run_ = std::move(next);
}

void Recording::SetFrozen(std::shared_ptr<const RunSettings> run) {
    std::lock_guard<std::mutex> lock(runMutex_);
    run_ = std::move(run);
}

bool Recording::StartRecording(const std::string& tempPath, RunHeader* header, RunSettings run) {
    // What the header needs is gathered before the lock: the host may take
    // the session's lock, which comes before this one.
    const DetectionMode mode = run.detectionMode;
    const bool chanAOff = run.ChannelAOff();
    const bool chanBOff = run.ChannelBOff();
    // Marks move among rows whose positions are volumes in a time-based run,
    // so the shift is the dead volume's volume there.
    double markOffset = 0.0;
    if (const std::optional<Em1Settings>& marker = run.markerParameters) {
        markOffset = run.deadVolumeDistance;
        if (run.timeBased) markOffset = DistanceToVolume(markOffset, marker->speed, marker->flow_rate);
    }
    // A distance run's temp file keeps each mark where it arrived and names
    // the shift for Rescue Lost Data: moving a mark back among the rows not
    // yet written would move it only a part of the way.
    const bool shiftOnRescue = markOffset != 0.0 && !run.timeBased && header != nullptr;
    const int lowestMark = LowestShiftedMark(run);
    HeaderBlockContext context = host_.GetHeaderContext();
    // The header's date and time are the run's: the page's summary shows the
    // same moment as the file.
    if (!context.now) context.now = platform::Now();

    StopFlusher();
    std::vector<std::string> errors;
    std::string previousTemp;
    bool started = false;
    {
        std::unique_lock lock(mutex_, std::defer_lock);
        if (!LockWithin(lock, kLockWait)) {
            host_.QueueErrorMessage(CFormat("Error, unable to open file: %s", tempPath.c_str()));
            return false;
        }
        SetFrozen(nullptr);
        if (recording_) {
            // A recording still running ends here; its temp file stays.
            previousTemp = tempFile_->GetFilePath();
            tempFile_.reset();
            recording_ = false;
        }
        lastRecordingPath_.clear();
        auto file = std::make_unique<CTempFile>(shiftOnRescue ? 0.0 : markOffset, mode, chanAOff, chanBOff);
        rows_.clear();
        finalRows_ = SIZE_MAX;
        deadVolumeRow_ = false;
        host_.NewFractionTracker();
        rowCount_ = 0;
        writeErrorReported_ = false;
        droppedSamples_ = 0;
        if (!file->Create(tempPath)) {
            errors.push_back(CFormat("Error, unable to open file: %s", tempPath.c_str()));
        } else {
            headerBody_.clear();
            if (header != nullptr) {
                const std::string block = WriteHeaderBlock(DataFileName(file->GetFilePath()), *header, context);
                const platform::LocalTime& t = *context.now;
                if (const int64_t when = platform::MakeLocalTime(t.year, t.month, t.day, t.hour, t.minute, t.second))
                    header->runDateTime = when;
                const size_t bannerEnd = block.find('\n');
                if (bannerEnd != std::string::npos) headerBody_ = block.substr(bannerEnd + 1);
                std::string text = block;
                if (shiftOnRescue && bannerEnd != std::string::npos)
                    text.insert(bannerEnd + 1, MarkShiftLine(markOffset, lowestMark, BoundaryGrid(run)));
                if (!text.empty()) file->WriteText(text);
            }
            tempFile_ = std::move(file);
            NoteWriteError(errors);
            // The header block set the run header's volume per mm: the run
            // keeps the header as written.
            if (header != nullptr) run.header = *header;
            SetFrozen(std::make_shared<const RunSettings>(std::move(run)));
            recording_ = true;
            started = true;
        }
    }
    // Told once START is done, not here: the piston is already going, and a
    // box held up here would hold the readers, and the run's clock, with it.
    for (const std::string& text : errors) host_.QueueErrorMessage(text);
    if (!previousTemp.empty()) RemoveDuplicateSamples(previousTemp);
    if (started) StartFlusher();
    return started;
}

bool Recording::LastRowIsDeadVolume() { return deadVolumeRow_ && host_.RecoverDeadVolume(); }

int Recording::Record(SampleRecord s, bool finalRow, bool deadVolume) {
    const std::shared_ptr<const RunSettings> run = FrozenSettings();
    if (!run) return s.mark;
    const DetectionMode mode = run->detectionMode;
    const bool timeBased = run->timeBased;
    double dead = 0.0, flow = 0.0, speed = 0.0;
    if (const std::optional<Em1Settings>& marker = run->markerParameters) {
        dead = run->deadVolumeDistance;
        flow = marker->flow_rate;
        speed = marker->speed;
        // A time-based run has no start distance.
        if (!timeBased && marker->start_dist > 0.0 && marker->start_dist > s[kSlotPosition]) return s.mark;
    }
    const bool chanAOff = run->ChannelAOff();
    const bool chanBOff = run->ChannelBOff();

    std::unique_lock lock(mutex_, std::defer_lock);
    if (!LockWithin(lock, kLockWait)) {
        if (droppedSamples_++ == 0)
            host_.QueueErrorMessage("Error, the recording was busy for too long; samples could not be recorded.");
        return s.mark;
    }
    if (!recording_) return s.mark;

    int mark = -1;
    double fractionVolume = 0.0;
    if (host_.HasFractionTracker()) {
        int number = 0;
        double volume = 0.0;
        if (host_.TakeNewFraction(s[kSlotPosition], number, volume)) {
            s.mark = 1;
            mark = number;
            fractionVolume = volume;
            if (mark == 1 && timeBased) fractionVolume = DistanceToVolume(s[kSlotPosition] - dead, speed, flow);
        } else {
            s.mark = 0;
        }
    }

    TempFileRecord row;
    const TempFileColumns columns = TempFileColumnsFor(mode, chanAOff, chanBOff);
    const double p = timeBased ? DistanceToVolume(s[kSlotPosition], speed, flow) : s[kSlotPosition];
    for (int i = 0; i < columns.count; ++i) {
        const int slot = columns.slot[static_cast<size_t>(i)];
        row.values[static_cast<size_t>(i)] = slot == TempFileColumns::kPositionColumn ? p : s[slot];
    }
    row.position = p;
    if (mark >= 0) {
        row.mark = mark;
        row.fractionVolume = fractionVolume;
        row.marked = true;
    }
    if (finalRow && finalRows_ == SIZE_MAX) finalRows_ = rows_.size();
    rows_.push_back(row);
    deadVolumeRow_ = deadVolume;
    std::vector<std::string> errors;
    if (tempFile_) {
        tempFile_->AddRecord(row, mode);
        NoteWriteError(errors);
    }
    ++rowCount_;
    for (const std::string& text : errors) host_.QueueErrorMessage(text);
    return s.mark;
}

size_t Recording::PrepareRows(const RunSettings& settings, SaveUndo& undo) {
    const RunHeader* header = settings.header ? &*settings.header : nullptr;
    std::vector<TempFileRecord>& rows = rows_;
    undo.positions.resize(rows.size());
    undo.markStates.resize(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        undo.positions[i] = rows[i].position;
        undo.markStates[i] = {rows[i].mark, rows[i].marked, rows[i].fractionVolume};
    }
    // Only a fraction boundary the run passed gives the file its start; the
    // run end's own mark (on a final row, before the shift moves it back)
    // would cut everything before it away, e.g. in a run without marks.
    const size_t beforeEnd = std::min(finalRows_, rows.size());
    const bool boundary = std::any_of(rows.begin(), rows.begin() + static_cast<long>(beforeEnd),
                                      [](const TempFileRecord& r) { return r.mark >= 0; });
    const bool timeBased = settings.timeBased;
    if (const std::optional<Em1Settings>& run = settings.markerParameters) {
        double shift = settings.deadVolumeDistance;
        if (timeBased) shift = DistanceToVolume(shift, run->speed, run->flow_rate);
        const std::optional<FractionGrid> grid = BoundaryGrid(settings);
        if (shift != 0.0)
            ShiftMarks(rows, shift, LowestShiftedMark(settings), LastRowIsDeadVolume(), grid ? &*grid : nullptr);
    }
    if (header != nullptr) {
        if (header->start_recording_when == 2) {
            const TempFileColumns columns =
                TempFileColumnsFor(settings.detectionMode, header->dontuse_dual_chanA, header->dontuse_dual_chanB);
            undo.positionColumn = columns.positionIndex;
            return AlignFromMeniscus(rows, columns.positionIndex, &undo.positionValues);
        }
        if (boundary) return AlignFromFirstMark(rows);
    }
    return 0;
}

void Recording::UndoPrepare(const SaveUndo& undo) {
    for (size_t i = 0; i < rows_.size() && i < undo.positions.size(); ++i) {
        rows_[i].position = undo.positions[i];
        rows_[i].mark = undo.markStates[i].mark;
        rows_[i].fractionVolume = undo.markStates[i].fractionVolume;
        rows_[i].marked = undo.markStates[i].marked;
    }
    for (const auto& [i, v] : undo.positionValues)
        if (i < rows_.size()) rows_[i].values[static_cast<size_t>(undo.positionColumn)] = v;
}

bool Recording::SaveDataFile(const std::string& path) {
    const std::shared_ptr<const RunSettings> settings = FrozenSettings();
    if (!settings) return false;
    const std::optional<RunHeader>& header = settings->header;
    const bool timeBased = settings->timeBased;
    const DetectionMode mode = settings->detectionMode;
    const double flow = settings->markerParameters ? settings->markerParameters->flow_rate : 0.0;

    // The file name was typed in the save dialog.
    if (!CheckTypedName(GetFileNamePart(path))) {
        ShowErrors({CFormat("Error, unable to create file: %s", path.c_str())});
        return false;
    }
    std::vector<std::string> errors;
    bool saved = false;
    {
        std::unique_lock lock(mutex_, std::defer_lock);
        if (!LockWithin(lock, kLockWait)) {
            ShowErrors({CFormat("Error, unable to create file: %s", path.c_str())});
            return false;
        }
        if (!recording_) return false;
        const bool recover = LastRowIsDeadVolume();
        SaveUndo undo;
        const size_t first = PrepareRows(*settings, undo);
        std::span<const TempFileRecord> rows(rows_.data() + first, rows_.size() - first);
        // The run end wrote the last sample again as its closing row. A
        // time-based file has no duplicate removal after it: the sample is
        // written once, with the mark either copy carries.
        const TempFileRecord* closing = nullptr;
        if (timeBased && rows.size() >= 2 && rows_.size() - 1 >= finalRows_) {
            const TempFileRecord& copy = rows[rows.size() - 1];
            const TempFileRecord& sample = rows[rows.size() - 2];
            if (copy.position == sample.position && copy.values == sample.values && !(copy.marked && sample.marked)) {
                closing = copy.marked ? &copy : &sample;
                rows = rows.first(rows.size() - 2);
            }
        }
        std::string text = BannerLine(path) + headerBody_;
        // Duplicates go while the values are still numbers when the header
        // ends in the column line the duplicate removal would find for these
        // rows; otherwise the rows are written whole and the text cleaned.
        bool cleanText = !timeBased;
        if (header) {
            const int layout = RunLayout(mode, timeBased, *header);
            if (cleanText && text.find('\r') == std::string::npos && !text.empty() && text.back() == '\n') {
                const std::vector<std::string_view> lines = text_fields::Lines(text);
                const ColumnLineHit hit = FindDistanceColumnLine(lines);
                cleanText = !(hit.layoutIndex == layout && hit.rowsLine == lines.size());
            }
            AppendRecordingRows(text, rows, layout, flow, recover && !closing, !timeBased && !cleanText);
            if (closing) AppendRecordingRows(text, std::span(closing, 1), layout, flow, recover);
        }
        if (cleanText) {
            if (std::optional<std::string> cleaned = RemoveDuplicateRows(text))
                text = std::move(*cleaned);
            else
                errors.push_back(CFormat("Unable to find valid data header in file: %s", path.c_str()));
        }
        std::string reason;
        if (!platform::AtomicReplace(path, platform::ToDiskText(text), &reason)) {
            errors.assign({CFormat("Error, unable to create file: %s", path.c_str())});
            UndoPrepare(undo);  // the recording goes on as it was
        } else {
            const std::string tempPath = tempFile_ ? tempFile_->GetFilePath() : std::string();
            tempFile_.reset();
            if (!tempPath.empty()) platform::RemoveFile(tempPath);
            recording_ = false;
            SetFrozen(nullptr);
            rows_.erase(rows_.begin(), rows_.begin() + static_cast<long>(first));
            rowCount_ = 0;
            lastRecordingPath_ = path;
            saved = true;
        }
    }
    if (saved) StopFlusher();
    ShowErrors(errors);
    return saved;
}

void Recording::EndRecording() {
    std::string tempPath;
    {
        std::unique_lock lock(mutex_, std::defer_lock);
        if (!LockWithin(lock, kLockWait)) return;
        if (!recording_) return;
        tempPath = tempFile_ ? tempFile_->GetFilePath() : std::string();
        std::vector<std::string> errors;
        if (tempFile_ && !tempFile_->Flush()) NoteWriteError(errors);
        tempFile_.reset();
        recording_ = false;
        SetFrozen(nullptr);
        rowCount_ = 0;
        lastRecordingPath_ = tempPath;
        for (const std::string& text : errors) host_.QueueErrorMessage(text);
    }
    StopFlusher();
    if (!tempPath.empty()) RemoveDuplicateSamples(tempPath);
}

bool Recording::EndRecordingWhenWritten(std::string* why) {
    {
        std::unique_lock lock(mutex_, std::defer_lock);
        if (!LockWithin(lock, kLockWait)) {
            if (why) *why = "Error, the recording is busy; the run was not ended. Try again.";
            return false;
        }
        if (recording_ && tempFile_ && !tempFile_->Flush()) {
            const std::string unwritten = tempFile_->UnwrittenText();
            const long rows = static_cast<long>(std::count(unwritten.begin(), unwritten.end(), '\n'));
            if (why)
                *why = CFormat("Error, %ld rows of the run could not be written to the temp file %s (%s). They are "
                               "held in memory and would be lost: save the run to another folder, or free disk "
                               "space and answer NO again.",
                               rows, tempFile_->GetFilePath().c_str(), tempFile_->LastError().c_str());
            return false;
        }
    }
    EndRecording();
    return true;
}

void Recording::RemoveDuplicateSamples(const std::string& path) {
    if (host_.IsTimeBasedRun()) return;
    std::string text;
    if (!platform::ReadTextFile(path, text)) {
        ShowErrors({CFormat("Error, unable to remove duplicate samples from file: %s", path.c_str())});
        return;
    }
    // Rows of a temp file whose marks still lie behind them go when Rescue
    // places the marks: a mark may land on a row that repeats a position,
    // and the save keeps that row.
    if (HasMarkShiftLine(text)) return;
    const std::optional<std::string> cleaned = RemoveDuplicateRows(text);
    if (!cleaned) {
        ShowErrors({CFormat("Unable to find valid data header in file: %s", path.c_str())});
        return;
    }
    if (*cleaned == text) return;
    if (!platform::AtomicReplace(path, platform::ToDiskText(*cleaned)))
        ShowErrors({CFormat("Error, unable to remove duplicate samples from file: %s", path.c_str())});
}

std::optional<std::string> Recording::RemoveDuplicateRows(std::string_view text) {
    // A last line without its line end is a row cut short: not a row.
    const std::vector<std::string_view> lines = text_fields::Lines(text.substr(0, text.rfind('\n') + 1));
    const ColumnLineHit hit = FindDistanceColumnLine(lines);
    if (hit.layout == nullptr) return std::nullopt;
    const DataFileLayoutInfo* layout = hit.layout;
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    for (; i < hit.rowsLine; ++i) out.append(lines[i]).push_back('\n');
    const int n = layout->valueColumnCount;
    int positionColumn = 0;
    for (int c = 0; c < n; ++c)
        if (layout->columns[static_cast<size_t>(c)].kind == ColumnKind::Position) positionColumn = c;

    double last = -10000.0;
    std::vector<std::string_view> fields;
    for (; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        fields.clear();
        size_t start = 0;
        while (fields.size() < static_cast<size_t>(n) + 2) {
            const size_t comma = line.find(',', start);
            fields.push_back(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
        if (fields.size() < static_cast<size_t>(n)) continue;
        double position = 0.0;
        bool values = true;
        for (int c = 0; c < n && values; ++c) {
            // A "nan" value cell (the ratio of an O.D. B of 0) is a value the
            // reader takes as missing; the position must be a number.
            const std::string_view field = text_fields::Trim(fields[static_cast<size_t>(c)]);
            const std::optional<double> v =
                c == positionColumn ? text_fields::LeadingNumber(field) : text_fields::LeadingValue(field);
            if (!v) values = false;
            else if (c == positionColumn) position = *v;
        }
        if (!values) continue;
        const bool full = fields.size() >= static_cast<size_t>(n) + 2 &&
                          WholeFractionCells(fields[static_cast<size_t>(n)], fields[static_cast<size_t>(n) + 1]);
        if (!full && !PositionAdvances(position, last)) continue;
        last = position;
        out.append(line).push_back('\n');
    }
    return out;
}

int Recording::LowestShiftedMark(const RunSettings& run) {
    if (!run.header) return 1;
    const int when = run.header->start_recording_when;
    const double start = run.markerParameters ? run.markerParameters->start_dist : 0.0;
    return when == 1 || when == 3 || (when == 2 && start > 0.5) ? 0 : 1;
}

namespace {
constexpr std::string_view kMarkShiftKey = "Fraction marks lie behind their rows by: ";
constexpr std::string_view kBoundariesKey = ", boundaries from ";

// A temp-file fraction cell as a code: a number, 0 for "R" (the run's
// start), -4 for "M", -3 for "A", -1 when empty. A number beyond int is no
// fraction number: nullopt.
std::optional<int> TempFractionCode(std::string_view cell) {
    cell = text_fields::Trim(cell);
    if (cell.empty()) return -1;
    if (cell.front() == 'R') return 0;
    if (cell.front() == 'M') return -4;
    if (cell.front() == 'A') return -3;
    const std::optional<double> n = text_fields::LeadingNumber(cell);
    return n ? platform::IntOf(*n) : std::optional<int>(-1);
}
}  // namespace

std::string Recording::MarkShiftLine(double shift, int lowestMark, const std::optional<FractionGrid>& grid) {
    std::string line = CFormat("%s%.6f mm, from mark %d", std::string(kMarkShiftKey).c_str(), shift, lowestMark);
    if (grid)
        line += CFormat("%s%.6f mm every %.6f mm, %d more", std::string(kBoundariesKey).c_str(), grid->first,
                        grid->step, grid->count);
    return line + "\n";
}

std::optional<FractionGrid> Recording::BoundaryGrid(const RunSettings& run) {
    if (run.timeBased || !run.markerParameters) return std::nullopt;
    const Em1Settings& s = *run.markerParameters;
    if (!(s.fraction_distance > 0.0) || s.num_fractions < 0) return std::nullopt;
    return FractionGrid{s.start_dist + run.deadVolumeDistance, s.fraction_distance, s.num_fractions};
}

bool Recording::HasMarkShiftLine(std::string_view text) {
    const size_t bannerEnd = text.find('\n');
    return bannerEnd != std::string_view::npos && text.substr(bannerEnd + 1, kMarkShiftKey.size()) == kMarkShiftKey &&
           text.find('\n', bannerEnd + 1) != std::string_view::npos;
}

std::string Recording::PlaceTempFileMarks(std::string_view text, std::vector<LineProblem>* problems) {
    double shift = 0.0;
    int lowest = 1;
    std::optional<FractionGrid> grid;
    std::string rest;
    const bool shiftLine = HasMarkShiftLine(text);
    if (shiftLine) {
        const size_t bannerEnd = text.find('\n');
        const size_t lineEnd = text.find('\n', bannerEnd + 1);
        const std::string line(
            text.substr(bannerEnd + 1 + kMarkShiftKey.size(), lineEnd - bannerEnd - 1 - kMarkShiftKey.size()));
        constexpr std::string_view kFromMark = " mm, from mark ";
        if (platform::CScan(line.c_str(), "%lf", &shift) != 1 || !std::isfinite(shift)) shift = 0.0;
        const size_t from = line.find(kFromMark);
        if (from != std::string::npos)
            lowest = platform::CParseInt(std::string_view(line).substr(from + kFromMark.size())).value_or(1);
        // Older temp files name no boundaries: their marks are placed from the rows alone.
        if (const size_t at = line.find(kBoundariesKey); at != std::string::npos) {
            const std::string boundaries = line.substr(at + kBoundariesKey.size());
            FractionGrid g;
            const size_t countAt = boundaries.rfind(", ");
            const std::optional<int> count =
                countAt == std::string::npos ? std::nullopt : platform::CParseInt(boundaries.substr(countAt + 2));
            if (platform::CScan(boundaries.c_str(), "%lf mm every %lf mm", &g.first, &g.step) == 2 && count &&
                std::isfinite(g.first) && std::isfinite(g.step)) {
                g.count = *count;
                grid = g;
            }
        }
        rest = std::string(text.substr(0, bannerEnd + 1));
        rest.append(text.substr(lineEnd + 1));
    } else {
        rest = std::string(text);
    }

    const std::vector<std::string_view> lines = text_fields::Lines(rest);
    const ColumnLineHit hit = FindDistanceColumnLine(lines);
    if (hit.layout == nullptr) return rest;
    // The same lines whole: the text's line ends are LF already, so a CR
    // before one is the line's own and a kept line keeps it.
    std::vector<std::string_view> whole;
    whole.reserve(lines.size());
    for (std::string_view left = rest; whole.size() < lines.size();) {
        const size_t lf = left.find('\n');
        whole.push_back(left.substr(0, lf));
        if (lf == std::string_view::npos) break;
        left.remove_prefix(lf + 1);
    }
    const int n = hit.layout->valueColumnCount;
    int positionColumn = 0;
    for (int c = 0; c < n; ++c)
        if (hit.layout->columns[static_cast<size_t>(c)].kind == ColumnKind::Position) positionColumn = c;

    // The rows with their positions and marks; where each row's fraction
    // cells begin (its n-th comma).
    std::vector<TempFileRecord> rows;
    std::vector<size_t> rowLine, cellsAt;
    std::vector<bool> unusable;  // the fraction cell holds no fraction number
    for (size_t i = hit.rowsLine; i < lines.size(); ++i) {
        const std::string_view row = lines[i];
        std::vector<size_t> commas;
        for (size_t k = 0; k < row.size(); ++k)
            if (row[k] == ',') commas.push_back(k);
        if (commas.size() < static_cast<size_t>(n) + 1) continue;
        const size_t from = positionColumn == 0 ? 0 : commas[static_cast<size_t>(positionColumn) - 1] + 1;
        const std::optional<double> position =
            text_fields::LeadingNumber(text_fields::Trim(row.substr(from, commas[static_cast<size_t>(positionColumn)] - from)));
        if (!position) continue;
        const size_t cells = commas[static_cast<size_t>(n) - 1];
        const size_t volumeAt = commas[static_cast<size_t>(n)];
        TempFileRecord r;
        r.position = *position;
        const std::string_view cell = row.substr(cells + 1, volumeAt - cells - 1);
        const std::optional<int> code = TempFractionCode(cell);
        r.mark = code.value_or(-1);
        r.marked = r.mark >= 0 || r.mark == -4 || r.mark == -3;
        unusable.push_back(!code);
        if (!code && problems) {
            // Lines of the temp file: its mark shift line was taken out above.
            const int line = static_cast<int>(i) + 1 + (shiftLine && i >= 1 ? 1 : 0);
            problems->push_back({line, CFormat("the fraction number %s is out of range; the row was saved without a mark",
                                               std::string(text_fields::Trim(cell)).c_str())});
        }
        r.fractionVolume = text_fields::LeadingNumber(text_fields::Trim(row.substr(volumeAt + 1))).value_or(0.0);
        rows.push_back(r);
        rowLine.push_back(i);
        cellsAt.push_back(cells);
    }
    const std::vector<TempFileRecord> before = rows;
    if (shift > 0.0) ShiftMarks(rows, shift, lowest, false, grid ? &*grid : nullptr);
    // As a save does: the file begins at the first fraction boundary the run
    // passed (the run end's own mark on the last row does not count). A
    // meniscus start keeps its rows: its save re-bases their positions.
    size_t firstKept = 0;
    const bool meniscus = rest.find("Start mode: Meniscus sensing") != std::string::npos;
    const bool boundary = rows.size() >= 2 && std::any_of(before.begin(), before.end() - 1,
                                                          [](const TempFileRecord& r) { return r.mark >= 0; });
    if (shiftLine && !meniscus && boundary &&
        std::any_of(rows.begin(), rows.end(), [](const TempFileRecord& r) { return r.position > 0.0; })) {
        const auto first = std::find_if(rows.begin(), rows.end(), [](const TempFileRecord& r) { return r.mark >= 0; });
        if (first != rows.end()) firstKept = static_cast<size_t>(first - rows.begin());
    }

    // As a save does: a row whose position, as the data file writes it,
    // does not advance goes, unless it closes a fraction (its mark placed).
    // A meniscus start's save begins the rule at the meniscus zero (the
    // rows before it re-based below it), so the kept rows before it are no
    // measure for the rows after it.
    size_t ruleFrom = firstKept;
    if (meniscus)
        for (size_t b = 0; b + 1 < rows.size(); ++b)
            if (rows[b].position > 0.0 && rows[b + 1].position == 0.0) {
                ruleFrom = b + 1;
                break;
            }
    const ColumnKind positionKind = hit.layout->columns[static_cast<size_t>(positionColumn)].kind;
    std::vector<bool> dropped(rows.size(), false);
    double last = -10000.0;
    std::string field;
    for (size_t k = ruleFrom; k < rows.size(); ++k) {
        field.clear();
        AppendValueField(field, positionKind, rows[k].position, hit.layout->timeBased);
        const double written = text_fields::LeadingNumber(field).value_or(rows[k].position);
        if (rows[k].mark < 0 && !PositionAdvances(written, last)) {
            dropped[k] = true;
            continue;
        }
        last = written;
    }

    std::string out;
    out.reserve(rest.size() + 64);
    size_t next = 0;  // the next row that may have changed
    for (size_t i = 0; i < lines.size(); ++i) {
        while (next < rowLine.size() && rowLine[next] < i) ++next;
        const bool isRow = next < rowLine.size() && rowLine[next] == i;
        if (isRow && (next < firstKept || dropped[next])) continue;
        if (!isRow || (!unusable[next] && rows[next].mark == before[next].mark &&
                       rows[next].fractionVolume == before[next].fractionVolume)) {
            out.append(whole[i]);
        } else {
            // The value cells as they were; the fraction cells as a data file has them.
            out.append(lines[i].substr(0, cellsAt[next]));
            const TempFileRecord& r = rows[next];
            if (r.mark >= 0)
                out += CFormat(", %d, %.3f", r.mark, r.fractionVolume);
            else if (r.mark == -4)
                out += CFormat(", M, %.3f", r.fractionVolume);
            else
                out += ", , ";
        }
        if (i + 1 < lines.size() || (!rest.empty() && rest.back() == '\n')) out.push_back('\n');
    }
    return out;
}

void Recording::ShiftMarks(std::vector<TempFileRecord>& rows, double shift, int lowestMark, bool excludeLast,
                           const FractionGrid* grid) {
    const size_t examined = excludeLast && !rows.empty() ? rows.size() - 1 : rows.size();
    for (size_t j = 0; j < examined; ++j) {
        if (!(rows[j].mark >= lowestMark || rows[j].mark == -4)) continue;
        const size_t best = CTempFile::MarkTargetRow(rows, shift, j, grid);
        if (rows[best].position < rows[j].position) MoveMark(rows[j], rows[best]);
    }
}

void Recording::AlignRowsAtFirstMark(std::vector<TempFileRecord>& rows) {
    rows.erase(rows.begin(), rows.begin() + static_cast<long>(AlignFromFirstMark(rows)));
}

size_t Recording::AlignFromFirstMark(std::vector<TempFileRecord>& rows) {
    if (std::none_of(rows.begin(), rows.end(), [](const TempFileRecord& r) { return r.position > 0.0; })) return 0;
    const auto first = std::find_if(rows.begin(), rows.end(), [](const TempFileRecord& r) { return r.mark >= 0; });
    // No boundary to align at: the rows stay as recorded rather than be lost.
    if (first == rows.end()) return 0;
    const double zero = first->position;
    for (auto r = first; r != rows.end(); ++r) r->position -= zero;
    return static_cast<size_t>(first - rows.begin());
}

void Recording::AlignRowsAtMeniscus(std::vector<TempFileRecord>& rows, int positionColumn) {
    rows.erase(rows.begin(), rows.begin() + static_cast<long>(AlignFromMeniscus(rows, positionColumn)));
}

size_t Recording::AlignFromMeniscus(std::vector<TempFileRecord>& rows, int positionColumn,
                                    std::vector<std::pair<size_t, double>>* oldValues) {
    if (std::none_of(rows.begin(), rows.end(), [](const TempFileRecord& r) { return r.position > 0.0; })) return 0;
    size_t b = 0;
    while (b + 1 < rows.size() && !(rows[b].position > 0.0 && rows[b + 1].position == 0.0)) ++b;
    if (b + 1 >= rows.size()) return 0;
    const size_t m = b >= 4 ? b - 4 : 0;
    std::vector<double> old(b + 1);
    for (size_t k = m; k <= b; ++k) old[k] = rows[k].position;
    const double step = m < b ? (old[b] - old[m]) / static_cast<double>(b - m) : old[b];
    rows[b].position = -step;
    for (size_t k = b; k-- > m;) rows[k].position = rows[k + 1].position - (old[k + 1] - old[k]);
    for (size_t k = m; k <= b; ++k) {
        double& value = rows[k].values[static_cast<size_t>(positionColumn)];
        if (oldValues) oldValues->emplace_back(k, value);
        value = rows[k].position;
    }
    return m;
}

std::vector<int> Recording::MergeMarks(const std::vector<int>& marks, const std::vector<double>& positions,
                                       double offset, bool excludeLast) {
    std::vector<int> result = marks;
    if (marks.size() != positions.size() || offset == 0.0 || marks.empty()) return result;
    const size_t count = excludeLast ? marks.size() - 1 : marks.size();
    for (size_t i = 0; i < count; ++i) {
        if (!(marks[i] > 0 || marks[i] == -2)) continue;
        const double target = positions[i] - offset;
        size_t j = 0;
        for (size_t k = 1; k < count; ++k)
            if (std::fabs(positions[k] - target) < std::fabs(positions[j] - target)) j = k;
        result[i] = 0;
        result[j > 0 ? j - 1 : 0] = marks[i];
    }
    return result;
}

std::vector<int> Recording::MergeFractionMarks(const std::vector<int>& marks, const std::vector<double>& positions,
                                               double offset) {
    return MergeMarks(marks, positions, offset, host_.RecoverDeadVolume());
}

bool Recording::IsRecording() { return recording_; }

std::string Recording::GetTempFilePath() {
    std::unique_lock lock(mutex_, std::defer_lock);
    if (!LockWithin(lock, kLockWait) || !tempFile_) return {};
    return tempFile_->GetFilePath();
}

std::string Recording::GetLastRecordingPath() {
    std::unique_lock lock(mutex_, std::defer_lock);
    return LockWithin(lock, kLockWait) ? lastRecordingPath_ : std::string();
}

int Recording::GetRowCount() {
    std::unique_lock lock(mutex_, std::defer_lock);
    return LockWithin(lock, kLockWait) ? rowCount_ : 0;
}

std::vector<TempFileRecord> Recording::GetRows() {
    std::unique_lock lock(mutex_, std::defer_lock);
    return LockWithin(lock, kLockWait) ? rows_ : std::vector<TempFileRecord>();
}

long long Recording::DroppedSamples() { return droppedSamples_; }

bool Recording::CopyTempFile(std::string& bytes) {
    std::unique_lock lock(mutex_, std::defer_lock);
    if (!LockWithin(lock, kLockWait) || !tempFile_) return false;
    const bool flushed = tempFile_->Flush();
    if (!platform::ReadFileBytes(tempFile_->GetFilePath(), bytes)) return false;
    // A full disk holds rows back: the copy has them all the same.
    if (!flushed) bytes += platform::ToDiskText(tempFile_->UnwrittenText());
    return true;
}

void Recording::StartFlusher() {
    flusher_ = std::jthread([this](std::stop_token stop) { FlushLoop(stop); });
}

void Recording::StopFlusher() {
    if (!flusher_.joinable()) return;
    flusher_.request_stop();
    flusherWake_.notify_all();
    flusher_.join();
}

void Recording::FlushLoop(std::stop_token stop) {
    while (!stop.stop_requested()) {
        {
            std::unique_lock wait(flusherMutex_);
            flusherWake_.wait_for(wait, stop, kFlushPoll, [] { return false; });
        }
        if (stop.stop_requested()) break;
        std::unique_lock lock(mutex_, std::defer_lock);
        if (!LockWithin(lock, kFlushPoll)) continue;
        if (!tempFile_) continue;
        std::vector<std::string> errors;
        tempFile_->FlushIfDue();
        NoteWriteError(errors);
        lock.unlock();
        for (const std::string& text : errors) host_.QueueErrorMessage(text);
    }
}

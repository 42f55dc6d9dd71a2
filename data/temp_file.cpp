#include "data/temp_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "data/sample_record.h"
#include "platform/c_locale.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/text_file.h"

namespace {

// "name.csv" -> "name_<n>.csv".
std::string WithSuffix(const std::string& path, int n) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string stem = hasExtension ? path.substr(0, dot) : path;
    const std::string extension = hasExtension ? path.substr(dot) : std::string();
    return stem + "_" + std::to_string(n) + extension;
}

// Number format of a value column by the sample slot it holds: counts and
// fluorescence without decimals, the position (or volume) with three, O.D.
// and ratio with six.
const char* SlotFormat(int slot) {
    if (slot == TempFileColumns::kPositionColumn) return "%.3f";
    return slot >= kSlotOdA ? "%.6f" : "%.0f";
}

}  // namespace

CTempFile::CTempFile(double markOffset, DetectionMode detectionMode, bool channelAOff, bool channelBOff)
    : markOffset_(markOffset), mode_(detectionMode), columns_(TempFileColumnsFor(detectionMode, channelAOff, channelBOff)) {}

CTempFile::~CTempFile() { Flush(); }

bool CTempFile::Create(const std::string& path) {
    constexpr int kMaxTries = 1000;
    const std::string base = platform::NormalizePath(path);
    for (int n = 1; n <= kMaxTries; ++n) {
        const std::string candidate = n == 1 ? base : WithSuffix(base, n);
        // "x": exclusive creation, so an earlier run's temp file is never truncated.
        std::FILE* file = std::fopen(candidate.c_str(), "wbx");
        if (file != nullptr) {
            std::fclose(file);
            path_ = candidate;
            open_ = true;
            lastError_.clear();
            return true;
        }
        if (errno != EEXIST) {
            lastError_ = std::strerror(errno);
            return false;
        }
    }
    lastError_ = "no free file name";
    return false;
}

bool CTempFile::WriteText(std::string_view text) {
    if (!open_) return false;
    held_.append(text);
    if (!Append(held_)) return false;
    held_.clear();
    return true;
}

bool CTempFile::Append(const std::string& memoryText) {
    // A failed append leaves the file at its last whole line (the platform
    // cuts a short write back), so the text can simply be tried again.
    if (!platform::AppendToFile(path_, platform::ToDiskText(memoryText), true)) {
        lastError_ = "write failed";
        return false;
    }
    lastError_.clear();
    return true;
}

std::string CTempFile::UnwrittenText() const {
    std::string text;
    text.reserve(held_.size() + pending_.size() * 96);
    text = held_;
    for (const TempFileRecord& row : pending_) AppendRow(text, row, columns_);
    return text;
}

size_t CTempFile::SearchStart(const std::vector<TempFileRecord>& rows, size_t last) {
    size_t first = std::min(last, rows.size() - 1);
    while (first > 0 && !(rows[first].position == 0.0 && rows[first - 1].position > 0.0)) --first;
    return first;
}

size_t CTempFile::NearestRow(const std::vector<TempFileRecord>& rows, double target, size_t last) {
    if (rows.empty()) return 0;
    const size_t first = SearchStart(rows, last);
    size_t best = first;
    double bestDistance = std::fabs(rows[first].position - target);
    for (size_t i = first + 1; i < rows.size(); ++i) {
        const double position = rows[i].position;
        if (position > target && position - target >= bestDistance) break;
        if (std::fabs(position - target) < bestDistance) {
            best = i;
            bestDistance = std::fabs(position - target);
        }
    }
    return best;
}

size_t CTempFile::MarkTargetRow(const std::vector<TempFileRecord>& rows, double shift, size_t source,
                                const FractionGrid* grid) {
    if (rows.empty()) return 0;
    source = std::min(source, rows.size() - 1);
    const double at = rows[source].position;
    size_t best = source;
    // A fraction mark stands on the first row at or past its boundary plus
    // the shift, so the boundary lies past the last lower row less the
    // shift: the first row beyond that. The nearest row to the mark less the
    // shift can lie past the boundary (a file starting after 0 on a loaded
    // machine's sparse rows).
    const size_t first = SearchStart(rows, source);
    size_t lower = source;
    while (lower > first && rows[lower - 1].position >= at) --lower;
    if (rows[source].mark >= 0 && lower > first) {
        const std::optional<double> boundary = grid ? grid->BoundaryIn(rows[lower - 1].position, at) : std::nullopt;
        // Rounding of the difference must not count a row at it as past it,
        // nor a row on the boundary as before it.
        const double after = rows[lower - 1].position - shift + 1e-9;
        auto past = [&](double p) { return boundary ? p >= *boundary - shift - 1e-9 : p > after; };
        for (size_t i = first; i < source; ++i)
            if (past(rows[i].position)) {
                best = i;
                break;
            }
    } else {
        // An event mark, or nothing before it: the row nearest to where it came.
        best = NearestRow(rows, at - shift, source);
    }
    while (best < source && rows[best].marked) ++best;
    return best;
}

void CTempFile::AddRecord(const TempFileRecord& row, DetectionMode /*detectionMode*/) {
    if (pending_.empty()) oldestPendingMs_ = platform::TimeMs();
    pending_.push_back(row);
    if (row.mark > 0) {
        if (markOffset_ != 0.0) {
            TempFileRecord& added = pending_.back();
            const size_t best = MarkTargetRow(pending_, markOffset_, pending_.size() - 1);
            if (pending_[best].position < added.position) MoveMark(added, pending_[best]);
        }
        Flush();
    } else if (row.mark == 0) {
        Flush();
    } else {
        FlushIfDue();
    }
}

void CTempFile::AppendRow(std::string& out, const TempFileRecord& row, const TempFileColumns& columns) {
    // Exactly the layout's value columns, so a rescued file reads back under
    // its own column-header line.
    for (int i = 0; i < columns.count; ++i) {
        if (i > 0) out += ", ";
        out += platform::CFormat(SlotFormat(columns.slot[static_cast<size_t>(i)]), row.values[static_cast<size_t>(i)]);
    }
    if (row.mark > 0)
        out += platform::CFormat(", %d, %.3f\n", row.mark, row.fractionVolume);
    else if (row.mark == 0)
        out += platform::CFormat(", R, %.3f\n", row.fractionVolume);
    else if (row.mark == -4)
        out += platform::CFormat(", M, %.3f\n", row.fractionVolume);
    else
        out += ", , \n";
}

bool CTempFile::Flush() {
    if (pending_.empty() && held_.empty()) return true;
    if (!open_) return false;
    if (!Append(UnwrittenText())) {
        oldestPendingMs_ = platform::TimeMs();  // try again in a second, not with every row
        return false;
    }
    held_.clear();
    pending_.clear();
    return true;
}

bool CTempFile::FlushIfDue() {
    if ((pending_.empty() && held_.empty()) || platform::TimeMs() - oldestPendingMs_ < kMaxPendingMs) return true;
    return Flush();
}

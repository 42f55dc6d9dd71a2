// DataSet::ReadDataFile: finds the layout by its column line (or an export
// banner), reads the header block into the records and one sample per row.
// Rows are parsed straight from the file's bytes with the C-locale row
// scanner; a row that cannot be read is skipped and counted. A last line
// without its line end is a row whose write never finished: it is not read.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>

#include "data/data_file_format.h"
#include "data/data_set.h"
#include "data/export_file.h"
#include "data/export_file_format.h"
#include "data/row_scanner.h"
#include "data/text_fields.h"
#include "platform/c_locale.h"
#include "platform/text_file.h"
#include "platform/thread_cpu.h"
#include "shell/units.h"

using row_scanner::Contains;
using row_scanner::Lower;

namespace {

using row_scanner::Scan;

// Parts smaller than this are not worth a thread of their own.
constexpr std::size_t kMinParsePart = 256u << 10;

std::size_t ParseWorkerCount() { return static_cast<std::size_t>(std::clamp(platform::UsableCpuCount(), 1, 8)); }

// Next line of text from pos (without its LF, and without a CR before it);
// false at the end.
bool NextLine(std::string_view text, std::size_t& pos, std::string_view& line) {
    if (pos >= text.size()) return false;
    const char* start = text.data() + pos;
    const void* nl = std::memchr(start, '\n', text.size() - pos);
    std::size_t len = nl != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nl) - start) : text.size() - pos;
    pos += len + (nl != nullptr ? 1 : 0);
    line = std::string_view(start, len);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return true;
}

// Eight bytes at a time (numeric rows are by far the common case): a byte
// is a letter when, with bit 5 set, it lies strictly between 0x60 and 0x7b;
// bytes from 0x80 are none.
bool HasLetter(std::string_view s) {
    constexpr uint64_t k01 = 0x0101010101010101ull;
    constexpr uint64_t k7f = k01 * 127;
    const char* p = s.data();
    const std::size_t n = s.size();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t x;
        std::memcpy(&x, p + i, 8);
        x |= k01 * 0x20;
        if (((k01 * (127 + 0x7b) - (x & k7f)) & ~x & ((x & k7f) + k01 * (127 - 0x60)) & (k01 * 0x80)) != 0) return true;
    }
    for (; i < n; ++i)
        if (static_cast<unsigned char>((static_cast<unsigned char>(p[i]) | 0x20) - 'a') < 26) return true;
    return false;
}

// The representative written layout of a family (layouts 2 and 3 read as 0).
DataFileLayout FamilyLayout(LayoutFamily family, bool timeBased) {
    int base = 0;
    switch (family) {
        case LayoutFamily::SingleOd: base = 0; break;
        case LayoutFamily::DualOd: base = 1; break;
        case LayoutFamily::OdSingleFluor: base = 4; break;
        case LayoutFamily::SingleFluor: base = 5; break;
        case LayoutFamily::OdDualFluor: base = 6; break;
        case LayoutFamily::DualFluor: base = 7; break;
        case LayoutFamily::DualOdSingleFluor: base = 8; break;
        case LayoutFamily::None: base = 0; break;
    }
    return static_cast<DataFileLayout>(base + (timeBased ? 9 : 0));
}

// Patterns built once from the column tables: the full row, and the row
// whose position (or volume) column is empty.
struct RowPatterns {
    std::string full;        // "%lf,%lf,...,%d,%lf"
    std::string noPosition;  // "%lf, %lf, , %lf, %d, \n"
};

const RowPatterns& PatternsFor(DataFileLayout layout) {
    static const std::array<RowPatterns, kWrittenLayoutCount> patterns = [] {
        std::array<RowPatterns, kWrittenLayoutCount> all;
        for (int i = 0; i < kWrittenLayoutCount; ++i) {
            const DataFileLayoutInfo& info = LayoutInfo(static_cast<DataFileLayout>(i));
            RowPatterns& p = all[static_cast<std::size_t>(i)];
            for (int c = 0; c < info.valueColumnCount; ++c) {
                p.full += "%lf,";
                if (c > 0) p.noPosition += ", ";
                if (info.columns[static_cast<std::size_t>(c)].kind != ColumnKind::Position) p.noPosition += "%lf";
            }
            p.full += "%d,%lf";
            p.noPosition += ", %d, \n";
        }
        return all;
    }();
    return patterns[static_cast<std::size_t>(layout)];
}

// The blank-position tests of the seven families: a row matches when the
// first pattern's count satisfies its test and (when given) the second's too.
enum class Cmp { Eq, AtLeast, AtMost, Below, NotEq };
struct BlankTest {
    const char* pattern;
    Cmp cmp;
    int n;
    const char* pattern2;
    Cmp cmp2;
    int n2;
};
struct FamilyBlankTests {
    BlankTest distance;
    BlankTest time;
};

const FamilyBlankTests& BlankTestsFor(LayoutFamily family) {
    static const FamilyBlankTests kTests[] = {
        {},  // None
        {{"%lf, %lf, , %lf, , \n", Cmp::Eq, 3, nullptr, Cmp::Eq, 0},
         {"%lf, %lf, %lf, , %lf, , \n", Cmp::Eq, 4, nullptr, Cmp::Eq, 0}},
        {{"%lf, %lf, %lf, %lf, , %lf, %lf, %lf, , \n", Cmp::Eq, 7, nullptr, Cmp::Eq, 0},
         {"%lf, %lf, %lf, %lf, %lf, , %lf, %lf, %lf, , \n", Cmp::Eq, 8, nullptr, Cmp::Eq, 0}},
        {{"%lf, %lf, %lf, , %lf, , \n", Cmp::Eq, 4, nullptr, Cmp::Eq, 0},
         {"%lf, %lf, %lf, %lf, , %lf, , \n", Cmp::Eq, 5, nullptr, Cmp::Eq, 0}},
        {{"%lf, , , \n", Cmp::AtLeast, 1, "%lf, %lf,", Cmp::AtMost, 1},
         {"%lf, %lf, , , \n", Cmp::AtLeast, 2, "%lf, %lf, %lf,", Cmp::Below, 3}},
        {{"%lf, %lf, %lf, %lf, , %lf, , \n", Cmp::Eq, 5, nullptr, Cmp::Eq, 0},
         {"%lf, %lf, %lf, %lf, %lf, , %lf, , \n", Cmp::Eq, 6, nullptr, Cmp::Eq, 0}},
        {{"%lf, %lf, %lf, , , \n", Cmp::Eq, 2, nullptr, Cmp::Eq, 0},
         {"%lf, %lf, %lf, , , \n", Cmp::Eq, 3, "%lf, %lf, %lf, %lf, , , \n", Cmp::NotEq, 4}},
        {{"%lf, %lf, %lf, %lf, %lf, , %lf, %lf, %lf, , \n", Cmp::Eq, 8, nullptr, Cmp::Eq, 0},
         {"%lf, %lf, %lf, %lf, %lf, %lf, , %lf, %lf, %lf, , \n", Cmp::Eq, 9, nullptr, Cmp::Eq, 0}},
    };
    return kTests[static_cast<int>(family)];
}

bool Compare(int got, Cmp cmp, int n) {
    switch (cmp) {
        case Cmp::Eq: return got == n;
        case Cmp::AtLeast: return got >= n;
        case Cmp::AtMost: return got <= n;
        case Cmp::Below: return got < n;
        case Cmp::NotEq: return got != n;
    }
    return false;
}

bool MatchesBlankTest(std::string_view row, const BlankTest& t) {
    double v[16];
    if (!Compare(Scan(row, t.pattern, v, 16), t.cmp, t.n)) return false;
    return t.pattern2 == nullptr || Compare(Scan(row, t.pattern2, v, 16), t.cmp2, t.n2);
}

// The fraction and volume cells of a row with n value columns: the text after
// its n-th comma (empty when the row has fewer).
std::string_view FractionCells(std::string_view row, int n) {
    std::size_t p = 0;
    for (int c = 0; c < n; ++c) {
        p = row.find(',', p);
        if (p == std::string_view::npos) return {};
        ++p;
    }
    return row.substr(p);
}

// The first of the fraction cells holds a whole number that does not fit an
// int: it is no fraction number (a damaged file), and the row gets no mark.
bool FractionOutOfRange(std::string_view cells) {
    return text_fields::WholeNumberBeyondInt(cells.substr(0, cells.find(',')));
}

// Stores a cell's value into its slot. A cell that is not a finite number
// ("nan" from a ratio whose O.D. B was 0) is a missing value of its column:
// the ratio's not-a-number marker, the missing-value marker elsewhere. The
// X columns (time, position or volume) have no missing value: false.
bool StoreCell(SampleRecord& s, const DataColumn& column, double value, bool* notNumber) {
    if (std::isfinite(value)) {
        s[column.slot] = value;
        return true;
    }
    if (column.kind == ColumnKind::Time || column.kind == ColumnKind::Position) return false;
    if (notNumber && !(column.slot == kSlotRatio && std::isnan(value))) *notNumber = true;
    s[column.slot] = column.slot == kSlotRatio ? RatioNotANumber() : export_format::kMissingValue;
    return true;
}

// The volume written after a letter fraction cell ("M, 0.500"); 0 when the
// last field is not a number.
double LetterCellVolume(std::string_view row) {
    std::size_t comma = row.rfind(',');
    double v = 0.0;
    if (comma == std::string_view::npos || !row_scanner::ReadDouble(row.substr(comma + 1), v)) return 0.0;
    return v;
}

}  // namespace

void DataSet::ClearLayoutFlags() {
    m_layout = -1;
    m_noPositions = false;
    m_exportRows = 0;
}

bool DataSet::ChunkedFile::ReadMore() {
    if (ended || file == nullptr) {
        ended = true;
        return false;
    }
    // Up to 16 MB at a time, enough to share among the parse workers; less for
    // a small file (the buffer is zero-filled before the read).
    const std::size_t left = remainingEstimate > bytesRead ? remainingEstimate - bytesRead : 0;
    const std::size_t chunk = std::clamp<std::size_t>(left + 1, 4096, 16u << 20);
    const std::size_t old = buffer.size();
    // Fresh memory is costly to touch on a virtual machine: the buffer is
    // large-page memory, grown seldom and reused for every chunk.
    if (buffer.capacity() < old + chunk) buffer.reserve(std::max(old + chunk + (64u << 10), 2 * buffer.capacity()));
    buffer.resize(old + chunk);
    const std::size_t got = std::fread(buffer.data() + old, 1, chunk, file);
    buffer.resize(old + got);
    bytesRead += got;
    // Text mode: a Ctrl-Z ends the text.
    if (const void* z = std::memchr(buffer.data() + old, 0x1a, got)) {
        ctrlZAt = bytesRead - got + static_cast<std::size_t>(static_cast<const char*>(z) - (buffer.data() + old));
        buffer.resize(static_cast<std::size_t>(static_cast<const char*>(z) - buffer.data()));
        ended = true;
        return buffer.size() > old;
    }
    if (got < chunk) ended = true;
    return got > 0;
}

void DataSet::ChunkedFile::Drop(std::size_t n) {
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(std::min(n, buffer.size())));
}

bool DataSet::ReadDataFile() {
    ClearLayoutFlags();
    m_skippedRows = 0;
    m_notNumberRows = 0;
    m_outOfRangeRows = 0;
    m_firstOutOfRange.clear();
    m_endedEarly = false;
    m_readMessage.clear();
    if (m_source == nullptr) return false;
    // The file is read in chunks: the header as far as its column line, then
    // the rows chunk by chunk, so a large file is never held twice.
    ChunkedFile& src = *m_source;

    std::size_t pos = 0;
    int found = -1;
    for (;;) {
        const std::string_view text = src.Text();
        const std::size_t nl = text.find('\n', pos);
        if (nl == std::string::npos && src.ReadMore()) continue;  // an unfinished line: read on
        if (pos >= text.size()) break;
        const std::size_t end = nl == std::string::npos ? text.size() : nl;
        std::string_view line(text.data() + pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        pos = end + 1;
        found = RecogniseLine(line);
        if (found >= 0) break;
    }
    pos = std::min(pos, src.Text().size());
    if (found < 0) {
        m_readMessage = "Error, " + m_path + " is not a data file: no known column line was found.";
        return false;
    }
    const RecognisedLine& rec = RecognitionOrder()[static_cast<std::size_t>(found)];
    if (rec.layout < 0) {
        // The text after the banner line goes to the export document.
        while (src.ReadMore()) {
        }
        return HandOffToExport(rec.exportFormat, std::string(src.Text().substr(pos)));
    }
    const int layout = rec.layout;
    m_layout = layout;

    ClearSamples();
    // The header block, column line included, stays for the header lookups.
    m_header = platform::FromDiskText(src.Text().substr(0, pos));
    src.Drop(pos);
    // The first rows decide how the rest is read; have a good stretch of them.
    while (src.Text().size() < (256u << 10) && src.ReadMore()) {
    }

    if (layout != static_cast<int>(DataFileLayout::LegacyDualPositionFluor)) {
        const std::string_view whole = src.Text().substr(0, src.Text().rfind('\n') + 1);
        DetectMissingPositionsIn(whole);
        if (layout == static_cast<int>(DataFileLayout::LegacyAbsorbanceFraction)) DetectLegacyDistances(whole);

        if (AnyFamilyFlag()) {
            ReadFractionSection();
            ReadRunHeader();
            ReadLedTimingSection();
        } else if (IsAbsorbanceEventFile()) {
            ReadLegacyFractionSection();
            ReadLegacyRunHeader();
            ReadRunHeader();
        }
        if (!IsAbsorbanceEventFile()) ReadZeroLines();
    }
    ReadRows(src, layout);

    m_sampleCount = static_cast<int>(m_nodes.size());
    if (m_nodes.empty()) {
        m_readMessage = "Error, data file " + m_path + " contains no usable data rows.";
        return false;
    }
    return true;
}

void DataSet::DetectMissingPositions() {
    // Only while a file is being read: its rows follow the header just read.
    if (m_source != nullptr) DetectMissingPositionsIn(m_source->Text());
}

void DataSet::DetectMissingPositionsIn(std::string_view rows) {
    const LayoutFamily family = Family();
    if (family == LayoutFamily::None) return;
    std::size_t p = 0;
    std::string_view r;
    int examined = 0, matched = 0;
    const FamilyBlankTests& tests = BlankTestsFor(family);
    // Rows with a "nan" or "inf" cell count like the others: the rows are
    // read with such cells as missing values, and a run on a flat light
    // (O.D. B exactly 0) writes a "nan" ratio into every row; passing them
    // over would leave no row examined and every position read as 0.
    while (examined < 10 && NextLine(rows, p, r)) {
        ++examined;
        if (MatchesBlankTest(Lower(r), IsTimeBased() ? tests.time : tests.distance)) ++matched;
    }
    m_noPositions = matched == examined;
}

void DataSet::DetectLegacyDistances(std::string_view rows) {
    std::size_t p = 0;
    std::string_view r;
    bool noted = false;
    for (int i = 0; i < 10 && NextLine(rows, p, r); ++i) {
        double v = 0.0;
        if (Scan(r, " , %lf,", &v, 1) != 1) {
            m_noPositions = false;
            return;
        }
        if (v != 0.0) noted = true;
    }
    m_noPositions = noted;
}

void DataSet::ReadRows(ChunkedFile& src, int layout) {
    // One allocation for the whole list, from the file's size and the length
    // of its first rows.
    {
        std::string_view head = src.Text();
        std::size_t p = 0, lines = 0, bytes = 0;
        std::string_view l;
        while (lines < 100 && NextLine(head, p, l)) {
            ++lines;
            bytes = p;
        }
        const std::size_t average = lines > 0 ? std::max<std::size_t>(bytes / lines, 4) : 64;
        const std::size_t remaining = std::max<std::size_t>(src.remainingEstimate, src.Text().size());
        m_nodes.reserve(std::min<std::size_t>(remaining / average + remaining / average / 8 + 16, 100'000'000));
    }
    std::vector<RowBatch> batches(ParseWorkerCount());
    std::string firstBad;
    bool ended = false;
    for (;;) {
        // Whole lines only; the last, unfinished one waits for the next chunk.
        const std::size_t complete = src.Text().rfind('\n') + 1;  // 0 without a line end
        ended = ReadRowLines(src.Text().substr(0, complete), layout, batches, firstBad);
        src.Drop(complete);
        if (ended || src.ended) break;
        if (!src.ReadMore()) {
            src.ended = true;
            break;
        }
    }
    // Text after the last line end: a row cut short by a write that failed
    // (a full disk) or never finished. Its numbers are not the sample's.
    const std::string_view torn = text_fields::Trim(src.Text());
    if (!ended && !torn.empty()) {
        if (layout >= kWrittenLayoutCount) {
            // The older layouts come from earlier recorders, not from a write
            // cut short: a last line without its line end is a row too.
            ReadRowLines(std::string(torn) + "\n", layout, batches, firstBad);
        } else {
            ++m_skippedRows;
            if (firstBad.empty()) firstBad = std::string(torn.substr(0, 200));
        }
    }
    if (m_skippedRows > 0)
        m_readMessage = platform::CFormat("Data file contains %d invalid line(s), which were skipped. First: %s",
                                          m_skippedRows, firstBad.c_str());
    if (m_notNumberRows > 0) {
        if (!m_readMessage.empty()) m_readMessage += "\n";
        m_readMessage += platform::CFormat(
            "Data file contains %d row(s) with values that are not numbers (nan, inf); those values read as "
            "missing. First: %s",
            m_notNumberRows, m_firstNotNumber.c_str());
    }
    if (m_outOfRangeRows > 0) {
        if (!m_readMessage.empty()) m_readMessage += "\n";
        m_readMessage += platform::CFormat(
            "Data file contains %d row(s) whose fraction number is out of range; those rows have no mark. First: %s",
            m_outOfRangeRows, m_firstOutOfRange.c_str());
    }
    // A Ctrl-Z ends text as an old editor's end mark; one with more of the
    // file after it hides those rows, which the user is told of.
    if (src.ctrlZAt != std::string_view::npos && src.ctrlZAt + 1 < src.remainingEstimate) {
        m_endedEarly = true;
        if (!m_readMessage.empty()) m_readMessage += "\n";
        m_readMessage += platform::CFormat(
            "Data file ends early: a byte 0x1A at offset %zu ends its text; the %zu bytes after it were not read.",
            src.ctrlZAt, src.remainingEstimate - src.ctrlZAt - 1);
    }
}

bool DataSet::ReadRowLines(std::string_view rows, int layout, std::vector<RowBatch>& batches, std::string& firstBad) {
    // A large stretch is cut at line ends into parts parsed side by side;
    // parsing is most of a load's time. Parts are appended in file order, and
    // a blank line ends the data in its part and drops the parts after it.
    // Older layouts may read the row before: one part, read straight in.
    const std::size_t parts =
        layout < kWrittenLayoutCount ? std::clamp<std::size_t>(rows.size() / kMinParsePart, 1, batches.size()) : 1;
    std::vector<std::string_view> pieces;
    std::size_t from = 0;
    for (std::size_t i = 1; i < parts && from < rows.size(); ++i) {
        const std::size_t nl = rows.find('\n', std::max(from, rows.size() * i / parts));
        if (nl == std::string_view::npos) break;
        pieces.push_back(rows.substr(from, nl + 1 - from));
        from = nl + 1;
    }
    pieces.push_back(rows.substr(from));
    std::vector<std::exception_ptr> failures(pieces.size());
    auto parsePart = [this, &pieces, &batches, &failures, layout](std::size_t i) {
        try {
            RowBatch& batch = batches[i];
            batch.nodes.ClearRows();
            batch.nodes.reserve(static_cast<std::size_t>(std::count(pieces[i].begin(), pieces[i].end(), '\n')) + 1);
            ParseRowLines(pieces[i], layout, batch.nodes, batch);
        } catch (...) {
            failures[i] = std::current_exception();
        }
    };
    {
        std::vector<std::jthread> workers;
        std::size_t started = 1;
        try {
            for (; started < pieces.size(); ++started) workers.emplace_back(parsePart, started);
        } catch (const std::system_error&) {
            // No thread to be had: the rest is parsed here.
        }
        ParseRowLines(pieces[0], layout, m_nodes, batches[0]);  // the first part goes straight in
        for (std::size_t i = started; i < pieces.size(); ++i) parsePart(i);
    }  // the workers join here; parsing a buffer in memory always ends
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const RowBatch& batch = batches[i];
        if (i > 0) m_nodes.Append(batch.nodes);
        m_skippedRows += batch.skipped;
        if (firstBad.empty()) firstBad = batch.firstBad;
        if (m_notNumberRows == 0) m_firstNotNumber = batch.firstNotNumber;
        m_notNumberRows += batch.notNumbers;
        if (m_outOfRangeRows == 0) m_firstOutOfRange = batch.firstOutOfRange;
        m_outOfRangeRows += batch.outOfRange;
        if (batch.ended) return true;
    }
    return false;
}

void DataSet::ParseRowLines(std::string_view rows, int layout, SampleColumns& nodes, RowBatch& batch) const {
    batch.skipped = 0;
    batch.notNumbers = 0;
    batch.outOfRange = 0;
    batch.ended = false;
    batch.firstBad.clear();
    batch.firstNotNumber.clear();
    batch.firstOutOfRange.clear();
    std::size_t pos = 0;
    std::string_view line;
    if (layout == static_cast<int>(DataFileLayout::LegacyDualPositionFluor)) {
        // Every line to the end of the file; unreadable ones are passed over.
        while (NextLine(rows, pos, line)) {
            double v[8];
            if (Scan(line, "%lf, %lf, %lf, %lf, %lf, %lf, %lf, %lf", v, 8) != 8) continue;
            DataSetNode node;
            SampleRecord& s = node.sample;
            // An absorbance channel A and a fluorescence channel B: the file
            // reads as UV + fluorescence, its Fluorescence column where such
            // files keep their fluorescence. Channel B's raw counts have no
            // place in that mode.
            s[0] = v[0], s[1] = v[1], s[9] = v[4], s[6] = v[5], s[10] = v[6], s[kSlotSampleB] = v[7];
            nodes.push_back(node);
        }
        return;
    }
    // The current layouts' rows all set the same fields of a node: one node
    // serves them all (clearing 136 bytes a row cost a tenth of the load).
    DataSetNode written;
    const bool timeBased = IsTimeBased();
    while (NextLine(rows, pos, line)) {
        std::string_view row = text_fields::Trim(line);
        if (row.empty()) {
            batch.ended = true;  // a blank line ends the data
            return;
        }
        // The current layouts' numbers read the same in any letter case and
        // their letter cells are looked at by the row parser itself: no
        // pass over the row for letters first.
        bool ok = false;
        if (layout < kWrittenLayoutCount) {
            bool notNumber = false, outOfRange = false;
            ok = ParseFamilyRow(row, written, timeBased, &notNumber, &outOfRange);
            if (ok) nodes.push_back(written);
            if (ok && notNumber && ++batch.notNumbers == 1) batch.firstNotNumber = Lower(row.substr(0, 200));
            if (ok && outOfRange && ++batch.outOfRange == 1) batch.firstOutOfRange = row.substr(0, 200);
        } else {
            if (HasLetter(row)) {
                batch.lower = Lower(row);
                row = batch.lower;
                // The older layouts have no missing value: such a row is passed over.
                if (Contains(row, "nan") || Contains(row, "inf")) continue;
            }
            DataSetNode node;
            const double previousOd = !nodes.empty() ? nodes.Value(nodes.size() - 1, 6) : 0.0;
            bool outOfRange = false;
            // A row of an older layout that does not read is passed over
            // without a word, as layout 25's unreadable lines are.
            if (ParseLegacyRow(row, layout, node, previousOd, &outOfRange)) nodes.push_back(node);
            if (outOfRange && ++batch.outOfRange == 1) batch.firstOutOfRange = row.substr(0, 200);
            continue;
        }
        if (!ok) {
            ++batch.skipped;
            if (batch.firstBad.empty()) batch.firstBad = Lower(row.substr(0, 200));
        }
    }
}

bool DataSet::ParseRow(std::string_view row, DataSetNode& node) const {
    if (IsTimeBased()) return ParseTimeRow(row, node);
    return ParseFamilyRow(row, node, false);
}

bool DataSet::ParseTimeRow(std::string_view row, DataSetNode& node) const {
    return ParseFamilyRow(row, node, true);
}

// One row of the written layouts. The family's representative layout gives
// the columns (layouts 2 and 3 read like 0, 11 and 12 like 9); fraction cells
// without a letter skip the letter tests. A row read sets every field its
// file's rows set, so the reader passes one node for all of them.
bool DataSet::ParseFamilyRow(std::string_view row, DataSetNode& node, bool timeBased, bool* notNumber,
                             bool* outOfRange) const {
    const LayoutFamily family = Family();
    if (family == LayoutFamily::None) return false;
    const DataFileLayout layout = FamilyLayout(family, timeBased);
    const DataFileLayoutInfo& info = LayoutInfo(layout);
    const int n = info.valueColumnCount;
    SampleRecord& s = node.sample;
    double v[kMaxValueColumns + 2];
    if (m_noPositions) {
        int got = Scan(row, PatternsFor(layout).noPosition, v, kMaxValueColumns + 2);
        int k = 0;
        for (int c = 0; c < n; ++c) {
            const DataColumn& col = info.columns[static_cast<std::size_t>(c)];
            if (col.kind == ColumnKind::Position) continue;
            if (k >= got)
                s[col.slot] = 0.0;  // a short row: the cell is not there
            else if (!StoreCell(s, col, v[k], notNumber))
                return false;
            ++k;
        }
        node.fraction = got > k ? static_cast<int>(v[k]) : -1;
        if (got == k && outOfRange && FractionOutOfRange(FractionCells(row, n))) *outOfRange = true;
        node.fractionVolume = 0.0;
        s[kSlotPosition] = 0.0;
        s[kSlotPosition2] = 0.0;
        s.mark = node.fraction > 0 ? 1 : 0;
    } else {
        std::size_t valuesEnd = 0;
        const int got = row_scanner::ScanRow(row, n, v, &valuesEnd);
        if (got != n + 2 && got != n) return false;
        for (int c = 0; c < n; ++c)
            if (!StoreCell(s, info.columns[static_cast<std::size_t>(c)], v[c], notNumber)) return false;
        const bool twoPositions = family == LayoutFamily::DualOd || family == LayoutFamily::DualOdSingleFluor;
        if (timeBased) {
            const double speed = m_em1 ? m_em1->speed : 0.0;
            const double flow = m_em1 ? m_em1->flow_rate : 0.0;
            s[kSlotPosition] = VolumeToDistance(s[kSlotVolume], speed, flow);
        }
        if (twoPositions) s[kSlotPosition2] = s[kSlotPosition];
        if (got == n + 2) {
            node.fraction = static_cast<int>(v[n]);
            node.fractionVolume = std::isfinite(v[n + 1]) ? v[n + 1] : 0.0;
        } else if (const std::string_view cells = valuesEnd < row.size() && row[valuesEnd] == ','
                                                      ? row.substr(valuesEnd + 1)
                                                      : FractionCells(row, n);
                   !HasLetter(cells)) {
            node.fraction = -1;
            node.fractionVolume = 0.0;
            if (outOfRange && FractionOutOfRange(cells)) *outOfRange = true;
        } else {
            // Letters of the fraction cell only: a "nan" value cell is no "A".
            const std::string lower = Lower(cells);
            node.fraction = Contains(lower, "r") ? 0 : Contains(lower, "a") ? -3 : Contains(lower, "m") ? -4 : -1;
            node.fractionVolume = node.fraction == -1 ? 0.0 : LetterCellVolume(row);
        }
    }
    if (family == LayoutFamily::SingleOd) {
        s[kSlotSampleB] = s[kSlotSampleA];
        s[kSlotSourceB] = s[kSlotSourceA];
        s[kSlotOdB] = s[kSlotOdA];
    }
    return true;
}

bool DataSet::ParseLegacyRow(std::string_view row, int layout, DataSetNode& node, double previousOd,
                             bool* outOfRange) const {
    SampleRecord& s = node.sample;
    double v[10];
    switch (static_cast<DataFileLayout>(layout)) {
        case DataFileLayout::LegacySampleSourceAbs:
        case DataFileLayout::LegacyRawRefAbs:
            if (Scan(row, "%lf, %lf, %lf, %lf, %lf, %lf", v, 10) != 6) return false;
            s[0] = v[0], s[1] = v[1], s[6] = v[2], s[2] = v[3], s[3] = v[4], s[7] = v[5];
            return true;
        case DataFileLayout::LegacyWithPosition:
            if (Scan(row, "%lf, %lf, %lf, %lf, %lf, %lf, %lf", v, 10) != 7) return false;
            s[0] = v[0], s[1] = v[1], s[6] = v[2], s[2] = v[3], s[3] = v[4], s[7] = v[5], s[9] = v[6];
            s[10] = s[9];
            return true;
        case DataFileLayout::LegacyWithTwoPositions:
            if (Scan(row, "%lf, %lf, %lf, %lf, %lf, %lf, %lf, %lf", v, 10) != 8) return false;
            s[0] = v[0], s[1] = v[1], s[6] = v[2], s[9] = v[3], s[2] = v[4], s[3] = v[5], s[7] = v[6],
            s[10] = v[7];
            return true;
        case DataFileLayout::LegacyAbsorbanceEvent:
            if (Scan(row, "%lf, %lf, %lf", v, 10) != 3) return false;
            s[9] = v[0], s[6] = v[1], s[8] = v[2];
            // An event is a mark of the run, numbered as the file numbers it.
            if (v[2] >= 1.0 && v[2] < 2147483647.0) node.fraction = static_cast<int>(v[2]);
            return true;
        case DataFileLayout::LegacyDualPositionRatio:
            if (Scan(row, "%lf, %lf, %lf, %lf, %lf, %lf, %lf, %lf, %lf, %lf", v, 10) != 10) return false;
            s[0] = v[0], s[1] = v[1], s[2] = v[2], s[3] = v[3], s[9] = v[4], s[6] = v[5], s[10] = v[6],
            s[7] = v[7], s[8] = v[9];
            return true;
        case DataFileLayout::LegacyAbsorbanceFraction: {
            if (m_noPositions) {
                s[9] = 0.0;
                node.fraction = -1;
                s[8] = 0.0;
                if (Scan(row, " , %lf,", v, 1) == 1) s[6] = v[0];
                return true;
            }
            int got = Scan(row, "%lf, %lf, %d, %lf", v, 4);
            if (got >= 1) s[9] = v[0];
            if (got >= 2) s[6] = v[1];
            switch (got) {
                case 4:
                    node.fraction = static_cast<int>(v[2]);
                    s[8] = 1.0;
                    return true;
                case 2: {
                    node.fraction = -1;
                    s[8] = 0.0;
                    if (outOfRange && FractionOutOfRange(FractionCells(row, 2))) *outOfRange = true;
                    if (Contains(row, "r") || Contains(row, "R")) {
                        node.fraction = -2;
                        s[8] = 1.0;
                    }
                    // The lettered marks stand in the fraction cell with their
                    // absorbance: "A" (the air mark) and "M" (the manual one).
                    const std::size_t first = row.find(',');
                    const std::size_t second = first == std::string_view::npos ? first : row.find(',', first + 1);
                    if (second != std::string_view::npos) {
                        const std::string cell = Lower(std::string(row.substr(second + 1, row.find(',', second + 1) - second - 1)));
                        if (Contains(cell, "a")) {
                            node.fraction = -3;
                            s[8] = 2.0;
                        } else if (Contains(cell, "m")) {
                            node.fraction = -4;
                            s[8] = 1.0;
                        }
                    }
                    return true;
                }
                case 1:
                    if (Contains(row, "a") || Contains(row, "A")) {
                        node.fraction = -3;
                        s[8] = 2.0;
                    } else if (Contains(row, "m") || Contains(row, "M")) {
                        node.fraction = -4;  // the manual mark
                        s[8] = 1.0;
                    }
                    // The previous row's absorbance.
                    s[6] = previousOd;
                    return true;
                default: node.fraction = -1; return false;
            }
        }
        default: return false;
    }
}

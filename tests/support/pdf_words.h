#pragma once
// The words of a printed PDF page with their boxes, as pdftotext -bbox
// gives them, and the words that share ink.
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// The papers a print is tried on.
struct PrintPaper {
    const char* name;
    QPageSize::PageSizeId size;
    QPageLayout::Orientation orientation;
};
inline constexpr PrintPaper kPrintPapers[] = {{"letter_landscape", QPageSize::Letter, QPageLayout::Landscape},
                                              {"letter_portrait", QPageSize::Letter, QPageLayout::Portrait},
                                              {"a4_landscape", QPageSize::A4, QPageLayout::Landscape},
                                              {"a4_portrait", QPageSize::A4, QPageLayout::Portrait}};

// A printer chooser that prints onto the PDF file `pdf` at 300 dpi.
inline std::function<bool(QPrinter&, QWidget*, bool&)> PdfPrinter(const std::string& pdf,
                                                                  QPageLayout::Orientation orientation,
                                                                  QPageSize::PageSizeId size = QPageSize::Letter) {
    return [pdf, orientation, size](QPrinter& printer, QWidget*, bool& failed) {
        failed = false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        printer.setResolution(300);
        printer.setPageSize(QPageSize(size));
        printer.setPageOrientation(orientation);
        return true;
    };
}

struct PdfWord {
    double xMin, yMin, xMax, yMax;
    std::string text;
};
struct PdfPage {
    double width = 0, height = 0;
    std::vector<PdfWord> words;
};

inline PdfPage ReadPdfWords(const std::string& pdf) {
    QProcess extract;
    extract.start("pdftotext", {"-bbox", QString::fromStdString(pdf), "-"});
    extract.waitForFinished(30000);
    const std::string html = extract.readAllStandardOutput().toStdString();
    PdfPage page;
    auto number = [&](size_t at, const char* key) {
        const size_t k = html.find(key, at);
        return k == std::string::npos ? 0.0 : std::atof(html.c_str() + k + std::strlen(key));
    };
    const size_t pageAt = html.find("<page ");
    if (pageAt != std::string::npos) {
        page.width = number(pageAt, "width=\"");
        page.height = number(pageAt, "height=\"");
    }
    for (size_t at = html.find("<word "); at != std::string::npos; at = html.find("<word ", at + 1)) {
        PdfWord w{number(at, "xMin=\""), number(at, "yMin=\""), number(at, "xMax=\""), number(at, "yMax=\""), {}};
        const size_t open = html.find('>', at), close = html.find("</word>", at);
        if (open == std::string::npos || close == std::string::npos) break;
        w.text = html.substr(open + 1, close - open - 1);
        page.words.push_back(w);
    }
    return page;
}

inline std::string PageText(const PdfPage& page) {
    std::string text;
    for (const PdfWord& w : page.words) text += w.text + " ";
    return text;
}

// The words of the line that holds a word with this text, left to right
// (the first such word's line); empty without one.
inline std::string LineWith(const PdfPage& page, const std::string& word) {
    const auto anchor = std::find_if(page.words.begin(), page.words.end(), [&](const PdfWord& w) { return w.text == word; });
    if (anchor == page.words.end()) return {};
    std::vector<PdfWord> line;
    for (const PdfWord& w : page.words) {
        const double middle = (w.yMin + w.yMax) / 2;
        if (middle > anchor->yMin && middle < anchor->yMax) line.push_back(w);
    }
    std::sort(line.begin(), line.end(), [](const PdfWord& a, const PdfWord& b) { return a.xMin < b.xMin; });
    std::string text;
    for (const PdfWord& w : line) text += (text.empty() ? "" : " ") + w.text;
    return text;
}

// Each pair of words whose boxes overlap (more than half a line high), as
// "\"a\" on \"b\"".
inline std::vector<std::string> InkClashes(const PdfPage& page) {
    std::vector<std::string> clashes;
    for (size_t i = 0; i < page.words.size(); ++i) {
        const PdfWord& a = page.words[i];
        for (size_t j = i + 1; j < page.words.size(); ++j) {
            const PdfWord& b = page.words[j];
            const double w = std::min(a.xMax, b.xMax) - std::max(a.xMin, b.xMin);
            const double h = std::min(a.yMax, b.yMax) - std::max(a.yMin, b.yMin);
            if (w > 0.5 && h > 0.5 * std::min(a.yMax - a.yMin, b.yMax - b.yMin))
                clashes.push_back("\"" + a.text + "\" on \"" + b.text + "\"");
        }
    }
    return clashes;
}

// Words that stand closer than a wide gap on one line, as one phrase: a
// title that ran into its neighbour reads as one phrase with it.
inline std::vector<std::string> Phrases(const PdfPage& page) {
    std::vector<PdfWord> words = page.words;
    std::sort(words.begin(), words.end(), [](const PdfWord& a, const PdfWord& b) { return a.xMin < b.xMin; });
    std::vector<std::pair<PdfWord, std::string>> phrases;  // last word, text
    for (const PdfWord& w : words) {
        auto joined = std::find_if(phrases.begin(), phrases.end(), [&](const auto& p) {
            const PdfWord& last = p.first;
            const double h = std::min(last.yMax - last.yMin, w.yMax - w.yMin);
            const double over = std::min(last.yMax, w.yMax) - std::max(last.yMin, w.yMin);
            const double gap = w.xMin - last.xMax;
            return over > 0.5 * h && gap > -1.0 && gap < 0.6 * h;
        });
        if (joined == phrases.end()) phrases.push_back({w, w.text});
        else *joined = {w, joined->second + " " + w.text};
    }
    std::vector<std::string> texts;
    for (const auto& p : phrases) texts.push_back(p.second);
    return texts;
}

// The page as a picture of dpi dots per inch, drawn without smoothing so
// that a stroke keeps its own colour; 72 / dpi of a word's box per dot.
// png: where the picture is kept.
inline QImage PdfPicture(const std::string& pdf, int dpi, const std::string& png) {
    QProcess render;
    render.start("pdftoppm", {"-png", "-r", QString::number(dpi), "-aa", "no", "-aaVector", "no", "-singlefile",
                              QString::fromStdString(pdf), QString::fromStdString(png)});
    if (!render.waitForFinished(30000)) return {};
    return QImage(QString::fromStdString(png + ".png")).convertToFormat(QImage::Format_RGB32);
}

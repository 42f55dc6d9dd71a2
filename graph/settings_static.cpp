/*
 * Shows a run's summary texts as three side-by-side columns in a label that paints itself. The
 * lines are split among the columns when they are set, and painting later fits the row height to
 * the panel. Painting and the two measuring methods share one cached, slightly reduced font, which
 * is built on first use and dropped when the control's font changes.
 */
#include "graph/settings_static.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>

#include <algorithm>

CSettingsStatic::CSettingsStatic(QWidget* parent) : QLabel(parent) {
    // Text only: clicks reach the controls beside and under it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CSettingsStatic::SetSummaryLines(std::vector<std::string> lines) {
    // The division's remainder goes to the last column: 8 lines give 2, 2 and 4, and fewer than
    // three lines all land there.
    const size_t third = lines.size() / 3;
    for (auto& column : m_columns) column.clear();
    for (size_t i = 0; i < lines.size(); ++i) {
        const int column = i < third ? 0 : i < 2 * third ? 1 : 2;
        m_columns[column].push_back(std::move(lines[i]));
    }
}

QFont CSettingsStatic::PanelFont() {
    if (!m_panelFont) {
        // The control's own font at 94 %.
        QFont f = font();
        // pixelSize() is -1 for a font set in points, so that kind is scaled by its point size
        // instead.
        if (f.pixelSize() > 0) f.setPixelSize(std::max(1, int(f.pixelSize() * 0.94)));
        else f.setPointSizeF(f.pointSizeF() * 0.94);
        m_panelFont = f;
    }
    return *m_panelFont;
}

int CSettingsStatic::WidestLine(int i) const {
    // Being const, this can't fill the cache, so it measures with the unreduced font until
    // PanelFont() has run.
    const QFontMetrics metrics(m_panelFont ? *m_panelFont : font());
    int widest = 0;
    for (const std::string& line : m_columns[i])
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(line)));
    return widest;
}

int CSettingsStatic::NeededHeight() const {
    const QFontMetrics metrics(m_panelFont ? *m_panelFont : font());
    size_t rows = 0;
    for (const auto& column : m_columns) rows = std::max(rows, column.size());
    // One pixel of top margin, then text height plus one per row, without the 14-pixel minimum
    // used in painting.
    return 1 + int(rows) * (metrics.height() + 1);
}

void CSettingsStatic::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) m_panelFont.reset();
    QLabel::changeEvent(event);
}

void CSettingsStatic::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintColumns(painter);
}

void CSettingsStatic::PaintColumns(QPainter& painter) {
    const int w = width() / 3 - 10;
    painter.setFont(PanelFont());
    painter.setBackground(palette().color(QPalette::Button));
    painter.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics metrics = painter.fontMetrics();
    int tallest = 0;
    for (const auto& column : m_columns)
        for (const std::string& line : column)
            tallest = std::max(tallest, metrics.boundingRect(QString::fromStdString(line)).height());
    tallest = std::max(tallest, metrics.height());
    int h = tallest < 14 ? 14 : tallest + 1;
    // At the smaller window sizes the font shrinks but 14 pixels would not:
    // the rows close up to the text's own height rather than fall off the
    // panel.
    size_t rows = 0;
    for (const auto& column : m_columns) rows = std::max(rows, column.size());
    // With 8 rows in 100 pixels and text 11 high, 14 would need 113, so h becomes max(12, 99 / 8)
    // = 12.
    if (rows > 0 && 1 + int(rows) * h > height()) h = std::max(tallest + 1, (height() - 1) / int(rows));
    m_lineHeight = h;
    // Leaves 4 pixels between columns: a width of 330 gives w = 100 and lefts 1, 105 and 209.
    const int lefts[3] = {1, w + 5, 2 * w + 9};
    for (int c = 0; c < 3; ++c) {
        for (size_t i = 0; i < m_columns[c].size(); ++i) {
            const QRect band(lefts[c], 1 + int(i) * h, w, h);
            // A line keeps its trailing "\n" in the stored texts; the panel
            // shows one line.
            QString text = QString::fromStdString(m_columns[c][i]);
            while (text.endsWith('\n')) text.chop(1);
            painter.drawText(band, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        }
    }
}

/*
 * Stacks word-wrapped labels in equal columns by keeping one running y position per column, so
 * lines of different columns may come in any order.
 */
#include "workflow/instruction_lines.h"

#include <QLabel>
#include <algorithm>

int LayOutInstructionLines(QWidget& page, const std::vector<InstructionLine>& lines, const QRect& area,
                           int columns) {
    constexpr int kGap = 10;
    // columns must be at least 1. With a width of 620 and 3 columns the two gaps take 20, leaving
    // 200 for each column.
    const int columnWidth = (area.width() - kGap * (columns - 1)) / columns;
    const int indent = page.fontMetrics().averageCharWidth() * 3;
    std::vector<int> tops(static_cast<size_t>(columns), area.top());
    int bottom = area.top();
    for (const InstructionLine& line : lines) {
        auto* label = new QLabel(QString::fromLatin1(line.text), &page);
        label->setWordWrap(true);
        if (line.level == 0) {
            QFont bold = label->font();
            bold.setWeight(QFont::Bold);
            label->setFont(bold);
        }
        const int x = area.left() + line.column * (columnWidth + kGap) + line.level * indent;
        const int width = columnWidth - line.level * indent;
        int& top = tops.at(static_cast<size_t>(line.column));
        // Half a text line of space sets a heading off from the steps above it, but not at the
        // column's top.
        if (line.level == 0 && top > area.top()) top += label->fontMetrics().height() / 2;
        const int height = label->heightForWidth(width);
        label->setGeometry(x, top, width, height);
        top += height + 2;
        bottom = std::max(bottom, top);
    }
    return bottom;
}

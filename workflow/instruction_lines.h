#pragma once
// Numbered instruction lines of the end-of-day pages, laid out as word-
// wrapped labels in columns: headings bold, sub-steps indented by level.
#include <QRect>
#include <vector>

class QWidget;

struct InstructionLine {
    int column;  // 0, 1, ...
    int level;   // 0 heading, 1 step, 2 sub-step
    const char* text;
};

// Places one label per line in the columns of area (page pixels), each as
// high as its wrapped text; returns the lowest bottom edge.
int LayOutInstructionLines(QWidget& page, const std::vector<InstructionLine>& lines, const QRect& area,
                           int columns);

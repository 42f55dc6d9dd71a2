#pragma once
// The run-settings summary beside the graph: short lines painted in three
// columns. The window text (a loaded file's summary) is kept but not
// painted: the panel paints only its columns.
#include <QFont>
#include <QLabel>
#include <optional>
#include <string>
#include <vector>

class CSettingsStatic : public QLabel {
public:
    explicit CSettingsStatic(QWidget* parent = nullptr);

    // n lines: the first n/3 to the left column, the next n/3 to the
    // middle one, the rest to the right one. Does not repaint.
    void SetSummaryLines(std::vector<std::string> lines);
    const std::vector<std::string>& Column(int i) const { return m_columns[i]; }
    // Line height of the last paint (0 before the first).
    int LineHeight() const { return m_lineHeight; }
    // The height the lines need at the panel font, rows closed up.
    int NeededHeight() const;
    // Width of the widest line of column i at the panel font.
    int WidestLine(int i) const;
    int ColumnWidth() const { return width() / 3 - 10; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // The window sizes rescale the page's fonts: the panel font follows.
    void changeEvent(QEvent* event) override;
    virtual void PaintColumns(QPainter& painter);

private:
    QFont PanelFont();

    std::optional<QFont> m_panelFont;
    std::vector<std::string> m_columns[3];
    int m_lineHeight = 0;
};

#include "graphpage/graph_page_template.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "graph/settings_static.h"
#include "graphpage/graph_page_ids.h"
#include "platform/dialog_units.h"
#include "shell/control_id.h"
#include "shell/multi_line_button.h"

namespace {

// The template's spin controls are a pair of arrows beside an edit: the box
// shows no number of its own (scaled up, a sliver of it would stand clipped
// beside the arrows).
class ArrowsOnlySpin : public QSpinBox {
public:
    using QSpinBox::QSpinBox;

protected:
    QString textFromValue(int) const override { return {}; }
    int valueFromText(const QString&) const override { return value(); }
    QValidator::State validate(QString&, int&) const override { return QValidator::Acceptable; }
};

}  // namespace

const std::vector<TemplateControl>& GraphPageControls() {
    using C = TemplateControl;
    static const std::vector<TemplateControl> controls = {
        // Room around the plot for the tick labels: Y on the left, YY on
        // the right, X below. Under the X labels the data markers' readout
        // boxes stand in four columns across the plot's width: the X-axis
        // row, the trace rows and the alignment buttons come below them, the
        // Y auto-scale switch left of them.
        {kIdGraph, C::kGraph, "", 86, 26, 362, 170},
        // Y axis (left) and YY axis (right) ranges, wide enough for a signed
        // value of six decimals. The maxima start below the navigation bar's row,
        // which a session lays over the top of the page.
        {kIdYMaxCaption, C::kStatic, "Y-axis Maximum", 2, 20, 36, 16},
        {kIdYMax, C::kEdit, "", 2, 36, 40, 12},
        {kIdYMaxSpin, C::kSpin, "", 42, 36, 8, 12},
        {kIdYMinCaption, C::kStatic, "Y-axis Minimum", 2, 199, 36, 14},
        {kIdYMin, C::kEdit, "", 2, 213, 40, 12},
        {kIdYMinSpin, C::kSpin, "", 42, 213, 8, 12},
        {kIdYYMaxCaption, C::kStatic, "YY-axis Maximum", 480, 20, 44, 16},
        {kIdYYMax, C::kEdit, "", 476, 36, 40, 12},
        {kIdYYMaxSpin, C::kSpin, "", 516, 36, 8, 12},
        {kIdYYMinCaption, C::kStatic, "YY-axis Minimum", 480, 199, 44, 14},
        {kIdYYMin, C::kEdit, "", 476, 213, 40, 12},
        {kIdYYMinSpin, C::kSpin, "", 516, 213, 8, 12},
        {kIdYAutoScale, C::kCheckBox, "Y Auto Scale", 2, 227, 60, 10},
        {kIdYYAutoScale, C::kCheckBox, "YY Auto Scale", 460, 265, 64, 10},
        // X axis window and range.
        {kIdAxisCaption, C::kStatic, "POSITION", 80, 273, 40, 8},
        {kIdTimeCaption, C::kStatic, "Time (HH:MM)", 124, 273, 50, 8},
        {kIdRadioPosition, C::kRadio, "", 80, 284, 10, 10},
        {kIdWindowMm, C::kEdit, "", 92, 283, 36, 12},
        {kIdWindowMmSpin, C::kSpin, "", 128, 283, 8, 12},
        {kIdWindowMmUnit, C::kStatic, "mm", 138, 285, 14, 8},
        {kIdRadioNumber, C::kRadio, "", 154, 284, 10, 10},
        {kIdWindowCount, C::kEdit, "", 166, 283, 36, 12},
        {kIdWindowCountSpin, C::kSpin, "", 202, 283, 8, 12},
        {kIdWindowCountUnit, C::kStatic, "number", 212, 285, 26, 8},
        {kIdXAxisTypeCombo, C::kCombo, "", 244, 283, 60, 60},
        {kIdXMinCaption, C::kStatic, "X-axis Minimum", 310, 265, 40, 16},
        {kIdXMin, C::kEdit, "", 310, 283, 32, 12},
        {kIdXMinSpin, C::kSpin, "", 342, 283, 8, 12},
        {kIdXMaxCaption, C::kStatic, "X-axis Maximum", 354, 265, 40, 16},
        {kIdXMax, C::kEdit, "", 354, 283, 32, 12},
        {kIdXMaxSpin, C::kSpin, "", 386, 283, 8, 12},
        {kIdResetXAxis, C::kButton, "RESET", 398, 282, 30, 14},
        // Wide enough for a time-based run's "00:00:41.850".
        {kIdCursorEdit, C::kEdit, "", 430, 283, 56, 12},
        {kIdCursorSpin, C::kSpin, "", 486, 283, 8, 12},
        {kIdGridLines, C::kCheckBox, "Show Grid Lines", 2, 265, 70, 10},
        {kIdShowEventMarks, C::kCheckBox, "Show Event Marks", 2, 275, 76, 10},
        // Trace switches in two columns (A: Sample A, Source A, Abs A, Fluor;
        // B: Sample B, Source B, Abs B, AbsA/AbsB), each read-out right of its
        // box; the legend strokes stand left of each column.
        {kIdSampleA, C::kCheckBox, "Sample A", 38, 298, 64, 10},
        {kIdSourceA, C::kCheckBox, "Source A", 38, 308, 64, 10},
        {kIdAbsA, C::kCheckBox, "Abs A", 38, 318, 64, 10},
        {kIdFluor, C::kCheckBox, "Fluor", 38, 328, 64, 10},
        {kIdSampleB, C::kCheckBox, "Sample B", 188, 298, 64, 10},
        {kIdSourceB, C::kCheckBox, "Source B", 188, 308, 64, 10},
        {kIdAbsB, C::kCheckBox, "Abs B", 188, 318, 64, 10},
        {kIdRatio, C::kCheckBox, "AbsA/AbsB", 188, 328, 64, 10},
        {kIdSampleAValue, C::kStatic, "", 103, 298, 50, 10},
        {kIdSourceAValue, C::kStatic, "", 103, 308, 50, 10},
        {kIdAbsAValue, C::kStatic, "", 103, 318, 50, 10},
        {kIdFluorValue, C::kStatic, "", 103, 328, 50, 10},
        {kIdSampleBValue, C::kStatic, "", 253, 298, 50, 10},
        {kIdSourceBValue, C::kStatic, "", 253, 308, 50, 10},
        {kIdAbsBValue, C::kStatic, "", 253, 318, 50, 10},
        {kIdRatioValue, C::kStatic, "", 253, 328, 50, 10},
        // The bottom band: the status lines on the left (the compared-files
        // list takes their place in the compare view), the run-settings
        // summary in three columns right of them.
        // The status line has two lines' room: the longest it says (both
        // devices lost) wraps once.
        {kIdStatusText, C::kStatic, "", 2, 340, 156, 18},
        {kIdPositionText, C::kStatic, "", 2, 358, 156, 8},
        {kIdUpperLimitSwitchText, C::kStatic, "", 2, 366, 156, 8},
        {kIdCurrentFileName, C::kStatic, "Current Filename", 2, 375, 156, 20},
        // Run buttons, below the navigation bar's row.
        {kIdComPortCaption, C::kStatic, "COM Port", 524, 20, 92, 8},
        {kIdComPortCombo, C::kCombo, "", 524, 28, 92, 80},
        {kIdStartButton, C::kWrapButton, "START SCAN (F1)", 524, 42, 92, 20},
        {kIdZeroButton, C::kButton, "ZERO (F2)", 524, 64, 92, 16},
        {kIdPauseButton, C::kButton, "PAUSE (F3)", 524, 82, 92, 16},
        {kIdRefreshButton, C::kButton, "REFRESH (F4)", 524, 100, 92, 16},
        {kIdUpperLimitButton, C::kButton, "GO TO UPPER LIMIT", 524, 118, 92, 16},
        {kIdGoToScanSetup, C::kButton, "GO TO SCAN SETUP (F6)", 524, 136, 92, 16},
        {kIdGoToUserPage, C::kButton, "GO TO USER Page", 524, 154, 92, 16},
        {kIdGoToLedPage, C::kButton, "GO TO LED Page", 524, 172, 92, 16},
        {kIdCalibrate, C::kButton, "Calibrate", 524, 190, 92, 16},
        {kIdAnotherRunButton, C::kButton, "ANOTHER RUN?", 524, 208, 92, 16},
        {kIdSaveAsPreset, C::kButton, "SAVE AS PRESET", 524, 226, 92, 16},
        {kIdSaveGraphData, C::kButton, "SAVE GRAPH DATA", 524, 244, 92, 16},
        {kIdFracAdvButton, C::kButton, "FRAC ADV", 524, 262, 92, 16},
        {kIdRecoverDeadVolume, C::kCheckBox, "Recover dead volume", 524, 282, 92, 10},
        {kIdGraphOptions, C::kButton, "Graph Options", 524, 296, 92, 14},
        {kIdPrintGraph, C::kButton, "PRINT GRAPH", 524, 312, 92, 14},
        {kIdSaveGraph, C::kButton, "SAVE GRAPH", 524, 328, 92, 14},
        {kIdSaveWindow, C::kButton, "SAVE WINDOW", 524, 344, 92, 14},
        {kIdOverlayGraph, C::kButton, "Overlay Graph", 524, 360, 92, 14},
        // Compare (in the status lines' place) and zoom.
        {kIdFileList, C::kList, "", 2, 340, 156, 46},
        {kIdAddFiles, C::kButton, "Add File(s)", 2, 388, 76, 12},
        {kIdRemoveFiles, C::kButton, "Remove File(s)", 82, 388, 76, 12},
        {kIdAutoAlign, C::kButton, "AUTO-ALIGN", 376, 298, 72, 12},
        {kIdResetAlignment, C::kButton, "RESET ALIGNMENT", 450, 298, 72, 12},
        {kIdFocusButton, C::kButton, "FOCUS", 376, 312, 72, 12},
        {kIdResetButton, C::kButton, "RESET", 450, 312, 72, 12},
        {kIdStatusLamp, C::kStatic, "", 590, 376, 24, 22},
        // The run-settings summary, three columns below the graph.
        {kIdSettingsSummary, C::kSettings, "", 162, 340, 360, 60},
    };
    return controls;
}

const std::vector<MenuItem>& GraphPageMenu() {
    static const std::vector<MenuItem> menu = {
        {-1, "&File"},
        {ID_FILE_OPEN_DATA_FILE, "&Open Data File"},
        {ID_FILE_CLOSE_DATA_FILE, "&Close Data File"},
        {ID_FILE_COMPARE_DATA_SETS, "Compare &Data Sets"},
        {ID_FILE_EXPORT_DATA_SETS, "&Export Data Sets"},
        {0, ""},
        {ID_FILE_SAVE_BUFFERED_DATA, "Save &Buffered Data"},
        {ID_FILE_SAVE_GRAPH_DATA_AS, "Save &Graph Data As..."},
        {ID_FILE_RESCUE_LOST_DATA, "Rescue Lost Data"},
        {0, ""},
        {ID_FILE_PRINT_GRAPH, "&Print Graph"},
        {ID_FILE_SAVE_GRAPH_IMAGE, "S&ave Graph Image"},
        {0, ""},
        {ID_FILE_EXIT, "E&xit"},
        {-1, "&Setup"},
        {ID_SETUP_SCAN_SETUP, "&Scan Setup"},
        {ID_SETUP_LED_SETUP, "LED Setup"},
        {-1, "&Graph"},
        {ID_GRAPH_DATA_MARKERS, "Add / Remove Data Marker(s)"},
        {ID_GRAPH_WINDOW_SIZE, "Graphing Window Size"},
        {-1, "&Help"},
        {ID_HELP_ABOUT, "About Nivora"},
    };
    return menu;
}

QMenuBar* BuildGraphPage(QDialog& page, QWidget* graph) {
    platform::DialogUnits du;
    auto* bar = new QMenuBar(&page);
    QMenu* popup = nullptr;
    for (const MenuItem& item : GraphPageMenu()) {
        if (item.id == -1) {
            popup = bar->addMenu(QString::fromUtf8(item.text));
        } else if (popup && item.id == 0) {
            popup->addSeparator();
        } else if (popup) {
            QAction* action = popup->addAction(QString::fromUtf8(item.text));
            action->setData(item.id);
        }
    }
    int top = bar->sizeHint().height();
    bar->setGeometry(0, 0, du.X(kGraphPageWidthDu), top);
    page.setFont(du.Font());
    page.resize(du.X(kGraphPageWidthDu), du.Y(kGraphPageHeightDu) + top);

    for (const TemplateControl& c : GraphPageControls()) {
        QWidget* w = nullptr;
        QString text = QString::fromUtf8(c.text);
        switch (c.kind) {
        case TemplateControl::kButton: w = new QPushButton(text, &page); break;
        case TemplateControl::kWrapButton: w = new CMultiLineButton(text, &page); break;
        case TemplateControl::kCheckBox: w = new QCheckBox(text, &page); break;
        case TemplateControl::kRadio: w = new QRadioButton(text, &page); break;
        case TemplateControl::kStatic: {
            auto* label = new QLabel(text, &page);
            label->setWordWrap(true);
            // A one-line status stands at the top of its two lines' room.
            if (c.id == kIdStatusText) label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            w = label;
            break;
        }
        case TemplateControl::kEdit: w = new QLineEdit(&page); break;
        case TemplateControl::kSpin: {
            auto* spin = new ArrowsOnlySpin(&page);
            spin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
            w = spin;
            break;
        }
        case TemplateControl::kCombo: w = new QComboBox(&page); break;
        case TemplateControl::kList: {
            auto* list = new QListWidget(&page);
            list->setSelectionMode(QAbstractItemView::ExtendedSelection);
            w = list;
            break;
        }
        case TemplateControl::kSettings:
            w = new CSettingsStatic(&page);
            w->lower();
            break;
        case TemplateControl::kGraph:
            w = graph;
            if (w) w->setParent(&page);
            break;
        }
        if (!w) continue;
        QRect r = du.Rect(c.x, c.y, c.width, c.height);
        r.translate(0, top);
        // A combo's template height is its drop-down list; the box itself
        // keeps its own height.
        if (c.kind == TemplateControl::kCombo) r.setHeight(std::max(du.Y(12), w->sizeHint().height()));
        w->setGeometry(r);
        w->setFont(du.Font());
        shell::SetControlId(*w, c.id);
    }
    return bar;
}

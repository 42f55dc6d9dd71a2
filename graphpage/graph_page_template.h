#pragma once
// Dialog template 102 (the GRAPH page) and menu 130 as tables. Positions are
// dialog units of "MS Shell Dlg" 8; the page framework rescales the controls
// to the screen after the first showing.
#include <vector>

class QDialog;
class QMenuBar;
class QWidget;

struct TemplateControl {
    enum Kind { kButton, kWrapButton, kCheckBox, kRadio, kStatic, kEdit, kSpin, kCombo, kList, kGraph, kSettings };
    int id;
    Kind kind;
    const char* text;
    int x, y, width, height;
};

struct MenuItem {
    int id;            // 0: separator; -1: a popup whose items follow until the next popup
    const char* text;
};

constexpr int kGraphPageTemplateId = 102;
constexpr int kGraphPageMenuId = 130;
constexpr int kGraphPageWidthDu = 620;
constexpr int kGraphPageHeightDu = 400;

// Menu commands of menu 130.
enum GraphPageCommand : int {
    ID_SAVE_RECORDING = 32771,
    ID_FILE_CLOSE_DATA_FILE = 32772,
    ID_FILE_EXIT = 32773,
    ID_HELP_ABOUT = 32774,
    ID_FILE_OPEN_DATA_FILE = 32775,
    ID_FILE_COMPARE_DATA_SETS = 32777,
    ID_SETUP_SCAN_SETUP = 32778,
    ID_SETUP_LED_SETUP = 32780,
    ID_FILE_EXPORT_DATA_SETS = 32781,
    ID_FILE_PRINT_GRAPH = 32782,
    ID_FILE_SAVE_GRAPH_IMAGE = 32783,
    ID_GRAPH_DATA_MARKERS = 32785,
    ID_GRAPH_WINDOW_SIZE = 32789,
    ID_FILE_SAVE_BUFFERED_DATA = 32790,
    ID_FILE_SAVE_GRAPH_DATA_AS = 32791,
    ID_FILE_RESCUE_LOST_DATA = 32792,
};

const std::vector<TemplateControl>& GraphPageControls();
const std::vector<MenuItem>& GraphPageMenu();

// Builds the controls of the table into the page (each with its control id)
// below a menu bar of menu 130; the plot control 1005 is `graph`, placed
// from its row. Returns the menu bar. The page's fixed size is set from the
// template.
QMenuBar* BuildGraphPage(QDialog& page, QWidget* graph);

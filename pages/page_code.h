#pragma once
// The numbers of the full-screen pages (m_nextPage of the main window) and
// the messages the GRAPH page posts to itself.

enum PageCode : int {
    PAGE_MODE = 0,
    PAGE_LED_SETUP = 1,
    PAGE_CALIBRATE = 2,
    PAGE_SCAN_SETUP = 3,
    PAGE_GRAPH = 4,
    PAGE_SCAN_SETUP_SAME_RUN = 5,
    PAGE_SCAN_SETUP_FROM_GRAPH = 6,
    PAGE_USER = 7,
    PAGE_PREP = 8,
    PAGE_AUTO = 9,
    PAGE_START = 10,
    PAGE_RINSE = 11,
    PAGE_DROP = 12,
    PAGE_RA = 13,
    PAGE_PRE_RUN = 14,
    PAGE_POST_RUN = 15,
    PAGE_INITIAL_PREP = 16,
    PAGE_SHUTDOWN = 17,
    PAGE_ZERO = 18,
    PAGE_STERILIZE = 19,
    kPageCodeCount = 20,
};

// The page's name for messages ("MODE", "SCAN SETUP", ...); "?" outside 0..19.
const char* PageName(int pageCode);

// What another page asks the MODE page to go on to (tested in this order).
enum PageForwardRequest : int {
    kForwardLed = 0,
    kForwardScan,
    kForwardGraph,
    kForwardAuto,
    kForwardZero,
    kForwardPreRun,
    kForwardPostRun,
    kForwardRequestCount,
};

// Custom messages of the GRAPH page, numbered from the first user message.
enum GraphPageMessage : int {
    kWmUser = 1024,
    UWM_UPDATE_AXIS_LABELS = kWmUser + 1,
    UWM_RUN_END = kWmUser + 2,
    UWM_SHOW_SCAN_SETUP_DIALOG = kWmUser + 4,
    UWM_NEW_SAMPLES = kWmUser + 5,
    UWM_COMPARE_DATA_SETS = kWmUser + 13,
    UWM_CLOSE_MARKER_MENU = kWmUser + 15,
    UWM_OPEN_DATA_FILE_AS_PRESET = kWmUser + 16,
    UWM_SHOW_CURSOR_TEXT = kWmUser + 20,
    UWM_TOGGLE_OVERLAY = kWmUser + 24,
    UWM_SHOW_MODE_PAGE = kWmUser + 25,
    UWM_OPEN_LED_SETUP = kWmUser + 28,
    UWM_SCAN_SETUP_DONE = kWmUser + 31,
    UWM_SHOW_NEXT_PAGE = kWmUser + 34,
    UWM_STATUS_LAMP_CHANGED = kWmUser + 36,
    UWM_SHOW_QUEUED_ERROR = kWmUser + 54,
    UWM_ZERO_CAL_CLOSED = kWmUser + 65,
    UWM_RETURN_TO_UPPER_LIMIT = kWmUser + 74,
    UWM_START_STOP_SCAN = kWmUser + 75,
};

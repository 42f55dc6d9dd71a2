/*
 * Gives the page's controls compile-time numbers, so that code can find them without holding
 * widget pointers. GraphPageInput passes them to the window's Control or ControlAs lookup and
 * tests the result before using it. It also puts them in constant tables that pair an id with a
 * click handler or a key counter. The numbers follow no order that code could count through, so a
 * group of controls has to be listed by name.
 */
#pragma once
// Control ids of the GRAPH page (dialog template 102, laid out in the table
// of graph_page_template.cpp). Every file that finds one of the page's
// controls by its id, the compare view's included, names it from here.

// The plot and its settings.
inline constexpr int kIdGraph = 1005;
inline constexpr int kIdSettingsSummary = 1368;
inline constexpr int kIdGraphOptions = 1004;
inline constexpr int kIdStatusLamp = 1226;

// Y axis (left) and YY axis (right).
inline constexpr int kIdYMax = 1114;
inline constexpr int kIdYMaxSpin = 1115;
inline constexpr int kIdYMin = 1116;
inline constexpr int kIdYMinSpin = 1117;
inline constexpr int kIdYYMax = 1118;
inline constexpr int kIdYYMaxSpin = 1119;
// Breaks the step of two that 1114, 1116 and 1118 suggest, because 1120 and 1121 are captions.
// OnKey therefore lists the four range edits, and their order there picks the key counter: YY min
// is index 3.
inline constexpr int kIdYYMin = 1122;
inline constexpr int kIdYYMinSpin = 1123;
inline constexpr int kIdYMaxCaption = 1130;
inline constexpr int kIdYMinCaption = 1131;
inline constexpr int kIdYYMaxCaption = 1120;
inline constexpr int kIdYYMinCaption = 1121;
// A finished zoom unchecks this box and the YY one, and RESET puts back the saved states.
inline constexpr int kIdYAutoScale = 1128;
inline constexpr int kIdYYAutoScale = 1129;

// X axis: window size, type, range, cursor.
inline constexpr int kIdAxisCaption = 1712;
inline constexpr int kIdTimeCaption = 1701;
inline constexpr int kIdRadioPosition = 1214;
inline constexpr int kIdRadioNumber = 1215;
inline constexpr int kIdWindowMm = 1216;
inline constexpr int kIdWindowCount = 1217;
inline constexpr int kIdWindowMmSpin = 1218;
inline constexpr int kIdWindowCountSpin = 1219;
inline constexpr int kIdWindowMmUnit = 1220;
inline constexpr int kIdWindowCountUnit = 1221;
inline constexpr int kIdXAxisTypeCombo = 1021;
inline constexpr int kIdXMinCaption = 1663;
inline constexpr int kIdXMaxCaption = 1664;
inline constexpr int kIdXMin = 1665;
inline constexpr int kIdXMax = 1666;
inline constexpr int kIdXMinSpin = 1667;
inline constexpr int kIdXMaxSpin = 1668;
inline constexpr int kIdResetXAxis = 1669;
// Auto-align writes the peak here with signals left on, since the main marker follows the text.
inline constexpr int kIdCursorEdit = 1158;
inline constexpr int kIdCursorSpin = 1157;
inline constexpr int kIdGridLines = 1213;
inline constexpr int kIdShowEventMarks = 1132;

// Trace switches and the read-out right of each.
inline constexpr int kIdSampleA = 1006;
inline constexpr int kIdSourceA = 1007;
inline constexpr int kIdAbsA = 1008;
inline constexpr int kIdFluor = 1029;
inline constexpr int kIdSampleB = 1009;
inline constexpr int kIdSourceB = 1010;
inline constexpr int kIdAbsB = 1011;
inline constexpr int kIdRatio = 1017;
inline constexpr int kIdSampleAValue = 1143;
inline constexpr int kIdSourceAValue = 1144;
inline constexpr int kIdAbsAValue = 1145;
inline constexpr int kIdFluorValue = 1152;
inline constexpr int kIdSampleBValue = 1146;
inline constexpr int kIdSourceBValue = 1147;
inline constexpr int kIdAbsBValue = 1148;
inline constexpr int kIdRatioValue = 1149;

// Status lines.
inline constexpr int kIdStatusText = 1019;
inline constexpr int kIdPositionText = 1212;
inline constexpr int kIdUpperLimitSwitchText = 1222;
inline constexpr int kIdCurrentFileName = 1370;

// Run buttons.
inline constexpr int kIdComPortCaption = 1110;
inline constexpr int kIdComPortCombo = 1000;
inline constexpr int kIdStartButton = 1012;
inline constexpr int kIdZeroButton = 1014;
inline constexpr int kIdPauseButton = 1016;
inline constexpr int kIdRefreshButton = 1015;
inline constexpr int kIdUpperLimitButton = 1020;
inline constexpr int kIdGoToScanSetup = 1018;
inline constexpr int kIdGoToUserPage = 1023;
inline constexpr int kIdGoToLedPage = 1022;
inline constexpr int kIdCalibrate = 1024;
inline constexpr int kIdAnotherRunButton = 1342;
inline constexpr int kIdSaveAsPreset = 1025;
inline constexpr int kIdSaveGraphData = 1661;
inline constexpr int kIdFracAdvButton = 1027;
inline constexpr int kIdRecoverDeadVolume = 1133;
inline constexpr int kIdPrintGraph = 1026;
inline constexpr int kIdSaveGraph = 1028;
inline constexpr int kIdSaveWindow = 1369;
inline constexpr int kIdOverlayGraph = 1151;

// Compared files, alignment and zoom.
inline constexpr int kIdFileList = 1111;
inline constexpr int kIdAddFiles = 1112;
inline constexpr int kIdRemoveFiles = 1113;
// A click only arms the mode; the next press on the page starts the box and its release aligns.
inline constexpr int kIdAutoAlign = 1355;
inline constexpr int kIdResetAlignment = 1150;
inline constexpr int kIdFocusButton = 1356;
// Its enabled state doubles as a flag: FOCUS saves the view only while this button is disabled.
// Enabling it elsewhere would make FOCUS skip the save and leave RESET no ranges to restore.
inline constexpr int kIdResetButton = 1357;

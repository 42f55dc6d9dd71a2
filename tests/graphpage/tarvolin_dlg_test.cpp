/*
 * Checks the main window with no instrument attached: none of these tests builds a session, so
 * every answer comes from defaults, prefs, run headers or data files. Headers and fixtures are
 * handed to a page through Run(), trace switches through Prefs(), and the combined result is read
 * back through Hosts(), the menus or the controls. Each test calls EnsureQtApp first, because Qt
 * widgets need an application object, and then builds its own page or pages, so no page state
 * passes between tests. Tests that read or write files enter a scratch folder with
 * ScopedCurrentFolder, and expected message boxes are answered by a ModalDriver.
 */
#include <gtest/gtest.h>

#include <QCheckBox>

#include <QComboBox>
#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QInputDevice>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "data/data_set.h"
#include "data/run_header.h"
#include "graphpage/graph_page_ids.h"
#include "graphpage/graph_page_template.h"
#include "graphpage/graph_page_window.h"
#include "graph/graph.h"
#include "platform/dialog_units.h"
#include "pages/page_registry.h"
#include "graphpage/plot/live_axis.h"
#include "graphpage/graph_page_widgets.h"
#include "graphpage/tarvolin_dlg.h"
#include "shell/filedata.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "platform/modal.h"
#include "shell/big_msg_box_dlg.h"
#include "tests/support/modal_driver.h"
#include "tests/support/current_folder.h"
#include "tests/support/mode_number.h"
#include "tests/support/qt_app.h"
#include "tests/support/ui_events.h"
#include "tests/support/scratch_dir.h"

using namespace platform;

namespace {

// The name is relative to the data folder under FIXTURES_DIR. The caller owns the result and
// normally moves it into a slot with SetDataFile.
std::unique_ptr<DataSet> LoadFixture(const char* name) {
    return std::make_unique<DataSet>(JoinPath(FIXTURES_DIR, std::string("data/") + name));
}

// Builds just enough of a header for the query tests: the detection mode, given as a number from 0
// to 7 and converted by ModeNumber, and the user name. Mode 5, for example, comes out as
// DetectionMode::kDualFluorescence.
std::unique_ptr<RunHeader> Header(int mode, const char* user = "ann") {
    auto header = std::make_unique<RunHeader>();
    header->wavelength_type = ModeNumber(mode);
    header->userName = user;
    return header;
}

}  // namespace

TEST(TarvolinDlg, ConstructionDefaults) {
    EnsureQtApp();
    std::string dir = TestScratchDir("defaults");
    ScopedCurrentFolder in(dir);
    // Both kinds of window must start with the same values; only the m_isCompareWindow row follows
    // the loop variable.
    for (bool compare : {false, true}) {
        CTarvolinDlg page(compare);
        // Flags, counts and real numbers are all cast to double so that one table and one loop can
        // check them. The exact comparison holds because small whole numbers convert without
        // rounding, and 0.1 is stored just as it was written.
        struct Row {
            const char* member;
            double value, expected;
        } rows[] = {
            {"m_isCompareWindow", double(page.IsCompareWindow()), double(compare)},
            {"m_compareMode", double(page.IsCompareMode()), 0},
            {"NextPage", double(page.NextPage()), PAGE_MODE},
            {"m_quitting", double(page.IsQuitting()), 0},
            {"m_testMode", double(page.TestMode()), 0},
            {"m_comPorts[0]", double(page.Prefs().ComPort(0)), 0},
            {"m_comPorts[1]", double(page.Prefs().ComPort(1)), -1},
            {"m_comPortsSet", double(page.Prefs().ComPortsSet()), 0},
            {"m_windowSamples", double(page.Prefs().WindowSamples()), 400},
            {"m_xAxisType", double(page.Axis().XAxisType()), 0},
            {"xAutoScale", double(page.View().xAutoScale), 1},
            {"yAutoScale", double(page.View().yAutoScale), 1},
            {"yyAutoScale", double(page.View().yyAutoScale), 1},
            {"m_showGridLines", double(page.Prefs().ShowGridLines()), 1},
            {"logScale", double(page.View().logScale), 0},
            {"xMin", page.View().xMin, 0}, {"xMax", page.View().xMax, 0},
            {"yMin", page.View().yMin, 0}, {"yMax", page.View().yMax, 0},
            {"yyMin", page.View().yyMin, 0}, {"yyMax", page.View().yyMax, 0},
            {"m_windowRadio", double(page.Axis().WindowRadio()), 0},
            {"m_ignoreWindowEditChange", double(page.Axis().IgnoringWindowEdits()), 1},
            {"m_ignoreWindowCountChange", double(page.Axis().IgnoringWindowEdits()), 1},
            {"m_meniscusLoss", page.Prefs().MeniscusLoss(), 0.1},
            {"m_topOfTubeDistance", page.Run().TopOfTubeDistance(), 0},
            {"m_paused", double(page.IsPaused()), 0},
            {"m_displaySuspended", double(page.IsDisplaySuspended()), 0},
            {"m_restartOnExit", double(page.RestartOnExit()), 0},
            {"m_interByteDelay", double(page.Prefs().InterByteDelay()), 2},
            {"recorded", double(page.Hosts().GetRecordedCount()), 0},
        };
        for (const Row& row : rows) EXPECT_EQ(row.value, row.expected) << row.member << " compare=" << compare;
        for (bool shown : page.Prefs().ShowTraces()) EXPECT_FALSE(shown);
        // Asked twice on purpose: the second call must give the same folder as the first.
        EXPECT_EQ(page.StartDir(), dir);
        EXPECT_EQ(page.StartDir(), dir);
        EXPECT_EQ(std::string(CTarvolinDlg::kVersionText), "2.01B");
        EXPECT_EQ(page.Window()->windowTitle().toStdString(), "Nivora version 2.01B");
        EXPECT_FALSE(page.Hosts().HasSession());
        EXPECT_EQ(page.Hosts().GetRunHeader(), nullptr);
        EXPECT_EQ(page.PartnerWindow(), nullptr);
        for (int code = 0; code < kPageCodeCount; ++code) EXPECT_EQ(page.PageObject(code), nullptr);
    }
}

TEST(TarvolinDlg, SetComPortsKeepsANoneDetector) {
    EnsureQtApp();
    CTarvolinDlg page;
    // The -1 for the detector has to be stored as it is, not turned into a port number, and a pair
    // with a missing detector still counts as ports having been set.
    page.SetComPorts(3, -1);
    EXPECT_EQ(page.Prefs().ComPort(0), 3);
    EXPECT_EQ(page.Prefs().ComPort(1), -1);
    EXPECT_TRUE(page.Prefs().ComPortsSet());
    page.SetTestMode(true);
    EXPECT_TRUE(page.TestMode());
}

// Two close requests are made, the first answered NO and the second YES, so the modal loop can end
// only through the second.
TEST(TarvolinDlg, EnterDoesNotCloseAndCloseAsksFirst) {
    EnsureQtApp();
    std::string dir = TestScratchDir("close");
    ScopedCurrentFolder in(dir);
    CTarvolinDlg page;
    page.Prefs().SetComPort(0, 0);
    std::vector<std::string> seen;
    int closeAttempts = 0;
    ModalDriver driver([&](QWidget* w) {
        auto* box = qobject_cast<CBigMsgBoxDlg*>(w);
        // Anything other than a message box is simply closed, so an unexpected dialog cannot hold
        // up the modal loop.
        if (!box) {
            w->close();
            return;
        }
        // The counter stands behind the && and so moves only for the exit question; other boxes
        // get their first button and are not counted. It is 0 at the first question, which picks
        // NO, and 1 at the second, which picks YES, leaving the 2 checked at the end.
        seen.push_back(box->m_text);
        // First answer NO (the page stays), then YES.
        if (box->m_text == "Are you sure you wish to exit?" && closeAttempts++ == 0) box->SecondButton()->click();
        else box->FirstButton()->click();
    });
    // Queued before RunModal, since that call blocks and the steps must run from inside its event
    // loop. The second timer is started only after the first close request has been made, which
    // keeps the two exit questions apart.
    QTimer::singleShot(50, [&] {
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(page.Window(), &enter);
        EXPECT_TRUE(page.Window()->isVisible());
        page.Window()->close();  // NO: stays
        QTimer::singleShot(50, [&] {
            EXPECT_TRUE(page.Window()->isVisible());
            EXPECT_FALSE(page.IsQuitting());
            page.Window()->close();  // YES
        });
    });
    // Returns once the second close is accepted. Return pressed earlier must not have ended the
    // loop, which the visibility check right after the key event confirms.
    EXPECT_EQ(page.RunModal(), kIdOk);
    EXPECT_TRUE(page.IsQuitting());
    EXPECT_EQ(closeAttempts, 2);
}

// One page is carried through the whole test and gains sources step by step, so each block relies
// on what the earlier ones left loaded. Moving a block changes what the later checks prove.
TEST(TarvolinDlgQueries, SourcesAndPrecedence) {
    EnsureQtApp();
    CTarvolinDlg page;
    // Nothing loaded.
    EXPECT_EQ(page.Hosts().GetDetectionMode(), DetectionMode::kSingleUv);
    EXPECT_EQ(page.Hosts().GetRunHeader(), nullptr);
    EXPECT_FALSE(page.Hosts().IsTimeBasedRun());
    EXPECT_FALSE(page.Run().RunParameters().has_value());
    EXPECT_EQ(page.Hosts().GetDeadVolumeDistance(), 0.0);
    // Filled with 9 so that entries left unwritten stand out when the array is later compared with
    // the file's zeros.
    double zeros[6] = {9, 9, 9, 9, 9, 9};
    EXPECT_FALSE(page.Run().ZeroValues(zeros));
    // With nothing loaded, a null array is allowed and the answer is still false.
    EXPECT_FALSE(page.Run().ZeroValues(nullptr));
    EXPECT_FALSE(page.Hosts().HasRunData());

    // A live run header without a session: its mode counts, the header is not returned.
    page.Run().SetRunHeader(Header(5));
    // The two queries differ on purpose: the mode is taken from the live header, while
    // GetRunHeader and RunUserName stay empty although that header names a user.
    EXPECT_EQ(page.Hosts().GetDetectionMode(), DetectionMode::kDualFluorescence);
    EXPECT_EQ(page.Hosts().GetRunHeader(), nullptr);
    EXPECT_FALSE(page.Run().RunUserName().has_value());

    // An opened data file takes over.
    page.Run().SetDataFile(0, LoadFixture("layout01_distance_dual_od.csv"));
    ASSERT_NE(page.Run().DataFile(0), nullptr);
    EXPECT_EQ(page.Hosts().GetRunHeader(), page.Run().DataFile(0)->GetRunHeader());
    // The expected mode is worked out from the file itself: its header's type if it has a header,
    // otherwise the mode the data set reports.
    DetectionMode fileMode = page.Run().DataFile(0)->GetRunHeader() ? page.Run().DataFile(0)->GetRunHeader()->wavelength_type
                                                    : page.Run().DataFile(0)->GetDetectionMode();
    // The live header with mode 5 is still set here, so this check also shows that the opened file
    // outranks it.
    EXPECT_EQ(page.Hosts().GetDetectionMode(), fileMode);
    EXPECT_FALSE(page.Hosts().IsTimeBasedRun());
    EXPECT_TRUE(page.Run().ZeroValues(zeros));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(zeros[i], page.Run().DataFile(0)->GetZeros()[i]);

    // A time-based file is a time-based run (its volumes give it a position axis too).
    page.Run().SetDataFile(0, LoadFixture("layout09_time_single_od.csv"));
    const bool timeFileIsTimeBased = true;
    EXPECT_EQ(page.Hosts().IsTimeBasedRun(), timeFileIsTimeBased);
    // Slot 0 must be emptied first; otherwise the opened file would go on answering and the
    // compared file in slot 1 would not be tested.
    page.Run().SetDataFile(0, nullptr);

    // Compared files of this window answer when nothing is opened.
    page.Run().SetDataFile(1, LoadFixture("layout09_time_single_od.csv"));
    EXPECT_EQ(page.Hosts().IsTimeBasedRun(), timeFileIsTimeBased);
    EXPECT_EQ(page.Hosts().GetRunHeader(), page.Run().DataFile(1)->GetRunHeader());
    EXPECT_TRUE(page.Hosts().HasCompareFiles());

    // With a partner window, header and time basis come from the partner's
    // first compared file; the detection mode never looks there.
    auto partner = std::make_unique<CTarvolinDlg>(true);
    partner->Run().SetDataFile(1, LoadFixture("layout01_distance_dual_od.csv"));
    // Taken before the partner is moved. Moving the unique_ptr hands over ownership but leaves the
    // window at its address, so the pointer can still be compared afterwards.
    const RunHeader* partnerHeader = partner->Run().DataFile(1)->GetRunHeader();
    page.SetPartnerWindow(std::move(partner));
    // This page's own compared file is still in slot 1, yet the partner's header is returned. The
    // time basis checked next goes the other way.
    EXPECT_EQ(page.Hosts().GetRunHeader(), partnerHeader);
    EXPECT_EQ(page.Hosts().IsTimeBasedRun(), timeFileIsTimeBased);  // own compared file before the partner's
    DetectionMode ownMode = page.Run().DataFile(1)->GetRunHeader() ? page.Run().DataFile(1)->GetRunHeader()->wavelength_type
                                                   : page.Run().DataFile(1)->GetDetectionMode();
    EXPECT_EQ(page.Hosts().GetDetectionMode(), ownMode);
}

TEST(TarvolinDlgQueries, TracePlacementTable) {
    EnsureQtApp();
    CTarvolinDlg page;
    // The order matters, because these values are passed to SetShowTrace as trace indices. They
    // also appear in failure labels: "mode 0 traces 2 0" means AA and SA are on.
    enum { SA, RA, AA, SB, RB, AB, FL, RT };
    // The flags are the expected answers of the six axis queries, in the order they are asked
    // below. The answer depends on the mode and on the whole set of traces: in mode 0, AA with SA
    // moves absA to the yy axis, while AA alone does not. In mode 3, SA alone gives fluor, but
    // adding AA gives absA instead. More than one flag may be set, as for SA with RA in mode 0.
    struct Case {
        int mode;
        std::vector<int> on;
        bool absA, absB, sampleB, sourceA, sourceB, fluor;
    } cases[] = {
        {0, {AA, SA}, true, false, false, false, false, false},
        {0, {AA}, false, false, false, false, false, false},
        {2, {AA, AB}, false, true, false, false, false, false},
        {2, {AA, AB, RT}, false, false, false, false, false, false},
        {7, {AB, FL}, false, false, false, false, false, true},
        {7, {AA, SA, AB, SB}, false, true, false, false, false, false},
        {0, {SA, SB}, false, false, true, false, false, false},
        {0, {SA, RA}, false, false, true, true, false, false},
        {2, {SB, RB}, false, false, false, false, true, false},
        {3, {SA}, false, false, false, false, false, true},
        {3, {SA, AA}, true, false, false, false, false, false},
        {5, {AA, SA}, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        page.Run().SetRunHeader(Header(c.mode));
        // The page is shared by all rows, so the switches must be cleared each time. Without this
        // the second row, AA alone, would still have SA on from the first and would report absA.
        page.Prefs().ClearShowTraces();
        for (int t : c.on) page.Prefs().SetShowTrace(static_cast<size_t>(t), true);
        std::string label = "mode " + std::to_string(c.mode) + " traces";
        for (int t : c.on) label += " " + std::to_string(t);
        EXPECT_EQ(page.Hosts().IsAbsAOnYYAxis(), c.absA) << label;
        EXPECT_EQ(page.Hosts().IsAbsBOnYYAxis(), c.absB) << label;
        EXPECT_EQ(page.Hosts().IsSampleBOnYYAxis(), c.sampleB) << label;
        EXPECT_EQ(page.Hosts().IsSourceAOnYYAxis(), c.sourceA) << label;
        EXPECT_EQ(page.Hosts().IsSourceBOnYYAxis(), c.sourceB) << label;
        EXPECT_EQ(page.Hosts().IsFluorOnYYAxis(), c.fluor) << label;
    }
    // Still uses the last row's state: mode 5 with AA and SA shown.
    EXPECT_FALSE(page.Hosts().IsReadoutColumnFree(4));
    EXPECT_TRUE(page.Hosts().IsReadoutColumnFree(0));
}

TEST(TarvolinDlgQueries, FluorescenceAndDualChannelPredicates) {
    EnsureQtApp();
    CTarvolinDlg page;
    for (int mode = 0; mode < 8; ++mode) {
        page.Run().SetRunHeader(Header(mode));
        // Modes 1 and 3 to 7 count as fluorescence; 0 and 2 do not.
        bool fluor = mode == 1 || mode >= 3;
        EXPECT_EQ(page.Hosts().IsFluorescenceMode(), fluor) << mode;
    }
    auto header = Header(2);
    // Set before the header is moved into the page, since the local pointer is empty after that.
    // The fresh mode 2 header below then shows that the flag belongs to the header and does not
    // linger in the page.
    header->dontuse_dual_chanB = true;
    page.Run().SetRunHeader(std::move(header));
    EXPECT_TRUE(page.Hosts().IsOneDualChannelDisabled());
    page.Run().SetRunHeader(Header(2));
    EXPECT_FALSE(page.Hosts().IsOneDualChannelDisabled());
}

TEST(TarvolinDlgTemplate, ControlsAndMenuFollowTheTemplateTables) {
    EnsureQtApp();
    CTarvolinDlg page;
    GraphPageWindow* window = page.PageWindow();
    DialogUnits du;
    // Template positions start below the menu bar, so every expected rectangle is moved down by
    // the bar's height after conversion from dialog units.
    const int top = window->MenuBar()->height();
    for (const TemplateControl& c : GraphPageControls()) {
        QWidget* control = window->Control(c.id);
        ASSERT_NE(control, nullptr) << c.id;
        if (c.kind == TemplateControl::kCombo) continue;  // a combo keeps its own height
        EXPECT_EQ(control->geometry(), du.Rect(c.x, c.y, c.width, c.height).translated(0, top)) << c.id;
    }
    EXPECT_EQ(window->Control(kIdGraph), static_cast<QWidget*>(&page.Graph()));
    // Each menu item carries its command id in the action's data. Only the items directly under
    // each top-level menu are gathered; submenus are not entered.
    std::vector<int> ids;
    for (QAction* a : window->MenuBar()->actions())
        if (a->menu())
            for (QAction* item : a->menu()->actions())
                if (!item->isSeparator()) ids.push_back(item->data().toInt());
    for (int id : {ID_FILE_OPEN_DATA_FILE, ID_FILE_CLOSE_DATA_FILE, ID_FILE_EXIT, ID_HELP_ABOUT, ID_SETUP_LED_SETUP,
                   ID_SETUP_SCAN_SETUP, ID_FILE_EXPORT_DATA_SETS, ID_FILE_RESCUE_LOST_DATA})
        EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;

    std::string dir = JoinPath(TEST_OUTPUT_DIR, "graph_page_screenshot");
    // The folder has to exist first, because saving a pixmap does not create it.
    MakeFolders(dir);
    EXPECT_TRUE(window->grab().save(QString::fromStdString(JoinPath(dir, "graph_page.png")), "PNG"));
}

// The File menu's items as the data shown stand (no session here: viewer
// use): a file opens unless comparing, closes when one is shown; files are
// compared outside a compare window; the saves of live data need a session;
// Export Data Sets needs an opened file or two compared ones.
TEST(TarvolinDlgTemplate, MenuItemsFollowTheData) {
    EnsureQtApp();
    struct Case {
        const char* name;
        bool tempCsv;
        int opened;    // 0 or 1
        int compared;  // compared files present
        bool compareMode;
        bool rescue;
        const char* closeText;
        bool open;
        bool close;
        bool exportSets;
    } cases[] = {
        {"nothing", false, 0, 0, false, false, "&Close Data File", true, false, false},
        {"a lost run in TEMP", true, 0, 0, false, true, "&Close Data File", true, false, false},
        {"an opened file", false, 1, 0, false, false, "Close File", true, true, true},
        {"comparing two", false, 0, 2, true, false, "Close Compare Data Sets", false, true, true},
        {"comparing one", false, 0, 1, true, false, "Close Compare Data Sets", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a folder of its own, so the lost run written for one row cannot enable the
        // rescue item in another.
        const std::string dir = TestScratchDir(std::string("menu_") + c.name);
        if (c.tempCsv) {
            ASSERT_TRUE(MakeFolders(JoinPath(dir, "TEMP")));
            ASSERT_TRUE(platform::AtomicReplace(JoinPath(dir, "TEMP/tempFile1.csv"), "x\r\n", nullptr));
        }
        ScopedCurrentFolder in(dir);
        CTarvolinDlg page;
        QMenu* file = nullptr;
        for (QAction* a : page.PageWindow()->MenuBar()->actions())
            if (a->menu() && a->text() == "&File") file = a->menu();
        ASSERT_NE(file, nullptr);
        // Gives null for an id that the File menu lacks, and the checks below use the result
        // directly, so ask only for ids that belong to this menu.
        auto item = [&](int id) -> QAction* {
            for (QAction* a : file->actions())
                if (a->data().toInt() == id) return a;
            return nullptr;
        };
        if (c.opened) page.Run().SetDataFile(0, LoadFixture("layout01_distance_dual_od.csv"));
        // Slot 0 is kept for the opened file, so compared files start at slot 1; two of them fill
        // slots 1 and 2.
        for (int i = 0; i < c.compared; ++i) page.Run().SetDataFile(1 + i, LoadFixture("layout01_distance_dual_od.csv"));
        page.SetCompareMode(c.compareMode);
        // Called directly in place of opening the menu. It has to come after the files and the
        // compare mode are set, because it is what brings the item texts and states up to date
        // with them.
        page.Widgets().OnInitMenuPopup(*file);
        EXPECT_EQ(item(ID_FILE_CLOSE_DATA_FILE)->text().toStdString(), c.closeText);
        EXPECT_EQ(item(ID_FILE_RESCUE_LOST_DATA)->isEnabled(), c.rescue);
        EXPECT_EQ(item(ID_FILE_OPEN_DATA_FILE)->isEnabled(), c.open);
        EXPECT_EQ(item(ID_FILE_CLOSE_DATA_FILE)->isEnabled(), c.close);
        for (int id : {ID_FILE_SAVE_BUFFERED_DATA, ID_FILE_SAVE_GRAPH_DATA_AS})
            EXPECT_FALSE(item(id)->isEnabled()) << id << " saves live data only";
        // A compare window compares no further files.
        EXPECT_EQ(item(ID_FILE_COMPARE_DATA_SETS)->isEnabled(), !c.compareMode);
        EXPECT_EQ(item(ID_FILE_EXPORT_DATA_SETS)->isEnabled(), c.exportSets);
        for (int id : {ID_FILE_PRINT_GRAPH, ID_FILE_SAVE_GRAPH_IMAGE})
            EXPECT_TRUE(item(id)->isEnabled()) << id << " prints or saves what the page shows";
        EXPECT_TRUE(item(ID_FILE_EXIT)->isEnabled());
        // The compare mode decides what is counted: 2 for the row comparing two files, 1 for the
        // row with an opened file.
        EXPECT_EQ(page.Run().CountLoadedDataSets(page.IsCompareMode()), c.compareMode ? c.compared : c.opened);
    }
}

TEST(TarvolinDlgSettings, PageEntryLoadsPrefsAndKeepsTheStartUpPorts) {
    EnsureQtApp();
    std::string dir = TestScratchDir("prefs");
    // Works on a copy because the click further down writes back to prefs.cfg.
    ASSERT_TRUE(CopyFile(JoinPath(RESOURCES_DIR, "prefs.cfg"), JoinPath(dir, "prefs.cfg"), true));
    ScopedCurrentFolder in(dir);
    CTarvolinDlg page;
    // Set before the load, so that LoadPrefs has start-up ports to keep. The 7 and 8 must survive
    // while the baud rate and window size come from the file.
    page.SetComPorts(7, 8);
    ASSERT_TRUE(page.Widgets().LoadPrefs());
    EXPECT_EQ(page.Prefs().BaudRate(), 57600);
    EXPECT_EQ(page.Prefs().InterByteDelay(), 2);
    EXPECT_EQ(page.Prefs().WindowSamples(), 25000);
    EXPECT_EQ(page.Prefs().ComPort(0), 7);
    EXPECT_EQ(page.Prefs().ComPort(1), 8);
    EXPECT_TRUE(page.Prefs().ShowTrace(kTraceAbsA));
    EXPECT_FALSE(page.Prefs().ShowTrace(kTraceSampleA));
    // The visible windows: the mm edit from xaxisposrange, the samples edit
    // (the time axis's window) 3000 without a user's sample_range.
    EXPECT_EQ(page.PageWindow()->ControlAs<QLineEdit>(kIdWindowMm)->text().toStdString(), "90");
    EXPECT_EQ(page.Hosts().GetWindowSizeText(), "3000");
    // The boxes show the switches; a click switches the trace and is kept.
    auto* absA = page.PageWindow()->ControlAs<QCheckBox>(kIdAbsA);
    auto* sampleA = page.PageWindow()->ControlAs<QCheckBox>(kIdSampleA);
    ASSERT_TRUE(absA && sampleA);
    EXPECT_TRUE(absA->isChecked());
    EXPECT_FALSE(sampleA->isChecked());
    // click() goes through the box's own signals as a user's click would, so it tests the handler
    // and not just the switch.
    sampleA->click();
    EXPECT_TRUE(page.Prefs().ShowTrace(kTraceSampleA));
    // Reads the file again from disk, which proves that the change was saved and not only held in
    // memory.
    EXPECT_EQ(filedata(JoinPath(dir, "prefs.cfg")).GetInt("[prefs]", "showRawA"), 1);

    // Without prefs.cfg the user is told and nothing changes.
    std::string empty = TestScratchDir("noprefs");
    // Nested inside the first folder scope. Locals are destroyed in reverse order, so the bare
    // page goes first, then this scope, and the outer one last.
    ScopedCurrentFolder in2(empty);
    CTarvolinDlg bare;
    std::string text;
    // Must exist before LoadPrefs is called, since the message box is modal and would otherwise
    // wait for a user.
    ModalDriver driver([&](QWidget* w) {
        if (auto* box = qobject_cast<CBigMsgBoxDlg*>(w)) text = box->m_text;
        w->close();
    });
    EXPECT_FALSE(bare.Widgets().LoadPrefs());
    EXPECT_NE(text.find("prefs.cfg"), std::string::npos) << text;
    // Stays 0, where the page that found its prefs.cfg had 57600.
    EXPECT_EQ(bare.Prefs().BaudRate(), 0);
}

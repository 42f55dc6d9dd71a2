// Every rotor the USER page offers, in the program as app/ builds it against
// the simulated station: the shipped rotor table gives each its volume per
// mm, so SCAN SETUP turns 0.5 ml fractions into a whole number of fractions
// of a positive width, and whole runs with rotors other than the shipped
// user's save their rotor's volume per mm. A rotor the table lacks is told on
// the USER page as it is chosen, and NEXT is refused there. What the user
// types on the way (a new name before the rotor, a run name over the last
// one) is what the saved file names.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "data/data_file_format.h"
#include "data/data_set.h"
#include "pages/page_code.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "shell/big_msg_box_dlg.h"
#include "shell/my_combo_box.h"
#include "shell/nav_buttons.h"
#include "tests/app/program_session.h"
#include "tests/support/combo_choice.h"
#include "tests/support/modal_driver.h"
#include "tests/support/nav_click.h"
#include "tests/support/scan_user.h"
#include "tests/support/text_file_edit.h"
#include "tests/support/ui_events.h"
#include "graphpage/graph_page_ids.h"
#include "graphpage/graph_page_window.h"
#include "workflow/post_run_dlg.h"
#include "workflow/pre_run_dlg.h"
#include "workflow/scan_setup_dlg.h"
#include "workflow/user_page_dlg.h"

using platform::JoinPath;

namespace {

using F = ScanSetupPage;

// The shipped table's row of each offered rotor: the volume per mm of its
// tube's bore (pi r^2) and the top of a tube of that length at the end of
// 121.2 mm of travel.
struct OfferedRotor {
    const char* maker;
    const char* model;
    double volumePerMm;  // ml/mm
    double top;          // mm
};

constexpr double k25 = 0.491, k16 = 0.201, k14 = 0.154, k13 = 0.133, k11 = 0.095;
const OfferedRotor kOffered[] = {
    {"Beckman", "SW32", k25, 32.2},
    {"Beckman", "SW28", k25, 32.2},
    {"Beckman", "SW32.1", k16, 19.2},
    {"Beckman", "SW28.1", k16, 19.2},
    {"Beckman", "SW41Ti", k14, 32.2},
    {"Beckman", "SW40Ti", k14, 26.2},
    {"Beckman", "SW50.1", k13, 70.2},
    {"Beckman", "SW55Ti", k13, 70.2},
    {"Beckman", "SW65Ti", k13, 70.2},
    {"Beckman", "SW60Ti", k11, 61.2},
    {"Beckman", "TLS-55", k11, 87.2},
    {"Sorvall/Thermo/Fisher", "AH-629/38", k25, 32.2},
    {"Sorvall/Thermo/Fisher", "SureSpin 630/38", k25, 32.2},
    {"Sorvall/Thermo/Fisher", "TH-641", k14, 32.2},
    {"Sorvall/Thermo/Fisher", "AH-650", k13, 70.2},
    {"Sorvall/Thermo/Fisher", "S50-ST", k13, 70.2},
    {"Sorvall/Thermo/Fisher", "S52-ST", k13, 70.2},
    {"Sorvall/Thermo/Fisher", "TH-660", k11, 61.2},
    {"Sorvall/Thermo/Fisher", "RP55S", k13, 70.2},
    {"Hitachi", "SRP28SA", k25, 32.2},
    {"Hitachi", "RPS27-2", k25, 32.2},
    {"Hitachi", "RPS27", k25, 32.2},
    {"Hitachi", "SRP28SA1", k25, 32.2},
    {"Hitachi", "RPS27-3", k25, 32.2},
    {"Hitachi", "RPS25-3", k25, 32.2},
    {"Hitachi", "RPS40T", k14, 32.2},
    {"Hitachi", "RPS65T", k13, 70.2},
    {"Hitachi", "RPS55T-2", k13, 70.2},
    {"Hitachi", "RPS50-2", k13, 70.2},
    {"Hitachi", "RPS40T-2", k14, 32.2},
    {"Hitachi", "RPS40", k14, 32.2},
    {"Hitachi", "RPS50", k13, 70.2},
    {"Hitachi", "RPS56T", k13, 70.2},
    {"Hitachi", "RPS5S", k13, 70.2},
    {"Kendro", "TST28.38", k25, 32.2},
    {"Kendro", "TST28.17", k16, 19.2},
    {"Kendro", "TST41.14", k14, 32.2},
    {"Kendro", "TST55.5", k13, 70.2},
    {"Kendro", "TST60.4", k11, 61.2},
};

// The user types a new name over the user box's text: the keys go where the
// window system sends them, to the focused widget (the box, its edit's focus
// proxy).
void TypeUserName(CIntroDlg& page, const std::string& name) {
    // The page's window takes the focus once it is active, which a slow
    // (sanitized) build reaches later.
    page.activateWindow();
    page.UserBox()->setFocus();
    platform::PumpEvents(5000, [] { return QApplication::focusWidget() != nullptr; });
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QKeyEvent selectAll(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    QApplication::sendEvent(focused, &selectAll);
    ui_events::Type(focused, QString::fromStdString(name));
    ASSERT_EQ(page.UserBox()->currentText().toStdString(), name);
}

class OfferedRotors : public ProgramSessionTest {
protected:
    void SetUp() override {
        ProgramSessionTest::SetUp();
        if (HasFatalFailure()) return;
        // The runs below are stopped early; quicker all the same.
        ASSERT_NO_FATAL_FAILURE(
            ReplaceInTextFile(JoinPath(folder_, "Users/Demo/settings.txt"), {{"scanspeed 1.0", "scanspeed 4.0"}}));
        sim_->SetPistonPosition(300);
    }
    void TearDown() override {
        user_.reset();
        ProgramSessionTest::TearDown();
    }

    void Connect() {
        user_ = std::make_unique<ScanUser>(folder_, "run.csv", 600000);
        ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(user_->boxes);
    }

    // On SCAN SETUP, 0.5 ml per fraction typed in; then NEXT.
    void HalfMillilitreFractionsOnScanSetup() {
        onWalkPage_[PAGE_SCAN_SETUP] = [](FSDialog& page) {
            auto& setup = dynamic_cast<CScanSetupDlg3&>(page);
            EXPECT_TRUE(ui_events::TypeInto(setup.Edit(F::kVolume), "0.5"));
        };
    }

    // F1, some rows, STOP; the save dialog gets fileName. The saved file.
    std::unique_ptr<DataSet> RecordAndSave(const std::string& fileName) {
        user_->fileNames.push_back(fileName);
        const int saves = user_->saveDialogs;
        PressKey(Qt::Key_F1);
        EXPECT_TRUE(GuiWait([&] { return page_->Intake().RecordedCount() > 20; }, 60000))
            << ::testing::PrintToString(user_->boxes);
        ClickStop();
        EXPECT_TRUE(GuiWait([&] { return user_->saveDialogs > saves && !QApplication::activeModalWidget(); }, 60000))
            << ::testing::PrintToString(user_->boxes);
        return std::make_unique<DataSet>(JoinPath(folder_, fileName));
    }

    static double HeaderNumber(const DataSet& data, const char* label) {
        double value = NAN;
        std::sscanf(data.GetHeaderText(label).c_str(), "%lf", &value);
        return value;
    }

    void ExpectNoErrorBoxes() const {
        for (const std::string& box : user_->boxes) EXPECT_EQ(box.find("Error"), std::string::npos) << box;
    }

    std::unique_ptr<ScanUser> user_;
};

}  // namespace

// The USER page offers the 39 rotors of the table above, and with each SCAN
// SETUP turns 0.5 ml into whole fractions of the rotor's own width. (Each
// rotor is chosen on the USER page and taken with its NEXT; SCAN SETUP is
// then opened through the page switcher.)
TEST_F(OfferedRotors, EachOfferedRotorGivesScanSetupWholeHalfMillilitreFractions) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    std::vector<std::string> offered;
    for (const OfferedRotor& rotor : kOffered) {
        SCOPED_TRACE(std::string(rotor.maker) + " " + rotor.model);
        bool chosen = false;
        ASSERT_TRUE(OnModalPage<CIntroDlg>(PAGE_USER, [&](CIntroDlg& page) {
            if (offered.empty())
                for (int m = 0; m < page.MakerBox()->count(); ++m) {
                    ASSERT_TRUE(ChooseWithMouse(page.MakerBox(), page.MakerBox()->itemText(m)));
                    for (int i = 0; i < page.ModelBox()->count(); ++i)
                        if (!page.ModelBox()->itemText(i).isEmpty())
                            offered.push_back(page.MakerBox()->itemText(m).toStdString() + " " +
                                              page.ModelBox()->itemText(i).toStdString());
                }
            ASSERT_TRUE(ChooseWithMouse(page.MakerBox(), rotor.maker));
            ASSERT_TRUE(ChooseWithMouse(page.ModelBox(), rotor.model));
            ASSERT_TRUE(ClickBar(page.NavButtons(), CNavButtons::kNext));
            chosen = !page.isVisible();
        }));
        ASSERT_TRUE(chosen) << ::testing::PrintToString(user_->boxes);
        std::optional<RunHeader> header = page_->Run().RunHeaderSnapshot();
        ASSERT_TRUE(header);
        EXPECT_EQ(header->model, rotor.model);
        EXPECT_DOUBLE_EQ(header->volume_per_mm, rotor.volumePerMm);

        std::string number, distance, volume, start, stop;
        ASSERT_TRUE(OnModalPage<CScanSetupDlg3>(PAGE_SCAN_SETUP, [&](CScanSetupDlg3& setup) {
            // The full stroke: the station's 90 mm less the rotor's top of tube.
            EXPECT_NEAR(setup.Page().StoredDefaultScanDistance(), 90.0 - rotor.top, 1e-9);
            ASSERT_TRUE(ui_events::TypeInto(setup.Edit(F::kVolume), "0.5"));
            number = setup.Page().Text(F::kNumber);
            distance = setup.Page().Text(F::kDistance);
            volume = setup.Page().Text(F::kVolume);
            start = setup.Page().Text(F::kStart);
            stop = setup.Page().Text(F::kStop);
        }));
        const double width = std::atof(distance.c_str());
        const int fractions = std::atoi(number.c_str());
        EXPECT_NEAR(width, 0.5 / rotor.volumePerMm, 0.006) << distance;
        EXPECT_GT(width, 0.0);
        EXPECT_EQ(number, std::to_string(fractions)) << "a whole number";
        // As many as the scan from the start to the stop takes.
        const double span = std::atof(stop.c_str()) - std::atof(start.c_str());
        EXPECT_GT(span, 0.0) << start << " to " << stop;
        EXPECT_LE(span, 90.0 - rotor.top + 1e-9) << stop;
        EXPECT_EQ(fractions, static_cast<int>(std::ceil(span / (0.5 / rotor.volumePerMm) - 1e-9)))
            << number << " over " << span << " mm";
        EXPECT_EQ(volume, "0.5");
    }
    std::vector<std::string> expected;
    for (const OfferedRotor& rotor : kOffered) expected.push_back(std::string(rotor.maker) + " " + rotor.model);
    EXPECT_EQ(offered, expected);
    ExpectNoErrorBoxes();
}

// A run with each offered rotor, two rotors to a test: chosen on the USER page,
// 0.5 ml fractions typed on SCAN SETUP, NEXT there and on PRE-RUN, START,
// a few rows, STOP, saved. The file's header holds the
// rotor, its row's volume per mm and the page's whole fractions.
class OfferedRotorRuns : public OfferedRotors, public ::testing::WithParamInterface<int> {
public:
    static constexpr int kRotorsPerTest = 2;
};

TEST_P(OfferedRotorRuns, EachRotorsRunSavesItsRowsVolumePerMm) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer build runs several times slower: its first pair walks the
    // code every rotor walks; the release build runs every row.
    if (GetParam() > 0) GTEST_SKIP() << "every rotor's run is the release build's";
#endif
    // The controller's fastest scan: the approach to a short tube's top is long.
    ASSERT_NO_FATAL_FAILURE(
        ReplaceInTextFile(JoinPath(folder_, "Users/Demo/settings.txt"), {{"scanspeed 4.0", "scanspeed 6.5"}}));
    ASSERT_NO_FATAL_FAILURE(Connect());
    int runs = 0;
    const int first = GetParam() * kRotorsPerTest;
    for (int i = first; i < std::min<int>(first + kRotorsPerTest, std::size(kOffered)); ++i) {
        const OfferedRotor& rotor = kOffered[i];
        SCOPED_TRACE(std::string(rotor.maker) + " " + rotor.model);
        bool chosen = false;
        ASSERT_TRUE(OnModalPage<CIntroDlg>(PAGE_USER, [&](CIntroDlg& page) {
            ASSERT_TRUE(ChooseWithMouse(page.MakerBox(), rotor.maker));
            ASSERT_TRUE(ChooseWithMouse(page.ModelBox(), rotor.model));
            ASSERT_TRUE(ClickBar(page.NavButtons(), CNavButtons::kNext));
            chosen = !page.isVisible();
        }));
        ASSERT_TRUE(chosen) << ::testing::PrintToString(user_->boxes);
        std::string number, distance;
        bool left = false;
        ASSERT_TRUE(OnModalPage<CScanSetupDlg3>(PAGE_SCAN_SETUP, [&](CScanSetupDlg3& setup) {
            ASSERT_TRUE(ui_events::TypeInto(setup.Edit(F::kVolume), "0.5"));
            number = setup.Page().Text(F::kNumber);
            distance = setup.Page().Text(F::kDistance);
            ASSERT_TRUE(ClickBar(setup.NavButtons(), CNavButtons::kNext));
            left = !setup.isVisible();
        }));
        ASSERT_TRUE(left) << ::testing::PrintToString(user_->boxes);
        // PRE-RUN: its NEXT to the GRAPH page.
        CPreRunDlg* preRun = nullptr;
        ASSERT_TRUE(GuiWait(
            [&] {
                preRun = dynamic_cast<CPreRunDlg*>(page_->PageObject(PAGE_PRE_RUN));
                return preRun && preRun->isVisible() && !QApplication::activeModalWidget();
            },
            30000));
        platform::PumpEvents(600);
        ASSERT_TRUE(ClickBar(preRun->NavButtons(), CNavButtons::kNext));
        ASSERT_TRUE(GuiWait([&] { return page_->PageWindow()->isVisible() && !page_->Switcher().SwitchPending(); },
                            30000));
        const std::string fileName = std::string("rotor") + std::to_string(++runs) + ".csv";
        user_->fileNames.push_back(fileName);
        const int saves = user_->saveDialogs;
        PressKey(Qt::Key_F1);
        ASSERT_TRUE(GuiWait([&] { return page_->Intake().RecordedCount() > 3; }, 60000))
            << ::testing::PrintToString(user_->boxes);
        ClickStop();
        ASSERT_TRUE(GuiWait([&] { return user_->saveDialogs > saves && !QApplication::activeModalWidget(); }, 60000))
            << ::testing::PrintToString(user_->boxes);
        const DataSet data(JoinPath(folder_, fileName));
        ASSERT_TRUE(data.m_loaded) << data.GetReadMessage();
        EXPECT_EQ(data.GetHeaderText(header::kRotorManufacturer.label), rotor.maker);
        EXPECT_EQ(data.GetHeaderText(header::kRotorModel.label), rotor.model);
        EXPECT_EQ(HeaderNumber(data, header::kVolumePerMm.label), rotor.volumePerMm) << "the row's";
        EXPECT_GT(std::atof(distance.c_str()), 0.0);
        EXPECT_NEAR(HeaderNumber(data, header::kDistancePerFraction.label), std::atof(distance.c_str()), 1e-9);
        EXPECT_EQ(HeaderNumber(data, header::kNumberOfFractions.label), std::atoi(number.c_str()));
        EXPECT_GE(std::atoi(number.c_str()), 1);
        // The next rotor is chosen once the run's end is done, as the user
        // waits for the piston home: a page asked for meanwhile would give way
        // to the run end's own.
        ASSERT_TRUE(GuiWait(
            [&] {
                return !page_->Scan().IsBusy() && !page_->Switcher().SwitchPending() &&
                       !QApplication::activeModalWidget();
            },
            60000))
            << ::testing::PrintToString(user_->boxes);
    }
    EXPECT_GE(runs, 1);
    ExpectNoErrorBoxes();
}

INSTANTIATE_TEST_SUITE_P(All39, OfferedRotorRuns,
                         ::testing::Range(0, (static_cast<int>(std::size(kOffered)) + OfferedRotorRuns::kRotorsPerTest - 1) /
                                                OfferedRotorRuns::kRotorsPerTest),
                         [](const ::testing::TestParamInfo<int>& info) {
                             const int first = info.param * OfferedRotorRuns::kRotorsPerTest;
                             const int last = std::min<int>(first + OfferedRotorRuns::kRotorsPerTest,
                                                            std::size(kOffered)) - 1;
                             return "Rotors" + std::to_string(first + 1) + "To" + std::to_string(last + 1);
                         });

// A new user typed in before the rotor is chosen stays the user: the saved
// run is theirs, with their rotor's volume per mm.
TEST_F(OfferedRotors, ANameTypedBeforeTheRotorIsTheSavedRunsUser) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    const OfferedRotor& rotor = kOffered[25];  // Hitachi RPS40T
    ASSERT_STREQ(rotor.model, "RPS40T");
    onUserPage_ = [&](CIntroDlg& page) {
        TypeUserName(page, "Rita");
        EXPECT_TRUE(ChooseWithMouse(page.MakerBox(), rotor.maker));
        EXPECT_TRUE(ChooseWithMouse(page.ModelBox(), rotor.model));
        EXPECT_EQ(page.UserBox()->currentText().toStdString(), "Rita");
        onUserPage_ = nullptr;
    };
    HalfMillilitreFractionsOnScanSetup();
    ASSERT_TRUE(RestartWalk());
    std::unique_ptr<DataSet> data = RecordAndSave("rita.csv");
    ASSERT_TRUE(data->m_loaded) << data->GetReadMessage();
    EXPECT_EQ(data->GetHeaderText(header::kUser.label), "Rita");
    EXPECT_EQ(data->GetHeaderText(header::kRotorModel.label), rotor.model);
    EXPECT_DOUBLE_EQ(HeaderNumber(*data, header::kVolumePerMm.label), rotor.volumePerMm);
    EXPECT_TRUE(platform::FileExists(JoinPath(folder_, "Users/Rita/settings.txt")));
    ExpectNoErrorBoxes();
}

// The run name PRE-RUN shows is the last run's: the name the user types
// there replaces it. The second run's rotor is another one off the shipped
// user's, and its volume per mm is the one saved.
TEST_F(OfferedRotors, ARunNameTypedOnPreRunReplacesTheLastOne) {
    // The first walk names its run dualB on PRE-RUN.
    std::string shown;
    auto nameRun = [&](const char* name) {
        onWalkPage_[PAGE_PRE_RUN] = [&shown, name](FSDialog& page) {
            QLineEdit* box = dynamic_cast<CPreRunDlg&>(page).RunNameBox();
            shown = box->text().toStdString();
            // The user clicks into the box at "6. Name the run" and types.
            ui_events::Click(box, box->rect().center());
            ui_events::Type(box, name);
        };
    };
    nameRun("dualB");
    ASSERT_NO_FATAL_FAILURE(Connect());
    EXPECT_EQ(shown, "");
    std::unique_ptr<DataSet> first = RecordAndSave("dualB.csv");
    ASSERT_TRUE(first->m_loaded) << first->GetReadMessage();
    EXPECT_EQ(first->GetHeaderText(header::kExperimentName.label), "dualB");
    EXPECT_DOUBLE_EQ(HeaderNumber(*first, header::kVolumePerMm.label), 0.491);

    const OfferedRotor& rotor = kOffered[35];  // Kendro TST28.17
    ASSERT_STREQ(rotor.model, "TST28.17");
    onUserPage_ = [&](CIntroDlg& page) {
        EXPECT_TRUE(ChooseWithMouse(page.MakerBox(), rotor.maker));
        EXPECT_TRUE(ChooseWithMouse(page.ModelBox(), rotor.model));
        onUserPage_ = nullptr;
    };
    HalfMillilitreFractionsOnScanSetup();
    nameRun("fluorC");
    ASSERT_TRUE(RestartWalk());
    EXPECT_EQ(shown, "dualB");
    std::unique_ptr<DataSet> second = RecordAndSave("fluorC.csv");
    ASSERT_TRUE(second->m_loaded) << second->GetReadMessage();
    EXPECT_EQ(second->GetHeaderText(header::kExperimentName.label), "fluorC");
    EXPECT_EQ(second->GetHeaderText(header::kRotorModel.label), rotor.model);
    EXPECT_DOUBLE_EQ(HeaderNumber(*second, header::kVolumePerMm.label), 0.201);
    ExpectNoErrorBoxes();
}

// A table of the user's own without a row for the rotor chosen: the USER
// page tells so as the rotor is chosen, and its NEXT stays on the page with
// the same words until a rotor with a row is chosen.
TEST_F(OfferedRotors, ARotorTheTableLacksIsRefusedOnTheUserPage) {
    const std::string table = JoinPath(folder_, "Text Files/rotors.txt");
    std::string text;
    ASSERT_TRUE(platform::ReadTextFile(table, text));
    const size_t row = text.find("SW41Ti ");
    ASSERT_NE(row, std::string::npos);
    text.erase(row, text.find('\n', row) + 1 - row);
    ASSERT_TRUE(platform::AtomicReplace(table, text));
    ASSERT_NO_FATAL_FAILURE(Connect());

    const std::string told = "Error: Error, rotor Beckman SW41Ti has no row in the rotor table " +
                             platform::ResolvePath(table) +
                             ": its top-of-tube distance and volume per mm are unknown. Choose another rotor on "
                             "the USER page, or add the rotor's row to that file.";
    std::vector<std::string> atChoice, atNext;
    bool stayed = false, left = false;
    ASSERT_TRUE(OnModalPage<CIntroDlg>(PAGE_USER, [&](CIntroDlg& page) {
        ASSERT_TRUE(ChooseWithMouse(page.MakerBox(), "Beckman"));
        user_->boxes.clear();
        ASSERT_TRUE(ChooseWithMouse(page.ModelBox(), "SW41Ti"));
        atChoice = user_->boxes;
        user_->boxes.clear();
        ASSERT_TRUE(ClickBar(page.NavButtons(), CNavButtons::kNext));
        platform::PumpEvents(300);
        atNext = user_->boxes;
        stayed = page.isVisible();
        // Another rotor: NEXT goes on (a NEXT within 500 ms of the last
        // counts as the same press).
        ASSERT_TRUE(ChooseWithMouse(page.ModelBox(), "SW40Ti"));
        platform::PumpEvents(600);
        ASSERT_TRUE(ClickBar(page.NavButtons(), CNavButtons::kNext));
        left = !page.isVisible();
    }));
    EXPECT_EQ(atChoice, std::vector<std::string>{told});
    EXPECT_EQ(atNext, std::vector<std::string>{told});
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(left);
    std::optional<RunHeader> header = page_->Run().RunHeaderSnapshot();
    ASSERT_TRUE(header);
    EXPECT_EQ(header->model, "SW40Ti");
    EXPECT_DOUBLE_EQ(header->volume_per_mm, 0.154);
}

// The run saved from POST-RUN names the GRAPH page's CURRENT trace until the
// next run records: the identical run after it is no run of that file. It
// records under the name PRE-RUN gave the runs, as the first one did: CURRENT,
// the status line and its saved file's experiment name all say it.
TEST_F(OfferedRotors, ASavedRunsNameIsNotShownAsTheNextRunsName) {
    RegisterProgramParts();  // the POST-RUN page too
    onWalkPage_[PAGE_PRE_RUN] = [](FSDialog& page) {
        QLineEdit* box = dynamic_cast<CPreRunDlg&>(page).RunNameBox();
        ui_events::Click(box, box->rect().center());
        ui_events::Type(box, "runA");
    };
    ASSERT_NO_FATAL_FAILURE(Connect());
    auto* current = page_->PageWindow()->ControlAs<QLabel>(kIdCurrentFileName);
    auto* status = page_->PageWindow()->ControlAs<QLabel>(kIdStatusText);
    ASSERT_NE(current, nullptr);
    ASSERT_NE(status, nullptr);
    auto click = [](QPushButton* button) {
        ASSERT_TRUE(button && button->isVisible() && button->isEnabled());
        ui_events::Click(button, button->rect().center());
    };
    auto postRun = [&]() -> CPostRunDlg* {
        CPostRunDlg* post = nullptr;
        EXPECT_TRUE(GuiWait(
            [&] {
                post = dynamic_cast<CPostRunDlg*>(page_->PageObject(PAGE_POST_RUN));
                return post && post->isVisible() && !QApplication::activeModalWidget();
            },
            120000))
            << ::testing::PrintToString(user_->boxes);
        return post;
    };
    // What names the run while it records.
    auto recordingNames = [&](std::string& label, std::string& line) {
        ASSERT_TRUE(GuiWait(
            [&] {
                line = status->text().toStdString();
                return page_->Hosts().IsRecording() && page_->Intake().RecordedCount() > 5 &&
                       line.rfind("Recorded ", 0) == 0;
            },
            60000))
            << ::testing::PrintToString(user_->boxes);
        label = current->isHidden() ? std::string("(hidden)") : current->text().toStdString();
    };

    std::string label, line;
    user_->fileNames.push_back("dualB.csv");
    PressKey(Qt::Key_F1);
    ASSERT_NO_FATAL_FAILURE(recordingNames(label, line));
    EXPECT_EQ(label, "    CURRENT\nrunA");
    EXPECT_NE(line.find(" samples for runA"), std::string::npos) << line;
    ASSERT_TRUE(GuiWait([&] { return page_->Intake().RecordedCount() > 20; }, 60000));
    ClickStop();
    CPostRunDlg* post = postRun();
    ASSERT_NE(post, nullptr);
    click(post->Button(CPostRunDlg::kIdSaveYes));
    ASSERT_TRUE(GuiWait([&] { return post->Button(CPostRunDlg::kIdLastNo)->isEnabled(); }, 20000));
    EXPECT_TRUE(platform::FileExists(JoinPath(folder_, "dualB.csv")));
    EXPECT_FALSE(current->isHidden());
    EXPECT_EQ(current->text().toStdString(), "    CURRENT\ndualB");
    click(post->Button(CPostRunDlg::kIdLastNo));
    ASSERT_TRUE(GuiWait([&] { return post->Button(CPostRunDlg::kIdAnotherYes)->isEnabled(); }, 20000));
    click(post->Button(CPostRunDlg::kIdAnotherYes));
    ASSERT_TRUE(GuiWait([&] { return !post->isVisible() && !QApplication::activeModalWidget(); }, 20000));

    // The identical run records: CURRENT names no file of it, but the run.
    user_->fileNames.push_back("dualC.csv");
    PressKey(Qt::Key_F1);
    ASSERT_NO_FATAL_FAILURE(recordingNames(label, line));
    EXPECT_EQ(label, "    CURRENT\nrunA");
    EXPECT_NE(line.find(" samples for runA"), std::string::npos) << line;
    ClickStop();
    post = postRun();
    ASSERT_NE(post, nullptr);
    click(post->Button(CPostRunDlg::kIdSaveYes));
    ASSERT_TRUE(GuiWait([&] { return post->Button(CPostRunDlg::kIdLastNo)->isEnabled(); }, 20000));
    DataSet second(JoinPath(folder_, "dualC.csv"));
    ASSERT_TRUE(second.m_loaded) << second.GetReadMessage();
    EXPECT_EQ(second.GetHeaderText(header::kExperimentName.label), "runA");
    ExpectNoErrorBoxes();
}

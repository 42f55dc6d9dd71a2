// What the SCAN SETUP page of the program as app/ builds it refuses and
// what it lets through, against the simulated station: a distance of 0 mm
// per fraction (refused with its message and red mark, then corrected), a
// run rotor the rotor table has no row for (told, nothing sent), a
// controller that does not answer the save's send (the save holds, NEXT
// leaves, the repower help is offered, and with the controller back the next
// save sends), and the tool tips of its controls. A screenshot of the page
// with its error marks goes to the test output folder.
#include <gtest/gtest.h>

#include <cmath>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "instrument_dialogs/reset_frac_power_dlg.h"
#include "pages/page_code.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "shell/control_id.h"
#include "shell/filedata.h"
#include "shell/nav_buttons.h"
#include "shell/user_folders.h"
#include "tests/app/program_session.h"
#include "tests/support/modal_driver.h"
#include "tests/support/nav_click.h"
#include "tests/support/scan_user.h"
#include "tests/support/ui_events.h"
#include "instrument/controller_packet.h"
#include "workflow/scan_setup_dlg.h"
#include "workflow/user_page_dlg.h"
#include "workflow/scan_setup_fractions.h"

namespace {

using F = ScanSetupPage;

class ScanSetupRefusals : public ProgramSessionTest {
protected:
    void TearDown() override {
        user_.reset();
        ProgramSessionTest::TearDown();
    }

    void Connect() {
        user_ = std::make_unique<ScanUser>(folder_, "run.csv", 120000);
        ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(user_->boxes);
    }

    bool OnScanSetupPage(const std::function<void(CScanSetupDlg3&)>& act, uint32_t maxMs = 120000) {
        return OnModalPage<CScanSetupDlg3>(PAGE_SCAN_SETUP, act, maxMs);
    }

    // A field on the picture: its edit with the arrows beside it.
    static QRect FieldRect(const CScanSetupDlg3& page, F::Field field) {
        QRect rect = page.Edit(field)->geometry();
        for (int which : {0, 1})
            if (QWidget* arrow = page.SpinArrow(field, which); arrow && arrow->isVisible()) rect |= arrow->geometry();
        return rect;
    }
    static int RedIn(const QImage& shot, const QRect& rect) {
        int red = 0;
        const QRect inside = rect & shot.rect();
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                if (shot.pixelColor(x, y) == QColor(255, 0, 0)) ++red;
        return red;
    }
    // Red pixels in the gap above a field (a third of its height), over its
    // width: the top of a mark drawn round it.
    static int RedOnMarkEdge(const QImage& shot, const CScanSetupDlg3& page, F::Field field) {
        const QRect field_ = FieldRect(page, field);
        const int gap = field_.height() / 3;
        return RedIn(shot, QRect(field_.left(), field_.top() - gap, field_.width(), gap));
    }
    // Red pixels anywhere near a field: within its height all round.
    static int RedNear(const QImage& shot, const CScanSetupDlg3& page, F::Field field) {
        const QRect field_ = FieldRect(page, field);
        const int h = field_.height();
        return RedIn(shot, field_.adjusted(-h, -h, h, h));
    }

    std::string KeyLog() const {
        std::string log;
        platform::ReadFileBytes(platform::JoinPath(folder_, "pressKeyLog.txt"), log);
        return log;
    }

    std::unique_ptr<ScanUser> user_;
};

}  // namespace

// The user types 0 mm per fraction: NEXT is refused with the message naming
// the distance and a red box round its edit; a volume over the maximum gets
// its red box too. With 2.5 mm typed the same NEXT leaves and the run takes
// the page's fractions.
TEST_F(ScanSetupRefusals, ZeroDistanceIsRefusedWithItsMessageAndMark) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    bool refused = false, left = false;
    int redDistance = 0, redVolume = 0, redNumber = 0, distanceAfterVolume = -1, number = 0;
    ASSERT_TRUE(OnScanSetupPage([&](CScanSetupDlg3& page) {
        page.resize(1150, 768);
        platform::PumpEvents(200);
        // The seven tool tips, each on its control.
        for (const auto& [id, text] : CScanSetupDlg3::ToolTips()) {
            QWidget* control = nullptr;
            for (QWidget* w : page.findChildren<QWidget*>())
                if (shell::ControlId(*w) == id) control = w;
            ASSERT_NE(control, nullptr) << id;
            EXPECT_EQ(control->toolTip().toStdString(), text) << id;
        }
        EXPECT_EQ(CScanSetupDlg3::ToolTips().size(), 7u);

        ASSERT_TRUE(ui_events::TypeInto(page.Edit(F::kDistance), "0"));
        ASSERT_TRUE(ClickBar(page.NavButtons(), CNavButtons::kNext));
        platform::PumpEvents(300);
        refused = page.isVisible();
        EXPECT_TRUE(page.Page().Marks().distance);
        platform::PumpEvents(200);
        const QImage shot = page.grab().toImage();
        shot.save(QString::fromStdString(platform::JoinPath(TEST_OUTPUT_DIR, "scan_setup_error_marks.png")));
        redDistance = RedOnMarkEdge(shot, page, F::kDistance);
        redNumber = RedOnMarkEdge(shot, page, F::kNumber);
        // 2 ml a fraction where a tube takes 1.3 ml: its own red box, while
        // the distance it makes (about 4 mm) is a valid one.
        ASSERT_TRUE(ui_events::TypeInto(page.Edit(F::kVolume), "2"));
        platform::PumpEvents(200);
        const QImage volumeShot = page.grab().toImage();
        volumeShot.save(QString::fromStdString(platform::JoinPath(TEST_OUTPUT_DIR, "scan_setup_volume_mark.png")));
        redVolume = RedOnMarkEdge(volumeShot, page, F::kVolume);
        distanceAfterVolume = RedOnMarkEdge(volumeShot, page, F::kDistance);

        ASSERT_TRUE(ui_events::TypeInto(page.Edit(F::kDistance), "2.5"));
        number = static_cast<int>(std::ceil(page.Page().TotalDistance() / 2.5 - 1e-9));
        EXPECT_EQ(page.Page().Text(F::kNumber), std::to_string(number)) << "the stop's fractions of 2.5 mm";
        ASSERT_TRUE(ClickBar(page.NavButtons(), CNavButtons::kNext));
        left = !page.isVisible();
    }));
    EXPECT_TRUE(refused) << ::testing::PrintToString(user_->boxes);
    EXPECT_EQ(user_->BoxesStartingWith("Error: Invalid distance. Distance must be between 0.01 and 90.00 mm."), 1)
        << ::testing::PrintToString(user_->boxes);
    EXPECT_GT(redDistance, 50);
    EXPECT_GT(redVolume, 50);
    EXPECT_EQ(redNumber, 0);
    EXPECT_EQ(distanceAfterVolume, 0);
    EXPECT_TRUE(left) << ::testing::PrintToString(user_->boxes);
    const std::optional<Em1Settings> run = page_->Run().RunParameters();
    ASSERT_TRUE(run.has_value());
    EXPECT_DOUBLE_EQ(run->fraction_distance, 2.5);
    EXPECT_EQ(run->num_fractions, number);
}

// The red box of a refused distance, at the smallest and a large screen: it
// stands round the field with its arrows, in the gap to the rows above and
// below, and covers no arrow; once the user types a distance the save takes,
// the box is gone, before any other press. Screenshots with the box go to
// the test output folder.
TEST_F(ScanSetupRefusals, TheDistanceMarkGoesAsSoonAsTheDistanceIsValid) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    const QSize sizes[] = {QSize(1024, 768), QSize(1920, 1080)};
    int marked[2] = {}, widths[2] = {}, onArrows[2] = {}, onEdit[2] = {}, left[2] = {-1, -1};
    bool refused = false;
    ASSERT_TRUE(OnScanSetupPage([&](CScanSetupDlg3& page) {
        ShowAtSize(page, sizes[0]);
        platform::PumpEvents(200);
        ASSERT_TRUE(ui_events::TypeInto(page.Edit(F::kDistance), "0"));
        ASSERT_TRUE(ClickBar(page.NavButtons(), CNavButtons::kNext));
        ASSERT_TRUE(GuiWait([&] { return user_->BoxesStartingWith("Error: Invalid distance.") == 1; }, 20000))
            << ::testing::PrintToString(user_->boxes);
        refused = page.isVisible();
        for (int i = 0; i < 2; ++i) {
            ShowAtSize(page, sizes[i]);
            platform::PumpEvents(200);
            const QImage shot = page.grab().toImage();
            shot.save(QString::fromStdString(platform::JoinPath(
                TEST_OUTPUT_DIR, "scan_setup_invalid_distance_" + std::to_string(sizes[i].width()) + "x" +
                                     std::to_string(sizes[i].height()) + ".png")));
            marked[i] = RedOnMarkEdge(shot, page, F::kDistance);
            widths[i] = FieldRect(page, F::kDistance).width();
            for (int which : {0, 1}) onArrows[i] += RedIn(shot, page.SpinArrow(F::kDistance, which)->geometry());
            onEdit[i] = RedIn(shot, page.Edit(F::kDistance)->geometry());
        }
        // A valid distance typed: the box goes at once, at both sizes.
        ASSERT_TRUE(ui_events::TypeInto(page.Edit(F::kDistance), "2.5"));
        for (int i = 1; i >= 0; --i) {
            ShowAtSize(page, sizes[i]);
            platform::PumpEvents(200);
            left[i] = RedNear(page.grab().toImage(), page, F::kDistance);
        }
    }));
    EXPECT_TRUE(refused);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(sizes[i].width());
        EXPECT_GT(marked[i], widths[i]) << "the box's top, above the field";
        EXPECT_EQ(onArrows[i], 0) << "the arrows are not covered";
        EXPECT_EQ(onEdit[i], 0);
        EXPECT_EQ(left[i], 0) << "no red left near the field";
    }
}

// A rotor with a row in the table, and one without (a table of the user's
// own that lacks the Hitachi RPS5S the user last chose), each at its first
// use as the walk from the START page (RESTART, the USER page) goes on.
// Without a row the USER page's NEXT says the rotor has no row, naming the
// rotor and the file, before anything reaches the controller; the user
// picks a rotor with a row there and the walk goes on to the GRAPH page. With the row the controller gets
// the rotor's top of tube. Either first use opens with fractions that make a
// run.
class RotorRow : public ScanSetupRefusals, public ::testing::WithParamInterface<bool> {};

TEST_P(RotorRow, ARotorWithoutARowIsToldAndNothingSent) {
    const bool row = GetParam();
    const std::string table = platform::JoinPath(folder_, "Text Files/rotors.txt");
    if (row) {
        ASSERT_TRUE(platform::CopyFile(std::string(FIXTURES_DIR) + "/app/rotors_with_hitachi.txt", table, true));
    } else {
        std::string text;
        ASSERT_TRUE(platform::ReadTextFile(table, text));
        const size_t at = text.find("RPS5S ");
        ASSERT_NE(at, std::string::npos);
        text.erase(at, text.find('\n', at) + 1 - at);
        ASSERT_TRUE(platform::AtomicReplace(table, text));
    }
    {
        filedata demo(GetUserSettingsPath(folder_, "Demo"));
        demo.SetInt("[user_settings]", "manufacturer", 2);
        demo.SetInt("[user_settings]", "rotor_type", 14);
    }
    int visits = 0, userVisits = 0, accepted = -1, acceptedAfter = -1, toldOnUser = 0;
    bool stayed = false;
    std::string rotorShown;
    double distanceShown = 0;
    onUserPage_ = [&](CIntroDlg& user) {
        // First NEXT with the rotor the page shows; then Beckman's SW32,
        // with the keys.
        if (++userVisits == 1) return;
        toldOnUser = user_->BoxesStartingWith("Error: Error, rotor Hitachi RPS5S has no row in the rotor table ");
        user.MakerBox()->setFocus();
        ui_events::KeyDown(user.MakerBox(), Qt::Key_Home);
        user.ModelBox()->setFocus();
        ui_events::KeyDown(user.ModelBox(), Qt::Key_Home);
    };
    onWalkPage_[PAGE_SCAN_SETUP] = [&](FSDialog& shown) {
        if (++visits > 1) return;
        auto& page = dynamic_cast<CScanSetupDlg3&>(shown);
        rotorShown = page.Page().RotorText();
        distanceShown = scan_setup::ReadNumber(page.Page().Text(F::kDistance)).value_or(0);
        accepted = sim_->Controller().settingsPacketsAccepted;
        ASSERT_TRUE(ClickBar(page.NavButtons(), CNavButtons::kNext));
        platform::PumpEvents(300);
        acceptedAfter = sim_->Controller().settingsPacketsAccepted;
        stayed = page.isVisible();
    };
    ASSERT_NO_FATAL_FAILURE(Connect());
    EXPECT_GE(distanceShown, 0.01) << "a first use opens with fractions";
    EXPECT_FALSE(stayed) << ::testing::PrintToString(user_->boxes);
    EXPECT_EQ(visits, 1) << WalkLog();
    EXPECT_GT(acceptedAfter, accepted);
    const std::string path = platform::ResolvePath(table);
    const int told =
        user_->BoxesStartingWith("Error: Error, rotor Hitachi RPS5S has no row in the rotor table " + path);
    const std::optional<RunHeader> header = page_->Run().RunHeaderSnapshot();
    ASSERT_TRUE(header.has_value());
    if (row) {
        EXPECT_EQ(told, 0);
        EXPECT_EQ(userVisits, 1) << WalkLog();
        EXPECT_EQ(rotorShown, "RPS5S");
        EXPECT_EQ(sim_->Controller().settings.uiTubeTopPistonPos, 2000) << "the row's 20 mm";
        EXPECT_EQ(header->model.value_or(""), "RPS5S");
    } else {
        EXPECT_EQ(toldOnUser, 1) << ::testing::PrintToString(user_->boxes);
        EXPECT_EQ(told, 1) << ::testing::PrintToString(user_->boxes);
        EXPECT_EQ(userVisits, 2) << WalkLog();
        EXPECT_EQ(rotorShown, "SW32") << "the rotor chosen instead";
        EXPECT_EQ(header->model.value_or(""), "SW32");
        EXPECT_EQ(sim_->Controller().settings.uiTubeTopPistonPos, 3220) << "SW32's 32.2 mm";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RotorRow, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Row" : "NoRow"; });

// The controller falls silent on its link while the page is up: NEXT still
// saves and leaves within a few seconds, the key-press log names the failed
// send and the repower help is offered; once it answers again (OK on the
// help), the next visit's NEXT gives the controller the page's scan
// distance.
TEST_F(ScanSetupRefusals, AControllerThatDoesNotAnswerStillLetsTheSaveLeave) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    const int controller = Index(station_sim::SimDevice::Controller);
    int prompts = 0;
    uint32_t pressed = 0, prompted = 0;
    ModalDriver repower(
        [&](QWidget* w) {
            if (auto* prompt = dynamic_cast<instrument::CResetFracPowerDlg*>(w)) {
                ++prompts;
                prompted = platform::TimeMs();
                // Switched off and on again: OK once it answers.
                QTimer::singleShot(4000, prompt, [prompt] { prompt->OnOK(); });
            }
        },
        90000);
    bool left = false;
    ASSERT_TRUE(OnScanSetupPage([&](CScanSetupDlg3& page) {
        ASSERT_TRUE(ui_events::TypeInto(page.Edit(F::kDistance), "2.5"));
        sim_->Stall(controller, 7000);
        pressed = platform::TimeMs();
        ASSERT_TRUE(ClickBar(page.NavButtons(), CNavButtons::kNext));
        GuiWait([&] { return !page.isVisible(); }, 60000);
        left = !page.isVisible();
    }, 150000));
    EXPECT_TRUE(left) << ::testing::PrintToString(user_->boxes);
    EXPECT_EQ(prompts, 1);
    EXPECT_LT(prompted - pressed, 9000u) << "the help comes within a few seconds of NEXT";
    EXPECT_NE(KeyLog().find("Error, unable to get setup data."), std::string::npos);
    std::optional<Em1Settings> run = page_->Run().RunParameters();
    ASSERT_TRUE(run.has_value());
    EXPECT_DOUBLE_EQ(run->fraction_distance, 2.5) << "saved";

    const int accepted = sim_->Controller().settingsPacketsAccepted;
    left = false;
    ASSERT_TRUE(OnScanSetupPage([&](CScanSetupDlg3& page) {
        ASSERT_TRUE(ClickBar(page.NavButtons(), CNavButtons::kNext));
        left = !page.isVisible();
    }));
    EXPECT_TRUE(left) << ::testing::PrintToString(user_->boxes);
    EXPECT_EQ(prompts, 1);
    EXPECT_GT(sim_->Controller().settingsPacketsAccepted, accepted);
    run = page_->Run().RunParameters();
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(sim_->Controller().settings.uiScanDist, instrument::EncodeScanDistance(run->total_distance).value_or(0));
}

// The program's boxes and the GRAPH page's bar on a real X server (Xvfb,
// the xcb platform, no window manager: as `./run` shows the program), at
// the common screen sizes.
//
// OnScreenUnderXvfb starts this test program again on a fresh virtual
// screen of each size and runs one OnScreen test there. The OnScreen tests
// walk the program as app/ builds it against the simulated station, with
// the mouse, and read the screen back from the X server:
// - every kind of message box (each icon, each button set, the
//   auto-close), over the pages that show one: the auto-set's water check
//   over LED Setup, a SCAN SETUP error, a box over each step of the walk and
//   over the GRAPH page. On the screen the box's frame runs all round it,
//   and inside the frame every pixel is the box's own: none of the page;
// - the air/rinse box: the Dry Sequence shows a STOP, pressed with the
//   mouse it ends the steps; the rinse routine's red reservoir warning lies
//   inside the framed box;
// - no button of the GRAPH page's bar lies over another control, before
//   and after a run.
// Screenshots go to test-output/on_screen/<size>/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QOpenGLContext>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "detector_setup/led_setup_tamsel_dlg.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "shell/big_message_box.h"
#include "shell/control_id.h"
#include "shell/filedata.h"
#include "tests/app/program_session.h"
#include "tests/support/box_frame_check.h"
#include "tests/support/layout_check.h"
#include "tests/support/modal_driver.h"
#include "workflow/air_rinse_dlg.h"
#include "workflow/pre_run_dlg.h"
#include "workflow/scan_setup_dlg.h"

namespace {

// The test that runs the OnScreen ones: each on a virtual screen of its own.
struct OnScreenRun {
    const char* test;  // OnScreen.<test>
    QSize screen;
};

std::string SizeName(QSize s) { return std::to_string(s.width()) + "x" + std::to_string(s.height()); }

void PrintTo(const OnScreenRun& run, std::ostream* out) { *out << run.test << " at " << SizeName(run.screen); }

class OnScreenUnderXvfb : public ::testing::TestWithParam<OnScreenRun> {};

TEST_P(OnScreenUnderXvfb, Runs) {
    EnsureQtApp();
    const QString xvfb = QStandardPaths::findExecutable("xvfb-run");
    if (xvfb.isEmpty()) GTEST_SKIP() << "xvfb-run is not installed";
    const OnScreenRun run = GetParam();
    const std::string size = SizeName(run.screen);
    const std::string runtime =
        platform::JoinPath(TEST_OUTPUT_DIR, std::string("on_screen_runtime_") + run.test + "_" + size);
    platform::RemoveFolderTree(runtime);
    ASSERT_TRUE(platform::MakeFolders(runtime));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    QStringList args;
    // Where the virtual screens start (a machine that keeps a range of
    // display numbers for its runs names the first); xvfb-run's own else.
    if (const char* first = std::getenv("STATION_XVFB_FIRST_DISPLAY")) args << "-n" << first;
    args << "-a" << "-s" << QString::fromStdString("-screen 0 " + size + "x24")
         << QString::fromStdString(std::filesystem::read_symlink("/proc/self/exe").string())
         << QString::fromStdString(std::string("--gtest_filter=OnScreen.") + run.test);
    child.start(xvfb, args);
    ASSERT_TRUE(child.waitForStarted(10000));
    const bool ended = child.waitForFinished(170000);
    if (!ended) child.kill(), child.waitForFinished(5000);
    const std::string output = child.readAll().toStdString();
    ASSERT_TRUE(ended) << "did not end within 170 s:\n" << output;
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(child.exitCode(), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(
    Screens, OnScreenUnderXvfb,
    ::testing::Values(OnScreenRun{"MessageBoxesAreFramedAndPaintedWhole", {1024, 768}},
                      OnScreenRun{"MessageBoxesAreFramedAndPaintedWhole", {1280, 1024}},
                      OnScreenRun{"AirRinseBoxIsFramedAndItsDryStepStops", {1024, 768}},
                      OnScreenRun{"AirRinseBoxIsFramedAndItsDryStepStops", {1280, 1024}},
                      OnScreenRun{"GraphBarCoversNoControl", {1024, 768}},
                      OnScreenRun{"GraphBarCoversNoControl", {1280, 1024}},
                      OnScreenRun{"GraphBarCoversNoControl", {1920, 1080}}),
    [](const ::testing::TestParamInfo<OnScreenRun>& info) {
        return std::string(info.param.test) + "_" + SizeName(info.param.screen);
    });

// ---- on the virtual screen ----------------------------------------------------------

// On an X server windows read Qt's current-context storage as they go; made
// at first use, it would be gone before the test program's application
// (a static) takes its last windows down at exit. Made before main(), it
// outlives it.
const bool kContextStorageBeforeApp = (static_cast<void>(QOpenGLContext::currentContext()), true);

bool OnXServer() { return QGuiApplication::platformName() == "xcb"; }
bool BoxUp() { return qobject_cast<CBigMsgBoxDlg*>(QApplication::activeModalWidget()) != nullptr; }

QImage Rgb32(const QPixmap& pixmap) { return pixmap.toImage().convertToFormat(QImage::Format_RGB32); }

class OnScreen : public ProgramSessionTest {
protected:
    // A folder for each screen size: the sizes run at once.
    std::string FolderName() const override {
        return ProgramSessionTest::FolderName() + "_" + SizeName(QGuiApplication::primaryScreen()->geometry().size());
    }

    void SetUp() override {
        if (!(EnsureQtApp(), OnXServer()))
            GTEST_SKIP() << "runs on an X server only (OnScreenUnderXvfb starts it on one)";
        ProgramSessionTest::SetUp();
        sim_->SetLedResponse(true);
        sim_->SetPistonPosition(300);
        screen_ = QGuiApplication::primaryScreen()->geometry().size();
        shots_ = platform::JoinPath(TEST_OUTPUT_DIR, "on_screen/" + SizeName(screen_));
        platform::MakeFolders(shots_);
        watch_.setInterval(50);
        QObject::connect(&watch_, &QTimer::timeout, [this] { Watch(); });
    }

    void Save(const QImage& image, const std::string& name) {
        image.save(QString::fromStdString(platform::JoinPath(shots_, name + ".png")));
    }
    QImage Screen() { return Rgb32(QGuiApplication::primaryScreen()->grabWindow(0)); }

    // The box as the X server shows it: the frame drawn all round, and
    // inside it the box's own picture, pixel for pixel.
    void CheckOnScreen(QWidget& box, const std::string& name) {
        ++checked_;
        box.repaint();  // painted and handed to the X server now
        const QRect place(box.mapToGlobal(QPoint(0, 0)), box.size());
        const QImage screen = Screen();
        Save(screen, name);
        if (!QRect(QPoint(0, 0), screen_).contains(place)) {
            problems_.push_back(name + ": the box runs off the screen");
            return;
        }
        const QImage shown = screen.copy(place);
        const QImage own = Rgb32(box.grab());
        if (own.size() != shown.size()) {
            problems_.push_back(name + ": the box's picture is not its size on the screen");
            return;
        }
        const int frameMissing = BoxFramePixelsMissing(shown);
        int notTheBox = 0;
        QPoint firstStranger(-1, -1);
        const QRect inside = InsideBoxFrame(shown.rect());
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                if (shown.pixel(x, y) != own.pixel(x, y) && !notTheBox++) firstStranger = QPoint(x, y);
        if (frameMissing)
            problems_.push_back(name + ": " + std::to_string(frameMissing) + " pixels of the box's frame are not drawn");
        if (notTheBox)
            problems_.push_back(name + ": " + std::to_string(notTheBox) + " pixels inside the frame are not the box's (first at " +
                                std::to_string(firstStranger.x()) + "," + std::to_string(firstStranger.y()) + ")");
    }

    // Message boxes that come up are checked on the screen, then answered
    // with their first button (with the mouse); auto-closing ones are left
    // to close. A box is looked at once it has been up 500 ms.
    void Watch() {
        auto* box = qobject_cast<CBigMsgBoxDlg*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) {
            watched_ = nullptr;
            return;
        }
        if (box != watched_) {
            watched_ = box;
            since_.start();
            return;
        }
        if (since_.elapsed() < 500 || box == answered_) return;
        answered_ = box;
        const std::string page = box->parentWidget() ? PageName(*box->parentWidget()->window()) : "no page";
        boxes_.push_back(box->m_caption + ": " + box->m_text + " (type " + std::to_string(box->m_type) + " over " +
                         page + ")");
        CheckOnScreen(*box, "box" + std::to_string(boxes_.size()) + "_type" + std::to_string(box->m_type));
        if (box->m_autoCloseMs == 0) ui_events::Click(box->FirstButton(), box->FirstButton()->rect().center());
    }

    std::string Problems() const {
        std::string all;
        for (const std::string& p : problems_) all += p + "\n";
        return all;
    }

    QSize screen_;
    std::string shots_;
    QTimer watch_;
    QPointer<CBigMsgBoxDlg> watched_, answered_;
    QElapsedTimer since_;
    std::vector<std::string> boxes_, problems_;
    int checked_ = 0;
};

// Each kind the program-wide box offers: icon and button set by type, and
// the auto-close.
struct BoxKind {
    unsigned type;
    unsigned autoCloseMs;
};
constexpr BoxKind kKinds[] = {{MB_OK, 0},          {MB_OKCANCEL, 0},       {MB_YESNO, 0},
                              {MB_ICONSTOP, 0},    {MB_ICONQUESTION, 0},   {MB_ICONEXCLAMATION, 0},
                              {MB_ICONINFORMATION, 0}, {MB_YESNO | MB_ICONQUESTION, 0}, {MB_ICONINFORMATION, 3000}};

TEST_F(OnScreen, MessageBoxesAreFramedAndPaintedWhole) {
    watch_.start();
    // A box over each step of the walk, one kind after the other.
    size_t kind = 0;
    auto boxOverPage = [&](FSDialog& page) {
        const BoxKind k = kKinds[kind++ % std::size(kKinds)];
        BigMessageBox("Check", "A box over the " + PageName(page) + " page.", k.type, &page, k.autoCloseMs);
    };
    for (int code : {PAGE_RINSE, PAGE_DROP, PAGE_RA, PAGE_AUTO, PAGE_ZERO, PAGE_PRE_RUN}) onWalkPage_[code] = boxOverPage;
    // LED Setup: the auto-set's water check (and the box that ends it).
    bool autoSetRan = false;
    onWalkPage_[PAGE_LED_SETUP] = [&](FSDialog& page) {
        auto* led = dynamic_cast<CLEDSetupTamselDlg*>(&page);
        ASSERT_NE(led, nullptr);
        ASSERT_TRUE(GuiWait([&] { return led->Page().PostedReadings() >= 1; }, 20000));
        QPushButton* autoSet = led->AutoSetButton();
        ASSERT_TRUE(autoSet->isVisible() && autoSet->isEnabled());
        ui_events::Click(autoSet, autoSet->rect().center());
        autoSetRan = true;
        EXPECT_TRUE(GuiWait([&] { return !led->Page().IsAutoSetRunning() && !BoxUp(); }, 90000));
    };
    // SCAN SETUP: NEXT with the stop distance emptied is refused with an
    // error box; the distance typed again, the walk goes on.
    onWalkPage_[PAGE_SCAN_SETUP] = [&](FSDialog& page) {
        QLineEdit* stop = nullptr;
        for (QLineEdit* edit : page.findChildren<QLineEdit*>())
            if (shell::ControlId(*edit) == CScanSetupDlg3::kIdStop) stop = edit;
        ASSERT_NE(stop, nullptr);
        const QString before = stop->text();
        ASSERT_TRUE(ui_events::TypeInto(stop, ""));
        QPushButton* next = page.NavButtons()->Button(CNavButtons::kNext);
        ASSERT_TRUE(next && next->isVisible() && next->isEnabled());
        const size_t seen = boxes_.size();
        ui_events::Click(next, next->rect().center());
        EXPECT_TRUE(GuiWait([&] { return boxes_.size() > seen && !BoxUp(); }, 10000));
        EXPECT_TRUE(page.isVisible()) << "the page keeps the user";
        EXPECT_TRUE(ui_events::TypeInto(stop, before));
        platform::PumpEvents(600);  // NEXT takes one press in 500 ms
    };
    ASSERT_TRUE(StartProgram()) << Problems();
    EXPECT_TRUE(autoSetRan);

    // Over the GRAPH page: every kind.
    for (const BoxKind& k : kKinds) {
        const uint32_t start = platform::TimeMs();
        const int result = BigMessageBox("Check", "A box over the GRAPH page.", k.type, page_->PageWindow(), k.autoCloseMs);
        if (k.autoCloseMs) {
            EXPECT_EQ(result, platform::kIdNo);
            EXPECT_GE(platform::TimeMs() - start, k.autoCloseMs - 100);
        } else {
            EXPECT_EQ(result, k.type == MB_YESNO ? platform::kIdYes : platform::kIdOk);
        }
    }
    watch_.stop();
    Save(Screen(), "graph_page_after_the_boxes");
    std::string all;
    for (const std::string& b : boxes_) all += b + "\n";
    // The walk's six, the water check and its end, the SCAN SETUP error, the GRAPH page's kinds.
    EXPECT_GE(checked_, 6 + 2 + 1 + static_cast<int>(std::size(kKinds))) << all;
    EXPECT_NE(all.find("Please ensure that water is in the nivora. (type 64 over CLEDSetupTamselDlg)"), std::string::npos)
        << all;
    EXPECT_NE(all.find("Error, invalid value for the stop at distance. (type 16 over CScanSetupDlg3)"), std::string::npos)
        << all;
    EXPECT_TRUE(problems_.empty()) << Problems() << "boxes:\n" << all;
}

// PRE-RUN's DRY and RINSE run the user's dry and pre / post run routines
// in the air/rinse box over the page.
TEST_F(OnScreen, AirRinseBoxIsFramedAndItsDryStepStops) {
    {
        filedata demo(platform::JoinPath(folder_, "Users/Demo/settings.txt"));
        demo.SetString("[user_settings]", "air_rinse_dry", "A3A3A3A3");
        demo.SetInt("[user_settings]", "air_rinse_dry_disable", 0);
        demo.SetInt("[user_settings]", "auto_select_air_dry", 1);
        demo.SetString("[user_settings]", "air_rinse_before_run", "R4A3R4");
        demo.SetInt("[user_settings]", "air_rinse_br_disable", 0);
        demo.SetInt("[user_settings]", "auto_select_cleaning", 1);
        demo.SetInt("[user_settings]", "hide_air_rinse_dlg", 0);
    }
    walkStopAt_ = PAGE_PRE_RUN;
    ASSERT_TRUE(StartProgram());
    auto* preRun = dynamic_cast<CPreRunDlg*>(page_->PageObject(PAGE_PRE_RUN));
    ASSERT_TRUE(preRun && preRun->isVisible());
    auto* dry = qobject_cast<QPushButton*>(preRun->Control(CPreRunDlg::kIdDry));
    auto* rinse = qobject_cast<QPushButton*>(preRun->Control(CPreRunDlg::kIdRinse));
    ASSERT_TRUE(dry && dry->isVisible() && dry->isEnabled());
    ASSERT_TRUE(rinse && rinse->isVisible() && rinse->isEnabled());

    // The box up with its first step sent; then what the test does with it.
    auto whenRunning = [&](std::function<bool(CAirRinseDlg&)> ready, std::function<void(CAirRinseDlg&)> act) {
        auto poll = std::make_unique<QTimer>();
        QObject::connect(poll.get(), &QTimer::timeout, [timer = poll.get(), ready, act] {
            auto* box = dynamic_cast<CAirRinseDlg*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || !ready(*box)) return;
            timer->stop();
            act(*box);
        });
        poll->start(50);
        return poll;
    };

    // DRY: the Dry Sequence, its STOP on the screen; pressed, no step goes out after it.
    const size_t valvesBefore = sim_->Controller().valves.size();
    size_t valvesAtStop = 0;
    uint32_t stoppedAt = 0;
    bool stopShown = false;
    {
        const auto poll = whenRunning(
            [&](CAirRinseDlg&) { return sim_->Controller().valves.size() >= valvesBefore + 1; },
            [&](CAirRinseDlg& box) {
                EXPECT_EQ(box.windowTitle(), "Dry Sequence");
                platform::PumpEvents(400);
                CheckOnScreen(box, "dry_sequence");
                QPushButton* stop = nullptr;
                for (QPushButton* b : box.findChildren<QPushButton*>())
                    if (b->text() == "STOP") stop = b;
                stopShown = stop && stop->isVisible() && stop->isEnabled();
                if (!stopShown) return;  // the box runs out by itself
                valvesAtStop = sim_->Controller().valves.size();
                stoppedAt = platform::TimeMs();
                ui_events::Click(stop, stop->rect().center());
            });
        ui_events::Click(dry, dry->rect().center());
    }
    const uint32_t closedAt = platform::TimeMs();
    EXPECT_TRUE(stopShown) << "the Dry Sequence shows a STOP";
    if (stopShown) {
        EXPECT_LT(closedAt - stoppedAt, 3000u) << "STOP ends the steps at once";
        platform::PumpEvents(4000);
        EXPECT_EQ(sim_->Controller().valves.size(), valvesAtStop) << "no step goes out after STOP";
        EXPECT_LT(valvesAtStop - valvesBefore, 4u) << "STOP came before the last step";
    }

    // RINSE: the red reservoir warning while rinse steps run, inside the box.
    platform::PumpEvents(600);
    bool warned = false;
    {
        const auto poll = whenRunning(
            [&](CAirRinseDlg& box) { return box.Text(CAirRinseDlg::kIdWarning) == CAirRinseDlg::kReservoirWarning; },
            [&](CAirRinseDlg& box) {
                warned = true;
                platform::PumpEvents(400);
                CheckOnScreen(box, "rinse_sequence");
                QLabel* warning = nullptr;
                for (QLabel* l : box.findChildren<QLabel*>())
                    if (l->text() == CAirRinseDlg::kReservoirWarning) warning = l;
                EXPECT_TRUE(warning && warning->isVisible());
                if (warning) {
                    // Its text, as wrapped in the label, inside the frame.
                    const QRect inside = InsideBoxFrame(box.rect());
                    const QRect text = QFontMetrics(warning->font())
                                           .boundingRect(warning->contentsRect(),
                                                         Qt::TextWordWrap | warning->alignment(), warning->text())
                                           .translated(warning->pos());
                    EXPECT_TRUE(inside.contains(text)) << "the warning's text lies outside the box";
                    // On the screen: its red, all of it within the box.
                    const QImage screen = Screen();
                    const QRect place(box.mapToGlobal(QPoint(0, 0)), box.size());
                    int redInside = 0, redOutside = 0;
                    const QRect around = place.adjusted(-80, -80, 80, 80).intersected(screen.rect());
                    for (int y = around.top(); y <= around.bottom(); ++y)
                        for (int x = around.left(); x <= around.right(); ++x)
                            if (screen.pixel(x, y) == qRgb(255, 0, 0)) ++(place.contains(x, y) ? redInside : redOutside);
                    EXPECT_GT(redInside, 50) << "the warning is on the screen, in red";
                    EXPECT_EQ(redOutside, 0) << "red beside the box";
                }
                for (QPushButton* b : box.findChildren<QPushButton*>())
                    if (b->text() == "STOP" && b->isVisible()) ui_events::Click(b, b->rect().center());
            });
        ui_events::Click(rinse, rinse->rect().center());
    }
    EXPECT_TRUE(warned);
    EXPECT_TRUE(problems_.empty()) << Problems();
}

// The GRAPH page as it comes up on the screen, and again once a run ended:
// every button of its bar lies over no other control.
TEST_F(OnScreen, GraphBarCoversNoControl) {
    std::vector<std::string> answered;
    ModalDriver driver([&](QWidget* w) { AnswerKeepingNoRun(w, answered); }, 60000);
    ASSERT_TRUE(StartProgram());
    GraphPageWindow& window = *page_->PageWindow();
    auto check = [&](const std::string& when) {
        ASSERT_TRUE(GuiWait([&] { return window.isVisible() && window.size() == screen_; }, 10000))
            << when << ": the page is " << window.width() << "x" << window.height();
        platform::PumpEvents(500);
        Save(Screen(), "graph_bar_" + when);
        CNavButtons* bar = window.NavButtons();
        ASSERT_TRUE(bar && bar->isVisible()) << when;
        std::vector<const QWidget*> buttons;
        for (QPushButton* button : bar->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly))
            if (button->isVisibleTo(&window)) buttons.push_back(button);
        EXPECT_GE(buttons.size(), 11u) << when;
        std::vector<const QWidget*> controls;
        layout_check::CollectControls(window, window, controls);
        const QWidget* label = bar->CurrentPageLabel();
        for (const QWidget* b : buttons) {
            const QRect over(b->mapTo(&window, QPoint(0, 0)), b->size());
            for (const QWidget* c : controls) {
                // The current page's label marks its own button.
                if (c == b || (c == label && b == bar->GetCurrentPageButton())) continue;
                const QRect place(c->mapTo(&window, QPoint(0, 0)), c->size());
                if (!place.isEmpty() && over.intersects(place))
                    problems_.push_back(when + ": " + layout_check::Name(*b, static_cast<const QPushButton*>(b)->text()) +
                                        " covers " + layout_check::Name(*c, layout_check::ShownText(*c)));
            }
        }
        for (const QWidget* b : buttons)
            if (!QRect(QPoint(0, 0), window.size()).contains(QRect(b->mapTo(&window, QPoint(0, 0)), b->size())))
                problems_.push_back(when + ": " + layout_check::Name(*b, {}) + " is off the page");
    };
    check("at_start");
    PressKey(Qt::Key_F1);
    ASSERT_TRUE(GuiWait([&] { return page_->Hosts().IsRecording(); }, 60000)) << ::testing::PrintToString(answered);
    platform::PumpEvents(1500);
    ClickStop();
    ASSERT_TRUE(GuiWait([&] { return !page_->Hosts().IsRecording() && !page_->Scan().IsBusy() &&
                                     !QApplication::activeModalWidget(); },
                        90000))
        << ::testing::PrintToString(answered);
    check("after_a_run");
    EXPECT_TRUE(problems_.empty()) << Problems();
}

}  // namespace

#include <gtest/gtest.h>

#include <QDialog>
#include <QImage>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "platform/clock.h"
#include "platform/dialog_units.h"
#include "platform/file_system.h"
#include "platform/modal.h"
#include "shell/app_main_window.h"
#include "shell/big_message_box.h"
#include "shell/big_msg_box_dlg.h"
#include "tests/support/box_frame_check.h"
#include "tests/support/modal_driver.h"
#include "tests/support/qt_app.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/ui_events.h"

using namespace platform;

namespace {

// A main window whose start folder holds the shipped pictures (or not).
struct StartFolderWindow : AppMainWindow {
    explicit StartFolderWindow(std::string dir) : dir(std::move(dir)) { SetAppMainWindow(this); }
    ~StartFolderWindow() override { SetAppMainWindow(nullptr); }
    const std::string& StartDir() const override { return dir; }
    QWidget* Window() override { return nullptr; }
    void SetTestMode(bool) override {}
    void SetComPorts(int, int) override {}
    int RunModal() override { return 0; }
    std::string dir;
};

CBigMsgBoxDlg* Box(QWidget* w) { return qobject_cast<CBigMsgBoxDlg*>(w); }

struct Seen {
    std::string caption, first, second;
    bool secondVisible = false, icon = false, onTop = false;
    QRect firstRect, secondRect, textRect;
};

Seen Inspect(CBigMsgBoxDlg* box) {
    Seen s;
    s.caption = box->windowTitle().toStdString();
    s.first = box->FirstButton()->text().toStdString();
    s.second = box->SecondButton()->text().toStdString();
    s.secondVisible = box->SecondButton()->isVisible();
    s.icon = box->HasIcon();
    s.onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    s.firstRect = box->FirstButton()->geometry();
    s.secondRect = box->SecondButton()->geometry();
    s.textRect = box->TextRect();
    return s;
}

}  // namespace

TEST(MessageBox, TypesChooseButtonsIconsAndResults) {
    EnsureQtApp();
    StartFolderWindow main(RESOURCES_DIR);
    struct Case {
        unsigned type;
        const char* first;
        const char* second;  // nullptr: hidden
        bool icon;
        int firstResult;
    } cases[] = {
        {1, "OK", "CANCEL", true, 1},  {4, "YES", "NO", true, 6},      {16, "OK", nullptr, true, 1},
        {32, "OK", nullptr, true, 1},  {48, "OK", nullptr, true, 1},   {64, "OK", nullptr, true, 1},
        {0, "OK", nullptr, false, 1},  {36, "OK", nullptr, false, 1},  {20, "OK", nullptr, false, 1},
    };
    for (const Case& c : cases) {
        for (const char* how : {"first", "enter", "second", "escape", "close"}) {
            if (!c.second && std::string(how) == "second") continue;
            Seen seen;
            std::string action = how;
            ModalDriver driver([&](QWidget* w) {
                CBigMsgBoxDlg* box = Box(w);
                ASSERT_NE(box, nullptr);
                seen = Inspect(box);
                if (action == "first") box->FirstButton()->click();
                else if (action == "second") box->SecondButton()->click();
                else if (action == "enter") {
                    QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                    QApplication::sendEvent(box, &key);
                } else if (action == "escape") {
                    QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                    QApplication::sendEvent(box, &key);
                } else box->close();
            });
            int result = BigMessageBox("Caption", "Some text", c.type, nullptr, 0);
            bool firstWins = action == "first" || action == "enter";
            EXPECT_EQ(result, firstWins ? c.firstResult : kIdNo) << c.type << " " << how;
            EXPECT_EQ(seen.caption, "Caption");
            EXPECT_EQ(seen.first, c.first) << c.type;
            EXPECT_EQ(seen.secondVisible, c.second != nullptr) << c.type;
            if (c.second) {
                EXPECT_EQ(seen.second, c.second) << c.type;
            }
            EXPECT_EQ(seen.icon, c.icon) << c.type;
            EXPECT_TRUE(seen.onTop);
        }
    }
}

TEST(MessageBox, IconFilesByType) {
    EXPECT_EQ(CBigMsgBoxDlg::IconFileForType(1), "IconInfo.PNG");
    EXPECT_EQ(CBigMsgBoxDlg::IconFileForType(4), "IconQuestion.PNG");
    EXPECT_EQ(CBigMsgBoxDlg::IconFileForType(16), "IconStop.PNG");
    EXPECT_EQ(CBigMsgBoxDlg::IconFileForType(32), "IconQuestion.PNG");
    EXPECT_EQ(CBigMsgBoxDlg::IconFileForType(48), "IconExclamation.PNG");
    EXPECT_EQ(CBigMsgBoxDlg::IconFileForType(64), "IconInfo.PNG");
    EXPECT_EQ(CBigMsgBoxDlg::IconFileForType(36), "");
    EXPECT_EQ(CBigMsgBoxDlg::IconFileForType(0), "");
}

TEST(MessageBox, MissingPicturesStillShowTheTextThirtyPixelsIn) {
    EnsureQtApp();
    std::string empty = TestScratchDir();
    StartFolderWindow main(empty);
    Seen seen;
    ModalDriver driver([&](QWidget* w) {
        seen = Inspect(Box(w));
        Box(w)->FirstButton()->click();
    });
    EXPECT_EQ(BigMessageBox("Error", "Error, no pictures.", 16, nullptr, 0), kIdOk);
    EXPECT_FALSE(seen.icon);
    EXPECT_EQ(seen.textRect.left(), 30);
    EXPECT_EQ(seen.textRect.top(), 20);
}

TEST(MessageBox, ButtonsSitSideBySideAboutTheCentre) {
    EnsureQtApp();
    StartFolderWindow main(RESOURCES_DIR);
    Seen seen;
    ModalDriver driver([&](QWidget* w) {
        seen = Inspect(Box(w));
        w->close();
    });
    BigMessageBox("Question", "Go on?", 4, nullptr, 0);
    DialogUnits du("MS Shell Dlg", 14);
    int width = du.X(207);
    EXPECT_EQ(seen.secondRect, du.Rect(112, 92, 50, 14));
    EXPECT_EQ(seen.firstRect.left(), (width & ~1) - du.X(112) - seen.firstRect.width());
    EXPECT_EQ(seen.firstRect.top(), seen.secondRect.top());
    EXPECT_LT(seen.firstRect.right(), seen.secondRect.left());
    EXPECT_NEAR(width / 2.0 - seen.firstRect.right(), seen.secondRect.left() - width / 2.0, 2.0);
    // Text beside the 48-pixel icon, above the buttons.
    EXPECT_EQ(seen.textRect.left(), 48 + 30);
    EXPECT_EQ(seen.textRect.bottom(), seen.firstRect.top() - 21 - 1);
}

// Over a page of the same face colour and without a window manager's
// border, the box's own frame is all that shows where it ends: it runs
// along every edge, whatever the kind, and nothing of the box lies on it.
TEST(MessageBox, EveryKindDrawsItsFrameAllRound) {
    EnsureQtApp();
    StartFolderWindow main(RESOURCES_DIR);
    const QRgb frame = BoxFrameColor().rgb();
    for (unsigned type : {0u, 1u, 4u, 16u, 32u, 48u, 64u, 36u}) {
        QImage picture;
        ModalDriver driver([&](QWidget* w) {
            picture = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
            Box(w)->FirstButton()->click();
        });
        BigMessageBox("Check", "A box with a text of two lines, the second of them near the buttons.", type, nullptr,
                      0);
        ASSERT_FALSE(picture.isNull()) << type;
        EXPECT_EQ(BoxFramePixelsMissing(picture), 0) << "type " << type << ": frame pixels not drawn";
        // Just inside the frame, the box's own face.
        EXPECT_NE(picture.pixel(kBoxFrameWidth, picture.height() / 2), frame) << type;
    }
}

TEST(MessageBox, AutoCloseGivesNoAndAnEarlierAnswerIsNotDisturbed) {
    EnsureQtApp();
    uint32_t start = TimeMs();
    {
        ModalDriver driver(nullptr);
        EXPECT_EQ(BigMessageBox("Info", "Closing by itself", 64, nullptr, 300), kIdNo);
    }
    uint32_t elapsed = TimeMs() - start;
    EXPECT_GE(elapsed, 290u);
    EXPECT_LT(elapsed, 5000u);

    // Answered before the time is up: the pending close must not reach it.
    {
        ModalDriver driver([](QWidget* w) { Box(w)->FirstButton()->click(); });
        EXPECT_EQ(BigMessageBox("Info", "Answer me", 4, nullptr, 200), kIdYes);
    }
    bool stray = false;
    ModalDriver watcher([&](QWidget*) { stray = true; });
    PumpEvents(400);
    EXPECT_FALSE(stray);
}

TEST(MessageBox, CalledFromAWorkerThreadRunsOnTheGuiThread) {
    EnsureQtApp();
    bool onGui = false;
    std::atomic<int> result{-1};
    {
        ModalDriver driver([&](QWidget* w) {
            onGui = IsGuiThread();
            Box(w)->FirstButton()->click();
        });
        std::thread worker([&] { result = BigMessageBox("Question", "From a worker", 4, nullptr, 0); });
        EXPECT_TRUE(PumpEvents(10000, [&] { return result != -1; }));
        worker.join();
    }
    EXPECT_EQ(result, kIdYes);
    EXPECT_TRUE(onGui);

    // A worker box with auto-close also ends on its own.
    ModalDriver none(nullptr);
    result = -1;
    std::thread worker2([&] { result = BigMessageBox("Error", "Error, timed.", 16, nullptr, 100); });
    EXPECT_TRUE(PumpEvents(10000, [&] { return result != -1; }));
    worker2.join();
    EXPECT_EQ(result, kIdNo);
}

TEST(MessageBox, GoneParentOrAnotherModalBoxDoesNotCrash) {
    EnsureQtApp();
    // The caller's window has gone already.
    auto* page = new QWidget;
    QWidget* dangling = page;
    delete page;
    QWidget* parentSeen = reinterpret_cast<QWidget*>(1);
    {
        ModalDriver driver([&](QWidget* w) {
            parentSeen = w->parentWidget();
            w->close();
        });
        EXPECT_EQ(BigMessageBox("Error", "Error, parent gone.", 16, dangling, 0), kIdNo);
    }
    EXPECT_NE(parentSeen, dangling);

    // A box asked for while another modal box is up sits on that box.
    QDialog other;
    QWidget* nestedParent = nullptr;
    int nestedResult = -1;
    {
        ModalDriver driver([&](QWidget* w) {
            // A timer does not fire again while its own handler runs, so the
            // nested box gets a driver of its own.
            ModalDriver inner([&](QWidget* box) {
                nestedParent = box->parentWidget();
                Box(box)->FirstButton()->click();
            });
            nestedResult = BigMessageBox("Error", "Error, nested.", 16, nullptr, 0);
            other.done(1);
        });
        RunModal(other);
    }
    EXPECT_EQ(nestedResult, kIdOk);
    EXPECT_EQ(nestedParent, &other);

    // The parent is deleted while its box is up: the call returns "closed".
    auto* owner = new QWidget;
    owner->show();
    ModalDriver killer([&](QWidget*) { delete owner; });
    EXPECT_EQ(BigMessageBox("Error", "Error, owner goes.", 16, owner, 0), kIdNo);
}

// Without a window manager nothing keeps an open box above a window shown
// after it. A box asked for while another is open waits for that box's
// answer, from a worker (the device threads) or from the GUI thread (a timer
// that fires during the first box); each caller gets its own box's answer.
TEST(MessageBox, ASecondBoxWaitsUntilTheOpenOneIsAnswered) {
    EnsureQtApp();
    for (const bool fromWorker : {true, false}) {
        SCOPED_TRACE(fromWorker ? "second box from a worker" : "second box from a GUI timer");
        std::atomic<int> secondResult{-1};
        std::thread worker;
        std::vector<std::string> shown;  // texts of the boxes on show, as they came
        int visibleAtOnce = 0;
        CBigMsgBoxDlg* first = nullptr;
        bool firstClicked = false, secondAsked = false;
        int reads = 0;
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            int visible = 0;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = Box(w); box && box->isVisible()) {
                    ++visible;
                    if (std::find(shown.begin(), shown.end(), box->m_text) == shown.end()) shown.push_back(box->m_text);
                    if (box->m_text == "First") first = box;
                }
            visibleAtOnce = std::max(visibleAtOnce, visible);
            if (first && !secondAsked) {
                secondAsked = true;
                if (fromWorker)
                    worker = std::thread([&] { secondResult = BigMessageBox("Error", "Second", 4, nullptr, 0); });
                else
                    QTimer::singleShot(0, [&] { secondResult = BigMessageBox("Error", "Second", 4, nullptr, 0); });
                return;
            }
            // The user reads the first box a while, then clicks its button.
            if (secondAsked && !firstClicked && shown.size() == 1 && first && first->isVisible()) {
                if (++reads < 20) return;
                firstClicked = true;
                QPushButton* ok = first->FirstButton();
                ui_events::Click(ok, ok->rect().center());
                return;
            }
            if (QApplication::activeModalWidget()) {
                if (auto* second = Box(QApplication::activeModalWidget()); second && second->m_text == "Second") {
                    QPushButton* no = second->SecondButton();
                    ui_events::Click(no, no->rect().center());
                }
            }
        });
        user.start(10);
        const int firstResult = BigMessageBox("Error", "First", 4, nullptr, 0);
        EXPECT_TRUE(PumpEvents(10000, [&] { return secondResult != -1; }));
        if (worker.joinable()) worker.join();
        user.stop();
        EXPECT_EQ(firstResult, kIdYes);
        EXPECT_EQ(secondResult, kIdNo);
        EXPECT_EQ(shown, (std::vector<std::string>{"First", "Second"}));
        EXPECT_EQ(visibleAtOnce, 1) << "the second box came over the first";
        EXPECT_FALSE(BoxOpen());
    }
}

// A routine's dialog that comes while a box is open (the run's end after a
// lost connection) waits for the box's answer: it neither covers the box nor
// blocks its button, and runs once the box is answered.
TEST(MessageBox, ADialogThatComesWhileABoxIsOpenWaitsForItsAnswer) {
    EnsureQtApp();
    QDialog routine;
    routine.setWindowTitle("Air/rinse");
    routine.resize(600, 400);
    // The routine ends by itself, as an air/rinse routine does.
    QTimer routineEnd;
    routineEnd.setSingleShot(true);
    QObject::connect(&routineEnd, &QTimer::timeout, &routine, [&] { routine.done(kIdOk); });
    bool routineAsked = false, shownOverTheBox = false, boxAnsweredFirst = false;
    int routineResult = -1, reads = 0;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        CBigMsgBoxDlg* box = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = Box(w); b && b->isVisible()) box = b;
        if (box && routine.isVisible()) shownOverTheBox = true;
        if (routine.isVisible() && !routineEnd.isActive() && routineResult == -1) routineEnd.start(300);
        if (!box) return;
        if (!routineAsked) {
            routineAsked = true;
            QTimer::singleShot(0, [&] {
                routineResult = RunModal(routine);
                boxAnsweredFirst = !BoxOpen();
            });
            return;
        }
        // The user reads the box a while, then clicks OK where it shows.
        if (++reads < 30) return;
        EXPECT_EQ(QApplication::activeModalWidget(), box) << "the box takes the keys and clicks";
        QPushButton* ok = box->FirstButton();
        ui_events::Click(ok, ok->rect().center());
    });
    user.start(10);
    const int boxResult = BigMessageBox("Error", "Error, the connection to the controller was lost.", MB_ICONSTOP);
    EXPECT_TRUE(PumpEvents(10000, [&] { return routineResult != -1; }));
    user.stop();
    EXPECT_EQ(boxResult, kIdOk);
    EXPECT_FALSE(shownOverTheBox) << "the routine's window came over the open box";
    EXPECT_TRUE(boxAnsweredFirst);
    EXPECT_EQ(routineResult, kIdOk) << "the routine ran after the answer";
}

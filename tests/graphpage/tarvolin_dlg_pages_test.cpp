#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "data/run_header.h"
#include "pages/page_context.h"
#include "pages/page_registry.h"
#include "graphpage/tarvolin_dlg.h"
#include "instrument_dialogs/serport_trouble_shooting_dlg.h"
#include "platform/file_system.h"
#include "platform/modal.h"
#include "shell/big_message_box.h"
#include "shell/big_msg_box_dlg.h"
#include "tests/support/modal_driver.h"
#include "tests/support/qt_app.h"

using namespace platform;

namespace {

// A test page: records its opening, and when shown asks for the next code
// and ends (modal) or stays up (modeless).
class TestPage : public QDialog {
public:
    TestPage(PageContext& context, int code, int next, std::vector<std::string>& log, bool modal)
        : QDialog(context.window), context(context), code(code), next(next), log(log), modal(modal) {}
    void showEvent(QShowEvent* e) override {
        QDialog::showEvent(e);
        log.push_back("show " + std::to_string(code) + (context.window->isVisible() ? " graph-visible" : ""));
        if (modal)
            QTimer::singleShot(0, this, [this] {
                context.pages.RequestPage(next);
                done(kIdOk);
            });
    }
    ~TestPage() override { log.push_back("delete " + std::to_string(code)); }
    PageContext& context;
    int code, next;
    std::vector<std::string>& log;
    bool modal;
};

void Register(int code, int next, std::vector<std::string>& log, bool modal) {
    PageFactory factory;
    factory.kind = modal ? PageFactory::Kind::kModal : PageFactory::Kind::kModeless;
    factory.create = [next, &log, modal](PageContext& context, int pageCode) -> std::unique_ptr<QDialog> {
        log.push_back("create " + std::to_string(pageCode));
        return std::make_unique<TestPage>(context, pageCode, next, log, modal);
    };
    RegisterPage(code, factory);
}

struct RegistryReset {
    ~RegistryReset() { ClearPageRegistry(); }
};

// The page entry offers the troubleshooting sheet and warns when no COM
// port exists: the sheet goes on without ports and the boxes are closed.
std::function<void(QWidget*)> CloseBoxes() {
    return [](QWidget* w) {
        if (qobject_cast<CBigMsgBoxDlg*>(w) || dynamic_cast<instrument::CSerportTroubleShootingDlg*>(w)) w->close();
    };
}

}  // namespace

TEST(TarvolinDlgPages, ModalChainNestsUntilAModelessPageEndsIt) {
    EnsureQtApp();
    ModalDriver boxes(CloseBoxes());
    RegistryReset reset;
    std::vector<std::string> log;
    Register(PAGE_PREP, PAGE_AUTO, log, true);
    Register(PAGE_AUTO, PAGE_PRE_RUN, log, true);
    Register(PAGE_PRE_RUN, 0, log, false);
    CTarvolinDlg page;
    page.Run().SetRunHeader(std::make_unique<RunHeader>());
    page.Window()->show();
    page.SetNextPage(PAGE_PREP);
    page.ShowNextPage();
    std::vector<std::string> expected = {"create 8", "show 8", "create 9", "show 9", "create 14", "show 14"};
    PumpEvents(3000, [&] { return log.size() >= expected.size(); });
    EXPECT_EQ(log, expected);
    EXPECT_EQ(page.MaxPageNesting(), 1) << "one modal page at a time";
    EXPECT_FALSE(page.Window()->isVisible());
    ASSERT_NE(page.PageObject(PAGE_PRE_RUN), nullptr);
    EXPECT_TRUE(page.PageObject(PAGE_PRE_RUN)->isVisible());
    EXPECT_TRUE(page.IsDisplaySuspended());

    // The modeless page hands back to the GRAPH page through the posted message.
    page.SetNextPage(PAGE_GRAPH);
    page.PostShowNextPage();
    PumpEvents(2000, [&] { return page.Window()->isVisible(); });
    EXPECT_TRUE(page.Window()->isVisible());
    EXPECT_FALSE(page.IsDisplaySuspended());

    // Opening a page again replaces its object.
    log.clear();
    page.SetNextPage(PAGE_PRE_RUN);
    page.ShowNextPage();
    PumpEvents(3000, [&] { return log.size() >= 3; });
    EXPECT_EQ(log, (std::vector<std::string>{"create 14", "show 14", "delete 14"}))
        << "the old object goes once the event loop has it back";
}

TEST(TarvolinDlgPages, MissingPagesAndMissingPrerequisitesReturnToTheGraphPage) {
    EnsureQtApp();
    RegistryReset reset;
    std::vector<std::string> log;
    Register(PAGE_START, 0, log, false);
    Register(PAGE_CALIBRATE, PAGE_GRAPH, log, true);
    CTarvolinDlg page;
    page.Window()->show();
    struct Case {
        int code;
        const char* message;
    } cases[] = {
        {PAGE_AUTO, "Error, the AUTO page is not available."},
        {PAGE_START, "Error, choose a user before opening the START page."},
        {PAGE_CALIBRATE, "Error, the CALIBRATE page needs a connected fractionator."},
    };
    for (const Case& c : cases) {
        std::string text;
        ModalDriver driver([&](QWidget* w) {
            // The page entry's own warning (no COM ports) may come first.
            if (auto* box = qobject_cast<CBigMsgBoxDlg*>(w); box && box->m_text.find(" page") != std::string::npos)
                text = box->m_text;
            w->close();
        });
        page.SetNextPage(c.code);
        page.ShowNextPage();
        PumpEvents(3000, [&] { return !text.empty(); });
        EXPECT_EQ(text, c.message);
        EXPECT_TRUE(page.Window()->isVisible()) << c.code;
        EXPECT_EQ(page.NextPage(), PAGE_GRAPH);
    }
    EXPECT_TRUE(log.empty());

    // Codes outside 0..19 do nothing at all.
    for (int code : {-1, 20, 99}) {
        page.SetNextPage(code);
        page.ShowNextPage();
        PumpEvents(50);
        EXPECT_TRUE(page.Window()->isVisible());
    }
}

TEST(TarvolinDlgPages, AModalPageThatKeepsItsOwnCodeDoesNotLoop) {
    EnsureQtApp();
    ModalDriver boxes(CloseBoxes());
    RegistryReset reset;
    std::vector<std::string> log;
    Register(PAGE_AUTO, PAGE_AUTO, log, true);
    CTarvolinDlg page;
    page.Window()->show();
    page.SetNextPage(PAGE_AUTO);
    page.ShowNextPage();
    PumpEvents(3000, [&] { return page.Window()->isVisible() && log.size() >= 2; });
    PumpEvents(100);
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "create 9");
    EXPECT_EQ(log[1], "show 9");
    EXPECT_EQ(std::count(log.begin(), log.end(), "create 9"), 1) << "not reopened";
    EXPECT_TRUE(page.Window()->isVisible());
}

// Pages that ask for the next page from their own handlers, a thousand
// times: each switch waits for the handler to return, no page object is
// used after it went, and the modal pages never nest.
TEST(TarvolinDlgPages, AThousandSwitchesFromPageHandlers) {
    EnsureQtApp();
    ModalDriver boxes(CloseBoxes(), 120000);
    RegistryReset reset;
    int opened = 0;
    constexpr int kSwitches = 1000;
    class AskingPage : public QDialog {
    public:
        AskingPage(PageContext& context, int code, int& opened)
            : QDialog(context.window), context(context), code(code), opened(opened) {}
        void showEvent(QShowEvent* e) override {
            QDialog::showEvent(e);
            QTimer::singleShot(0, this, [this] {
                // The handler asks and goes on using its page after the ask.
                context.pages.RequestPage(++opened >= kSwitches ? PAGE_GRAPH
                                                                : (code == PAGE_AUTO ? PAGE_PRE_RUN : PAGE_AUTO));
                setWindowTitle(QString::number(opened));
            });
        }
        PageContext& context;
        int code;
        int& opened;
    };
    for (auto [code, kind] : {std::pair{PAGE_AUTO, PageFactory::Kind::kModal},
                              std::pair{PAGE_PRE_RUN, PageFactory::Kind::kModeless}}) {
        PageFactory factory;
        factory.kind = kind;
        factory.create = [&opened](PageContext& context, int pageCode) -> std::unique_ptr<QDialog> {
            return std::make_unique<AskingPage>(context, pageCode, opened);
        };
        RegisterPage(code, factory);
    }
    CTarvolinDlg page;
    page.Run().SetRunHeader(std::make_unique<RunHeader>());
    page.Window()->show();
    page.SetNextPage(PAGE_AUTO);
    page.ShowNextPage();
    PumpEvents(120000, [&] { return opened >= kSwitches && page.Window()->isVisible(); });
    EXPECT_EQ(opened, kSwitches);
    EXPECT_TRUE(page.Window()->isVisible());
    EXPECT_EQ(page.MaxPageNesting(), 1);
}

TEST(TarvolinDlgPages, QuittingOnlyEndsTheRun) {
    EnsureQtApp();
    RegistryReset reset;
    std::vector<std::string> log;
    Register(PAGE_AUTO, PAGE_GRAPH, log, true);
    CTarvolinDlg page;
    page.SetQuitting(true);
    page.SetNextPage(PAGE_AUTO);
    QTimer::singleShot(0, [&] { page.ShowNextPage(); });
    ModalDriver driver([](QWidget* w) { w->close(); });
    EXPECT_EQ(page.RunModal(), kIdOk);
    EXPECT_TRUE(log.empty());
}

TEST(TarvolinDlgErrors, WorkerErrorsAreShownOnceEachNewestFirst) {
    EnsureQtApp();
    CTarvolinDlg page;
    std::vector<std::string> shown;
    ModalDriver driver([&](QWidget* w) {
        if (auto* box = qobject_cast<CBigMsgBoxDlg*>(w)) {
            EXPECT_EQ(box->windowTitle().toStdString(), "Error");
            shown.push_back(box->m_text);
        }
        w->close();
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&page] {
            // A worker repeating the same failure many times.
            for (int i = 0; i < 200; ++i) page.Hosts().QueueErrorMessage("Error, collector pulse failed.");
        });
    for (auto& w : workers) w.join();
    std::thread([&page] { page.Hosts().QueueErrorMessage("Error, detector warm-up failed."); }).join();
    PumpEvents(3000, [&] { return shown.size() >= 2; });
    PumpEvents(100);
    // One box at a time: the first post shows the newest text, the second
    // the other once the first box is answered.
    EXPECT_EQ(shown, (std::vector<std::string>{"Error, detector warm-up failed.", "Error, collector pulse failed."}));
    EXPECT_EQ(page.Hosts().OnShowQueuedError(), 1);  // nothing left to show
    EXPECT_EQ(page.Errors().Texts().size(), 2u);
    // The same failure again after the user saw it is news: shown again.
    std::thread([&page] { page.Hosts().QueueErrorMessage("Error, collector pulse failed."); }).join();
    PumpEvents(3000, [&] { return shown.size() >= 3; });
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown.back(), "Error, collector pulse failed.");
    EXPECT_EQ(page.Errors().Texts().size(), 2u);
}

TEST(TarvolinDlgErrors, QueueIsBounded) {
    EnsureQtApp();
    CTarvolinDlg page;
    ModalDriver driver([](QWidget* w) { w->close(); });
    for (size_t i = 0; i < ErrorQueue::kMaxQueuedErrors * 3; ++i)
        page.Hosts().QueueErrorMessage("Error, number " + std::to_string(i) + ".");
    EXPECT_EQ(page.Errors().Texts().size(), ErrorQueue::kMaxQueuedErrors);
    EXPECT_EQ(page.Errors().Texts().back(), "Error, number " + std::to_string(ErrorQueue::kMaxQueuedErrors * 3 - 1) + ".");
    // Posts to a page that has gone are dropped.
    {
        CTarvolinDlg gone;
        gone.Hosts().QueueErrorMessage("Error, never shown.");
    }
    PumpEvents(200);
}

TEST(TarvolinDlgPages, PostedPageMessages) {
    EnsureQtApp();
    RegistryReset reset;
    bool entryDone = false;
    ModalDriver boxes([&](QWidget* w) {
        if (auto* box = qobject_cast<CBigMsgBoxDlg*>(w)) entryDone = box->m_text == "No serial COM ports available!";
        CloseBoxes()(w);
    });
    std::vector<std::string> log;
    Register(PAGE_ZERO, 0, log, false);
    Register(PAGE_MODE, PAGE_GRAPH, log, true);
    CTarvolinDlg page;
    page.Window()->show();
    // The page entry's no-port sheet and warning have come and gone.
    PumpEvents(5000, [&] { return entryDone && !QApplication::activeModalWidget(); });
    // ZERO opens without hiding the GRAPH page; its close message deletes it.
    page.SetNextPage(PAGE_ZERO);
    page.ShowNextPage();
    PumpEvents(2000, [&] { return page.PageObject(PAGE_ZERO) != nullptr; });
    ASSERT_NE(page.PageObject(PAGE_ZERO), nullptr);
    EXPECT_TRUE(page.Window()->isVisible());
    std::thread([&page] { page.PostPageMessage(UWM_ZERO_CAL_CLOSED); }).join();
    PumpEvents(2000, [&] { return page.PageObject(PAGE_ZERO) == nullptr; });
    EXPECT_EQ(page.PageObject(PAGE_ZERO), nullptr);
    // The object itself goes later, once the event loop has it back.
    const std::string deleted = "delete " + std::to_string(PAGE_ZERO);
    PumpEvents(2000, [&] { return !log.empty() && log.back() == deleted; });
    ASSERT_EQ(log.back(), deleted);
    // The MODE page message runs MODE over the visible GRAPH page.
    log.clear();
    page.PostPageMessage(UWM_SHOW_MODE_PAGE);
    PumpEvents(2000, [&] { return log.size() >= 2; });
    EXPECT_EQ(log, (std::vector<std::string>{"create 0", "show 0 graph-visible"}));
}

// What pages get of the main window: the run header stored back whole, and
// messages that a worker never waits on.
TEST(TarvolinDlgPages, PageContextAnswersFromTheMainWindow) {
    EnsureQtApp();
    CTarvolinDlg page;
    PageContext& context = page.Pages();
    EXPECT_EQ(context.window, page.Window());
    EXPECT_EQ(context.startDir, page.StartDir());
    EXPECT_FALSE(context.run.RunHeaderCopy());
    EXPECT_EQ(context.devices.Session(), nullptr);
    EXPECT_EQ(context.devices.Controller(), nullptr);
    auto header = std::make_unique<RunHeader>();
    header->wavelength_a = 260.0;
    page.Run().SetRunHeader(std::move(header));
    RunHeader edited;
    edited.wavelength_a = 280.0;
    context.run.StoreRunHeader(edited);
    EXPECT_EQ(page.Run().LiveRunHeader()->wavelength_a, 280.0) << "stored whole into the live header";

    std::vector<std::string> shown;
    ModalDriver driver([&](QWidget* w) {
        if (auto* box = qobject_cast<CBigMsgBoxDlg*>(w)) shown.push_back(box->m_text);
        w->close();
    });
    int answer = -1;
    std::thread([&] { answer = context.messages.ShowMessage("Error", "Error, from a worker.", MB_ICONSTOP); }).join();
    EXPECT_EQ(answer, 0) << "the worker did not wait for the user";
    EXPECT_EQ(page.Errors().Texts(), (std::vector<std::string>{"Error, from a worker."}));
    PumpEvents(3000, [&] { return !shown.empty(); });
    EXPECT_EQ(shown, (std::vector<std::string>{"Error, from a worker."})) << "shown later from the GUI thread";
    context.pages.RequestPage(PAGE_AUTO);
    EXPECT_EQ(page.NextPage(), PAGE_AUTO);
}

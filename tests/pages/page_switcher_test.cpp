// The page switcher without the main window: a host of the test's own, small
// page factories, pages that ask for the next page from their handlers.
#include <gtest/gtest.h>

#include <QDialog>
#include <QApplication>
#include <QObject>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pages/page_registry.h"
#include "pages/page_switcher.h"
#include "platform/gui_post.h"
#include "platform/modal.h"
#include "shell/big_message_box.h"
#include "shell/big_msg_box_dlg.h"
#include "shell/nav_buttons.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_page_context.h"
#include "tests/support/ui_events.h"

using platform::kIdOk;
using platform::PumpEvents;

namespace {

class TestSwitcherHost : public PageSwitcherHost {
public:
    std::vector<std::string> log;
    bool quitting = false, controller = true, runHeader = true;

    bool Logged(const std::string& entry) const { return std::find(log.begin(), log.end(), entry) != log.end(); }

    bool IsQuitting() override { return quitting; }
    void Quit() override { log.push_back("quit"); }
    void ShowGraphPage() override { log.push_back("graph"); }
    void HideGraphPage() override { log.push_back("hide"); }
    void OnPageOpening(int code) override { log.push_back("opening " + std::to_string(code)); }
    void OnModalPageEnded(int code) override { log.push_back("ended " + std::to_string(code)); }
    bool HasController() override { return controller; }
    bool HasRunHeader() override { return runHeader; }
    void ShowError(const std::string& text) override { log.push_back("error: " + text); }
    void LogKeyPress(const std::string& text) override { log.push_back("key: " + text); }
    void Unpause() override { log.push_back("unpause"); }
    void StartScanSetup() override { log.push_back("scan setup"); }
};

// A switcher with its host, its poster and a page context whose switching
// is the switcher itself (recorded on the way).
struct Rig {
    Rig() {
        EnsureQtApp();
        services.switching = &switcher;
        switcher.SetPageContext(&context);
    }
    ~Rig() { ClearPageRegistry(); }
    QObject receiver;
    platform::GuiPostGuard guard{&receiver};
    TestSwitcherHost host;
    PageSwitcher switcher{host, guard.Poster()};
    TestPageServices services;
    PageContext context = services.Context("");
};

// A page that runs `onShown` from a handler once it is up, and counts the
// page objects alive.
class HandlerPage : public QDialog {
public:
    HandlerPage(PageContext& context, int code, std::function<void(HandlerPage&)> onShown, int& alive)
        : context(context), code(code), m_onShown(std::move(onShown)), m_alive(alive) {
        ++m_alive;
    }
    ~HandlerPage() override { --m_alive; }
    void showEvent(QShowEvent* e) override {
        QDialog::showEvent(e);
        QTimer::singleShot(0, this, [this] {
            if (m_onShown) m_onShown(*this);
        });
    }
    PageContext& context;
    const int code;

private:
    std::function<void(HandlerPage&)> m_onShown;
    int& m_alive;
};

void Register(int code, PageFactory::Kind kind, std::function<void(HandlerPage&)> onShown, int& alive,
              std::vector<int>* created = nullptr) {
    RegisterPage(code, PageFactory{kind, [onShown, &alive, created](PageContext& context, int pageCode) {
                                       if (created) created->push_back(pageCode);
                                       return std::unique_ptr<QDialog>(
                                           std::make_unique<HandlerPage>(context, pageCode, onShown, alive));
                                   }});
}

}  // namespace

// Each page asks for the next from its own handler and goes on using itself
// after the ask; the modal one does not end itself. No page object is used
// after it went (ASan), the old ones go, and modal pages never nest.
TEST(PageSwitcher, AThousandSwitchesWithoutTheMainWindow) {
    Rig rig;
    constexpr int kSwitches = 1000;
    int opened = 0, alive = 0, mostAlive = 0;
    auto ask = [&](HandlerPage& page) {
        mostAlive = std::max(mostAlive, alive);
        const int next = ++opened >= kSwitches ? PAGE_GRAPH : (page.code == PAGE_AUTO ? PAGE_PRE_RUN : PAGE_AUTO);
        page.context.pages.RequestPage(next);
        page.setWindowTitle(QString::number(opened));
    };
    Register(PAGE_AUTO, PageFactory::Kind::kModal, ask, alive);
    Register(PAGE_PRE_RUN, PageFactory::Kind::kModeless, ask, alive);
    rig.switcher.RequestPage(PAGE_AUTO);
    PumpEvents(120000, [&] { return rig.host.Logged("graph"); });
    EXPECT_EQ(opened, kSwitches);
    EXPECT_EQ(rig.switcher.MaxPageNesting(), 1);
    EXPECT_LE(mostAlive, 3) << "retired pages go once the event loop has them back";
    EXPECT_EQ(rig.services.requests.size(), size_t(kSwitches));
    EXPECT_FALSE(rig.host.Logged("quit"));
    rig.switcher.ClosePages();
    PumpEvents(50);
    EXPECT_EQ(alive, 0);
}

// A modal page shown over the GRAPH page (the MODE message) that asks for a
// page ends first; the asked page opens after it, not inside it.
TEST(PageSwitcher, AModalPageOverTheGraphPageEndsBeforeTheNext) {
    Rig rig;
    int alive = 0;
    bool modeVisibleUnderAuto = true;
    Register(PAGE_MODE, PageFactory::Kind::kModal, [](HandlerPage& page) { page.context.pages.RequestPage(PAGE_AUTO); },
             alive);
    Register(PAGE_AUTO, PageFactory::Kind::kModal,
             [&](HandlerPage& page) {
                 QDialog* mode = rig.switcher.PageObject(PAGE_MODE);
                 modeVisibleUnderAuto = mode && mode->isVisible();
                 page.context.pages.RequestPage(PAGE_GRAPH);
             },
             alive);
    rig.switcher.RunOverGraphPage(PAGE_MODE);
    PumpEvents(5000, [&] { return rig.host.Logged("graph"); });
    EXPECT_TRUE(rig.host.Logged("graph"));
    EXPECT_FALSE(modeVisibleUnderAuto);
    EXPECT_EQ(rig.switcher.MaxPageNesting(), 1);
    EXPECT_EQ(std::count(rig.host.log.begin(), rig.host.log.end(), "hide"), 1) << "MODE went over the GRAPH page";
}

// The MODE page's GO TO GRAPH with a follow-up: the modal page ends, the
// GRAPH page comes, then its own ZERO route runs, once. Forward requests are
// handed out first-set-in-order, each once.
TEST(PageSwitcher, GraphPageFollowUpRunsOnceTheGraphPageIsUp) {
    Rig rig;
    int alive = 0;
    std::vector<int> created;
    Register(PAGE_MODE, PageFactory::Kind::kModal, [](HandlerPage& page) { page.context.pages.RequestGraphPage(CNavButtons::kZero); },
             alive);
    Register(PAGE_ZERO, PageFactory::Kind::kModeless, nullptr, alive, &created);
    rig.switcher.RequestPage(PAGE_MODE);
    PumpEvents(5000, [&] { return !created.empty(); });
    ASSERT_EQ(created, std::vector<int>{PAGE_ZERO});
    const auto graph = std::find(rig.host.log.begin(), rig.host.log.end(), "graph");
    const auto ended = std::find(rig.host.log.begin(), rig.host.log.end(), "ended 0");
    ASSERT_NE(graph, rig.host.log.end());
    EXPECT_LT(ended, graph) << "the MODE page ended before the GRAPH page came";
    EXPECT_NE(std::find(graph, rig.host.log.end(), "opening 18"), rig.host.log.end()) << "ZERO after the GRAPH page";
    rig.host.log.clear();
    rig.switcher.RequestPage(PAGE_GRAPH);
    PumpEvents(200);
    EXPECT_EQ(created.size(), 1u) << "the follow-up ran once";

    rig.switcher.SetForwardRequest(kForwardPostRun);
    rig.switcher.SetForwardRequest(kForwardLed);
    rig.switcher.SetForwardRequest(kForwardLed);
    EXPECT_EQ(rig.switcher.TakeForwardRequest(), kForwardLed);
    EXPECT_EQ(rig.switcher.TakeForwardRequest(), kForwardPostRun);
    EXPECT_EQ(rig.switcher.TakeForwardRequest(), -1);
    rig.switcher.ClosePages();
}

// A page that cannot open says why and the GRAPH page comes back; nothing
// is built.
TEST(PageSwitcher, RefusedPagesReturnToTheGraphPage) {
    struct Case {
        int code;
        bool registered, controller, runHeader;
        const char* error;
    } cases[] = {
        {PAGE_AUTO, false, true, true, "Error, the AUTO page is not available."},
        {PAGE_CALIBRATE, true, false, true, "Error, the CALIBRATE page needs a connected fractionator."},
        {PAGE_SCAN_SETUP_SAME_RUN, true, false, true, "Error, the SCAN SETUP page needs a connected fractionator."},
        {PAGE_LED_SETUP, true, false, true, "Error, the LED Setup page needs a connected fractionator."},
        {PAGE_RINSE, true, true, false, "Error, choose a user before opening the RINSE page."},
        {PAGE_INITIAL_PREP, true, true, false, "Error, choose a user before opening the INITIAL PREP page."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(PageName(c.code));
        Rig rig;
        int alive = 0;
        std::vector<int> created;
        if (c.registered) Register(c.code, PageFactory::Kind::kModeless, {}, alive, &created);
        rig.host.controller = c.controller;
        rig.host.runHeader = c.runHeader;
        rig.switcher.RequestPage(c.code);
        PumpEvents(2000, [&] { return rig.host.Logged("graph"); });
        EXPECT_EQ(rig.host.log, (std::vector<std::string>{std::string("error: ") + c.error, "graph"}));
        EXPECT_EQ(rig.switcher.NextPage(), PAGE_GRAPH);
        EXPECT_TRUE(created.empty());
    }
    // A factory that builds nothing.
    Rig rig;
    RegisterPage(PAGE_DROP, PageFactory{PageFactory::Kind::kModal, [](PageContext&, int) {
                                            return std::unique_ptr<QDialog>();
                                        }});
    rig.switcher.RequestPage(PAGE_DROP);
    PumpEvents(2000, [&] { return rig.host.Logged("graph"); });
    EXPECT_TRUE(rig.host.Logged("error: Error, the DROP page could not be opened."));
}

// ZERO and STERILIZE open beside the GRAPH page; every other page covers it.
// Opening a page of the run's end retires the run pages left up.
TEST(PageSwitcher, WhichPagesCoverTheGraphPage) {
    Rig rig;
    int alive = 0;
    for (int code = 0; code < kPageCodeCount; ++code)
        if (code != PAGE_GRAPH) Register(code, PageFactory::Kind::kModeless, {}, alive);
    for (int code = 0; code < kPageCodeCount; ++code) {
        if (code == PAGE_GRAPH) continue;
        SCOPED_TRACE(PageName(code));
        rig.host.log.clear();
        rig.switcher.RequestPage(code);
        PumpEvents(2000, [&] { return rig.switcher.PageObject(code) != nullptr; });
        ASSERT_NE(rig.switcher.PageObject(code), nullptr);
        EXPECT_TRUE(rig.switcher.PageObject(code)->isVisible());
        std::vector<std::string> expected{"opening " + std::to_string(code)};
        if (code != PAGE_ZERO && code != PAGE_STERILIZE) expected.push_back("hide");
        EXPECT_EQ(rig.host.log, expected);
    }
    // RINSE..SHUTDOWN retire RINSE, PRE-RUN and POST-RUN; every switch
    // retires the INITIAL PREP step on show.
    EXPECT_EQ(rig.switcher.PageObject(PAGE_RINSE), nullptr);
    EXPECT_EQ(rig.switcher.PageObject(PAGE_DROP), nullptr);
    EXPECT_EQ(rig.switcher.PageObject(PAGE_RA), nullptr);
    EXPECT_EQ(rig.switcher.PageObject(PAGE_PRE_RUN), nullptr);
    EXPECT_EQ(rig.switcher.PageObject(PAGE_POST_RUN), nullptr);
    EXPECT_NE(rig.switcher.PageObject(PAGE_AUTO), nullptr);
    PumpEvents(50);
}

// Closing: a modal page that ends while the program quits goes to no other
// page, and a switch asked while quitting ends the main window instead.
TEST(PageSwitcher, QuittingEndsInsteadOfSwitching) {
    Rig rig;
    int alive = 0;
    std::vector<int> created;
    Register(PAGE_AUTO, PageFactory::Kind::kModal,
             [&](HandlerPage& page) {
                 rig.host.quitting = true;
                 page.context.pages.RequestPage(PAGE_DROP);
                 rig.switcher.EndRunningModalPage();
             },
             alive, &created);
    Register(PAGE_DROP, PageFactory::Kind::kModeless, {}, alive, &created);
    rig.switcher.RequestPage(PAGE_AUTO);
    PumpEvents(3000, [&] { return rig.host.Logged("quit"); });
    PumpEvents(50);
    EXPECT_EQ(created, std::vector<int>{PAGE_AUTO});
    EXPECT_TRUE(rig.host.Logged("quit"));
}

// A page asked for while a message box is open (the run ends while the
// "lost" box of a pulled cable waits) comes only after the box is answered:
// offscreen no window manager keeps the box above a page shown later, and
// the box, modal underneath the page, would block the page's buttons. Then
// the page takes its button and leads on.
TEST(PageSwitcher, APageAskedForWhileABoxIsOpenComesAfterTheAnswer) {
    struct Case {
        const char* name;
        int code;
        PageFactory::Kind kind;
        bool boxFromWorker;
    } cases[] = {
        {"modeless page, box from a worker", PAGE_POST_RUN, PageFactory::Kind::kModeless, true},
        {"modeless page, box from the GUI thread", PAGE_POST_RUN, PageFactory::Kind::kModeless, false},
        {"modal page, box from a worker", PAGE_AUTO, PageFactory::Kind::kModal, true},
        {"modal page, box from the GUI thread", PAGE_AUTO, PageFactory::Kind::kModal, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        int alive = 0;
        QPushButton* pageButton = nullptr;
        Register(c.code, c.kind,
                 [&](HandlerPage& page) {
                     if (pageButton) return;
                     pageButton = new QPushButton("YES", &page);
                     pageButton->setGeometry(10, 10, 80, 30);
                     QObject::connect(pageButton, &QPushButton::clicked, &page,
                                      [&page] { page.context.pages.RequestPage(PAGE_GRAPH); });
                     pageButton->show();
                 },
                 alive);
        auto openBox = [] { return qobject_cast<CBigMsgBoxDlg*>(QApplication::activeModalWidget()); };
        // The user, from a timer (a box from the GUI thread runs its own loop).
        int step = 0, waited = 0;
        bool pageBeforeAnswer = false, boxAboveBeforeAnswer = false, blockedPage = true;
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (step == 0 && openBox() && openBox()->isVisible()) {
                // The run ends: its page is asked for while the box waits.
                rig.switcher.RequestPage(c.code);
                step = 1;
            } else if (step == 1 && ++waited > 30) {
                pageBeforeAnswer = rig.switcher.PageObject(c.code) != nullptr;
                boxAboveBeforeAnswer = openBox() && openBox()->isVisible();
                if (!openBox()) return;
                QPushButton* ok = openBox()->FirstButton();
                ui_events::Click(ok, ok->rect().center());
                step = 2;
            } else if (step == 2 && pageButton && pageButton->isVisible()) {
                // Nothing blocks the page: its own modality at most.
                QWidget* modal = QApplication::activeModalWidget();
                blockedPage = modal && modal != pageButton->window();
                ui_events::Click(pageButton, pageButton->rect().center());
                step = 3;
            }
        });
        user.start(10);
        std::atomic<int> boxResult{-1};
        std::thread worker;
        auto showBox = [&] { boxResult = BigMessageBox("Error", "Error, the fractionator was lost.", 16, nullptr, 0); };
        if (c.boxFromWorker)
            worker = std::thread(showBox);
        else
            QTimer::singleShot(0, showBox);
        EXPECT_TRUE(PumpEvents(20000, [&] { return rig.host.Logged("graph") && boxResult != -1; })) << "step " << step;
        user.stop();
        EXPECT_FALSE(pageBeforeAnswer) << "the page came over the open box";
        EXPECT_TRUE(boxAboveBeforeAnswer);
        EXPECT_EQ(boxResult, kIdOk);
        EXPECT_FALSE(blockedPage) << "a box was still up over the page";
        if (worker.joinable()) worker.join();
        rig.switcher.ClosePages();
        PumpEvents(50);
    }
}

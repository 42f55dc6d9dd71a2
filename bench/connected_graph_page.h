#pragma once
// The GRAPH page as a user reaches it on the simulated station: a folder
// laid out like `./run`'s (the shipped resources), the simulator started in
// the process, and the program walked from its START page to the GRAPH page
// the way a user goes (FirstPagesUser: RESTART, the last user, NEXT on each
// step page). Shared by the benchmarks that measure the connected page.
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/composition_root.h"
#include "graphpage/run/scan_control.h"
#include "graphpage/tarvolin_dlg.h"
#include "instrument/vek_device.h"
#include "pages/page_code.h"
#include "pages/page_registry.h"
#include "pages/page_switcher.h"
#include "platform/file_system.h"
#include "platform/modal.h"
#include "platform/serial_ports_file.h"
#include "shell/big_msg_box_dlg.h"
#include "shell/filedata.h"
#include "tests/support/first_pages_user.h"
#include "tools/station_sim/station_sim.h"

// The modal window and the windows on the screen, by class.
inline std::string OnScreenWindows() {
    QWidget* modal = QApplication::activeModalWidget();
    std::string text = std::string("active modal: ") + (modal ? modal->metaObject()->className() : "none");
    if (auto* box = qobject_cast<CBigMsgBoxDlg*>(modal)) text += " \"" + box->m_text + "\"";
    text += "; shown:";
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) text += std::string(" ") + w->metaObject()->className();
    return text;
}

// Ends the benchmark program with a failure once its time is up. The pages
// run their own nested loops, which an outer bounded wait cannot leave: a
// timer (timers run in those loops too) tells where the program stood and
// exits; a GUI thread that no longer runs any loop is ended from a thread a
// little later.
class Deadline {
public:
    Deadline(const char* bench, uint32_t ms, std::function<std::string()> where) : m_where(std::move(where)) {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this, bench, ms] {
            std::fprintf(stderr, "%s: no progress after %u s: %s; %s\n", bench, ms / 1000, m_where().c_str(),
                         OnScreenWindows().c_str());
            std::fflush(stderr);
            std::_Exit(1);
        });
        m_timer.start(static_cast<int>(ms));
        m_thread = std::thread([this, bench, ms] {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_cv.wait_for(lock, std::chrono::milliseconds(ms + 15000), [this] { return m_done; })) return;
            std::fprintf(stderr, "%s: the GUI thread stopped running its event loop\n", bench);
            std::fflush(stderr);
            std::_Exit(1);
        });
    }
    ~Deadline() {
        m_timer.stop();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }

private:
    std::function<std::string()> m_where;
    QTimer m_timer;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_done = false;
    std::thread m_thread;
};

// A folder laid out like `./run`'s, where the serial ports are the
// simulator's alone. The shipped user's automatic rinse and moves around a
// run stay off: they are not what is measured.
inline void PrepareStationFolder(const std::string& folder) {
    platform::MakeFolders(folder);
    std::filesystem::copy(RESOURCES_DIR, folder,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    {
        filedata demo(platform::JoinPath(folder, "Users/Demo/settings.txt"));
        for (const char* key : {"auto_select_cleaning", "auto_select_air_descent", "auto_select_move_gilson"})
            demo.SetInt("[user_settings]", key, 0);
    }
    platform::SetSerialConfigFolder(folder);
    platform::SetSysfsRootForTest(platform::JoinPath(folder, "no-sysfs"));
    RegisterProgramParts();
    UnregisterPage(PAGE_POST_RUN);
    instrument::SetVekWarningHandler([](const std::string&) {});
}

// The program's page on the simulated station, walked to the GRAPH page and
// connected, its reader running; false with why otherwise.
inline bool WalkToGraphPage(const char* bench, CTarvolinDlg& page, station_sim::StationSim& sim, std::string& why) {
    page.SetComPorts(sim.Port(station_sim::SimDevice::Controller).comNumber,
                     sim.Port(station_sim::SimDevice::Detector).comNumber);
    FirstPagesUser user([&](int code) -> QWidget* {
        QDialog* shown = page.PageObject(code);
        return shown && shown->isVisible() ? shown : nullptr;
    });
    Deadline bound(bench, 120000, [&] {
        return "the GRAPH page was not reached (pressed: " + user.Pressed() + " waiting: " + user.waiting +
               " stuck: " + user.stuck + ")";
    });
    page.Window()->show();
    const bool ready = platform::PumpEvents(100000, [&] {
        return !user.stuck.empty() ||
               (user.Nexted("PRE-RUN") && page.Hosts().HasSession() && page.Hosts().IsDeviceReaderRunning() &&
                !page.Switcher().SwitchPending() && !QApplication::activeModalWidget() &&
                page.PageWindow()->isVisible() &&
                !(page.PageObject(PAGE_PRE_RUN) && page.PageObject(PAGE_PRE_RUN)->isVisible()));
    });
    std::fprintf(stderr, "start pages: %s\n", user.Pressed().c_str());
    if (!ready || !user.stuck.empty()) {
        why = "the GRAPH page was not reached: " + (user.stuck.empty() ? user.waiting : user.stuck) +
              " (pressed: " + user.Pressed() + "; " + OnScreenWindows() + ")";
        return false;
    }
    return true;
}

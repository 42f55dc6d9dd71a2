/*
 * Runs the whole program from InitInstance: start folder, screen check, arguments, main window,
 * port choice, instance test, then the window's modal loop. The start folder has to be set first
 * because the screen check reads prefs.cfg from it. The port step and the application pointer are
 * shared by the whole process; the mutex guards only the step, which must be registered before
 * InitInstance reaches it.
 */
#include "shell/tarvolin_app.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <mutex>

#include "platform/file_system.h"
#include "platform/modal.h"
#include "shell/app_main_window.h"
#include "shell/prefs_file.h"
#include "shell/screen_res_warning_dlg.h"

namespace {
std::mutex g_stepMutex;
ComPortStep g_comPortStep;
CTarvolinApp* g_app = nullptr;

std::optional<QSize> PrimaryScreenSize() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return std::nullopt;
    return screen->geometry().size();
}
}  // namespace

void SetComPortStep(ComPortStep step) {
    std::lock_guard<std::mutex> lock(g_stepMutex);
    g_comPortStep = std::move(step);
}

CTarvolinApp* TheApp() { return g_app; }

CTarvolinApp::CTarvolinApp(std::vector<std::string> arguments, MainWindowFactory mainWindowFactory)
    : m_arguments(std::move(arguments)), m_mainWindowFactory(std::move(mainWindowFactory)),
      m_screenSize(PrimaryScreenSize) {
    g_app = this;
}

CTarvolinApp::~CTarvolinApp() {
    // A later object may have taken over the pointer, so only the current holder clears it.
    if (g_app == this) g_app = nullptr;
}

void CTarvolinApp::SetScreenSizeSource(std::function<std::optional<QSize>()> source) {
    m_screenSize = std::move(source);
}

void CTarvolinApp::SetInstanceLockFolder(std::string folder) { m_lockFolder = std::move(folder); }

bool CTarvolinApp::InitInstance() {
    // The start folder is the current folder at launch; later steps open
    // files by full paths built from it.
    m_startDir = platform::CurrentFolder();
    platform::SetCurrentFolder(m_startDir);

    CheckScreenSize();

    m_commandLine = CSRCommandLineInfo();
    ParseCommandLine(m_arguments, m_commandLine);

    std::unique_ptr<AppMainWindow> mainWindow = m_mainWindowFactory ? m_mainWindowFactory() : nullptr;
    // Without a window the run ends here, before the port search and the instance test.
    if (!mainWindow) return false;

    ComPortStep step;
    {
        std::lock_guard<std::mutex> lock(g_stepMutex);
        // The step is copied under the lock and called after its release, so a long port search
        // doesn't block SetComPortStep and a step that calls it can't deadlock.
        step = g_comPortStep;
    }
    ComPortChoice ports;
    if (step) ports = step(m_startDir, *mainWindow);

    // After the port step: a second instance has already searched the ports
    // before it warns, and then carries on.
    CheckSingleInstance();

    mainWindow->SetTestMode(m_commandLine.m_testFlag);
    mainWindow->SetComPorts(ports.controllerPort, ports.detectorPort);

    SetAppMainWindow(mainWindow.get());
    mainWindow->RunModal();
    // Cleared before the window is destroyed, so the registered pointer never refers to a dead
    // window.
    SetAppMainWindow(nullptr);
    mainWindow.reset();
    return false;
}

void CTarvolinApp::CheckScreenSize() {
    int dontShow;
    {
        PrefsFile prefs(m_startDir);
        dontShow = prefs.GetInt(prefs_keys::kDontShowScreenResWarning);
    }
    // The PrefsFile is already destroyed here, so it doesn't overlap with the one the dialog opens
    // to store the choice.
    if (dontShow > 0) return;
    std::optional<QSize> size = m_screenSize ? m_screenSize() : std::nullopt;
    if (!size) return;
    // One short side is enough: 1920 x 760 warns because 760 is below 768, while exactly 1150 x
    // 768 passes.
    if (size->width() < 1150 || size->height() < 768) {
        CScreenResWarningDlg warning(m_startDir, size->width(), size->height(), nullptr);
        platform::RunModal(warning);
    }
}

void CTarvolinApp::CheckSingleInstance() {
    m_instanceResult = m_instance.Acquire(kInstanceLockName, m_lockFolder);
    if (m_instanceResult == platform::SingleInstance::Result::kFirst) return;
    QMessageBox box(QMessageBox::Warning, QString(), QStringLiteral("Warning, another instance of Sulvenar is already running."),
                    QMessageBox::Ok);
    box.setWindowTitle(QStringLiteral("Nivora"));
    box.exec();
}

#pragma once
// One QApplication for a whole test program; widget tests call EnsureQtApp()
// before they create any widget. Tests run with QT_QPA_PLATFORM=offscreen.
#include <QApplication>
#include <QInputDevice>
#include <cstdlib>

// Qt makes its input devices children of the application and keeps them in
// a list of its own, created with the first device (a show, an enter event
// or a synthetic event makes one). The test program's application is a
// static destroyed at exit; when the list was created after it, the list is
// gone first and the devices crash on their way out. Touching the list
// before main() makes it outlive the application.
inline const bool kInputDeviceListBeforeApp = (static_cast<void>(QInputDevice::devices()), true);

inline QApplication* EnsureQtApp() {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return existing;
    static int argc = 1;
    static char name[] = "tests";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication app(argc, argv);
    return &app;
}

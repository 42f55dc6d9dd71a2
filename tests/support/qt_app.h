#pragma once
// One QApplication for a whole test program; widget tests call EnsureQtApp()
// before they create any widget. Tests run with QT_QPA_PLATFORM=offscreen.
#include <QApplication>
#include <cstdlib>

inline QApplication* EnsureQtApp() {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return existing;
    static int argc = 1;
    static char name[] = "tests";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication app(argc, argv);
    return &app;
}

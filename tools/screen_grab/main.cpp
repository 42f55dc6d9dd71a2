// Saves the whole X screen of $DISPLAY as a PNG: screenshots of the running
// program under Xvfb, taken from outside the program.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: screen_grab <file.png>\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        std::fprintf(stderr, "Error, no screen to grab.\n");
        return 1;
    }
    // Window 0 is the root window: every top-level window of every program.
    const QPixmap shot = screen->grabWindow(0);
    if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "Error, could not save the screenshot to %s\n", argv[1]);
        return 1;
    }
    return 0;
}

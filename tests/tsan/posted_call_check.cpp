// Built only with ThreadSanitizer. A worker posts a call to the GUI thread
// through platform::GuiPoster; the call reads memory the worker wrote.
//   clean  the worker writes only before posting: the hand-over orders it,
//          nothing may be reported
//   race   the worker writes again after posting: ThreadSanitizer must
//          report the race inside the posted call
#include <QCoreApplication>
#include <QObject>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/gui_post.h"

int main(int argc, char** argv) {
    if (argc != 2 || (std::strcmp(argv[1], "clean") != 0 && std::strcmp(argv[1], "race") != 0)) {
        std::fprintf(stderr, "usage: %s clean|race\n", argv[0]);
        return 2;
    }
    const bool race = std::strcmp(argv[1], "race") == 0;
    QCoreApplication app(argc, argv);
    QObject receiver;
    platform::GuiPostGuard guard(&receiver);
    platform::GuiPoster poster = guard.Poster();
    auto* value = new int(0);  // plain memory, no lock of its own
    int seen = -1;
    std::thread worker([&] {
        *value = 1;
        poster.Post([&] {
            seen = *value;
            app.quit();
        });
        if (race) *value = 2;
    });
    app.exec();
    worker.join();
    std::printf("the posted call saw %d\n", seen);
    delete value;
    return 0;
}

// Control gallery: shows every custom control and a sample page. With
// "--screenshots FOLDER" it writes their pictures there and ends.
#include <QApplication>
#include <cstdio>
#include <cstring>

#include "platform/dialog_units.h"
#include "tools/gallery/gallery.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setFont(platform::DialogUnits().Font());
    if (argc == 3 && std::strcmp(argv[1], "--screenshots") == 0) {
        const auto written = gallery::SaveScreenshots(argv[2]);
        for (const auto& path : written) std::printf("%s\n", path.c_str());
        return written.empty() ? 1 : 0;
    }
    gallery::ControlBoard board;
    board.show();
    gallery::SamplePage page(5, nullptr);
    page.show();
    return app.exec();
}

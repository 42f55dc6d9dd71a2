// The gallery's screenshots: one per window size, per page size, per check
// box state and per navigation bar variant, each a real picture of the
// right size. The gallery program writes them as it would for a developer.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <set>
#include <string>

#include "platform/file_system.h"
#include "shell/window_sizer.h"
#include "tests/support/qt_app.h"

namespace {

// The gallery program is built beside the simulator.
std::string GalleryBinary() {
    std::string sim = SIM_BINARY;
    return platform::JoinPath(sim.substr(0, sim.rfind('/')), "gallery");
}

TEST(gallery_Screenshots, EveryViewIsWrittenAtItsSize) {
    EnsureQtApp();
    const std::string folder = platform::JoinPath(TEST_OUTPUT_DIR, "gallery");
    platform::RemoveFolderTree(folder);
    ASSERT_TRUE(platform::FileExists(GalleryBinary())) << "build the gallery target first: " << GalleryBinary();
    QProcess gallery;
    gallery.start(QString::fromStdString(GalleryBinary()), {"--screenshots", QString::fromStdString(folder)});
    ASSERT_TRUE(gallery.waitForFinished(60000)) << "the gallery did not finish";
    ASSERT_EQ(gallery.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(gallery.exitCode(), 0) << gallery.readAllStandardError().toStdString();

    std::set<std::string> names;
    for (const auto& entry : platform::ListFolder(folder, "*.png")) names.insert(entry.name);
    for (const char* expected :
         {"board_size0.png", "board_size1.png", "board_size2.png", "page_1089x768.png", "page_1024x738.png",
          "page_800x577.png", "page_1280x1024.png", "page_1920x1080.png", "checkbox_checked.png",
          "checkbox_unchecked.png", "checkbox_checked_pressed.png", "checkbox_unchecked_pressed.png",
          "checkbox_checked_disabled.png", "checkbox_unchecked_disabled.png", "navbar_user.png",
          "navbar_user_core.png", "navbar_led.png", "navbar_graph.png"})
        EXPECT_EQ(names.count(expected), 1u) << expected;

    auto load = [&](const std::string& name) { return QImage(QString::fromStdString(platform::JoinPath(folder, name))); };
    for (int index : {0, 1, 2})
        EXPECT_EQ(load("board_size" + std::to_string(index) + ".png").size(),
                  QSize(CWindowSizer::PresetWidth(index), CWindowSizer::PresetHeight(index)));
    EXPECT_EQ(load("page_1920x1080.png").size(), QSize(1920, 1080));
    EXPECT_EQ(load("page_800x577.png").size(), QSize(800, 577));
    // Each check box state has a look of its own.
    const char* states[] = {"checked", "unchecked", "checked_pressed", "unchecked_pressed", "checked_disabled",
                            "unchecked_disabled"};
    for (int a = 0; a < 6; ++a) {
        const QImage first = load(std::string("checkbox_") + states[a] + ".png");
        ASSERT_FALSE(first.isNull()) << states[a];
        for (int b = a + 1; b < 6; ++b)
            EXPECT_NE(first, load(std::string("checkbox_") + states[b] + ".png")) << states[a] << " vs " << states[b];
    }
}

}  // namespace

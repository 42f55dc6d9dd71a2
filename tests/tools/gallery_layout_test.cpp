// Every page and dialog the gallery builds: each text fits its control and
// each control lies inside its window, pages at every window-size preset and
// on two common screens. Screenshots go to test-output/layout/.
#include <gtest/gtest.h>

#include <QApplication>
#include <string>
#include <vector>

#include "platform/dialog_units.h"
#include "platform/file_system.h"
#include "shell/window_sizer.h"
#include "tests/support/layout_check.h"
#include "tests/support/qt_app.h"
#include "tools/gallery/gallery.h"

using namespace platform;

namespace {

// Lays out real widgets, saves pictures of the sample page and the dialogs, and measures the
// widgets for misfits. Both tests gather what they find as text in one list and expect it to be
// empty only at the end, so one run reports the misfits of all windows together. The fixture sets
// up Qt and the font before a test body builds its first widget.
std::string ShotPath(const std::string& name) {
    const std::string dir = JoinPath(TEST_OUTPUT_DIR, "layout");
    MakeFolders(dir);
    return JoinPath(dir, name + ".png");
}

std::string SizeName(QSize s) { return std::to_string(s.width()) + "x" + std::to_string(s.height()); }

// Appends to the caller's list, so findings from earlier windows stay; where tells them apart in
// the final message.
void Collect(const QWidget& window, const std::string& where, std::vector<std::string>& problems) {
    for (const std::string& p : layout_check::LayoutProblems(window, where)) problems.push_back(p);
}

std::string Lines(const std::vector<std::string>& problems) {
    std::string all;
    for (const std::string& p : problems) all += p + "\n";
    return all;
}

class GalleryLayout : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureQtApp();
        QApplication::setFont(DialogUnits().Font());  // as the program does
    }
};

TEST_F(GalleryLayout, PagesFitAtEveryWindowSize) {
    std::vector<std::string> problems;
    // Declared before page, so page is destroyed first: a Qt parent deletes its remaining
    // children, and page lives on the stack.
    QWidget host;
    gallery::SamplePage page(5, &host);
    page.show();
    for (QSize size : gallery::PageSizes()) {
        page.LayOutAt(size.width(), size.height());
        // Handles pending resize and layout events, so the picture and the check see the new size.
        QApplication::processEvents();
        EXPECT_TRUE(page.grab().save(QString::fromStdString(ShotPath("sample_page_" + SizeName(size)))));
        Collect(page, "sample page " + SizeName(size), problems);
    }
    gallery::ControlBoard board;
    board.show();
    for (int index : {0, 1, 2}) {
        board.Sizer().SetSize(index);
        QApplication::processEvents();
        Collect(board, "control board size " + std::to_string(index), problems);
    }
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems:\n" << Lines(problems);
}

TEST_F(GalleryLayout, EveryDialogFitsItsTemplate) {
    std::vector<std::string> problems;
    gallery::ProgramDialogs dialogs(RESOURCES_DIR);
    // Stops here on a short list, since the loop below would pass with nothing to check.
    ASSERT_GE(dialogs.Dialogs().size(), 15u);
    // The narrowest and the lowest of the common screens (1280 x 1024, 1366 x 768).
    const QSize smallest(1280, 768);
    for (const gallery::ProgramDialog& dialog : dialogs.Dialogs()) {
        QWidget& window = *dialog.window;
        EXPECT_TRUE(window.grab().save(QString::fromStdString(ShotPath("dialog_" + dialog.name))));
        Collect(window, dialog.name, problems);
        // Exactly 1280 x 768 passes; 1300 x 700 is reported, though it would fit 1366 x 768.
        if (window.width() > smallest.width() || window.height() > smallest.height())
            problems.push_back(dialog.name + ": " + SizeName(window.size()) + " does not fit a " + SizeName(smallest) +
                               " screen");
    }
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems:\n" << Lines(problems);
}

}  // namespace

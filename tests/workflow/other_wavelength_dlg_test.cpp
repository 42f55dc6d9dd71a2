/*
 * Tests the reading of a typed wavelength and the modal dialog around it. Since exec() blocks, the
 * dialog is worked from inside its own event loop: a ModalDriver callback looks at it and queues
 * the typing, and the same callback closes the error box. What was seen is kept in locals and
 * compared once exec() has returned.
 */
#include "workflow/other_wavelength_dlg.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTimer>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "shell/big_msg_box_dlg.h"
#include "tests/support/layout_check.h"
#include "tests/support/modal_driver.h"
#include "tests/support/qt_app.h"

TEST(OtherWavelength, AcceptedAndRefusedTexts) {
    // The unit may be missing or joined to the number, and leading spaces are skipped. Text before
    // the number, nan and inf are refused.
    struct Case {
        const char* text;
        std::optional<double> nm;
    } cases[] = {
        {"488 nm", 488.0}, {"488", 488.0}, {"488.5nm", 488.5}, {"  532", 532.0},
        {"0", 0.0},  // taken here, ignored by the caller
        {"-5 nm", -5.0}, {"nm", std::nullopt}, {"", std::nullopt}, {"nan", std::nullopt},
        {"inf nm", std::nullopt}, {"about 488", std::nullopt},
    };
    // The optionals are compared whole, so a 0 that was read is not taken for a refusal.
    for (const Case& c : cases) EXPECT_EQ(ParseOtherWavelength(c.text), c.nm) << c.text;
}

TEST(OtherWavelength, DialogShowsTheDefaultAndStaysOpenOnABadText) {
    EnsureQtApp();
    COtherWavelengthDlg dlg(488.6);
    EXPECT_EQ(dlg.windowTitle(), "Choose Other Wavelength");
    std::vector<std::string> boxes;
    std::string shownDefault;
    int step = 0;
    ModalDriver driver([&](QWidget* w) {
        // The box is looked for first: it opens while the dialog's own accept() is still waiting,
        // and that call can't return until the box is closed.
        if (auto* box = qobject_cast<CBigMsgBoxDlg*>(w)) {
            boxes.push_back(box->m_caption + "|" + box->m_text);
            box->close();
            return;
        }
        if (w != &dlg) return;
        shownDefault = dlg.Edit()->text().toStdString();
        const std::string dir = platform::JoinPath(TEST_OUTPUT_DIR, "screens");
        platform::MakeFolders(dir);
        for (const std::string& problem : layout_check::LayoutProblems(dlg)) ADD_FAILURE() << problem;
        const std::string shot = platform::JoinPath(dir, "other_wavelength_dlg.png");
        EXPECT_TRUE(dlg.grab().save(QString::fromStdString(shot), "PNG"));
        // From the dialog's own loop, so the driver can answer the box.
        QTimer::singleShot(0, &dlg, [&] {
            dlg.Edit()->setText("nm");
            dlg.accept();  // refused: a box, the dialog stays
            // Reached after the box has been closed. The count checked after exec() shows that
            // this sequence ran, and ran once.
            ++step;
            EXPECT_TRUE(dlg.isVisible());
            // A refused text leaves the chosen value at 0.0; it changes with the accept() that
            // succeeds, which also ends exec().
            EXPECT_EQ(dlg.ChosenWavelength(), 0.0);
            dlg.Edit()->setText("488.5nm");
            dlg.accept();
        });
    });
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    EXPECT_EQ(step, 1);
    // The default of 488.6 is shown rounded to whole nanometres.
    EXPECT_EQ(shownDefault, "489");
    EXPECT_EQ(boxes, (std::vector<std::string>{"Error|Error, invalid wavelength."}));
    EXPECT_EQ(dlg.ChosenWavelength(), 488.5);
}

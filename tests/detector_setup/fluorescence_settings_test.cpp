/*
 * Checks how the fluorescence settings dialog and the editor behind it load, change and store a
 * table of fluor and LED wavelengths, working on a real file in a scratch folder. A dialog test
 * loads the table, opens the dialog modally through RunDialog, acts on its widgets from inside its
 * event loop, then compares the result code, the recorded message boxes and the stored file or
 * table. Each action ends in accept() or reject(), because that is what lets exec() return.
 */
#include "detector_setup/fluorescence_settings_dlg.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "data/fluor_led_settings.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "shell/big_msg_box_dlg.h"
#include "tests/support/layout_check.h"
#include "tests/support/modal_driver.h"
#include "tests/support/qt_app.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/ui_events.h"

using namespace platform;
using F = FluorSettingsEditor;

namespace {

// A start folder holding the shipped table (FLUOR1: FITC, GFP; FLUOR2: Cy5).
std::string StartFolderWithTable() {
    const std::string dir = TestScratchDir();
    MakeFolders(JoinPath(dir, "Text Files"));
    // EXPECT, because ASSERT macros need a void function. A failed copy is recorded and the test
    // goes on with a folder that has no table.
    EXPECT_TRUE(CopyFile(JoinPath(RESOURCES_DIR, "Text Files/fluor_led_settings.txt"),
                         FluorLEDSettings::TablePath(dir), true));
    return dir;
}

std::string Bytes(const std::string& path) {
    std::string bytes;
    EXPECT_TRUE(ReadFileBytes(path, bytes));
    return bytes;
}

// Runs the dialog; `act` runs from the dialog's own loop once it is up, so a
// question it raises is answered YES (first button) or NO by the driver.
// Boxes are recorded.
struct DialogRun {
    // -1 is neither QDialog::Rejected (0) nor QDialog::Accepted (1), so an unset result cannot
    // pass for either.
    int result = -1;
    std::vector<std::string> boxes;
};
DialogRun RunDialog(CEditFluorSettingsDlg& dlg, const std::function<void()>& act, bool yes = false) {
    DialogRun run;
    // Must exist before exec(), which blocks until the dialog closes. A message box is recorded as
    // caption, bar, text and answered at once.
    ModalDriver driver([&](QWidget* w) {
        if (auto* box = qobject_cast<CBigMsgBoxDlg*>(w)) {
            run.boxes.push_back(box->m_caption + "|" + box->m_text);
            if (yes) box->OnBnClickedOk();
            else box->OnBnClickedCancel();
            return;
        }
        // The zero timer lets this callback return before act runs; with dlg as context the call
        // is dropped if the dialog is gone.
        if (w == &dlg) QTimer::singleShot(0, &dlg, act);
    });
    run.result = dlg.exec();
    return run;
}

// Selecting everything first makes the typed text replace the old content, so "5" typed over "470"
// leaves "5" and not "4705".
void UserTypes(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    ui_events::Type(edit, text);
}

}  // namespace

TEST(FluorescenceSettings, OkWithoutEditsRewritesTheTableByteForByte) {
    EnsureQtApp();
    const std::string dir = StartFolderWithTable();
    const std::string path = FluorLEDSettings::TablePath(dir);
    const std::string before = Bytes(path);
    // Loaded while the file still exists. After the removal below, the dialog has only this object
    // to write the table from.
    FluorLEDSettings table(dir);
    ASSERT_TRUE(table.IsValid());
    RemoveFile(path);  // OK must write it back whole
    CEditFluorSettingsDlg dlg(&table, 0, true);
    const DialogRun run = RunDialog(dlg, [&] {
        EXPECT_EQ(dlg.FluorList()->count(), 2);
        EXPECT_EQ(dlg.Edit(F::LedWavelength)->text(), "470");
        EXPECT_EQ(dlg.Edit(F::EmCentre)->text(), "525");
        dlg.accept();
    });
    EXPECT_EQ(run.result, QDialog::Accepted);
    EXPECT_TRUE(run.boxes.empty());
    EXPECT_EQ(Bytes(path), before);
}

// Drives the editor without a dialog. A text that is refused leaves the stored value alone and
// Save still returns true, so a bad field is not an error.
TEST(FluorescenceSettings, SavedFieldsFollowTheirRules) {
    const std::string dir = StartFolderWithTable();
    // The texts run in the same order as the five numbers after them. FITC starts at 470, 470, 40,
    // 525, 50, so those numbers mean "kept". The emission width is taken only together with an
    // accepted emission centre: 99 is dropped beside a centre of 0, while a width of 0 is stored
    // beside 520.
    struct Case {
        const char* what;
        FluorFieldTexts texts;
        double led, exCentre, exWidth, emCentre, emWidth;
    } cases[] = {
        {"all new", {"475", "472", "35", "530", "30"}, 475, 472, 35, 530, 30},
        {"0 and negatives keep", {"0", "-1", "0", "0", "99"}, 470, 470, 40, 525, 50},
        {"not numbers keep", {"", "x", "nm", "", ""}, 470, 470, 40, 525, 50},
        {"not finite keeps", {"nan", "inf", "-inf", "inf", "5"}, 470, 470, 40, 525, 50},
        {"beyond the table keeps", {"2500", "470", "40", "2001", "5"}, 470, 470, 40, 525, 50},
        {"empty emission width keeps", {"470", "470", "40", "520", ""}, 470, 470, 40, 520, 50},
        {"emission width 0 is a width", {"470", "470", "40", "520", "0"}, 470, 470, 40, 520, 0},
        {"negative emission width keeps", {"470", "470", "40", "520", "-3"}, 470, 470, 40, 520, 50},
    };
    for (const Case& c : cases) {
        FluorLEDSettings table(dir);
        ASSERT_TRUE(table.IsValid());
        FluorSettingsEditor editor(&table, 0, false);
        std::string error;
        ASSERT_TRUE(editor.Save(c.texts, &error)) << error;
        const FluorLEDSettings reread(dir);  // as the file now holds it
        // ASSERT, since the entry pointer below is dereferenced and needs a row to point at.
        ASSERT_EQ(reread.GetFluor1Count(), 2) << c.what;
        const FluorLEDEntry& e = *reread.GetFluor1Entry(0);
        EXPECT_EQ(e.excitationWavelength, c.led) << c.what;
        EXPECT_EQ(e.exFilterCentre, c.exCentre) << c.what;
        EXPECT_EQ(e.exFilterWidth, c.exWidth) << c.what;
        EXPECT_EQ(e.emFilterCentre, c.emCentre) << c.what;
        EXPECT_EQ(e.emFilterWidth, c.emWidth) << c.what;
        // Puts the shipped values back for the next case. Otherwise the second case would keep the
        // 475 stored by the first, not the expected 470.
        ASSERT_TRUE(CopyFile(JoinPath(RESOURCES_DIR, "Text Files/fluor_led_settings.txt"),
                             FluorLEDSettings::TablePath(dir), true));
    }
}

// One keystroke is a change: switching fluor then asks, and YES stores it.
TEST(FluorescenceSettings, AShortEditIsAskedAboutBeforeTheFluorChanges) {
    EnsureQtApp();
    for (bool yes : {true, false}) {
        const std::string dir = StartFolderWithTable();
        FluorLEDSettings table(dir);
        CEditFluorSettingsDlg dlg(&table, 0, true);
        const DialogRun run = RunDialog(
            dlg,
            [&] {
                EXPECT_FALSE(dlg.Editor().Changed());  // the fill's own writes are no edit
                UserTypes(dlg.Edit(F::LedWavelength), "5");
                EXPECT_TRUE(dlg.Editor().Changed());
                // Stands in for a pick by the user. The question is raised and answered inside
                // this call, and the switch goes ahead after either answer; YES or NO only decides
                // whether the 5 is stored.
                emit dlg.FluorList()->activated(1);
                EXPECT_EQ(table.GetFluor1Index(), 1);
                EXPECT_EQ(dlg.Edit(F::EmCentre)->text(), "510");  // GFP shown
                EXPECT_FALSE(dlg.Editor().Changed());
                dlg.reject();
            },
            yes);
        const std::string question = "Settings changed|Settings have changed, do you wish to save these changes?";
        // Exactly one box: the switch has cleared the changed state, so reject() has nothing left
        // to ask about.
        EXPECT_EQ(run.boxes, std::vector<std::string>{question});
        EXPECT_EQ(FluorLEDSettings(dir).GetFluor1Entry(0)->excitationWavelength, yes ? 5.0 : 470.0);
        EXPECT_EQ(table.GetFluor1Index(), 1) << "the fluor picked in the list stays selected after a cancel";
    }
}

TEST(FluorescenceSettings, ASelectionKeptByOkAndTheListHoldsEachFluorOnce) {
    EnsureQtApp();
    const std::string dir = StartFolderWithTable();
    FluorLEDSettings table(dir);
    table.SetFluor1Index(5);  // out of range: row 0 is shown
    CEditFluorSettingsDlg dlg(&table, 0, true);
    const DialogRun run = RunDialog(dlg, [&] {
        EXPECT_EQ(dlg.FluorList()->currentIndex(), 0);
        emit dlg.FluorList()->activated(1);
        emit dlg.FluorList()->activated(0);
        emit dlg.FluorList()->activated(1);
        EXPECT_EQ(dlg.FluorList()->count(), 2);
        EXPECT_EQ(dlg.FluorList()->itemText(1), "GFP");
        // Emitting the signal by hand does not move a QComboBox, so index 1 here was set by the
        // dialog's own handling.
        EXPECT_EQ(dlg.FluorList()->currentIndex(), 1);
        dlg.accept();
    });
    EXPECT_TRUE(run.boxes.empty());  // nothing typed, nothing asked
    EXPECT_EQ(table.GetFluor1Index(), 1);
}

// List 0 goes with LED2 and list 1 with LED3. The LED number is in the labels only when the
// detector flag is set; the fluor names come from the list either way.
TEST(FluorescenceSettings, LabelsFollowTheListWhenADetectorIsThere) {
    EnsureQtApp();
    const std::string dir = StartFolderWithTable();
    FluorLEDSettings table(dir);
    struct Case {
        int list;
        bool detector;
        const char* fluor;
        const char* wavelength;
        const char* name;
    } cases[] = {{1, true, "LED3 Fluor:", "Excitation (LED3) Wavelength:", "Cy5"},
                 {0, true, "LED2 Fluor:", "Excitation (LED2) Wavelength:", "FITC"},
                 {1, false, "Fluor:", "Excitation Wavelength:", "Cy5"}};
    for (const Case& c : cases) {
        CEditFluorSettingsDlg dlg(&table, c.list, c.detector);
        RunDialog(dlg, [&] {
            EXPECT_EQ(dlg.FluorLabel()->text().toStdString(), c.fluor);
            EXPECT_EQ(dlg.WavelengthLabel()->text().toStdString(), c.wavelength);
            EXPECT_EQ(dlg.FluorList()->currentText().toStdString(), c.name);
            if (c.list == 1 && c.detector) {
                const std::string shots = JoinPath(TEST_OUTPUT_DIR, "screens");
                MakeFolders(shots);
                for (const std::string& problem : layout_check::LayoutProblems(dlg)) ADD_FAILURE() << problem;
                EXPECT_TRUE(dlg.grab().save(
                    QString::fromStdString(JoinPath(shots, "fluorescence_settings_dlg.png")), "PNG"));
            }
            dlg.reject();
        });
    }
}

TEST(FluorescenceSettings, AFailedSaveIsReportedAndKeepsTheDialogOpen) {
    EnsureQtApp();
    const std::string dir = StartFolderWithTable();
    const std::string path = FluorLEDSettings::TablePath(dir);
    const std::string before = Bytes(path);
    FluorLEDSettings table(dir);
    CEditFluorSettingsDlg dlg(&table, 1, true);
    // Set between the two accepts, because the dialog is already closed when RunDialog returns.
    bool stayed = false;
    const DialogRun run = RunDialog(dlg, [&] {
        UserTypes(dlg.Edit(F::LedWavelength), "630");
        // The failure is on around the first accept() only. -1 turns it off, so the second
        // accept() can write the file and close the dialog.
        SetAtomicReplaceFailureForTest(10);
        dlg.accept();
        SetAtomicReplaceFailureForTest(-1);
        stayed = dlg.isVisible();
        dlg.accept();
    });
    EXPECT_TRUE(stayed);
    EXPECT_EQ(run.result, QDialog::Accepted);
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0], "Error|Error, unable to open file: " + path);
    EXPECT_NE(Bytes(path), before);
    // The 630 outlives the failed save: nothing is typed again before the second accept().
    EXPECT_EQ(FluorLEDSettings(dir).GetFluor2Entry(0)->excitationWavelength, 630.0);
}

// A null table is a valid argument: the list and the field stay empty, and OK closes the dialog
// without a box.
TEST(FluorescenceSettings, WithoutATableNothingIsShownOrSaved) {
    EnsureQtApp();
    CEditFluorSettingsDlg dlg(nullptr, 0, true);
    const DialogRun run = RunDialog(dlg, [&] {
        EXPECT_EQ(dlg.FluorList()->count(), 0);
        EXPECT_TRUE(dlg.Edit(F::LedWavelength)->text().isEmpty());
        dlg.accept();
    });
    EXPECT_EQ(run.result, QDialog::Accepted);
    EXPECT_TRUE(run.boxes.empty());
}

#include "workflow/standalone_panel.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "platform/dialog_units.h"
#include "platform/file_system.h"
#include "shell/big_msg_box_dlg.h"
#include "tests/support/layout_check.h"
#include "tests/support/modal_driver.h"
#include "tests/support/qt_app.h"
#include "workflow/standalone_panel_fields.h"

namespace {

// Fills the fields that the error cases vary. The struct's order is width, length, temperature,
// matrix, sample volume, then the two eluants, so the volume goes fifth, after an empty matrix.
StandalonePanelTexts Texts(std::string width, std::string length, std::string temperature, std::string volume) {
    return StandalonePanelTexts{width, length, temperature, "", volume, "", ""};
}

// The MODE page's 17 controls in the panel's order, where the page had them.
struct Host {
    // The page owns the widgets as their Qt parent; the array holds plain pointers that dangle
    // once the page is gone.
    QWidget page;
    StandalonePanel::Controls controls{};
    Host() {
        const platform::DialogUnits du;
        page.resize(780, 120);
        page.setFont(du.Font());
        for (int i = 0; i < StandalonePanel::kControlCount; ++i) {
            // Seven indices become edits and the other ten labels; the label count at the end of
            // the layout test depends on this split.
            const bool edit = i == StandalonePanel::LengthEdit || i == StandalonePanel::WidthEdit ||
                              i == StandalonePanel::TemperatureEdit || i == StandalonePanel::MatrixEdit ||
                              i == StandalonePanel::VolumeEdit || i == StandalonePanel::Eluant1Edit ||
                              i == StandalonePanel::Eluant2Edit;
            // The cast gives both branches a common type, as a QLineEdit pointer and a QLabel
            // pointer do not convert to each other.
            QWidget* w = edit ? static_cast<QWidget*>(new QLineEdit(&page)) : new QLabel("x", &page);
            w->setFont(du.Font());
            w->setGeometry(10 + 40 * i, 5, 36, edit ? 20 : 14);
            controls[static_cast<size_t>(i)] = w;
        }
        controls[StandalonePanel::Title]->setGeometry(10, 8, 200, 14);  // the panel leaves the title where it is
        // These tops, 46 and 43, then 80 and 77, come back in the geometries the layout test
        // expects, so change both together. They must be set before a panel is built on the
        // controls.
        controls[StandalonePanel::VolumeLabel]->setGeometry(600, 46, 80, 14);
        controls[StandalonePanel::VolumeEdit]->setGeometry(600, 43, 60, 20);
        controls[StandalonePanel::EluantLabel]->setGeometry(600, 80, 80, 14);
        controls[StandalonePanel::Eluant1Edit]->setGeometry(600, 77, 60, 20);
    }
    // The cast is unchecked: pass only an index that the constructor made an edit, and to Label
    // only one it made a label.
    QLineEdit* Edit(StandalonePanel::Control c) { return static_cast<QLineEdit*>(controls[c]); }
    QLabel* Label(StandalonePanel::Control c) { return static_cast<QLabel*>(controls[c]); }
};

}  // namespace

// Fields are judged in the order column size, temperature, sample volume, and the first bad one
// decides the message. A unit after the number is ignored, so "1.5cm" reads as 1.5, but "cm" alone
// has no number and is refused.
TEST(StandalonePanelFields, AcceptedAndRefusedTexts) {
    struct Case {
        StandalonePanelTexts texts;
        std::string error;  // "" = accepted
    } cases[] = {
        {Texts("10", "1.5cm", "4", "0.25"), ""},
        {Texts(" 2.5 cm", "30", "-20", "100000"), ""},
        {Texts("1", "1", "0", "0.01"), ""},  // 0 deg C is a temperature
        {Texts("", "1", "4", "1"), "Error, invalid column size."},
        {Texts("cm", "1", "4", "1"), "Error, invalid column size."},
        {Texts("1", "", "x", "x"), "Error, invalid column size."},  // later fields are not examined
        {Texts("0", "1", "4", "1"), "Error, invalid column size."},
        {Texts("1", "-3", "4", "1"), "Error, invalid column size."},
        {Texts("nan", "1", "4", "1"), "Error, invalid column size."},
        {Texts("1", "inf", "4", "1"), "Error, invalid column size."},
        {Texts("10001", "1", "4", "1"), "Error, invalid column size."},
        {Texts("1", "1", "", "1"), "Error, invalid run temperature."},
        {Texts("1", "1", "nan", "1"), "Error, invalid run temperature."},
        {Texts("1", "1", "-inf", "1"), "Error, invalid run temperature."},
        {Texts("1", "1", "250", "1"), "Error, invalid run temperature."},
        {Texts("1", "1", "4", ""), "Error, invalid sample volume."},
        {Texts("1", "1", "4", "0"), "Error, invalid sample volume."},
        {Texts("1", "1", "4", "-0.5"), "Error, invalid sample volume."},
        {Texts("1", "1", "4", "NaN ml"), "Error, invalid sample volume."},
        {Texts("1", "1", "4", "1e300"), "Error, invalid sample volume."},
    };
    for (const Case& c : cases) {
        const StandalonePanelRead read = ReadStandalonePanelTexts(c.texts);
        EXPECT_EQ(read.error, c.error) << c.texts.width << "|" << c.texts.length << "|" << c.texts.temperature << "|"
                                       << c.texts.sampleVolume;
        // Settings and error exclude each other: a refused text yields no partly filled record.
        EXPECT_EQ(read.settings.has_value(), c.error.empty());
    }
    const StandalonePanelRead read = ReadStandalonePanelTexts({"10", "1.5cm", "4", "", "0.25", "", ""});
    ASSERT_TRUE(read.settings);
    // Exact comparison works here because 10, 1.5, 4 and 0.25 all have exact binary forms.
    EXPECT_EQ(read.settings->column_size_width, 10.0);
    EXPECT_EQ(read.settings->column_size_length, 1.5);
    EXPECT_EQ(read.settings->temp, 4.0);
    EXPECT_EQ(read.settings->sample_volume, 0.25);
    EXPECT_TRUE(read.settings->column_matrix.empty());
    EXPECT_TRUE(read.settings->eluant1.empty() && read.settings->eluant2.empty());
}

TEST(StandalonePanelFields, ShownTextsRoundAsStored) {
    // Width and temperature are shown as whole numbers, 7.6 as "8" and 3.5 as "4", while the
    // volume keeps two decimals.
    const StandaloneSettings s(7.6, 30.0, 3.5, "Sepharose 6B", 0.5, "PBS", "1 M NaCl");
    const StandalonePanelTexts t = StandalonePanelShownTexts(s);
    EXPECT_EQ(t.width, "8");
    EXPECT_EQ(t.length, "30");
    EXPECT_EQ(t.temperature, "4");
    EXPECT_EQ(t.sampleVolume, "0.50");
    EXPECT_EQ(t.matrix, "Sepharose 6B");
    EXPECT_EQ(t.eluant1, "PBS");
    EXPECT_EQ(t.eluant2, "1 M NaCl");
}

TEST(StandalonePanel, LaysOutShowsAndReadsThePagesControls) {
    // Qt needs its application object before the first widget is constructed.
    EnsureQtApp();
    Host host;
    auto panel = std::make_unique<StandalonePanel>(host.controls, &host.page);
    using P = StandalonePanel;
    EXPECT_EQ(host.Label(P::Title)->text(), "FPLC/LC");
    EXPECT_EQ(host.Label(P::TemperatureUnit)->text(), QString::fromUtf8("\u00b0C"));
    EXPECT_EQ(host.Label(P::EluantToLabel)->alignment(), Qt::AlignCenter);
    // Row 1 takes the sample-volume controls' tops, row 2 the eluant controls'.
    EXPECT_EQ(host.controls[P::SizeLabel]->geometry(), QRect(25, 46, 90, 14));
    EXPECT_EQ(host.controls[P::WidthEdit]->geometry(), QRect(115, 43, 50, 20));
    EXPECT_EQ(host.controls[P::LengthEdit]->geometry(), QRect(188, 43, 50, 20));
    // The volume label itself moves from row 1 to row 2, so its old top has to be taken before it
    // is moved.
    EXPECT_EQ(host.controls[P::VolumeLabel]->geometry(), QRect(230, 80, 90, 14));
    EXPECT_EQ(host.controls[P::Eluant2Edit]->geometry(), QRect(659, 77, 95, 20));
    ASSERT_NE(panel->ByLabel(), nullptr);
    EXPECT_EQ(panel->ByLabel()->text(), "by");
    // The label fills the gap up to the length edit: 168 + 20 = 188.
    EXPECT_EQ(panel->ByLabel()->geometry(), QRect(168, 46, 20, 14));
    EXPECT_EQ(panel->ByLabel()->parentWidget(), &host.page);

    panel->ShowSettings(StandaloneSettings(1.6, 30.0, 4.0, "Superdex 200", 0.5, "PBS", "PBS + 1 M NaCl"));
    EXPECT_EQ(host.Edit(P::WidthEdit)->text(), "2");
    EXPECT_EQ(host.Edit(P::VolumeEdit)->text(), "0.50");
    host.page.show();
    const std::string dir = platform::JoinPath(TEST_OUTPUT_DIR, "screens");
    platform::MakeFolders(dir);
    // These failures are not fatal, so the screenshot is still saved when the layout has problems.
    for (const std::string& problem : layout_check::LayoutProblems(host.page)) ADD_FAILURE() << problem;
    EXPECT_TRUE(host.page.grab().save(QString::fromStdString(platform::JoinPath(dir, "fplc_lc_panel.png")), "PNG"));

    auto read = panel->ReadSettings();
    ASSERT_TRUE(read);
    // The width was given as 1.6 but shown as "2", and reading takes the edit's text.
    EXPECT_EQ(read->column_size_width, 2.0);
    EXPECT_EQ(read->column_matrix, "Superdex 200");
    EXPECT_EQ(read->eluant2, "PBS + 1 M NaCl");

    // One message for the first bad field, and no record.
    host.Edit(P::WidthEdit)->clear();
    host.Edit(P::VolumeEdit)->setText("nan");
    std::vector<std::string> shown;
    {
        // The driver must exist before ReadSettings opens its modal box, which would otherwise
        // wait for a user. Closing stands outside the type check so that an unexpected window is
        // closed too.
        ModalDriver driver([&](QWidget* w) {
            if (auto* box = qobject_cast<CBigMsgBoxDlg*>(w)) shown.push_back(box->m_caption + "|" + box->m_text);
            w->close();
        });
        EXPECT_FALSE(panel->ReadSettings());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"Error|Error, invalid column size."}));

    // The label is the panel's: it goes with the panel, the page's controls stay.
    QPointer<QLabel> by = panel->ByLabel();
    panel.reset();
    EXPECT_TRUE(by.isNull());
    // Ten is the 17 controls less the seven edits; a surviving "by" label would make it eleven.
    EXPECT_EQ(host.page.findChildren<QLabel*>().size(), 10u);
}

TEST(StandalonePanel, OutlivingItsPageIsHarmless) {
    EnsureQtApp();
    auto host = std::make_unique<Host>();
    // The panel is a local here, so its destructor runs after the page has already deleted the
    // label and must not delete it again.
    StandalonePanel panel(host->controls, &host->page);
    host.reset();  // the page deletes the "by" label with its children
    EXPECT_EQ(panel.ByLabel(), nullptr);
}

/*
 * Checks the choice lists offered for rotor makers and models, gradient units, tube counts and
 * wavelengths, first as plain string vectors and then as combo box contents. The vector test pins
 * the entries literally, and the filler test mostly compares the box with those same vector
 * functions, so a wrong entry shows up in the first and a wrong fill in the second. One box is
 * reused through the whole filler test, so each fill also has to cope with what the previous one
 * left.
 */
#include "workflow/choice_lists.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QStandardItemModel>
#include <string>
#include <vector>

#include "data/fluor_led_entry.h"
#include "tests/support/qt_app.h"

using namespace choice_lists;

namespace {

std::vector<std::string> Items(const QComboBox& box) {
    std::vector<std::string> items;
    for (int i = 0; i < box.count(); ++i) items.push_back(box.itemText(i).toStdString());
    return items;
}

// The cast gives null for another kind of model and item() gives null for a row out of range; both
// count as not enabled. A row must be enabled and selectable to pass.
bool Enabled(const QComboBox& box, int i) {
    auto* model = qobject_cast<QStandardItemModel*>(box.model());
    return model && model->item(i) && model->item(i)->isEnabled() && (model->item(i)->flags() & Qt::ItemIsSelectable);
}

}  // namespace

// Settings store positions in these lists: order and count are stored meaning.
TEST(ChoiceLists, ListsHoldTheirEntriesInStoredOrder) {
    EXPECT_EQ(RotorMakers(), (std::vector<std::string>{"Beckman", "Sorvall/Thermo/Fisher", "Hitachi", "Kendro"}));
    EXPECT_EQ(RotorModels(0), (std::vector<std::string>{"SW32", "SW28", "SW32.1", "SW28.1", "SW41Ti", "SW40Ti",
                                                        "SW50.1", "SW55Ti", "SW65Ti", "SW60Ti", "TLS-55"}));
    // The two empty names are slots 8 and 9. They keep the count at ten, so a stored position of 9
    // still exists.
    EXPECT_EQ(RotorModels(1), (std::vector<std::string>{"AH-629/38", "SureSpin 630/38", "TH-641", "AH-650", "S50-ST",
                                                        "S52-ST", "TH-660", "RP55S", "", ""}));
    EXPECT_EQ(RotorModels(2), (std::vector<std::string>{"SRP28SA", "RPS27-2", "RPS27", "SRP28SA1", "RPS27-3",
                                                        "RPS25-3", "RPS40T", "RPS65T", "RPS55T-2", "RPS50-2",
                                                        "RPS40T-2", "RPS40", "RPS50", "RPS56T", "RPS5S"}));
    EXPECT_EQ(RotorModels(3), (std::vector<std::string>{"TST28.38", "TST28.17", "TST41.14", "TST55.5", "TST60.4"}));
    // The name table answers the last maker for any index; the list must not.
    EXPECT_TRUE(RotorModels(4).empty());
    EXPECT_TRUE(RotorModels(-1).empty());
    EXPECT_EQ(GradientUnits(), (std::vector<std::string>{"w/v", "w/w", "v/v"}));
    EXPECT_EQ(TubeCounts(), (std::vector<std::string>{"2", "3", "4", "6"}));
    // 254.6 becomes "255 nm", which shows rounding; cutting off the decimals would give 254.
    const double nm[] = {260.0, 280.0, 254.6};
    EXPECT_EQ(Wavelengths(3, nm), (std::vector<std::string>{"260 nm", "280 nm", "255 nm"}));
    EXPECT_TRUE(Wavelengths(0, nm).empty());
    EXPECT_TRUE(Wavelengths(2, nullptr).empty());
}

TEST(ChoiceLists, EmptyRotorSlotsCannotBeChosen) {
    // Maker 1 has ten slots: 7 is its last named one, 8 and 9 are empty, 10 is past the end. Maker
    // 0 has eleven models, so 10 is valid there.
    struct Case {
        int maker, model;
        bool choosable;
    } cases[] = {{1, 7, true}, {1, 8, false}, {1, 9, false}, {1, 10, false}, {0, 10, true},
                 {0, -1, false}, {3, 4, true}, {3, 5, false}, {4, 0, false}};
    for (const Case& c : cases)
        EXPECT_EQ(IsChoosableRotorModel(c.maker, c.model), c.choosable) << c.maker << "/" << c.model;
}

TEST(ChoiceLists, FillersReplaceTheBoxContents) {
    // A QComboBox is a widget, and Qt needs its application object before the first widget is
    // made.
    EnsureQtApp();
    QComboBox box;
    // Filled twice on purpose: a filler that only appended would leave eight entries instead of
    // four.
    FillRotorMakerList(&box);
    FillRotorMakerList(&box);
    EXPECT_EQ(Items(box), RotorMakers());
    EXPECT_EQ(box.currentIndex(), 0);  // Qt selects the first added; the caller sets its own

    FillSorvallRotorList(&box);
    ASSERT_EQ(box.count(), 10);
    EXPECT_EQ(Items(box), RotorModels(1));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(Enabled(box, i), i < 8) << i;
    // A stored position beyond the named models still lands on its slot.
    box.setCurrentIndex(9);
    EXPECT_EQ(box.currentIndex(), 9);

    FillBeckmanRotorList(&box);
    EXPECT_EQ(Items(box), RotorModels(0));
    // Rows 8 and 9 were disabled by the Sorvall fill, so this also shows that no disabled state is
    // carried over.
    for (int i = 0; i < box.count(); ++i) EXPECT_TRUE(Enabled(box, i)) << i;
    FillHitachiRotorList(&box);
    EXPECT_EQ(box.count(), 15);
    FillKendroRotorList(&box);
    EXPECT_EQ(Items(box), RotorModels(3));
    FillRotorModelList(&box, 0);
    EXPECT_EQ(Items(box), RotorModels(0));
    FillRotorModelList(&box, 7);  // unknown maker: nothing filled, nothing emptied
    EXPECT_EQ(Items(box), RotorModels(0));

    FillGradientUnitList(&box);
    EXPECT_EQ(Items(box), GradientUnits());
    FillTubeCountList(&box);
    FillTubeCountList(&box);
    EXPECT_EQ(Items(box), TubeCounts());
    const double nm[] = {260.0, 280.0};
    FillWavelengthList(&box, 2, nm);
    EXPECT_EQ(Items(box), (std::vector<std::string>{"260 nm", "280 nm"}));
    // A count of zero empties the box, unlike the unknown maker above, which leaves it as it was.
    FillWavelengthList(&box, 0, nm);
    EXPECT_EQ(box.count(), 0);

    // No box: nothing happens.
    FillRotorMakerList(nullptr);
    FillSorvallRotorList(nullptr);
    FillWavelengthList(nullptr, 2, nm);
}

TEST(ChoiceLists, FluorFiltersTextRoundsEveryNumber) {
    FluorLEDEntry e;
    e.excitationWavelength = 470.4;
    e.exFilterCentre = 470;
    e.exFilterWidth = 40;
    e.emFilterCentre = 525;
    e.emFilterWidth = 49.6;
    EXPECT_EQ(FluorFiltersText(e), "470 nm, Excitation filter: 470/40 nm, Emission filter: 525/50 nm");
}

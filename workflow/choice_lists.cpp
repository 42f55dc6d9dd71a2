/*
 * Builds the fixed choice lists as plain strings and puts them into combo boxes. The functions in
 * choice_lists know nothing of widgets; the Fill functions pass their results to a shared filler,
 * and the model lists also get their nameless rows disabled. List positions carry meaning, so
 * entries must not be sorted, skipped or merged on the way to the box.
 */
#include "workflow/choice_lists.h"

#include <QComboBox>
#include <QStandardItemModel>

#include "data/data_file_format.h"
#include "data/fluor_led_entry.h"
#include "data/rotor_name_table.h"
#include "platform/c_locale.h"

namespace choice_lists {

std::vector<std::string> RotorMakers() {
    std::vector<std::string> makers;
    for (int i = 0; i < rotor_names::kManufacturerCount; ++i) makers.emplace_back(rotor_names::Manufacturer(i));
    return makers;
}

std::vector<std::string> RotorModels(int makerIndex) {
    // The name table falls back to the last maker for any index; a list
    // shows nothing for an unknown maker.
    if (makerIndex < 0 || makerIndex >= rotor_names::kManufacturerCount) return {};
    std::vector<std::string> models;
    // Empty names are copied too, because dropping one would shift each later model to a lower
    // position.
    for (std::string_view model : rotor_names::Models(makerIndex)) models.emplace_back(model);
    return models;
}

// The bounds test comes first, so an unknown maker, whose list is empty, gives false for any model
// index without reading an element.
bool IsChoosableRotorModel(int makerIndex, int modelIndex) {
    const std::vector<std::string> models = RotorModels(makerIndex);
    return modelIndex >= 0 && modelIndex < static_cast<int>(models.size()) &&
           !models[static_cast<size_t>(modelIndex)].empty();
}

std::vector<std::string> GradientUnits() { return {std::begin(::header::kGradientUnits), std::end(::header::kGradientUnits)}; }

// Position and number differ: position 2 is "4" and position 3 is "6", so a position must be
// looked up here and not used as a tube count.
std::vector<std::string> TubeCounts() { return {"2", "3", "4", "6"}; }

std::vector<std::string> Wavelengths(int count, const double* numbers) {
    std::vector<std::string> entries;
    // A null array ends the loop before its first read and gives an empty list. A value of 280.0
    // becomes "280 nm".
    for (int i = 0; numbers && i < count; ++i) entries.push_back(platform::CFormat("%.0f nm", numbers[i]));
    return entries;
}

std::string FluorFiltersText(const FluorLEDEntry& e) {
    return platform::CFormat("%.0f nm, Excitation filter: %.0f/%.0f nm, Emission filter: %.0f/%.0f nm",
                             e.excitationWavelength, e.exFilterCentre, e.exFilterWidth, e.emFilterCentre,
                             e.emFilterWidth);
}

}  // namespace choice_lists

namespace {

void Fill(QComboBox* box, const std::vector<std::string>& entries) {
    if (!box) return;
    // Clearing and refilling can change the current index, so handlers connected to the box may
    // run while the list is incomplete.
    box->clear();
    for (const std::string& entry : entries) box->addItem(QString::fromStdString(entry));
}

void FillModels(QComboBox* box, int makerIndex) {
    if (!box) return;
    const std::vector<std::string> models = choice_lists::RotorModels(makerIndex);
    // The items must exist before their flags can be changed, and refilling replaces the old
    // items, so no disabled state carries over from another maker.
    Fill(box, models);
    // The empty slots keep the later positions right, but a rotor without
    // a name has no table row to measure the tube by.
    auto* model = qobject_cast<QStandardItemModel*>(box->model());
    // With models "X", "", "Y", row 1 loses both flags while "Y" stays choosable at position 2. If
    // the box uses another kind of model, the cast gives null and the rows are left as filled.
    for (int i = 0; model && i < static_cast<int>(models.size()); ++i)
        if (!choice_lists::IsChoosableRotorModel(makerIndex, i))
            if (QStandardItem* item = model->item(i))
                item->setFlags(item->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
}

}  // namespace

void FillRotorMakerList(QComboBox* box) { Fill(box, choice_lists::RotorMakers()); }
// The fixed numbers in these four fillers are maker indexes and must follow the order of the maker
// list.
void FillBeckmanRotorList(QComboBox* box) { FillModels(box, 0); }
void FillSorvallRotorList(QComboBox* box) { FillModels(box, 1); }
void FillHitachiRotorList(QComboBox* box) { FillModels(box, 2); }
void FillKendroRotorList(QComboBox* box) { FillModels(box, 3); }

void FillRotorModelList(QComboBox* box, int makerIndex) {
    // Without this test an unknown maker would reach the filler with an empty list, and the box
    // would be cleared instead of keeping its entries.
    if (makerIndex < 0 || makerIndex >= rotor_names::kManufacturerCount) return;
    FillModels(box, makerIndex);
}

void FillGradientUnitList(QComboBox* box) { Fill(box, choice_lists::GradientUnits()); }
void FillTubeCountList(QComboBox* box) { Fill(box, choice_lists::TubeCounts()); }
// A null array or a count of 0 still empties the box, unlike an unknown maker in the model filler
// above.
void FillWavelengthList(QComboBox* box, int count, const double* numbers) {
    Fill(box, choice_lists::Wavelengths(count, numbers));
}

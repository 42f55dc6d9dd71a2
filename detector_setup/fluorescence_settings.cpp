/*
 * Reads and changes one of two fluor lists in a shared LED table, choosing the list by m_list. The
 * table itself holds the selected row, so Select takes effect there at once, while typed values
 * reach the entry only through Save. ShownRow turns the stored index into a usable row, and
 * ShownEntry, ShownTexts and Save build on it. Save first updates the entry in memory and then
 * writes the table out.
 */
#include "detector_setup/fluorescence_settings.h"

#include <cmath>
#include <optional>

#include "data/fluor_led_settings.h"
#include "data/text_fields.h"
#include "platform/c_locale.h"

namespace {

// A field as a number; none when it holds none (or not a finite one).
std::optional<double> FieldNumber(const std::string& text) { return text_fields::LeadingNumber(text); }

}  // namespace

// A listIndex other than 1 falls back to list 0, so m_list is 0 or 1 and the two-way choices below
// cover it.
FluorSettingsEditor::FluorSettingsEditor(FluorLEDSettings* table, int listIndex, bool hasDetector)
    : m_table(table), m_list(listIndex == 1 ? 1 : 0), m_hasDetector(hasDetector) {}

int FluorSettingsEditor::Count() const {
    if (!m_table) return 0;
    return m_list == 1 ? m_table->GetFluor2Count() : m_table->GetFluor1Count();
}

int FluorSettingsEditor::SelectedIndex() const {
    if (!m_table) return 0;
    return m_list == 1 ? m_table->GetFluor2Index() : m_table->GetFluor1Index();
}

void FluorSettingsEditor::SetSelectedIndex(int index) {
    if (!m_table) return;
    if (m_list == 1) m_table->SetFluor2Index(index);
    else m_table->SetFluor1Index(index);
}

std::vector<std::string> FluorSettingsEditor::Names() const {
    std::vector<std::string> names;
    for (int i = 0; i < Count(); ++i)
        names.push_back(m_list == 1 ? m_table->GetFluor2Entry(i)->name : m_table->GetFluor1Entry(i)->name);
    return names;
}

int FluorSettingsEditor::ShownRow() const {
    const int count = Count();
    if (count == 0) return -1;
    const int index = SelectedIndex();
    // With 4 rows, a stored index of 7 or -1 shows row 0; the stored index itself is left as it
    // is.
    return index < 0 || index >= count ? 0 : index;
}

FluorLEDEntry* FluorSettingsEditor::ShownEntry() const {
    const int row = ShownRow();
    if (row < 0) return nullptr;
    return m_list == 1 ? m_table->GetFluor2Entry(row) : m_table->GetFluor1Entry(row);
}

FluorFieldTexts FluorSettingsEditor::ShownTexts() const {
    const FluorLEDEntry* e = ShownEntry();
    if (!e) return {};
    auto text = [](double v) { return platform::CFormat("%.0f", v); };
    return {text(e->excitationWavelength), text(e->exFilterCentre), text(e->exFilterWidth),
            text(e->emFilterCentre), text(e->emFilterWidth)};
}

std::string FluorSettingsEditor::FluorLabel() const {
    if (!m_hasDetector) return {};
    return m_list == 1 ? "LED3 Fluor:" : "LED2 Fluor:";
}

std::string FluorSettingsEditor::WavelengthLabel() const {
    if (!m_hasDetector) return {};
    return m_list == 1 ? "Excitation (LED3) Wavelength:" : "Excitation (LED2) Wavelength:";
}

void FluorSettingsEditor::Select(int row) {
    if (row < 0 || row >= Count()) return;
    SetSelectedIndex(row);
    m_changed = false;
}

bool FluorSettingsEditor::Save(const FluorFieldTexts& texts, std::string* error) {
    if (!m_table) return true;
    if (FluorLEDEntry* e = ShownEntry()) {
        // Gives no value for text that is not a number, is 0 or less, or exceeds kMaxNm, and the
        // stored value then stays; kMaxNm itself is accepted.
        auto positive = [&](Field f) -> std::optional<double> {
            const auto v = FieldNumber(texts[f]);
            return v && *v > 0.0 && *v <= FluorLEDSettings::kMaxNm ? v : std::nullopt;
        };
        if (const auto v = positive(LedWavelength)) e->excitationWavelength = *v;
        if (const auto v = positive(ExCentre)) e->exFilterCentre = *v;
        if (const auto v = positive(ExWidth)) e->exFilterWidth = *v;
        // The width is looked at only under a valid centre: centre "0" with width "20" changes
        // neither.
        if (const auto centre = positive(EmCentre)) {
            e->emFilterCentre = *centre;
            // An emptied width field keeps the stored width rather than
            // storing a filter 0 nm wide.
            const auto width = FieldNumber(texts[EmWidth]);
            if (width && *width >= 0.0 && *width <= FluorLEDSettings::kMaxNm) e->emFilterWidth = *width;
        }
    }
    // Messages may already hold older entries. With 2 before the save and 4 after, only messages 2
    // and 3 go into the error text, joined by a line break.
    const size_t before = m_table->Messages().size();
    if (m_table->Save()) {
        m_changed = false;
        return true;
    }
    if (error) {
        error->clear();
        const auto& messages = m_table->Messages();
        for (size_t i = before; i < messages.size(); ++i) *error += (error->empty() ? "" : "\n") + messages[i];
    }
    return false;
}


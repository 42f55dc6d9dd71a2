#pragma once
// The fluorescence settings editor's logic: one list of the fluorescence LED
// table (0: FLUOR1, LED2; 1: FLUOR2, LED3), the fluor the user picks becomes
// that list's selected row, and its LED wavelength and filters can be
// corrected and saved back into the table file. No widgets:
// CEditFluorSettingsDlg (fluorescence_settings_dlg.h) shows what this holds.
// Without a table it shows nothing and saves nothing.
#include <array>
#include <string>
#include <vector>

class FluorLEDSettings;
struct FluorLEDEntry;

// The five edit fields, in the order of FluorSettingsEditor::Field.
using FluorFieldTexts = std::array<std::string, 5>;

class FluorSettingsEditor {
public:
    enum Field { LedWavelength, ExCentre, ExWidth, EmCentre, EmWidth };

    // The table outlives the editor. A fluor picked in the list is the
    // table's selected row at once (a cancel keeps it).
    FluorSettingsEditor(FluorLEDSettings* table, int listIndex, bool hasDetector);

    bool HasTable() const { return m_table != nullptr; }
    // Every fluor name of the list, in table order.
    std::vector<std::string> Names() const;
    // The row shown (the list's selected row; an index out of range shows
    // row 0), -1 without rows.
    int ShownRow() const;
    // The shown row's values as "%.0f"; empty texts without a row.
    FluorFieldTexts ShownTexts() const;
    // "LED2 Fluor:" / "LED3 Fluor:" and "Excitation (LED2) Wavelength:" /
    // "Excitation (LED3) Wavelength:"; empty without a detector (the
    // dialog's own texts stay).
    std::string FluorLabel() const;
    std::string WavelengthLabel() const;

    // A user edit of a field; a change the dialog writes itself is none.
    void MarkChanged() { m_changed = true; }
    bool Changed() const { return m_changed; }

    // Makes `row` the list's selected row and shows it with no change
    // pending; a row out of range is ignored.
    void Select(int row);
    // Stores the fields into the shown row: the LED wavelength and the
    // excitation centre and width replace the stored values only when above
    // 0; an emission centre above 0 replaces the stored centre, and then an
    // emission width of 0 or more the stored width (an empty width keeps
    // it). A value that is no number, not finite or beyond what the table
    // reads back (FluorLEDSettings::kMaxNm) keeps the stored one. Then rewrites the table file;
    // false with the error text in *error when that fails.
    bool Save(const FluorFieldTexts& texts, std::string* error);

private:
    FluorLEDEntry* ShownEntry() const;
    int Count() const;
    int SelectedIndex() const;
    void SetSelectedIndex(int index);

    FluorLEDSettings* m_table;
    int m_list;
    bool m_hasDetector;
    bool m_changed = false;
};

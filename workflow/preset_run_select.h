#pragma once
// Making a preset run from a loaded data file: its header gives the scan
// settings, the user picks the file (in PRESET RUNS, asked before one is
// replaced) and every setting is written there.
#include <string>

#include "pages/preset_path.h"

class DataSet;
class SettingsHost;
struct PageContext;

class PresetRunSelect {
public:
    PresetRunSelect(PageContext& context, SettingsHost& settings) : m_context(context), m_settings(settings) {}

    // SELECT THIS RUN: true when the preset was written.
    bool OnSelectThisRun(const DataSet& data, const PresetPathAsker& ask);
    // SELECT ANOTHER RUN: the GRAPH page opens the data-file dialog again.
    void OnSelectAnotherRun() { m_anotherRun = true; }
    bool AnotherRun() const { return m_anotherRun; }

private:
    PageContext& m_context;
    SettingsHost& m_settings;
    bool m_anotherRun = false;
};

#include "workflow/preset_run_select.h"

#include "data/data_set.h"
#include "data/preset_run_file.h"
#include "pages/page_context.h"
#include "platform/c_locale.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "shell/big_message_box.h"

bool PresetRunSelect::OnSelectThisRun(const DataSet& data, const PresetPathAsker& ask) {
    ScanSettings scan;
    if (!data.MakeScanSettings(scan, m_context.startDir)) {
        m_context.messages.ShowMessage(
            "Error", platform::CFormat("Error generating preset parameters from file: %s", data.GetFilePath().c_str()),
            MB_ICONSTOP);
        return false;
    }
    const std::string path = ChoosePresetPath(m_context, ask, "Save Preset Run File", {});
    if (path.empty()) return false;
    // The user chose this file (and agreed to replace it): the preset is
    // made afresh there, keeping no keys of an older one.
    std::optional<Em1Settings> em1;
    if (data.GetEm1Settings()) em1 = *data.GetEm1Settings();
    return PresetRunFile::WriteFromRecords(data.GetRunHeader() ? *data.GetRunHeader() : RunHeader{}, em1, scan, path,
                                           m_settings);
}

/*
 * Moves settings between a preset run file and the current run, and puts the questions and errors
 * that go with it. Callers first read the file's scan settings, compare them with their own, then
 * ask, and write back after a YES. Messages go through the caller's function, so nothing here
 * depends on a particular page.
 */
#include "detector_setup/led_setup_preset.h"

#include "data/preset_run_file.h"
#include "pages/page_context.h"
#include "platform/c_locale.h"
#include "platform/file_system.h"
#include "platform/modal.h"
#include "shell/big_message_box.h"

namespace led_setup {

std::optional<RunHeader> InstallPresetRunHeader(PageContext& context, PresetRunFile& preset) {
    const std::optional<RunHeader> live = context.run.RunHeaderCopy();
    if (!live) return std::nullopt;
    // Filled as a copy, so a failed read leaves the run's header untouched.
    RunHeader header = *live;
    if (!preset.ReadExperimentSettingsInto(header)) return std::nullopt;
    // Put back after the read, which may have overwritten them with the preset's values.
    header.userName = live->userName;
    header.runDateTime = live->runDateTime;
    header.start_recording_when = live->start_recording_when;
    if (RunHeader* own = preset.GetRunHeader()) *own = header;
    context.run.StoreRunHeader(header);
    return header;
}

std::optional<ScanSettings> ReadPresetScanSettings(PresetRunFile& preset, const PresetMessage& message,
                                                   const std::string& caption) {
    if (preset.GetPath().empty() || platform::FileSize(preset.GetPath()) <= 0) {
        message(caption, "Error, unable to get preset run parameters.", MB_ICONSTOP);
        return std::nullopt;
    }
    ScanSettings scan;
    preset.ReadScanSettings(scan);
    return scan;
}

bool AskPresetUpdate(PageContext& context, const PresetMessage& message, const std::string& caption) {
    PresetRunFile* preset = context.run.ActivePreset();
    if (!preset) return false;
    // The path is copied into the text here, before the preset can be dropped below.
    const std::string text = platform::CFormat(
        "Settings have changed. Would you like to save the new settings in the preset file: %s",
        preset->GetPath().c_str());
    // The program's box asks YES/NO only as its plain type (no icon beside).
    if (message(caption, text, MB_YESNO) == platform::kIdYes) return true;
    // Reached on any answer but YES; callers must not use the preset pointer after a false return.
    context.run.SetPresetActive(false);
    context.run.DropActivePreset();
    return false;
}

bool UpdatePresetFile(PresetRunFile& preset, ScanSettings& scan, const PresetMessage& message,
                      const std::string& caption) {
    const std::string path = preset.GetPath();
    // Writes to the preset's own path, which the failure message names too.
    if (preset.UpdateAll(&scan, path)) return true;
    message(caption, platform::CFormat("There was a problem saving preset data to the file: %s", path.c_str()),
            MB_ICONSTOP);
    return false;
}

}  // namespace led_setup

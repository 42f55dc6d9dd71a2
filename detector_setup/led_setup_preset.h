#pragma once
// What both LED Setup pages do with the preset run the run follows: take
// its run header into the run, read its scan settings as the file holds
// them now, ask whether changed settings go back into it (a NO detaches the
// run from the preset), and write them back. GUI thread.
#include <functional>
#include <optional>
#include <string>

#include "data/run_header.h"
#include "data/scan_settings.h"

class PresetRunFile;
struct PageContext;

namespace led_setup {

// (caption, text, MB_ type) -> the button; the page's message box.
using PresetMessage = std::function<int(const std::string&, const std::string&, unsigned)>;

// The preset's [experiment_settings] become the run header; the run's user,
// date and start-recording choice stay. None (nothing changed) when the
// run has no header or the preset's cannot be read.
std::optional<RunHeader> InstallPresetRunHeader(PageContext& context, PresetRunFile& preset);

// The preset's [scan_settings] as the file holds them; none, after
// "Error, unable to get preset run parameters.", when the file cannot be
// read.
std::optional<ScanSettings> ReadPresetScanSettings(PresetRunFile& preset, const PresetMessage& message,
                                                   const std::string& caption);

// "Settings have changed. ..." YES: true. NO: the run no longer follows the
// preset (it is dropped) and false.
bool AskPresetUpdate(PageContext& context, const PresetMessage& message, const std::string& caption);

// Writes scan (and with it the preset's held LED timing) into the preset's
// file; a failure is told with "There was a problem saving preset data to
// the file: %s".
bool UpdatePresetFile(PresetRunFile& preset, ScanSettings& scan, const PresetMessage& message,
                      const std::string& caption);

}  // namespace led_setup

/*
 * Builds two callbacks and hands them to SetPresetDialogs, through which the preset commands reach
 * dialogs they do not build themselves. Each callback creates its dialog on the stack, runs it
 * modally and reads the answer while the dialog still exists. The confirmation first gathers the
 * run's header, LEDs and detector state into one summary source.
 */
#include "app/preset_dialogs.h"

#include "data/run_leds.h"
#include "pages/page_context.h"
#include "graphpage/files/preset_commands.h"
#include "instrument/pelko_device.h"
#include "platform/modal.h"
#include "workflow/confirm_presets_dlg.h"
#include "pages/preset_path.h"
#include "workflow/preset_run_select_dlg.h"

void RegisterPresetDialogs() {
    PresetDialogs dialogs;
    dialogs.confirm = [](PageContext& context, const PresetConfirmRequest& request, QWidget* parent) {
        PresetSummarySource source;
        instrument::PelkoDevice* detector = context.devices.Detector();
        source.detector = detector != nullptr;
        source.header = context.run.RunHeaderCopy();
        source.detectionMode = context.run.DetectionMode();
        // The fluorescence channels as the MODE page set them.
        const RunLeds leds = LedsOfRun(source.detectionMode, source.header ? &*source.header : nullptr,
                                       context.run.FluorLeds());
        // An unset channel is skipped, so its wavelength keeps the source's initial value.
        if (leds.fluor[0]) source.fluor1Wavelength = leds.fluor[0]->entry.excitationWavelength;
        if (leds.fluor[1]) source.fluor2Wavelength = leds.fluor[1]->entry.excitationWavelength;
        source.scan = request.scan;
        source.tubingLength = request.tubingLength;
        // Without a detector the time is 0.
        source.integrationTimeMs = detector ? int(detector->GetIntegrationTime()) : 0;
        source.overlayTitle = request.overlayTitle;
        source.fractions = request.fractions;
        CConfirmPresetsDlg dialog(context, source, request.activePresetPath, parent);
        // Any end but OK returns an empty path, whatever was picked in the dialog.
        if (platform::RunModal(dialog) != platform::kIdOk) return std::string();
        return dialog.ChosenPath();
    };
    dialogs.selectRun = [](PageContext& context, SettingsHost& settings, const DataSet& data, QWidget* page) {
        CPresetRunSelectDlg dialog(context, settings, data, page);
        // The modal result is ignored: AnotherRun is read even after a cancel.
        platform::RunModal(dialog);
        return dialog.AnotherRun();
    };
    SetPresetDialogs(std::move(dialogs));
}

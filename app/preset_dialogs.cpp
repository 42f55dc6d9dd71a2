#include "app/preset_dialogs.h"

#include "data/fluor_led_settings.h"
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
        if (const FluorLEDSettings* fluor = context.run.FluorLeds()) {
            if (const FluorLEDEntry* e = fluor->GetSelectedFluor1()) source.fluor1Wavelength = e->excitationWavelength;
            if (const FluorLEDEntry* e = fluor->GetSelectedFluor2()) source.fluor2Wavelength = e->excitationWavelength;
        }
        source.scan = request.scan;
        source.tubingLength = request.tubingLength;
        source.integrationTimeMs = detector ? int(detector->GetIntegrationTime()) : 0;
        source.overlayTitle = request.overlayTitle;
        source.fractions = request.fractions;
        CConfirmPresetsDlg dialog(context, source, request.activePresetPath, parent);
        if (platform::RunModal(dialog) != platform::kIdOk) return std::string();
        return dialog.ChosenPath();
    };
    dialogs.selectRun = [](PageContext& context, SettingsHost& settings, const DataSet& data, QWidget* page) {
        CPresetRunSelectDlg dialog(context, settings, data, page);
        platform::RunModal(dialog);
        return dialog.AnotherRun();
    };
    SetPresetDialogs(std::move(dialogs));
}

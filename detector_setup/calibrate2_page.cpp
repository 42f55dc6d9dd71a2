#include "detector_setup/calibrate2_page.h"

#include <cmath>

#include "data/run_header.h"
#include "graphpage/page_context.h"
#include "instrument/acquisition_session.h"
#include "instrument/default_calibration.h"
#include "platform/c_locale.h"
#include "platform/file_system.h"
#include "shell/big_message_box.h"
#include "shell/filedata.h"
#include "shell/user_folders.h"

namespace {

using K = CalibrationConstants;

double Ratio(double sample, double source) { return sample / source; }

}  // namespace

std::string Calibrate2Page::SolutionsPath() const {
    return platform::JoinPath(m_context.startDir, "Text Files/solutions.txt");
}

void Calibrate2Page::ShowError(const std::string& text) {
    m_context.messages.ShowMessage("Error", text, MB_OK | MB_ICONSTOP);
}

void Calibrate2Page::LoadDefaultSolution() {
    m_default.reset();
    const std::string path = SolutionsPath();
    if (filedata::QueryFileSize(path) <= 0) {
        ShowError("Error, solutions.txt file could not be found.");
        return;
    }
    filedata file(path);
    const char* section = "[default_solutions]";
    CalSolution s;
    s.name = file.GetString(section, "soln000");
    s.concentration = file.GetDouble(section, "conc000");
    s.mgPer100ml = file.GetDouble(section, "mg_per_100ml_000");
    if (s.mgPer100ml == 0.0) s.mgPer100ml = SolutionMgPer100ml(s.concentration);
    K& k = s.constants;
    k[K::kOd260] = file.GetDouble(section, "od260_000");
    k[K::kOd280] = file.GetDouble(section, "od280_000");
    k[K::kSampleAZero] = file.GetDouble(section, "water_zero_sample_260");
    k[K::kSourceAZero] = file.GetDouble(section, "water_zero_source_260");
    k[K::kSampleACal] = file.GetDouble(section, "default_cal_sample_260");
    k[K::kSourceACal] = file.GetDouble(section, "default_cal_source_260");
    k[K::kSampleBZero] = file.GetDouble(section, "water_zero_sample_280");
    k[K::kSourceBZero] = file.GetDouble(section, "water_zero_source_280");
    k[K::kSampleBCal] = file.GetDouble(section, "default_cal_sample_280");
    k[K::kSourceBCal] = file.GetDouble(section, "default_cal_source_280");

    const double water260 = Ratio(k[K::kSampleAZero], k[K::kSourceAZero]);
    const double water280 = Ratio(k[K::kSampleBZero], k[K::kSourceBZero]);
    const double standard260 = Ratio(k[K::kSampleACal], k[K::kSourceACal]);
    const double standard280 = Ratio(k[K::kSampleBCal], k[K::kSourceBCal]);

    // Channel A reads 260 nm unless it runs at exactly 280; channel B reads
    // 280 nm unless it runs at exactly 260. The stored readings stay put.
    const std::optional<RunHeader> header = m_context.run.RunHeaderCopy();
    const bool a280 = header && header->wavelength_a == 280.0;
    const bool b260 = header && header->wavelength_b == 260.0;
    // A factory table that cannot make a calibration (a zero water count, a
    // standard reading like water) leaves k1 and k2 at 0: no O.D. rather
    // than infinite ones.
    ComputeChannelCalibration(a280 ? water280 : water260, a280 ? standard280 : standard260,
                              a280 ? k[K::kOd280] : k[K::kOd260], k[K::kK1A], k[K::kK2A]);
    ComputeChannelCalibration(b260 ? water260 : water280, b260 ? standard260 : standard280,
                              b260 ? k[K::kOd260] : k[K::kOd280], k[K::kK1B], k[K::kK2B]);
    m_default = s;
    m_working[1] = s;
}

bool Calibrate2Page::LoadSolution(int index) {
    if (index < 0 || index > 3) return false;
    const std::string path = SolutionsPath();
    if (filedata::QueryFileSize(path) <= 0) {
        ShowError("Error, could not find the solutions.txt file.\n");
        return false;
    }
    if (!m_working[index]) m_working[index].emplace();
    CalSolution& s = *m_working[index];
    filedata file(path);
    const std::string nameKey = platform::CFormat("soln%03d", index);
    const char* section = "[saved_solutions]";
    std::optional<std::string> name = file.GetString(section, nameKey);
    if (!name) {
        section = "[default_solutions]";
        name = file.GetString(section, nameKey);
    }
    s.name = name ? *name : std::string("Other");
    s.concentration = file.GetDouble(section, platform::CFormat("conc%03d", index));
    s.mgPer100ml = file.GetDouble(section, platform::CFormat("mg_per_100ml_%03d", index));
    if (s.mgPer100ml == 0.0) s.mgPer100ml = SolutionMgPer100ml(s.concentration);
    s.constants[K::kOd260] = file.GetDouble(section, platform::CFormat("od260_%03d", index));
    s.constants[K::kOd280] = file.GetDouble(section, platform::CFormat("od280_%03d", index));
    return true;
}

const CalSolution* Calibrate2Page::GetWorkingSolution(int index) const {
    if (index < 0 || index > 3 || !m_working[index]) return nullptr;
    return &*m_working[index];
}

void Calibrate2Page::ApplyDefaultCalibration() {
    if (!m_default) LoadDefaultSolution();
    if (!m_default) return;
    if (std::shared_ptr<instrument::AcquisitionSession> session = m_context.devices.Session()) {
        const CalibrationConstants constants = m_default->constants;
        session->UpdateCalibration([&](CalibrationConstants& k) { k = constants; });
    }
    const std::optional<RunHeader> header = m_context.run.RunHeaderCopy();
    if (header && header->userName && !header->userName->empty()) {
        const std::string path = GetUserSettingsPath(m_context.startDir, *header->userName);
        if (!path.empty()) filedata(path).SetInt("[soln]", "soln_index", 2);
    }
}

void Calibrate2Page::RecomputeDefaultMgPer100ml() {
    if (m_default) m_default->mgPer100ml = SolutionMgPer100ml(m_default->concentration);
}

std::string Calibrate2Page::DefaultRowText(int cell) const {
    if (!m_default) return std::string();
    const K& k = m_default->constants;
    switch (cell) {
        case 0: return "DEFAULT";
        case 1: return platform::CFormat("%.3f mM", m_default->concentration);
        case 2: return platform::CFormat("%.2f mg/100 ml", m_default->mgPer100ml);
        case 3: return platform::CFormat("%.3f", k[K::kOd260]);
        case 4: return platform::CFormat("%.3f", k[K::kOd280]);
        default: return std::string();
    }
}

std::optional<CalSolution> CreateDefaultCalSolution(PageContext& context) {
    Calibrate2Page page(context);
    page.LoadDefaultSolution();
    const CalSolution* solution = page.GetDefaultSolution();
    if (!solution) return std::nullopt;
    CalSolution copy;
    CopyCalSolution(copy, *solution);
    return copy;
}

void RegisterDefaultCalibrationLoader(PageContext* context) {
    if (!context) {
        instrument::SetDefaultSolutionLoader({});
        return;
    }
    instrument::SetDefaultSolutionLoader([context] { return CreateDefaultCalSolution(*context); });
}

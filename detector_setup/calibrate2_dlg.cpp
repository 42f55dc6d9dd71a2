#include "detector_setup/calibrate2_dlg.h"

#include <cmath>

#include "data/run_header.h"
#include "detector_setup/calibrate_host.h"
#include "instrument/acquisition_session.h"
#include "instrument/default_calibration.h"
#include "platform/c_locale.h"
#include "platform/file_system.h"
#include "shell/filedata.h"

// Qt last: its "slots" keyword would clash with the sample record's slots.
#include <QGridLayout>
#include <QLabel>
#include <QWidget>

namespace {

using K = CalibrationConstants;

double Ratio(double sample, double source) { return sample / source; }

}  // namespace

CCalibrate2Dlg::CCalibrate2Dlg(instrument::VekDevice* controller, CalibrateHost* host)
    : m_controller(controller), m_host(host) {}

CCalibrate2Dlg::~CCalibrate2Dlg() = default;

std::string CCalibrate2Dlg::SolutionsPath() const {
    return platform::JoinPath(m_host ? m_host->StartDir() : std::string(), "Text Files/solutions.txt");
}

void CCalibrate2Dlg::LoadDefaultSolution() {
    m_default.reset();
    const std::string path = SolutionsPath();
    if (filedata::QueryFileSize(path) <= 0) {
        if (m_host) m_host->ShowMessage("Error, solutions.txt file could not be found.");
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
    const RunHeader* header = m_host ? m_host->GetLiveRunHeader() : nullptr;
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

bool CCalibrate2Dlg::LoadSolution(int index) {
    if (index < 0 || index > 3) return false;
    const std::string path = SolutionsPath();
    if (filedata::QueryFileSize(path) <= 0) {
        if (m_host) m_host->ShowMessage("Error, could not find the solutions.txt file.\n");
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

const CalSolution* CCalibrate2Dlg::GetWorkingSolution(int index) const {
    if (index < 0 || index > 3 || !m_working[index]) return nullptr;
    return &*m_working[index];
}

void CCalibrate2Dlg::ApplyDefaultCalibration() {
    if (!m_default) LoadDefaultSolution();
    if (!m_default) return;
    if (instrument::AcquisitionSession* session = m_host ? m_host->GetSession() : nullptr) {
        const CalibrationConstants constants = m_default->constants;
        session->UpdateCalibration([&](CalibrationConstants& k) { k = constants; });
    }
    if (m_window) {
        m_default->mgPer100ml = SolutionMgPer100ml(m_default->concentration);
        ShowDefaultRow();
    }
    const RunHeader* header = m_host ? m_host->GetLiveRunHeader() : nullptr;
    if (header && header->userName && !header->userName->empty()) {
        filedata file(m_host->GetUserSettingsPath(*header->userName));
        file.SetInt("[soln]", "soln_index", 2);
    }
}

std::string CCalibrate2Dlg::DefaultRowText(int cell) const {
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

QWidget* CCalibrate2Dlg::Show(QWidget* parent) {
    if (!m_window) {
        m_window = std::make_unique<QWidget>(parent);
        m_window->setWindowTitle("CALIBRATE");
        auto* grid = new QGridLayout(m_window.get());
        for (int cell = 0; cell < 5; ++cell) {
            m_defaultRow[cell] = new QLabel(m_window.get());
            grid->addWidget(m_defaultRow[cell], 0, cell);
        }
    }
    ShowDefaultRow();
    m_window->show();
    return m_window.get();
}

void CCalibrate2Dlg::ShowDefaultRow() {
    if (!m_window) return;
    for (int cell = 0; cell < 5; ++cell)
        m_defaultRow[cell]->setText(QString::fromStdString(DefaultRowText(cell)));
}

std::optional<CalSolution> CreateDefaultCalSolution(CalibrateHost* host) {
    CCalibrate2Dlg page(nullptr, host);
    page.LoadDefaultSolution();
    const CalSolution* solution = page.GetDefaultSolution();
    if (!solution) return std::nullopt;
    CalSolution copy;
    CopyCalSolution(copy, *solution);
    return copy;
}

void RegisterDefaultCalibrationLoader(CalibrateHost* host) {
    if (!host) {
        instrument::SetDefaultSolutionLoader({});
        return;
    }
    instrument::SetDefaultSolutionLoader([host] { return CreateDefaultCalSolution(host); });
}

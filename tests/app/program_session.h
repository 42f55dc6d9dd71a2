#pragma once
// The GRAPH page as app/ builds it, in a folder laid out like `./run`'s (the
// shipped resources), against the simulated station: what a user starts.
// The user's Continue on the connection dialog is pressed as it appears.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "app/composition_root.h"
#include "graphpage/live_intake.h"
#include "graphpage/page_code.h"
#include "graphpage/page_registry.h"
#include "graphpage/tarvolin_dlg.h"
#include "instrument/acquisition_session.h"
#include "instrument/vek_device.h"
#include "platform/modal.h"
#include "tests/support/current_folder.h"
#include "tests/support/qt_app.h"
#include "tests/support/sim_station.h"

class ProgramSessionTest : public SimStationTest {
protected:
    void SetUp() override {
        SimStationTest::SetUp();
        EnsureQtApp();
        RegisterProgramParts();
        UnregisterPage(PAGE_POST_RUN);
        instrument::SetVekWarningHandler([](const std::string&) {});
        std::filesystem::copy(RESOURCES_DIR, folder_,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        inFolder_ = std::make_unique<ScopedCurrentFolder>(folder_);
        QObject::connect(&continueAtConnect_, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget())
                for (QPushButton* button : modal->findChildren<QPushButton*>())
                    if (button->text() == "Continue" && button->isEnabled() && button->isVisible()) button->click();
        });
    }

    void TearDown() override {
        continueAtConnect_.stop();
        page_.reset();
        EXPECT_TRUE(GuiWait([] { return LiveIntake::LiveThreadCount() == 0; }, 30000));
        inFolder_.reset();
        instrument::SetVekWarningHandler({});
        SimStationTest::TearDown();
    }

    static bool GuiWait(const std::function<bool()>& done, uint32_t maxMs) {
        return platform::PumpEvents(maxMs, done);
    }

    // Builds the page and shows it; true once it is connected and reading.
    bool StartProgram() {
        continueAtConnect_.start(50);
        page_ = MakeGraphPage();
        page_->SetReaderStopWaitMs(5000);
        page_->SetComPorts(Com(station_sim::SimDevice::Controller), Com(station_sim::SimDevice::Detector));
        page_->Window()->show();
        const bool ready = GuiWait([&] { return page_->Hosts().HasSession() && page_->Hosts().IsDeviceReaderRunning(); }, 60000);
        continueAtConnect_.stop();
        return ready;
    }

    // Peaks along the tube, so the readings change as the piston goes.
    void GiveTubePeaks() {
        std::vector<station_sim::Peak> peaks;
        for (int i = 1; i < 40; ++i) peaks.push_back({static_cast<double>(i) * 0.7, 0.12, 200000.0});
        sim_->SetChannelPeaks(0, peaks);
        sim_->SetPistonPosition(300);
    }

    void PressKey(Qt::Key key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(page_->Window(), &press);
    }

    std::unique_ptr<CTarvolinDlg> page_;
    std::unique_ptr<ScopedCurrentFolder> inFolder_;
    QTimer continueAtConnect_;
};

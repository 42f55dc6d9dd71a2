#pragma once
// A stand-in GRAPH page of type Page over the station simulator: the page is
// made with the test's folder, readers left behind must end before the next
// test, and sessions are built with unit calibration constants (O.D. follows
// the counts directly).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>

#include "data/calibration_constants.h"
#include "graphpage/run/live_intake.h"
#include "instrument/acquisition_session.h"
#include "instrument/vek_device.h"
#include "tests/support/sim_station.h"

template <class Page>
class IntakeSimTest : public SimStationTest {
protected:
    void SetUp() override {
        SimStationTest::SetUp();
        instrument::SetVekWarningHandler([](const std::string&) {});
        // A page with a run state is built on the folder, whose tables it loads.
        if constexpr (std::is_constructible_v<Page, const std::string&>)
            page = std::make_unique<Page>(folder_);
        else
            page = std::make_unique<Page>();
        page->folder = folder_;
    }
    void TearDown() override {
        page.reset();
        // Abandoned readers end on their own; none may outlive the test.
        WaitFor([] { return LiveIntake::LiveThreadCount() == 0; }, 15000);
        EXPECT_EQ(LiveIntake::LiveThreadCount(), 0);
        instrument::SetVekWarningHandler({});
        SimStationTest::TearDown();
    }

    std::shared_ptr<instrument::AcquisitionSession> BuildCalibratedSession(bool withDetector) {
        using K = CalibrationConstants;
        auto session =
            page->intake->BuildSession(folder_, Com(station_sim::SimDevice::Controller), 57600, true, nullptr, false, 2,
                                       withDetector ? Com(station_sim::SimDevice::Detector) : 0);
        K k;
        k[K::kK1A] = k[K::kK1B] = 1.0;
        k[K::kK2A] = k[K::kK2B] = 1.0;
        session->SetCalibration(k);
        return session;
    }

    std::unique_ptr<Page> page;
};

#pragma once
// What the GRAPH page hands the plot control for a printed or saved page:
// the axis titles, the values of the tick labels shown on the page and one
// row per data set shown. The caller sets orientation and resolution; the
// page fills the rest.
#include <array>
#include <string>

struct GraphPrintInfo {
    static constexpr int kRows = 4;

    bool landscape = false;
    bool xIsPosition = false;
    bool overlayPanelShown = false;
    bool hasYTitle = false;
    bool hasYYTitle = false;
    int dpi = 0;
    std::array<double, 11> xTicks{};
    // The sample / time axis's labels as the page shows them: elapsed times
    // (a number would lose all but the hours), sample numbers with the
    // decimals a short span needs; empty where xTicks print.
    std::array<std::string, 11> xTickTexts;
    std::array<double, 5> yTicks{};
    std::array<double, 5> yyTicks{};
    int rowCount = 0;
    int seriesCount = 0;
    std::array<double, kRows> xOffsets{};
    std::array<double, kRows> xGains{1.0, 1.0, 1.0, 1.0};
    std::array<double, kRows> yOffsets{};
    std::array<double, kRows> yGains{1.0, 1.0, 1.0, 1.0};
    std::array<std::string, kRows> paths;
    std::array<std::string, kRows> names;
    std::array<std::string, kRows> dates;
    std::array<std::string, kRows> times;
    std::string yTitle;
    std::string yyTitle;
};

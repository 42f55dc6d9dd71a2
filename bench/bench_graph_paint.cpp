// Painting a long stored run: a 1,000,000-point series into a 1100 x 850
// image, with per-column decimation and with every segment drawn.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "graph/graph.h"

namespace {

// QApplication keeps references to argc and argv, so they are static like the application. With
// setenv's last argument 0, a platform already set in the environment wins over offscreen.
QApplication& App() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication app(argc, argv);
    return app;
}

struct LongRun {
    GraphHost host;
    CGraph graph;
    LongRun() {
        const int n = 1000000;
        std::vector<double> x(n), y(n);
        // The fixed seed gives both benchmarks and repeated runs the same noise.
        std::mt19937 random(3);
        std::uniform_real_distribution<double> noise(-0.02, 0.02);
        for (int i = 0; i < n; ++i) {
            x[i] = i * 0.0001;  // 100 mm of piston travel
            // At most 0.4 + 0.3 + 0.02 + 1.2 = 1.92, inside the 0 to 2 axis. A peak spans 300
            // points, 0.03 mm, less than one pixel column.
            y[i] = 0.4 + 0.3 * std::sin(i * 0.00005) + noise(random) +
                   (i % 25000 < 300 ? 1.2 : 0.0);  // peaks
        }
        graph.SetMainWindow(&host);
        graph.SetXRange(0.0, 100.0);
        graph.SetYRanges(0.0, 2.0, 0.0, 2.0, false);
        graph.SetShowGrid(true);
        graph.SetSeriesData(x.data(), y.data(), n, 2, kSeriesAbsorbance, 1.0);
    }
};

void Paint(benchmark::State& state, bool decimate) {
    // Must precede the static run: its graph is a widget, which needs a living QApplication, and
    // is then destroyed before it.
    App();
    static LongRun run;
    // Set on every call, because both benchmarks share the one graph.
    run.graph.SetColumnDecimation(decimate);
    QImage image(1100, 850, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&image);
        run.graph.Render(painter, image.width(), image.height());
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_PaintDecimated(benchmark::State& state) { Paint(state, true); }
void BM_PaintEverySegment(benchmark::State& state) { Paint(state, false); }

}  // namespace

BENCHMARK(BM_PaintDecimated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintEverySegment)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

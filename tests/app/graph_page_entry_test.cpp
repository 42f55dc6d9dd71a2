// The GRAPH page as the program shows it on entry, against the simulated
// station, before any run: whenever the page is on screen (its first show,
// while the station connects and its dialogs stand over it, and when the
// page switcher brings it back from the MODE page) the Y and YY range edits
// show the ranges the page draws with, and only the caption of the X axis in
// use shows.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <cmath>
#include <set>
#include <string>

#include "graph/graph.h"
#include "graphpage/graph_page_ids.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/plot/live_axis.h"
#include "graphpage/plot/live_display_host.h"
#include "graphpage/run_state.h"
#include "tests/app/program_session.h"

namespace {

// What is wrong with the page as it stands; empty when it shows its axes.
std::set<std::string> AxisProblems(CTarvolinDlg& page) {
    std::set<std::string> problems;
    GraphPageWindow& window = *page.PageWindow();
    const LiveView& v = page.View();
    const struct {
        int id;
        double value;
        double span;
    } edits[] = {{kIdYMin, v.yMin, v.yMax - v.yMin},
                 {kIdYMax, v.yMax, v.yMax - v.yMin},
                 {kIdYYMin, v.yyMin, v.yyMax - v.yyMin},
                 {kIdYYMax, v.yyMax, v.yyMax - v.yyMin}};
    for (const auto& e : edits) {
        const auto* edit = window.ControlAs<QLineEdit>(e.id);
        if (!edit) {
            problems.insert("no edit " + std::to_string(e.id));
            continue;
        }
        bool ok = false;
        const QString text = edit->text();
        const double shown = text.toDouble(&ok);
        // Two decimals for a span of 1 or more; below, at least the digits
        // that tell a tenth of a quarter of the span (six on the log scale).
        const int point = text.indexOf('.');
        const double unit = std::pow(10.0, -(point < 0 ? 0 : int(text.size()) - point - 1));
        double step = 0.005;
        if (v.logScale) step = 0.0000005;
        else if (e.span < 1.0) step = unit <= e.span / 40 * 1.01 ? unit / 2 : 0.0;
        if (!ok || std::fabs(shown - e.value) > step * 1.01)
            problems.insert("edit " + std::to_string(e.id) + " shows \"" + edit->text().toStdString() + "\", the page draws " +
                            std::to_string(e.value));
    }
    const auto* caption = window.ControlAs<QLabel>(kIdAxisCaption);
    const auto* timeCaption = window.ControlAs<QLabel>(kIdTimeCaption);
    if (!caption || !timeCaption) {
        problems.insert("no window captions");
        return problems;
    }
    if (page.Run().TimeBased()) {
        if (!timeCaption->isVisible()) problems.insert("the time caption is hidden in a time-based run");
        const std::string expected = IsPositionAxis(page.Axis().XAxisType()) ? "VOLUME" : "TIME";
        if (caption->text().toStdString() != expected)
            problems.insert("caption \"" + caption->text().toStdString() + "\" for a time-based run");
    } else {
        if (timeCaption->isVisible())
            problems.insert("\"" + timeCaption->text().toStdString() + "\" shows beside \"" +
                            caption->text().toStdString() + "\"");
        if (caption->text() != "POSITION") problems.insert("caption \"" + caption->text().toStdString() + "\"");
    }
    return problems;
}

class GraphPageEntry : public ProgramSessionTest {
protected:
    // Starts the program and looks at the page every few milliseconds while
    // it is on screen, until it is connected and reading; then once more.
    void StartAndWatch() {
        QTimer watch;
        int looks = 0;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!page_ || !page_->PageWindow() || !page_->PageWindow()->isVisible()) return;
            ++looks;
            for (const std::string& p : AxisProblems(*page_)) problems_.insert(p);
        });
        watch.start(10);
        const bool started = StartProgram();
        watch.stop();
        ASSERT_TRUE(started);
        EXPECT_GT(looks, 0) << "the page was never on screen";
        platform::PumpEvents(300);
        for (const std::string& p : AxisProblems(*page_)) problems_.insert("connected: " + p);
        // The plot draws the ranges the edits show.
        double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        page_->Graph().GetRanges(x0, x1, y0, y1);
        EXPECT_DOUBLE_EQ(y0, page_->View().yMin);
        EXPECT_DOUBLE_EQ(y1, page_->View().yMax);
    }

    std::set<std::string> problems_;
};

}  // namespace

TEST_F(GraphPageEntry, RangeEditsAndTheAxisCaptionShowFromTheFirstShow) {
    StartAndWatch();
    if (HasFatalFailure()) return;
    std::string all;
    for (const std::string& p : problems_) all += p + "\n";
    EXPECT_TRUE(problems_.empty()) << all;
    EXPECT_FALSE(page_->Run().TimeBased());
}

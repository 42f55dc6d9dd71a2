/*
 * Keeps the numbers around the plot in step with the page's LiveView, and turns the user's range
 * edits back into that view. A label refresh takes the time or the position set, each of which
 * deletes the other's labels, then the Y set, which leads on to YY; texts come from axis_labels,
 * and PlaceLabel creates, updates or widens one QLabel per tick. Typed values and spin steps pass
 * through ApplyRangeValue, which checks them against the opposite end, before the captions and the
 * plot are refreshed. The auto scale boxes flip a flag in the view, and the controls are then set
 * from that flag.
 */
#include "graphpage/plot/graph_page_axes.h"

// The sample record (a member named "slots") before any Qt header.
#include "graphpage/plot/live_display_host.h"

#include <QPointer>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <span>
#include <algorithm>
#include <cmath>

#include "graph/graph.h"
#include "graphpage/plot/axis_labels.h"
#include "graphpage/graph_page_ids.h"
#include "graphpage/graph_page_template.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/plot/live_axis.h"
#include "graphpage/plot/live_display.h"
#include "graphpage/prefs_store.h"
#include "graphpage/run_state.h"
#include "graphpage/spin_arrows.h"
#include "graphpage/plot/trace_layout.h"
#include "graphpage/typed_apply.h"
#include "platform/c_locale.h"
#include "shell/detection_modes.h"
#include "shell/window_sizer.h"

namespace {

constexpr int kYGroup[] = {kIdYMax,       kIdYMin,        kIdYMaxSpin,   kIdYMinSpin,
                           kIdYAutoScale, kIdYMaxCaption, kIdYMinCaption};
constexpr int kYRangeControls[] = {kIdYMax, kIdYMaxSpin, kIdYMin, kIdYMinSpin};
// The YY range edits and their captions ("Fluor Max") beside the plot.
constexpr int kYYRangeControls[] = {kIdYYMax, kIdYYMaxSpin, kIdYYMin, kIdYYMinSpin, kIdYYMaxCaption, kIdYYMinCaption};
constexpr int kYYGroup[] = {kIdYYMax,       kIdYYMin,        kIdYYMaxSpin,   kIdYYMinSpin,
                            kIdYYAutoScale, kIdYYMaxCaption, kIdYYMinCaption};

// Where label i of a set stands around the plot (page coordinates) and its
// size, in pixels of the page's own size; k: how much larger the page is shown.
// The X labels stand clear of the lowest Y and YY labels and end within
// the 30 pixels above the readout boxes.
int XLabelTop(int bottom, double k) {
    // With the plot's bottom at 400, scale 1 gives 408. At scale 2 the label is 24 high and must
    // end by 430, so it starts at 406; at 2.5 that limit would be 400, and the max keeps it at
    // 401, below the plot.
    const int height = static_cast<int>(12 * k);
    return std::max(bottom + 1, std::min(bottom + static_cast<int>(8 * k), bottom + 30 - height));
}

// The divisors 5, 10 and 4 are the label counts less one, so they must change together with the
// counts in axis_labels.
QRect LabelRect(GraphPageAxes::TickSet set, int i, const QRect& g, double k) {
    const int bottom = g.top() + g.height();
    auto px = [k](int v) { return static_cast<int>(v * k); };
    switch (set) {
    // An X label is centred on the column of the grid line it names.
    case GraphPageAxes::TickSet::kTime:
        // For a plot at left 100 and 500 wide at scale 1, label 2 names column 300 and covers 66
        // pixels from 267.
        return {g.left() + int(double(i) * g.width() / 5 + 0.5) - px(66) / 2, XLabelTop(bottom, k), px(66), px(12)};
    case GraphPageAxes::TickSet::kPosition:
        return {g.left() + int(double(i) * g.width() / 10 + 0.5) - px(45) / 2, XLabelTop(bottom, k), px(45), px(12)};
    case GraphPageAxes::TickSet::kY: return {g.left() - px(70), bottom - px(5) - i * g.height() / 4, px(60), px(12)};
    case GraphPageAxes::TickSet::kYY:
        return {g.left() + g.width() + px(5), bottom - px(6) - i * g.height() / 4, px(45), px(12)};
    }
    return {};
}

// The labels grow with the page (never below their own size).
double LabelScale(const FSDialog& page) {
    // The smaller factor counts, so a page stretched in one direction does not get labels too
    // large for the other: 1.5 and 1.2 give 1.2, and 0.8 gives 1.
    return std::max(1.0, static_cast<double>(std::min(page.HeightFactor(), page.WidthFactor())));
}

int LabelCount(GraphPageAxes::TickSet set) {
    switch (set) {
    case GraphPageAxes::TickSet::kTime: return axis_labels::kTimeTickCount;
    case GraphPageAxes::TickSet::kPosition: return axis_labels::kPositionTickCount;
    default: return axis_labels::kYTickCount;
    }
}

QFont PixelFont(const QFont& base, int pixels) {
    QFont font = base;
    font.setPixelSize(pixels);
    return font;
}

}  // namespace

// The labels are children of the window, which may destroy them first; QPointer then reads as null
// instead of dangling.
struct GraphPageAxes::LabelSet {
    std::vector<QPointer<QLabel>> labels;
};

// m_sets is indexed by the TickSet value, so the sets are added in that order. Slots stay null
// until PlaceLabel first fills them.
GraphPageAxes::GraphPageAxes(GraphPageAxesHost& page, const PlotParts& parts) : m_page(page), m_parts(parts) {
    for (int s = 0; s < 4; ++s) {
        auto set = std::make_unique<LabelSet>();
        set->labels.resize(static_cast<size_t>(LabelCount(static_cast<TickSet>(s))));
        m_sets.push_back(std::move(set));
    }
    ConnectControls();
}

// The window owns the labels as their parent, so without this they would stay on the page after
// this object is gone.
GraphPageAxes::~GraphPageAxes() {
    for (int s = 0; s < 4; ++s) DeleteTickLabels(static_cast<TickSet>(s));
}

GraphPageAxes::LabelSet& GraphPageAxes::Set(TickSet set) { return *m_sets[static_cast<size_t>(set)]; }
const GraphPageAxes::LabelSet& GraphPageAxes::Set(TickSet set) const { return *m_sets[static_cast<size_t>(set)]; }

// The boxes are connected by clicked, which setChecked does not emit, so UpdateAutoScaleControls
// can set them without running the handlers again. The handlers hold this object, so it has to
// live as long as the controls can signal.
void GraphPageAxes::ConnectControls() {
    GraphPageWindow* window = &m_parts.window;
    for (int id : {kIdYMax, kIdYMin, kIdYYMax, kIdYYMin})
        ConnectTypedApply(window->ControlAs<QLineEdit>(id), [this, id] { OnEditChanged(id); });
    const std::pair<int, int> spins[] = {
        {kIdYMaxSpin, kIdYMax}, {kIdYMinSpin, kIdYMin}, {kIdYYMaxSpin, kIdYYMax}, {kIdYYMinSpin, kIdYYMin}};
    for (const auto& [spin, edit] : spins)
        ConnectSpinArrows(window->ControlAs<QSpinBox>(spin), window, [this, edit = edit](bool up) { OnSpin(edit, up); });
    if (auto* box = window->ControlAs<QCheckBox>(kIdYAutoScale))
        QObject::connect(box, &QCheckBox::clicked, window, [this] { OnBnClickedYAutoScale(); });
    if (auto* box = window->ControlAs<QCheckBox>(kIdYYAutoScale))
        QObject::connect(box, &QCheckBox::clicked, window, [this] { OnBnClickedYYAutoScale(); });
}

// ------------------------------------------------------------ tick labels

void GraphPageAxes::DeleteTickLabels(TickSet set) {
    for (QPointer<QLabel>& label : Set(set).labels) {
        delete label.data();
        label = nullptr;
    }
}

std::vector<std::string> GraphPageAxes::TickTexts(TickSet set) const {
    std::vector<std::string> texts;
    bool any = false;
    for (const QPointer<QLabel>& label : Set(set).labels) {
        texts.push_back(label ? label->text().toStdString() : std::string());
        any = any || label;
    }
    if (!any) texts.clear();
    return texts;
}

QWidget* GraphPageAxes::TickLabel(TickSet set, int i) const {
    const auto& labels = Set(set).labels;
    return i >= 0 && i < static_cast<int>(labels.size()) ? labels[static_cast<size_t>(i)].data() : nullptr;
}

namespace {

// A YY label that still reaches into a range control or its caption (a
// large flat value keeps its decimals, at the smaller window sizes) drops
// the decimals it has no room for; its digits stay whole.
void TrimIntoRoom(QLabel& label, GraphPageAxes::TickSet set, const GraphPageWindow& window) {
    if (set != GraphPageAxes::TickSet::kYY) return;
    QRect place = label.geometry();
    // Hidden controls take no room. A visible one that the label touches moves the label's right
    // edge to 2 pixels before it; the left edge stays at the plot.
    for (int id : kYYRangeControls)
        if (const QWidget* w = window.Control(id); w && !w->isHidden() && place.intersects(w->geometry()))
            place.setRight(w->geometry().left() - 2);
    if (place == label.geometry()) return;
    const QFontMetrics metrics(label.font());
    auto width = [&](const QString& t) {
        return std::max(metrics.horizontalAdvance(t), metrics.size(0, t).width()) + 2;
    };
    QString text = label.text();
    bool isNumber = false;
    const double value = text.toDouble(&isNumber);
    const int point = static_cast<int>(text.indexOf('.'));
    if (!isNumber || point < 0) return;
    // 12345.678 shrinks to 12345.68, then 12345.7, then 12346, stopping as soon as it fits.
    for (int decimals = static_cast<int>(text.size()) - point - 1; decimals > 0 && width(text) > place.width();
         --decimals)
        text = QString::number(value, 'f', decimals - 1);
    if (width(text) > place.width()) return;
    label.setText(text);
    label.setGeometry(place);
}

}  // namespace

// Returns true when the label was created; changed is also set when an existing label got a new
// text. keepPlace leaves an existing label where it stands as long as it is wide enough.
bool GraphPageAxes::PlaceLabel(TickSet set, int i, const std::string& text, bool keepPlace, const QFont& font,
                               bool& changed) {
    GraphPageWindow* window = &m_parts.window;
    QPointer<QLabel>& label = Set(set).labels[static_cast<size_t>(i)];
    const QString qtext = QString::fromStdString(text);
    QRect place = LabelRect(set, i, m_parts.graph.geometry(), LabelScale(*window));
    // A text wider than its label widens it away from the plot, never cut
    // (the advance rounds down at large sizes: the drawn size counts too).
    // Measured in the font the label resolves, as it draws.
    if (label && label->font() != font) label->setFont(font);
    const QFontMetrics metrics(label ? label->font() : font);
    const int needed = std::max(metrics.horizontalAdvance(qtext), metrics.size(0, qtext).width()) + 2;
    if (needed > place.width()) {
        // A Y label keeps its right edge and grows left: a box from 30 to 89 with 80 needed
        // becomes 10 to 89, the + 1 because QRect's right edge is inclusive. A YY label grows
        // right, an X label to both sides, 5 extra pixels splitting into 2 and 3.
        if (set == TickSet::kY) place.setLeft(place.right() - needed + 1);
        else if (set == TickSet::kYY) place.setWidth(needed);
        else place.adjust(-(needed - place.width()) / 2, 0, (needed - place.width() + 1) / 2, 0);
    }
    // At the smaller window sizes a Y (YY) label would reach into the range
    // edits beside the plot: it gives way towards the plot as far as its
    // text allows.
    if (set == TickSet::kY || set == TickSet::kYY) {
        const std::span<const int> ids =
            set == TickSet::kY ? std::span<const int>(kYRangeControls) : std::span<const int>(kYYRangeControls);
        for (int id : ids)
            if (const QWidget* w = window->Control(id); w && place.intersects(w->geometry())) {
                // The text wins over the gap: a label ending at pixel 89 beside an edit ending at
                // 50 gets its left edge at 52 if 30 pixels suffice, but at 45 if 45 are needed,
                // and then still overlaps the edit.
                if (set == TickSet::kY) place.setLeft(std::min(w->geometry().right() + 2, place.right() + 1 - needed));
                else place.setRight(std::max(w->geometry().left() - 2, place.left() + needed - 1));
            }
    }
    if (label) {
        if (label->text() != qtext) {
            label->setText(qtext);
            changed = true;
        }
        if (label->font() != font) label->setFont(font);
        if ((!keepPlace || label->width() < place.width()) && label->geometry() != place) label->setGeometry(place);
        TrimIntoRoom(*label, set, *window);
        return false;
    }
    label = new QLabel(qtext, window);
    label->setFont(font);
    // An X label's text stands centred under the grid line it names.
    const bool xLabel = set == TickSet::kTime || set == TickSet::kPosition;
    label->setAlignment((xLabel ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
    label->setGeometry(place);
    window->AddFixedSizeControl(label);
    // A Y or YY label shows with its group of range controls.
    const int groupControl = set == TickSet::kY ? kIdYMax : set == TickSet::kYY ? kIdYYMax : 0;
    const QWidget* group = groupControl ? window->Control(groupControl) : nullptr;
    if (CWindowSizer* sizer = m_sizer; sizer && sizer->GetSizeIndex() > 0) {
        if (set == TickSet::kY) sizer->ScaleKeepRight(label);
        else if (set == TickSet::kYY) sizer->ScaleKeepLeft(label);
        else sizer->ScaleKeepCentre(label);
        // Scaled down, the label still holds its text in its stepped font.
        const QFontMetrics stepped(label->font());
        // Measured again because the sizer may have changed the label's font and width. What is
        // lacking is added in the same directions as above: left for Y, right for YY, both sides
        // for X.
        const int fits = std::max(stepped.horizontalAdvance(qtext), stepped.size(0, qtext).width()) + 2;
        if (const int more = fits - label->width(); more > 0) {
            QRect r = label->geometry();
            if (set == TickSet::kY) r.setLeft(r.left() - more);
            else if (set == TickSet::kYY) r.setWidth(fits);
            else r.adjust(-more / 2, 0, (more + 1) / 2, 0);
            label->setGeometry(r);
        }
    }
    TrimIntoRoom(*label, set, *window);
    // A child added to a window already on screen stays hidden until told to show, so the X
    // labels, which have no group, need this call as well.
    label->setVisible(!group || !group->isHidden());
    changed = true;
    return true;
}

namespace {

// The tick font and the small font of the live position ticks.
QFont TickFont(const FSDialog& page) { return PixelFont(page.font(), static_cast<int>(11 * LabelScale(page))); }
QFont SmallFont(const FSDialog& page) { return PixelFont(page.font(), static_cast<int>(10 * LabelScale(page))); }

}  // namespace

// The |= evaluates its right side in any case, so no label is skipped once one was created.
// changed is set but not cleared here, so a caller starts it at false.
bool GraphPageAxes::ShowTexts(TickSet set, const std::vector<std::string>& texts, bool keepPlace, const QFont& font,
                              bool& changed) {
    bool created = false;
    for (size_t i = 0; i < texts.size(); ++i) created |= PlaceLabel(set, static_cast<int>(i), texts[i], keepPlace, font, changed);
    return created;
}

void GraphPageAxes::UpdateTimeAxisLabels() {
    DeleteTickLabels(TickSet::kPosition);
    RunState& run = m_parts.run;
    axis_labels::TimeAxisRun timeRun;
    timeRun.timeBased = run.TimeBased();
    if (const std::optional<Em1Settings> params = run.RunParameters()) timeRun.samplesPerSecond = params->samples_per_sec;
    if (const DataSet* file = run.DataFile(0) ? run.DataFile(0) : run.FirstCompared()) {
        timeRun.fileSampleTime = [file](int i) { return file->FormatSampleTime(i); };
        if (file->IsTimeBased() && file->GetNodeCount() > 0) {
            // Interpolates between two rows: with a base of 0, x 10.25 lies between rows 10 and
            // 11, and times 5.0 and 5.4 give 5.1. Positions outside the file are held at its first
            // or last row; at the last row both neighbours are the same row.
            timeRun.fileTimeAt = [file](double x) -> std::optional<double> {
                const double last = file->GetNodeCount() - 1;
                const double at = std::clamp(x - file->PlotSampleBase(), 0.0, last);
                // clamp lets a NaN through, and converting that to int would be undefined.
                if (!std::isfinite(at)) return std::nullopt;
                const int i = int(std::floor(at));
                const NodeRef a = file->GetNodeAt(i), b = file->GetNodeAt(std::min(i + 1, int(last)));
                if (!a || !b) return std::nullopt;
                const double ta = (*a).sample[kSlotTime], tb = (*b).sample[kSlotTime];
                return ta + (at - i) * (tb - ta);
            };
        }
    }
    const LiveView& v = m_parts.view;
    // Six labels have five gaps: a range of 0 to 4 gives a step of 0.8, small enough for the
    // sample numbers to need decimals.
    timeRun.step = (v.xMax - v.xMin) / (axis_labels::kTimeTickCount - 1);
    std::vector<std::string> texts;
    for (double x : axis_labels::TickValues(v.xMin, v.xMax, axis_labels::kTimeTickCount, false))
        texts.push_back(axis_labels::TimeTickText(x, timeRun));
    // Updated in place: the graph is redrawn when any text changed.
    bool changed = false;
    // keepPlace is true here alone: the time labels hold still while their texts change, and one
    // is moved just to widen it.
    ShowTexts(TickSet::kTime, texts, true, TickFont(m_parts.window), changed);
    if (changed) m_parts.graph.RedrawAll();
}

void GraphPageAxes::UpdatePositionAxisLabels() {
    DeleteTickLabels(TickSet::kTime);
    RunState& run = m_parts.run;
    LiveView& v = m_parts.view;
    // Stays null unless the run is time-based and has parameters; with null, PositionTickText
    // gives mm instead of ml.
    const std::optional<Em1Settings> params = run.TimeBased() ? run.RunParameters() : std::nullopt;
    const Em1Settings* volume = params ? &*params : nullptr;
    const bool fixed = !v.xAutoScale || run.DataFile(0) || m_page.IsCompareMode();
    std::vector<std::string> texts;
    bool changed = false;
    if (fixed) {
        for (double x : axis_labels::TickValues(v.xMin, v.xMax, axis_labels::kPositionTickCount, false))
            texts.push_back(axis_labels::PositionTickText(x, volume));
        if (ShowTexts(TickSet::kPosition, texts, false, TickFont(m_parts.window), changed))
            m_parts.graph.RedrawAll();
        return;
    }
    // The live axis with automatic width: the ticks follow the recorded positions.
    std::vector<SampleRecord> newest;
    const int window = m_parts.display.WindowSamples();
    // One node more than the window, as a window of 100 steps has 101 ends. LiveTickPosition
    // expects the list oldest first.
    m_page.CopyNewestRunSamples(window + 1, newest);
    std::vector<axis_labels::NodePositions> nodes;
    nodes.reserve(newest.size());
    for (const SampleRecord& s : newest) nodes.push_back({s[kSlotPosition], s[kSlotPosition2]});
    // The view's xMin and xMax go in by reference and are rewritten tick by tick, the last one
    // setting xMax, so the loop must run upward and this label pass also moves the plot's X range.
    for (int i = 0; i < axis_labels::kPositionTickCount; ++i)
        texts.push_back(axis_labels::PositionTickText(
            axis_labels::LiveTickPosition(i, nodes, window, v.paused, v.xMin, v.xMax), volume));
    ShowTexts(TickSet::kPosition, texts, false, SmallFont(m_parts.window), changed);
}

// Also responsible for the YY labels, which OnUpdateAxisLabels does not update itself. Event
// marker data keeps the Y labels even when no sample, source or absorbance trace is on.
void GraphPageAxes::UpdateYAxisLabels() {
    const TraceFlags& on = m_parts.prefs.ShowTraces();
    const DetectionMode mode = m_parts.run.DetectionMode();
    const YYAxisTraces yy = TracesOnYYAxis(on, mode);
    const bool anyY = on[kTraceSampleA] || on[kTraceSourceA] || on[kTraceAbsA] || on[kTraceSampleB] ||
                      on[kTraceSourceB] || on[kTraceAbsB];
    if (!anyY && !m_parts.run.HasEventMarkerData()) {
        DeleteTickLabels(TickSet::kY);
        if (on[kTraceRatio] || on[kTraceFluor] || yy.sourceA || yy.sourceB || yy.sampleB) UpdateYYAxisLabels();
        return;
    }
    const LiveView& v = m_parts.view;
    // The labels name the range the plot draws, also where a flat one was widened.
    const AxisRange r = v.logScale ? AxisRange{v.yMin, v.yMax} : CGraph::DrawableRange({v.yMin, v.yMax});
    const std::vector<std::string> texts = axis_labels::YTickTexts(r.min, r.max, v.logScale);
    bool changed = false;
    if (ShowTexts(TickSet::kY, texts, false, TickFont(m_parts.window), changed)) m_parts.graph.RedrawAll();
    if (on[kTraceRatio] || yy.Any()) UpdateYYAxisLabels();
}

void GraphPageAxes::UpdateYYAxisLabels() {
    const TraceFlags& on = m_parts.prefs.ShowTraces();
    const DetectionMode m = m_parts.run.DetectionMode();
    const bool anyYY = TracesOnYYAxis(on, m).Any();
    // The labels go when no trace uses the axis and the mode has no use for it. A fluorescence
    // mode keeps them with all YY traces off, unless it uses one LED or a dual channel is
    // disabled.
    const bool noYYMode = ModeUsesOneLed(m) || m_parts.run.IsOneDualChannelDisabled() ||
                          (!on[kTraceRatio] && !ModeHasFluorescence(m));
    if (!anyYY && noYYMode) {
        DeleteTickLabels(TickSet::kYY);
        return;
    }
    const LiveView& v = m_parts.view;
    const AxisRange r = v.logScale ? AxisRange{v.yyMin, v.yyMax} : CGraph::DrawableRange({v.yyMin, v.yyMax});
    const std::vector<std::string> texts = axis_labels::YYTickTexts(r.min, r.max, v.logScale);
    bool changed = false;
    if (ShowTexts(TickSet::kYY, texts, false, TickFont(m_parts.window), changed)) m_parts.graph.RedrawAll();
}

void GraphPageAxes::OnUpdateAxisLabels() {
    if (!IsPositionAxis(m_parts.axis.XAxisType())) UpdateTimeAxisLabels();
    else UpdatePositionAxisLabels();
    UpdateYAxisLabels();
}

void GraphPageAxes::PostAxisLabelUpdate() {
    // Ten requests made before the page gets to run the first lead to one refresh. The flag is
    // cleared ahead of the update, so a request that arrives during it posts another instead of
    // being lost.
    if (m_labelUpdatePosted.exchange(true)) return;
    m_page.Post([this] {
        m_labelUpdatePosted = false;
        OnUpdateAxisLabels();
    });
}

// The room of an unwidened YY label: at scale 1 a gap of 5 plus a width of 45 gives 50 pixels.
// Text that widens its label is not counted.
int GraphPageAxes::RightTickRoom() const {
    const QRect g = m_parts.graph.geometry();
    const QRect yy = LabelRect(TickSet::kYY, 0, g, LabelScale(m_parts.window));
    return yy.left() + yy.width() - (g.left() + g.width());
}

// The time labels otherwise keep their place, so after the plot moved or changed size they are
// built anew at fresh positions.
void GraphPageAxes::RebuildTickLabels() {
    for (int s = 0; s < 4; ++s) DeleteTickLabels(static_cast<TickSet>(s));
    OnUpdateAxisLabels();
}

// ------------------------------------------------------------ range edits

void GraphPageAxes::SetEditText(int id, const std::string& text) {
    auto* edit = m_parts.window.ControlAs<QLineEdit>(id);
    if (!edit) return;
    // A number wider than its box drops the decimals it has no room for
    // (raw counts on the log scale are shown with six): it is never cut.
    QString shown = QString::fromStdString(text);
    const int point = shown.indexOf('.');
    bool isNumber = false;
    const double value = shown.toDouble(&isNumber);
    if (isNumber && point >= 0) {
        const QFontMetrics metrics(edit->font());
        const int room = edit->width() - 10;  // the frame and the edit's own margins
        // Each pass rounds the full value, not the text shortened before: 0.149 becomes 0.15 and
        // then 0.1, where rounding twice would give 0.2. It ends at no decimals, so the whole
        // digits stay even in a box too narrow.
        for (int decimals = static_cast<int>(shown.size()) - point - 1;
             decimals > 0 && metrics.horizontalAdvance(shown) > room; --decimals)
            shown = QString::number(value, 'f', decimals - 1);
    }
    // The refresh writes the same range each second: laying the same text
    // out again would be most of its cost.
    if (edit->text() != shown) edit->setText(shown);
    // The whole text is what RefitEditTexts fits again; the shown one lets it tell its own text
    // from one the user typed.
    m_editTexts[id] = {text, shown.toStdString()};
}

void GraphPageAxes::RefitEditTexts() {
    // Fitted at the size the box had then: a box that grew has room for
    // the decimals dropped, one that shrank would cut the number. A number
    // the user typed since is his.
    const std::map<int, EditText> texts = m_editTexts;
    // Loops over a copy, as SetEditText assigns to m_editTexts while the loop still reads it.
    for (const auto& [id, text] : texts) {
        const auto* edit = m_parts.window.ControlAs<QLineEdit>(id);
        if (edit && edit->text().toStdString() == text.shown) SetEditText(id, text.whole);
    }
}

void GraphPageAxes::ShowYRangeEdits(double min, double max) {
    const char* format = axis_labels::YRangeEditFormat(max - min, m_parts.view.logScale);
    SetEditText(kIdYMin, platform::CFormat(format, min));
    SetEditText(kIdYMax, platform::CFormat(format, max));
}

void GraphPageAxes::ShowYYRangeEdits(double min, double max) {
    const char* format = axis_labels::YYRangeEditFormat(max - min, m_parts.view.logScale);
    SetEditText(kIdYYMin, platform::CFormat(format, min));
    SetEditText(kIdYYMax, platform::CFormat(format, max));
}

// Event marker data blocks the whole change, flag included. On automatic the edits keep their old
// texts; neither they nor the plot are refreshed here.
void GraphPageAxes::SetYRangeAndAutoScale(bool autoScale, double min, double max) {
    if (m_parts.run.HasEventMarkerData()) return;
    LiveView& v = m_parts.view;
    v.yMax = max;
    v.yAutoScale = autoScale;
    v.yMin = min;
    if (auto* box = m_parts.window.ControlAs<QCheckBox>(kIdYAutoScale)) box->setChecked(autoScale);
    if (!autoScale) ShowYRangeEdits(min, max);
}

bool GraphPageAxes::ApplyRangeValue(int editId, double value) {
    LiveView& v = m_parts.view;
    double* member = nullptr;
    bool isMax = false;
    switch (editId) {
    case kIdYMax: member = &v.yMax; isMax = true; break;
    case kIdYMin: member = &v.yMin; break;
    case kIdYYMax: member = &v.yyMax; isMax = true; break;
    case kIdYYMin: member = &v.yyMin; break;
    default: return false;
    }
    const double other = editId == kIdYMax ? v.yMin : editId == kIdYMin ? v.yMax : editId == kIdYYMax ? v.yyMin : v.yyMax;
    // A maximum at or below its minimum would give the plot an axis of no height.
    if (!std::isfinite(value) || (isMax ? !(value > other) : !(value < other))) return false;
    *member = value;
    return true;
}

void GraphPageAxes::OnEditChanged(int id) {
    const auto* edit = m_parts.window.ControlAs<QLineEdit>(id);
    if (!edit) return;
    const std::optional<double> value = axis_labels::ReadDouble(edit->text().toStdString());
    if (!value || !ApplyRangeValue(id, *value)) return;
    // Passes false because the edit being typed in must not be rewritten with a formatted value.
    UpdateAxisRangeCaptions(false);
    m_page.SavePrefs();
    m_parts.display.RedrawGraph();
}

void GraphPageAxes::OnEnChangeYMax() { OnEditChanged(kIdYMax); }
void GraphPageAxes::OnEnChangeYMin() { OnEditChanged(kIdYMin); }
void GraphPageAxes::OnEnChangeYYMax() { OnEditChanged(kIdYYMax); }
void GraphPageAxes::OnEnChangeYYMin() { OnEditChanged(kIdYYMin); }

// The edit's text is the start and the view's span gives the step: a maximum of 8 over a range of
// 0 to 8 goes up by 2 to 10.
void GraphPageAxes::OnSpin(int id, bool up) {
    const auto* edit = m_parts.window.ControlAs<QLineEdit>(id);
    if (!edit) return;
    const LiveView& v = m_parts.view;
    const bool yy = id == kIdYYMax || id == kIdYYMin;
    const std::optional<double> value =
        axis_labels::AxisSpinValue(edit->text().toStdString(), yy ? v.yyMin : v.yMin, yy ? v.yyMax : v.yMax, up);
    if (!value || !ApplyRangeValue(id, *value)) return;
    // Passes true because here the edit has to show the stepped value. Unlike a typed change, a
    // spin step does not call SavePrefs.
    UpdateAxisRangeCaptions(true);
    m_parts.display.RedrawGraph();
}

void GraphPageAxes::OnDeltaPosYMax(bool up) { OnSpin(kIdYMax, up); }
void GraphPageAxes::OnDeltaPosYMin(bool up) { OnSpin(kIdYMin, up); }
void GraphPageAxes::OnDeltaPosYYMax(bool up) { OnSpin(kIdYYMax, up); }
void GraphPageAxes::OnDeltaPosYYMin(bool up) { OnSpin(kIdYYMin, up); }

// Flips the flag in the view instead of reading the box, and UpdateAutoScaleControls then sets the
// box to match. YY is fitted as well whenever it is automatic, even when Y is being switched off;
// Y then keeps its range and its edits open.
void GraphPageAxes::OnBnClickedYAutoScale() {
    LiveView& v = m_parts.view;
    v.yAutoScale = !v.yAutoScale;
    UpdateAutoScaleControls();
    if (v.yAutoScale) {
        m_parts.display.AutoScaleY();
        m_parts.display.RedrawGraph();
    }
    if (v.yyAutoScale) {
        m_parts.display.AutoScaleYY();
        m_parts.display.RedrawGraph();
    }
    UpdateAxisRangeCaptions(true);
    m_page.SavePrefs();
}

void GraphPageAxes::OnBnClickedYYAutoScale() {
    LiveView& v = m_parts.view;
    v.yyAutoScale = !v.yyAutoScale;
    UpdateAutoScaleControls();
    if (v.yyAutoScale) {
        m_parts.display.AutoScaleYY();
        m_parts.display.RedrawGraph();
    }
    UpdateAxisRangeCaptions(true);
    m_page.SavePrefs();
}

// The box itself stays enabled, since it is the way back to a range set by hand.
void GraphPageAxes::UpdateAutoScaleControls() {
    GraphPageWindow* window = &m_parts.window;
    const LiveView& v = m_parts.view;
    auto group = [&](int boxId, bool autoScale, std::initializer_list<int> ids) {
        if (auto* box = window->ControlAs<QCheckBox>(boxId)) box->setChecked(autoScale);
        for (int id : ids)
            if (QWidget* w = window->Control(id)) w->setEnabled(!autoScale);
    };
    group(kIdYAutoScale, v.yAutoScale, {kIdYMax, kIdYMin, kIdYMaxSpin, kIdYMinSpin});
    group(kIdYYAutoScale, v.yyAutoScale, {kIdYYMax, kIdYYMin, kIdYYMaxSpin, kIdYYMinSpin});
}

// A loaded file comes before a compared one, and both before the live run's header; with none of
// them there is no mode.
DetectionMode GraphPageAxes::CaptionMode() const {
    RunState& run = m_parts.run;
    // Under an overlay the rows stand for the panel's mode, which covers both files.
    if (m_page.HasOverlay()) return m_page.GetDetectionMode();
    if (const DataSet* file = run.DataFile(0)) return file->GetDetectionMode();
    if (const DataSet* file = run.FirstCompared()) return file->GetDetectionMode();
    if (const RunHeader* header = run.RunHeaderNow()) return header->wavelength_type;
    return kNoDetectionMode;
}

void GraphPageAxes::UpdateAxisRangeCaptions(bool writeValues) {
    GraphPageWindow* window = &m_parts.window;
    const LiveView& v = m_parts.view;
    if (writeValues) {
        const char* yFormat = axis_labels::RangeValueFormat(v.yMax - v.yMin, v.logScale);
        const char* yyFormat = axis_labels::RangeValueFormat(v.yyMax - v.yyMin, v.logScale);
        SetEditText(kIdYMin, platform::CFormat(yFormat, v.yMin));
        SetEditText(kIdYMax, platform::CFormat(yFormat, v.yMax));
        SetEditText(kIdYYMin, platform::CFormat(yyFormat, v.yyMin));
        SetEditText(kIdYYMax, platform::CFormat(yyFormat, v.yyMax));
    }
    const TraceFlags& on = m_parts.prefs.ShowTraces();
    // Visibility goes by the overlay's or the run's mode, while the captions below ask
    // CaptionMode, which without an overlay looks at the files first.
    const DetectionMode mode = m_page.HasOverlay() ? m_page.GetDetectionMode() : m_parts.run.DetectionMode();
    const RunHeader* header = m_parts.run.RunHeaderNow();
    const bool channelOff = header && (header->dontuse_dual_chanA || header->dontuse_dual_chanB);
    const bool yyShown = YYGroupShown(on, mode, channelOff);
    const bool yShown = YGroupShown(on, mode, m_page.HasOverlay());
    for (int id : kYYGroup)
        if (QWidget* w = window->Control(id)) w->setVisible(yyShown);
    for (int id : kYGroup)
        if (QWidget* w = window->Control(id)) w->setVisible(yShown);
    for (const QPointer<QLabel>& label : Set(TickSet::kYY).labels)
        if (label) label->setVisible(yyShown);
    for (const QPointer<QLabel>& label : Set(TickSet::kY).labels)
        if (label) label->setVisible(yShown);

    auto text = [&](int id) {
        const auto* label = window->ControlAs<QLabel>(id);
        return label ? label->text().toStdString() : std::string();
    };
    // The new captions are worked out from the ones now shown, so they depend on earlier calls;
    // ResetAxisRangeCaptions puts the starting texts back.
    const RangeCaptions before{text(kIdYMaxCaption), text(kIdYMinCaption), text(kIdYYMaxCaption),
                               text(kIdYYMinCaption)};
    const RangeCaptions after = AxisRangeCaptions(before, on, CaptionMode());
    const std::pair<int, const std::string*> captions[] = {{kIdYMaxCaption, &after.yMax},
                                                           {kIdYMinCaption, &after.yMin},
                                                           {kIdYYMaxCaption, &after.yyMax},
                                                           {kIdYYMinCaption, &after.yyMin}};
    for (const auto& [id, caption] : captions)
        if (auto* label = window->ControlAs<QLabel>(id)) label->setText(QString::fromStdString(*caption));
    window->update();
}

// Takes the texts from the page's control table, matched by id, so the next
// UpdateAxisRangeCaptions starts from them.
void GraphPageAxes::ResetAxisRangeCaptions() {
    for (const TemplateControl& c : GraphPageControls())
        if (c.id == kIdYMaxCaption || c.id == kIdYMinCaption || c.id == kIdYYMaxCaption || c.id == kIdYYMinCaption)
            if (auto* label = m_parts.window.ControlAs<QLabel>(c.id)) label->setText(QString::fromUtf8(c.text));
}

void GraphPageAxes::ShowYYAxisControls() {
    for (int id : kYYGroup)
        if (QWidget* w = m_parts.window.Control(id)) w->show();
    m_parts.window.update();
}

// Deletes the YY labels too, since they are not in kYYGroup and would otherwise stay beside the
// plot.
void GraphPageAxes::HideYYAxisControls() {
    for (int id : kYYGroup)
        if (QWidget* w = m_parts.window.Control(id)) w->hide();
    DeleteTickLabels(TickSet::kYY);
    m_parts.window.update();
}

/*
 * Runs a panel of three trace rows that sets the current data beside an overlay: a button, two
 * read-outs and colour strokes for a row. On showing, the rows are first filled from the page's
 * mode and trace switches, then laid out again from the modes of the two files, which also resets
 * switches. The switches live in the shared preferences, so a click flips one there and then has
 * the page rescale, recaption and redraw before the owning overlay is told. Read-outs are pushed
 * in from outside as samples or ready values, and painting takes its state from the buttons.
 */
#include "graphpage/plot/overlay_traces_dlg.h"

#include <algorithm>

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>

#include "data/data_set.h"
#include "data/sample_record.h"
#include "graph/graph.h"
#include "graphpage/graph_page_ids.h"
#include "graphpage/plot/plot_partners.h"
#include "graphpage/plot/graph_page_axes.h"
#include "graphpage/plot/graph_page_overlay.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/plot/live_display.h"
#include "graphpage/plot/overlay_data_set.h"
#include "graphpage/plot/trace_layout.h"
#include "graphpage/prefs_store.h"
#include "graphpage/run_state.h"
#include "instrument/acquisition_session.h"
#include "platform/c_locale.h"
#include "platform/gdi_style.h"
#include "shell/detection_modes.h"

namespace {

QString Format(const char* fmt, double v) { return QString::fromStdString(platform::CFormat(fmt, v)); }

// Either kind of slash counts as a separator. A path without one comes back whole, and one that
// ends in a slash gives an empty name.
QString AfterLastSlash(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return QString::fromStdString(slash == std::string::npos ? path : path.substr(slash + 1));
}

// The mode a file's rows stand for, and whether it leaves a dual-UV channel out.
struct FileMode {
    // The defaults stand for no file: no mode, and no channel left out.
    DetectionMode mode = kNoDetectionMode;
    bool chanAOff = false;
    bool chanBOff = false;
};

// The channel flags are read only for a dual-UV file that has a run header; in other cases both
// stay false, so callers need not check the mode before using them.
FileMode ModeOf(const DataSet* set) {
    FileMode f;
    if (!set) return f;
    const RunHeader* header = set->GetRunHeader();
    f.mode = ShownModeOfFile(set);
    if (IsMode(f.mode, DetectionMode::kDualUv) && header) {
        f.chanAOff = header->dontuse_dual_chanA;
        f.chanBOff = header->dontuse_dual_chanB;
    }
    return f;
}

}  // namespace

COverlayTracesDlg::COverlayTracesDlg(const GraphPageParts& parts, PlotMarkers& cursors, GraphPageOverlayHost* page,
                                     GraphPageOverlay* overlay, QWidget* parent)
    : QFrame(parent), m_parts(parts), m_cursors(cursors), m_graph(&parts.graph), m_page(page), m_owner(overlay) {
    setObjectName("overlay_traces");
    setFrameShape(QFrame::NoFrame);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    // Labels are children of the panel, which deletes them. An id of 0 marks a plain heading,
    // which gets no controlId property.
    auto label = [&](int id, const char* text) {
        auto* l = new QLabel(text, this);
        if (id) l->setProperty("controlId", id);
        return l;
    };
    m_currentHeading = label(0, "CURRENT");
    m_overlayHeading = label(0, "OVERLAY");
    m_currentName = label(kIdCurrentName, "Current Filename");
    m_overlayName = label(kIdOverlayName, "Overlay Filename");
    // Columns: CURRENT value, stroke gap, row button, OVERLAY value, stroke gap.
    grid->addWidget(m_currentHeading, 0, 0);
    grid->addWidget(m_overlayHeading, 0, 3);
    grid->addWidget(m_currentName, 1, 0, 1, 3);
    grid->addWidget(m_overlayName, 1, 3, 1, 2);
    const char* captions[3] = {"Abs A", "Abs B", "AbsA/AbsB"};
    // Ids are counted up from the first of each group, so row 2 gets 1155, 1158 and 1161. The
    // three ids of a group must stay consecutive in the enum.
    for (int r = 0; r < 3; ++r) {
        m_current[size_t(r)] = label(kIdCurrent1 + r, "0.000");
        m_overlay[size_t(r)] = label(kIdOverlay1 + r, "0.000");
        m_rows[size_t(r)] = new QCheckBox(captions[r], this);
        m_rows[size_t(r)]->setProperty("controlId", kIdRow1 + r);
        grid->addWidget(m_current[size_t(r)], 2 + r, 0);
        grid->addWidget(m_rows[size_t(r)], 2 + r, 2);
        grid->addWidget(m_overlay[size_t(r)], 2 + r, 3);
    }
    // Room under the names for the single-UV strokes.
    grid->setRowMinimumHeight(1, m_currentName->sizeHint().height() + 8);
    grid->setAlignment(m_currentName, Qt::AlignTop);
    grid->setAlignment(m_overlayName, Qt::AlignTop);
    grid->setColumnStretch(0, 3);
    // The gap columns hold the strokes that paintEvent draws: 30 pixels long, starting 40 pixels
    // left of the button or ending 40 right of the overlay value, so 44 is just enough.
    grid->setColumnMinimumWidth(1, 44);
    grid->setColumnStretch(2, 3);
    grid->setColumnStretch(3, 3);
    grid->setColumnMinimumWidth(4, 44);
    // The clicked signal comes from the user and not from setChecked, so the layout code and the
    // handlers themselves can set the buttons without starting another round of trace changes.
    connect(m_rows[0], &QCheckBox::clicked, this, [this] { OnBnClickedAbsA(); });
    connect(m_rows[1], &QCheckBox::clicked, this, [this] { OnBnClickedAbsB(); });
    connect(m_rows[2], &QCheckBox::clicked, this, [this] { OnBnClickedAbsRatio(); });
}

void COverlayTracesDlg::PlaceOverTraceArea() {
    GraphPageWindow* w = &m_parts.window;
    QWidget* first = w->Control(kIdSampleA);
    QWidget* second = w->Control(kIdSourceA);
    QWidget* status = w->Control(kIdStatusText);
    // The trace rows end at the B column's read-outs; the status lines start below them.
    QWidget* columnB = w->Control(kIdRatioValue);
    // Without these three controls there is nothing to measure by and the panel keeps its old
    // place; the B column is optional. The panel starts half a row above the first control: with
    // tops at 100 and 130 the pitch is 30 and the panel's top is 85.
    if (!first || !second || !status) return;
    const int row = second->geometry().top() - first->geometry().top();
    const int top = first->geometry().top() - row / 2;
    const int right = std::max(status->geometry().right(), columnB ? columnB->geometry().right() : 0);
    setGeometry(QRect(QPoint(first->geometry().left(), top), QPoint(right, status->geometry().top() - 1)));
    // The page's statics at its window size now (the page's resize places it
    // again); its children may have been given a font of another size.
    setFont(status->font());
    for (QWidget* child : findChildren<QWidget*>()) child->setFont(status->font());
}

// ---------------------------------------------------------------- switches and modes

bool COverlayTracesDlg::Trace(int trace) const { return m_parts.prefs.ShowTrace(trace); }
void COverlayTracesDlg::SetTrace(int trace, bool on) { m_parts.prefs.SetShowTrace(trace, on); }
DetectionMode COverlayTracesDlg::PageMode() const { return m_page->GetDetectionMode(); }

// Stays kNoDetectionMode until ConfigureForDetectionMode first gets past its early return, and
// keeps the last mode found after that.
DetectionMode COverlayTracesDlg::GetTraceDetectionMode() const {
    return m_traceMode;
}

// The order matters: the first call fills the rows from the switches as they stand, the second
// replaces captions, checks and switches by those of the files' modes. If neither file gives a
// mode, the result of the first call stays.
void COverlayTracesDlg::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    ShowRowsAndFileNames();
    ConfigureForDetectionMode();
}

void COverlayTracesDlg::ShowRow(int row, bool show) {
    m_rows[size_t(row)]->setVisible(show);
    m_current[size_t(row)]->setVisible(show);
    m_overlay[size_t(row)]->setVisible(show);
}

// A null caption hides the row and leaves the button's text and check as they were, so a hidden
// row may still be checked.
void COverlayTracesDlg::SetRow(int row, const char* caption, bool checked) {
    if (!caption) {
        ShowRow(row, false);
        return;
    }
    m_rows[size_t(row)]->setText(caption);
    m_rows[size_t(row)]->setChecked(checked);
    ShowRow(row, true);
}

void COverlayTracesDlg::ShowRowsAndFileNames() {
    const DetectionMode m = PageMode();
    ShowRow(0, true);
    if (IsMode(m, DetectionMode::kSingleUv)) {
        // Only the buttons are hidden here; the read-outs follow the trace switches in the loop
        // below.
        m_rows[1]->hide();
        m_rows[2]->hide();
        SetTrace(kTraceAbsA, true);
        SetTrace(kTraceAbsB, false);
        SetTrace(kTraceRatio, false);
    } else if (IsMode(m, DetectionMode::kUvSingleFluorescence)) {
        m_rows[1]->setText("Fluor 1");
        m_rows[1]->show();
        m_rows[2]->hide();
        SetTrace(kTraceRatio, false);
    }
    // The second row stands for sample B where the mode keeps its fluorescence there, else for Abs
    // B.
    const bool rowOn[3] = {Trace(kTraceAbsA),
                           ModeTraits(m).fluorInSampleB ? Trace(kTraceSampleB) : Trace(kTraceAbsB),
                           Trace(kTraceRatio)};
    // A trace that is switched off loses its read-outs, but the loop leaves its button alone so
    // that it can be switched on again.
    for (int r = 0; r < 3; ++r) {
        m_current[size_t(r)]->setVisible(rowOn[r]);
        m_overlay[size_t(r)]->setVisible(rowOn[r]);
        m_rows[size_t(r)]->setChecked(rowOn[r]);
    }

    QString current;
    RunState& run = m_parts.run;
    // The name is taken from the first source that has one: the name handed in, the opened file's
    // title, then the session's path, which is the temporary file while recording and the last
    // recording otherwise. With none of them the label is emptied.
    if (m_handedName) {
        // Shown again with the page: the name the page gave stays.
        current = *m_handedName;
    } else if (const DataSet* file = run.DataFile(0)) {
        current = QString::fromStdString(file->GetFileTitle());
    } else if (auto session = run.Session()) {
        current = AfterLastSlash(session->IsRecording() ? session->GetTempFilePath() : session->GetLastRecordingPath());
    }
    m_currentName->setText(current);
    const OverlayDataSet* overlay = m_owner->Data();
    m_overlayName->setText(overlay && overlay->GetDataSet() ? QString::fromStdString(overlay->GetDataSet()->GetFileTitle())
                                                            : QString());
    update();
}

void COverlayTracesDlg::ConfigureForDetectionMode() {
    const FileMode e = ModeOf(m_parts.run.DataFile(0));
    const OverlayDataSet* overlay = m_owner->Data();
    const FileMode o = ModeOf(overlay ? overlay->GetDataSet() : nullptr);
    // With no stored mode on either side there is nothing to lay out, so rows, switches and
    // m_traceMode keep their state.
    if (StoredMode(e.mode) < 0 && StoredMode(o.mode) < 0) return;
    // The two files share one set of rows, so a channel left out by either counts for the panel.
    // Channel A is tested first below: if both flags end up set, Abs B alone is shown.
    const bool chanAOff = e.chanAOff || o.chanAOff;
    const bool chanBOff = (!e.chanAOff && e.chanBOff) || o.chanBOff;
    using M = DetectionMode;
    DetectionMode mode = M::kSingleUv;
    // The first candidate that either file has wins, with single UV as the fallback. This settles
    // the case of one file without a mode: no opened file and a kFret overlay give kFret.
    for (M candidate : {M::kSingleFluorescence, M::kFret, M::kUvSingleFluorescence, M::kDualFluorescence,
                        M::kUvDualFluorescence, M::kDualUv, M::kDualUvSingleFluorescence})
        if (e.mode == candidate || o.mode == candidate) {
            mode = candidate;
            break;
        }
    // Two known but different modes need rows for both files, so the union replaces the candidate
    // found above.
    if (IsKnownMode(e.mode) && IsKnownMode(o.mode) && !IsMode(e.mode, o.mode)) mode = OverlayUnionMode(e.mode, o.mode);
    m_traceMode = mode;

    // Traces not named in the list keep their present switch.
    auto switches = [&](std::initializer_list<std::pair<int, bool>> list) {
        for (const auto& [t, on] : list) SetTrace(t, on);
    };
    // In each case the check given to a shown row must equal the switch of its trace, because the
    // click handlers flip the switch and expect the button to agree.
    switch (mode) {
    case DetectionMode::kSingleUv:
        SetRow(0, "Abs A", true), SetRow(1, nullptr, false), SetRow(2, nullptr, false);
        switches({{kTraceAbsA, true}, {kTraceAbsB, false}, {kTraceRatio, false}});
        break;
    case DetectionMode::kDualUv:
        if (chanAOff) {
            SetRow(0, nullptr, false), SetRow(1, "AbsB", true), SetRow(2, nullptr, false);
            switches({{kTraceAbsA, false}, {kTraceAbsB, true}, {kTraceRatio, false}});
        } else if (chanBOff) {
            SetRow(0, "Abs A", true), SetRow(1, nullptr, false), SetRow(2, nullptr, false);
            switches({{kTraceAbsA, true}, {kTraceAbsB, false}, {kTraceRatio, false}});
        } else {
            SetRow(0, "Abs A", true), SetRow(1, "AbsB", false), SetRow(2, "AbsA/AbsB", true);
            switches({{kTraceAbsA, true}, {kTraceAbsB, false}, {kTraceRatio, true}});
        }
        break;
    case DetectionMode::kDualUvSingleFluorescence:
        SetRow(0, "Abs A", true), SetRow(1, "AbsB", false), SetRow(2, "Fluor", true);
        switches({{kTraceAbsA, true}, {kTraceAbsB, false}, {kTraceRatio, false}, {kTraceFluor, true}});
        break;
    case DetectionMode::kUvSingleFluorescence:
        SetRow(0, "Abs A", true), SetRow(1, "Fluor1", true), SetRow(2, nullptr, false);
        switches({{kTraceAbsA, true}, {kTraceSampleB, true}, {kTraceRatio, false}});
        break;
    case DetectionMode::kUvDualFluorescence:
        SetRow(0, "Abs A", true), SetRow(1, "Fluor1", true), SetRow(2, "Fluor2", true);
        switches({{kTraceAbsA, true}, {kTraceSampleB, true}, {kTraceSourceB, true}});
        break;
    case DetectionMode::kDualFluorescence:
        SetRow(0, nullptr, false), SetRow(1, "Fluor1", true), SetRow(2, "Fluor2", true);
        switches({{kTraceAbsA, false}, {kTraceSampleB, true}, {kTraceSourceB, true}});
        break;
    // Single fluorescence and FRET land here, as no case above names them.
    default:  // 1, 6
        SetRow(0, nullptr, false), SetRow(1, "Fluor1", true), SetRow(2, nullptr, false);
        switches({{kTraceAbsA, false}, {kTraceSampleB, true}, {kTraceRatio, false}});
        break;
    }
    update();
}

// ---------------------------------------------------------------- row buttons

void COverlayTracesDlg::AfterRowChange() {
    m_cursors.UpdateVisibleWindow(true, true);
}

// The switch, not the button, decides which way the click goes, and setChecked then brings the
// button into line. Switching off leaves the read-outs visible.
void COverlayTracesDlg::OnBnClickedAbsA() {
    if (!Trace(kTraceAbsA)) {
        m_rows[0]->setChecked(true);
        m_current[0]->show();
        m_overlay[0]->show();
    } else {
        m_rows[0]->setChecked(false);
        m_parts.axes.HideYYAxisControls();
    }
    // Flipped before the scaling and redraw calls, so that whatever reads the switches from here
    // on sees the new state.
    SetTrace(kTraceAbsA, !Trace(kTraceAbsA));
    AfterRowChange();
    m_parts.display.AutoScaleY();
    m_page->UpdateAxisRangeCaptions(true);
    m_parts.display.RedrawGraph();
    m_parts.window.update();
    m_owner->AfterTraceChange();
    update();
}

void COverlayTracesDlg::OnBnClickedAbsB() {
    const DetectionMode m = PageMode();
    // A mode with its own fluorescence trace shows that in the third row and leaves this one to
    // Abs B; the other fluorescence modes use this row for sample B.
    const bool fluorInB = ModeHasFluorescence(m) && !ModeTraits(GetTraceDetectionMode()).ownFluorTrace;
    const int trace = fluorInB ? kTraceSampleB : kTraceAbsB;
    if (!Trace(trace)) {
        m_rows[1]->setChecked(true);
        m_current[1]->show();
        m_overlay[1]->show();
    } else {
        m_rows[1]->setChecked(false);
    }
    SetTrace(trace, !Trace(trace));
    AfterRowChange();
    // Across modes Abs B joins Abs A on the left axis, which must then hold it.
    if (trace == kTraceSampleB ||
        OverlayAcrossModes(m_parts.run.DataFile(0), m_owner->Data() ? m_owner->Data()->GetDataSet() : nullptr))
        m_parts.display.AutoScaleY();
    // The second axis is refitted only while Abs A is shown.
    if (Trace(kTraceAbsA)) m_parts.display.AutoScaleYY();
    m_page->UpdateAxisRangeCaptions(true);
    m_parts.display.RedrawGraph();
    m_parts.window.update();
    m_owner->AfterTraceChange();
    update();
}

void COverlayTracesDlg::OnBnClickedAbsRatio() {
    const DetectionMode m = PageMode();
    // The third row changes its trace with the mode; the order of the tests matters, as source B
    // is chosen before the own fluorescence trace and the ratio is what remains.
    const int trace = IsMode(m, DetectionMode::kUvDualFluorescence) ? kTraceSourceB
                      : ModeTraits(m).ownFluorTrace                   ? kTraceFluor
                                                                      : kTraceRatio;
    SetTrace(trace, !Trace(trace));
    // Qt has already toggled the button when a click arrives, so this is the new state. Unlike the
    // other two handlers, this one does not set the button: a direct caller must have done so, or
    // button and switch fall out of step.
    const bool checked = m_rows[2]->isChecked();
    if (checked && !IsMode(m, DetectionMode::kSingleUv)) {
        m_current[2]->show();
        m_overlay[2]->show();
    }
    AfterRowChange();
    if (checked) m_parts.display.AutoScaleYY();
    m_parts.display.RedrawGraph();
    m_parts.window.update();
    m_owner->AfterTraceChange();
    update();
    m_parts.display.ApplyAutoScale();
    m_page->UpdateAxisRangeCaptions(true);
}

// ---------------------------------------------------------------- read-outs

void COverlayTracesDlg::ShowCurrentSample(const SampleRecord* sample) {
    // A null sample leaves the last values standing; it does not clear them.
    if (!sample) return;
    const SampleRecord& s = *sample;
    if (Trace(kTraceAbsA)) m_current[0]->setText(Format("%.5f", s[kSlotOdA]));
    if (Trace(kTraceAbsB)) m_current[1]->setText(Format("%.5f", s[kSlotOdB]));
    if (Trace(kTraceRatio)) m_current[2]->setText(Format("%.5f", s[kSlotRatio]));
    // Shares the third read-out with the ratio and is written last, so fluorescence wins if both
    // switches are on. It shows three decimals against five for absorbance.
    if (Trace(kTraceFluor)) m_current[2]->setText(Format("%.3f", s[kSlotFluor]));
}

void COverlayTracesDlg::ShowOverlaySample(NodeRef node) {
    if (!node) return;
    const SampleRecord s = node->sample;
    if (Trace(kTraceAbsA)) m_overlay[0]->setText(Format("%.5f", s[kSlotOdA]));
    if (Trace(kTraceAbsB)) m_overlay[1]->setText(Format("%.5f", s[kSlotOdB]));
    if (Trace(kTraceRatio)) m_overlay[2]->setText(Format("%.5f", s[kSlotRatio]));
    if (Trace(kTraceFluor)) m_overlay[2]->setText(Format("%.3f", s[kSlotFluor]));
}

void COverlayTracesDlg::SetCurrentAbsAText(const QString& text) { m_current[0]->setText(text); }
void COverlayTracesDlg::SetCurrentAbsBText(const QString& text) { m_current[1]->setText(text); }
void COverlayTracesDlg::SetCurrentRatioText(const QString& text) { m_current[2]->setText(text); }

void COverlayTracesDlg::SetOverlayAbsA(double value) { m_overlay[0]->setText(Format("%.5f", value)); }

void COverlayTracesDlg::SetOverlayAbsB(double value) {
    // The same test as in OnBnClickedAbsB, so the number of decimals fits the trace that the row's
    // button switches.
    const bool fluor = ModeHasFluorescence(PageMode()) && !ModeTraits(GetTraceDetectionMode()).ownFluorTrace;
    m_overlay[1]->setText(Format(fluor ? "%.3f" : "%.5f", value));
}

void COverlayTracesDlg::SetOverlayRatio(double value) {
    m_overlay[2]->setText(Format(ModeTraits(GetTraceDetectionMode()).ownFluorTrace ? "%.3f" : "%.5f", value));
}

// A cleared read-out is blank rather than zero, though GetOverlayAbsA then returns 0.
void COverlayTracesDlg::ClearOverlayAbsA() { m_overlay[0]->clear(); }
void COverlayTracesDlg::ClearOverlayAbsB() { m_overlay[1]->clear(); }
void COverlayTracesDlg::ClearOverlayRatio() { m_overlay[2]->clear(); }

namespace {
// The number a read-out shows; 0 when its text is none.
double NumberOf(const QLabel* label) {
    double v = 0.0;
    return platform::CScan(label->text().toStdString().c_str(), "%lf", &v) == 1 ? v : 0.0;
}
}  // namespace

// Returns the number as displayed, not as measured: 0.1234567 is shown as 0.12346 and comes back
// as 0.12346.
double COverlayTracesDlg::GetCurrentAbsA() const { return NumberOf(m_current[0]); }
double COverlayTracesDlg::GetOverlayAbsA() const { return NumberOf(m_overlay[0]); }

// The name is kept, so later showings prefer it to the file's title. An empty path still counts as
// a name given and leaves the label blank.
void COverlayTracesDlg::SetCurrentFileName(const QString& path) {
    m_handedName = AfterLastSlash(path.toStdString());
    m_currentName->setText(*m_handedName);
}

// ---------------------------------------------------------------- strokes

void COverlayTracesDlg::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    if (!m_graph) return;
    QPainter painter(this);
    // Series 0 to 2 are the current traces and 3 to 5 the overlay's, so row 1 pairs series 1 with
    // series 4.
    auto pen = [&](int series) { return QPen(platform::ToQColor(m_graph->GetSeriesColor(series)), 1); };
    const DetectionMode mode = PageMode();
    if (!IsMode(mode, DetectionMode::kSingleUv)) {
        // Both edges come from the first row, so the strokes of the rows line up. A button
        // starting at 150 has its stroke from 110 to 140.
        const int left = m_rows[0]->geometry().left();
        const int right = m_overlay[0]->geometry().right();
        for (int r = 0; r < 3; ++r) {
            if (!m_rows[size_t(r)]->isVisible() || !m_rows[size_t(r)]->isChecked()) continue;
            // The third row gets strokes only where it carries the mode's own fluorescence trace.
            if (r == 2 && !ModeTraits(mode).ownFluorTrace) continue;
            const int y = m_rows[size_t(r)]->geometry().center().y();
            painter.setPen(pen(r));
            painter.drawLine(left - 40, y, left - 10, y);
            painter.setPen(pen(3 + r));
            painter.drawLine(right + 10, y, right + 40, y);
        }
    } else if (m_rows[0]->isChecked()) {
        // Single UV has one trace per file, so the strokes sit under the file names instead of
        // beside a row.
        const QRect c = m_currentName->geometry(), o = m_overlayName->geometry();
        painter.setPen(pen(0));
        painter.drawLine(c.left(), c.bottom() + 10, c.left() + 30, c.bottom() + 10);
        painter.setPen(pen(3));
        painter.drawLine(o.left(), o.bottom() + 10, o.left() + 30, o.bottom() + 10);
    }
}

// The main marker's movements: arrow-key steps, the CURSOR edit, a click on
// the graph, the newest sample of a live run, and the visible X window that
// follows the marker.
#include <QLineEdit>
#include <algorithm>
#include <cmath>

#include "data/data_set.h"
#include "graph/graph.h"
#include "graphpage/graph_page_ids.h"
#include "graphpage/markers/data_markers.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/plot/live_axis.h"
#include "graphpage/plot/live_display.h"
#include "graphpage/run/live_intake.h"
#include "graphpage/run_state.h"
#include "platform/c_locale.h"
#include "platform/clock.h"
#include "shell/units.h"

namespace {

// The two positions of a sample can come in either order; Lower and Upper give the ends of the
// stretch it covers.
double Lower(const SampleRecord& s) { return std::min(s[kSlotPosition], s[kSlotPosition2]); }
double Upper(const SampleRecord& s) { return std::max(s[kSlotPosition], s[kSlotPosition2]); }

// A data set's sample position as the graph places it.
double SetX(const DataSet& set, int i, bool larger, bool secondToo) {
    const SampleRecord s = set.Nodes()[size_t(i)].sample;
    double p = s[kSlotPosition];
    // A pair of 10 and 12 gives 12 when the larger is asked for and 10 otherwise; gain and then
    // shift are applied to that choice, so with gain 2 and shift 3 the 12 lands at 27.
    if (secondToo) p = larger ? std::max(p, s[kSlotPosition2]) : std::min(p, s[kSlotPosition2]);
    return p * set.GetXGain() + set.GetXShift();
}

// Rows of a set with one position column carry 0 as their second one.
bool HasSecondPosition(const DataSet& set) {
    using L = DataFileLayout;
    // For other sets SetX must not look at the second position: the smaller of a positive position
    // and the filler 0 would put every such row at 0.
    return set.IsFamily({LayoutFamily::DualOd, LayoutFamily::DualOdSingleFluor}) ||
           set.IsLayout(L::LegacyWithTwoPositions) || set.IsLayout(L::LegacyDualPositionRatio) ||
           set.IsLayout(L::LegacyDualPositionFluor) || set.GetExportFile() != nullptr;
}

// The comparison is exact and uses the recorded positions, before gain and shift.
bool SamePlace(const SampleRecord& a, const SampleRecord& b, bool secondToo) {
    return a[kSlotPosition] == b[kSlotPosition] && (!secondToo || a[kSlotPosition2] == b[kSlotPosition2]);
}

}  // namespace

// ------------------------------------------------------------ the visible window

void DataMarkers::UpdateVisibleWindow(bool updateText, bool snapToData) {
    DataMarker* m = GetActiveMarker();
    LiveView& v = Window();
    // The window slides to the marker and keeps its width: 0 to 100 with the marker at 130 becomes
    // 30 to 130, and with the marker at -20 it becomes -20 to 80. This comes first, as the rest
    // works with the moved window.
    const double width = v.xMax - v.xMin;
    const double x0 = m ? m->x : 0.0;
    if (x0 > v.xMax) {
        v.xMax = x0;
        v.xMin = x0 - width;
    } else if (x0 < v.xMin) {
        v.xMin = x0;
        v.xMax = x0 + width;
    }
    const bool secondToo = !m_parts.run.HasEventMarkerData();
    const bool timeBased = m_parts.run.TimeBased();
    const std::optional<Em1Settings> params = m_parts.run.RunParameters();
    std::string text;
    if (IsPositionAxis(XAxisType())) {
        // Without snapToData the marker keeps the samples its caller has just given it;
        // MoveActiveMarker relies on this.
        if (snapToData && m) {
            auto inward = [&](const DataSet& set, int slot, int i) {
                const int last = set.GetNodeCount() - 1;
                auto take = [&](int j) {
                    m->fileSlot = slot;
                    m->fileNode = j;
                    m->x = SetX(set, j, false, secondToo && HasSecondPosition(set));
                };
                while (m->x < v.xMin && i < last) take(++i);
                while (m->x > v.xMax && i > 0) take(--i);
            };
            // The set's shift is taken off before the lookup, since SetX adds it when placing a
            // sample. A missing set or no node at the marker gives -1.
            auto nodeOf = [&](const DataSet* set) {
                const NodeRef node = set ? set->FindNodeAtPosition(m->x - set->GetXShift()) : nullptr;
                return node ? set->GetNodeIndex(node) : -1;
            };
            // An opened file goes before compared ones. Among those, the first slot from 1 to 4
            // with a node at the marker wins; if none has one, slot 1 stays noted with index -1.
            if (const DataSet* file = FileAt(0)) {
                const int i = nodeOf(file);
                SetActiveMarkerFileNode(0, i);
                if (i >= 0) inward(*file, 0, i);
            } else if (const DataSet* first = FileAt(1)) {
                const int i = nodeOf(first);
                SetActiveMarkerFileNode(1, i);
                if (i >= 0) {
                    inward(*first, 1, i);
                } else {
                    for (int slot = 2; slot <= 4; ++slot)
                        if (const int j = nodeOf(FileAt(slot)); j >= 0) {
                            SetActiveMarkerFileNode(slot, j);
                            break;
                        }
                }
            }
        }
        const double x = m ? m->x : 0.0;
        // The edit names the row the readout reads, as the readout's title does.
        double named = x;
        // CurrentSampleAt puts the row's own X into named when it finds one; otherwise named keeps
        // the marker's x, so the edit still gets a value.
        if (m && !m_page.IsCompareMode()) CurrentSampleAt(x, &named);
        text = timeBased && params ? platform::CFormat("%.3f", ::DistanceToVolume(named, params->speed, params->flow_rate))
                                   : platform::CFormat("%.2f", named);
        if (snapToData && m) {
            // The reference stays unset when the list is empty as well as when it is busy, and the
            // marker's runNode is then left alone.
            std::optional<RunSampleRef> ref;
            m_parts.intake.RunList().ReadLocked([&](const RunSampleList& list) {
                if (list.Count() > 0) ref = list.RefAt(list.FindIndexAt(x, !secondToo));
            });
            // A busy list keeps the marker's last sample.
            if (ref) m->runNode = *ref;
        }
    } else {
        if (snapToData && m) {
            // Here x is a sample number, which the set translates into a node index; a result
            // outside the node list counts as no node.
            auto nodeOf = [&](const DataSet* set) {
                if (!set) return -1;
                const int i = set->SampleIndexAt(m->x);
                return i >= 0 && i < set->GetNodeCount() ? i : -1;
            };
            if (const DataSet* file = FileAt(0)) {
                SetActiveMarkerFileNode(0, nodeOf(file));
            } else if (const DataSet* first = FileAt(1)) {
                int slot = 1, i = nodeOf(first);
                // The search goes on to the next slot only while no earlier one has a node, so the
                // lowest slot wins.
                for (int s = 2; s <= 4 && i < 0; ++s)
                    if (const int j = nodeOf(FileAt(s)); j >= 0) slot = s, i = j;
                if (i >= 0) {
                    SetActiveMarkerFileNode(slot, i);
                } else if (first->GetNodeCount() > 0) {
                    // Beyond every compared set: the nearer end of the first.
                    if (std::fabs(m->x - v.xMin) > std::fabs(m->x - v.xMax)) {
                        SetActiveMarkerFileNode(1, first->GetNodeCount() - 1);
                        m->x = first->GetSampleCount() - 1;
                    } else {
                        SetActiveMarkerFileNode(1, 0);
                        m->x = 0;
                    }
                }
            }
        }
        const double x = m ? m->x : 0.0;
        if (!timeBased) {
            text = platform::CFormat("%.0f", x);
        } else {
            // Adding a half before the cut rounds to the nearest sample: 12.4 gives 12 and 12.5
            // gives 13.
            const int sample = int(x + 0.5);
            if (params) text = m_page.FormatSampleTime(sample).toStdString();
            else if (const DataSet* file = FileAt(0)) text = file->FormatSampleTime(sample);
            else if (const DataSet* first = FileAt(1)) text = first->FormatSampleTime(sample);
            else text = platform::CFormat("%.0f", x);
        }
    }
    if (updateText) {
        m_cursorText = text;
        auto* edit = m_parts.window.ControlAs<QLineEdit>(kIdCursorEdit);
        // QLineEdit sends no textChanged when the text stays the same, so comparing first means
        // the flag is raised only when a signal will follow. It must be up before setText, which
        // sends that signal before it returns.
        if (!m_skipNextWindowRefill && edit && edit->text().toStdString() != text) {
            m_cursorTextByProgram = true;
            edit->setText(QString::fromStdString(text));
        }
        SendCursorsToGraph();
    }
    // The skip flag works once: it is read and cleared in one go. That has to happen after the
    // edit was handled, because the same flag also holds back the text there.
    if (!std::exchange(m_skipNextWindowRefill, false)) RefillDisplayRings();
    AssignReadoutColumns();
}

void DataMarkers::KeepActiveMarkerInView(bool updateText) {
    DataMarker* m = GetActiveMarker();
    const LiveView& v = Window();
    // This pulls the marker towards the window, whereas UpdateVisibleWindow moves the window to
    // the marker. It therefore has to run before that call, or the window would jump instead.
    if (m && m->x < v.xMin) m->x = v.xMin;
    if (m && m->x > v.xMax) m->x = !IsPositionAxis(XAxisType()) ? m->x - 1 : v.xMax;
    UpdateVisibleWindow(updateText, true);
}

void DataMarkers::MoveActiveMarkerToPixel(int px) {
    if (m_ignoreGraphClicksUntil != 0) {
        // The signed difference stays right when the millisecond counter wraps: with a deadline of
        // 0xFFFFFFF0 and a clock at 5 it is 21, so the deadline has passed. A deadline of 0 means
        // none is set.
        if (int32_t(platform::TimeMs() - m_ignoreGraphClicksUntil) < 0) return;
        m_ignoreGraphClicksUntil = 0;
    }
    const QRect g = GraphRectInPage();
    // QRect::right() is the last column inside the rectangle, so one is added to get the full
    // width. A window of 0 to 200 on columns 50 to 450 puts a click at 150 on x 50.
    const int L = g.left(), R = g.right() + 1;
    if (px < L || px > R || R == L) return;
    const LiveView& v = Window();
    SetActiveMarkerX((v.xMax - v.xMin) * double(px - L) / double(R - L) + v.xMin);
    UpdateVisibleWindow(true, true);
    m_parts.display.RedrawGraph();
    AssignReadoutColumns();
}

void DataMarkers::ApplyCursorText() {
    auto* edit = m_parts.window.ControlAs<QLineEdit>(kIdCursorEdit);
    DataMarker* m = GetActiveMarker();
    if (!edit || !m) return;
    double value = 0.0;
    const std::string text = edit->text().toStdString();
    // Text that does not start with a number leaves marker and window as they were.
    if (platform::CScan(text.c_str(), "%lf", &value) != 1) return;
    m->x = value;
    LiveView& v = Window();
    const double width = v.xMax - v.xMin;
    const double n = m_parts.display.SampleCount();
    bool moved = false;
    if (value > v.xMax) {
        moved = true;
        // While not paused, the window just gets the value as its edge. When paused, it opens one
        // unit before the value, but not past the end of the samples: with width 100 and 1000
        // samples, 300 gives 299 to 399 and 950 gives 900 to 1000.
        if (!v.paused) {
            v.xMax = value;
            v.xMin = value - width;
        } else if (value + width >= n) {
            v.xMax = n;
            v.xMin = n - width;
        } else {
            v.xMin = value - 1;
            v.xMax = value - 1 + width;
        }
    } else if (value < v.xMin) {
        moved = true;
        if (!v.paused) {
            v.xMin = value;
            v.xMax = value + width;
        } else {
            v.xMin = value > 0 ? value - 1 : value;
            v.xMax = v.xMin + width;
        }
    }
    if (moved) {
        m_page.UpdateTickLabels();
        m_parts.window.update();
    }
    AssignReadoutColumns();
    // The call below passes false so that what the user typed stays in the edit. That also leaves
    // out its sending of the cursors, hence the one here.
    SendCursorsToGraph();
    UpdateVisibleWindow(false, true);
    edit->setFocus();
    m_parts.display.RedrawGraph();
}

// ------------------------------------------------------------ the live run

void DataMarkers::FollowNewestSample() {
    // Each note is taken and cleared in one atomic step, so one left by a reader thread meanwhile
    // waits for the next refresh. Both are taken before the file check, which drops those that
    // arrive while a file is shown.
    const int newest = m_newestSampleNumber.exchange(-1);
    const bool tail = m_newTailPending.exchange(false);
    // A sample read before a file was opened and drained after: the
    // file's marker and window are not the live run's.
    if (FileAt(0)) return;
    DataMarker* m = GetActiveMarker();
    if (!m) return;
    if (newest >= 0) m->x = newest;
    if (!tail) return;
    std::optional<std::pair<RunSampleRef, SampleRecord>> last;
    m_parts.intake.RunList().ReadLocked([&](const RunSampleList& list) {
        // Reference and sample are copied out together under the lock, since the reader may add to
        // or trim the list once it is released.
        if (list.Count() > 0) last.emplace(list.RefAt(list.Count() - 1), list.At(list.Count() - 1));
    });
    if (!last) return;  // busy: the next refresh takes it
    m->runNode = last->first;
    if (IsPositionAxis(XAxisType())) {
        m->x = Upper(last->second);
        UpdateVisibleWindow(true, true);
    }
}

// ------------------------------------------------------------ arrow-key steps

void DataMarkers::StepActiveDataMarker(bool left) {
    const uint32_t now = platform::TimeMs();
    if (DataMarkers* partner = m_page.ShownPartnerMarkers()) {
        DataMarkers& theirs = *partner;
        // The key goes to the compare window's marker instead of this one, but is dropped if that
        // marker stepped within the last 500 ms.
        if (now - theirs.GetActiveMarkerStepTime() <= kRepeatGapMs) return;
        theirs.StepActiveDataMarker(left);
        return;
    }
    DataMarker* m = GetActiveMarker();
    if (!m) return;
    // A pause of more than half a second starts the count anew. The unsigned difference also holds
    // across a wrap of the clock.
    if (now - m->lastStepTime > kRepeatGapMs) m->leftRepeats = m->rightRepeats = 0;
    m->lastStepTime = now;
    int& repeats = left ? m->leftRepeats : m->rightRepeats;
    (left ? m->rightRepeats : m->leftRepeats) = 0;
    ++repeats;
    // A held key speeds up: presses 1 to 9 move one sample, 10 to 19 move four, and from the 20th
    // on ten. Turning round starts again at one, as the other direction's count was just cleared.
    const double size = repeats >= 20 ? 10 : repeats > 9 ? 4 : 1;
    m->step = left ? -size : size;
    if (!IsPositionAxis(XAxisType())) {
        StepTimeAxis(*m, left);
    } else {
        const RunSampleRef start = FindRunNodeAtMainMarker();
        // With no live sample at the marker, the step goes through the data sets. MoveActiveMarker
        // updates the window and redraws by itself, so FinishStep is not needed.
        if (!start.valid) {
            MoveActiveMarker(int(m->step), true);
            if (!left) m_parts.window.update();
            return;
        }
        StepLiveByPosition(*m, start, left);
    }
    FinishStep();
}

int DataMarkers::LiveSampleLimit() const {
    // The longest of all the data in view sets the limit, so the marker can reach the end of a
    // file or overlay that outlasts the run.
    int n = std::max(m_parts.display.SampleCount(), int(m_parts.intake.RunList().Size()));
    for (int slot = 0; slot <= 4; ++slot)
        if (const DataSet* set = FileAt(slot)) n = std::max(n, set->GetSampleCount());
    if (const DataSet* overlay = m_page.GetOverlayDataSet()) n = std::max(n, overlay->GetSampleCount());
    return n;
}

void DataMarkers::StepTimeAxis(DataMarker& m, bool left) {
    LiveView& v = Window();
    const double width = v.xMax - v.xMin;
    m.x += m.step;
    if (left) {
        if (m.x < 0) m.x = 0;
        if (m.x < v.xMin) {
            // The right edge is computed first because it needs the old left one: a window of 20
            // to 120 with the marker at 10 becomes 10 to 110.
            v.xMax = v.xMax - v.xMin + m.x;
            v.xMin = m.x;
        }
    } else {
        const double n = LiveSampleLimit();
        if (m.x > n) m.x = n;
        if (m.x > v.xMax) {
            v.xMax = m.x;
            v.xMin = m.x - width;
        }
    }
}

void DataMarkers::StepLiveByPosition(DataMarker& m, const RunSampleRef& start, bool left) {
    const bool secondToo = !m_parts.run.HasEventMarkerData();
    const int steps = std::abs(int(m.step));
    // The walk runs under the list's lock; what it found is applied after.
    bool ended = false, found = false;
    RunSampleRef ref;
    SampleRecord sample;
    const bool read = m_parts.intake.RunList().ReadLocked([&](const RunSampleList& list) {
        // The list may have been trimmed since the start sample was looked up; a sample that is
        // gone is treated like the end of the data.
        std::optional<size_t> at = list.IndexOf(start);
        if (!at) {
            ended = true;
            return;
        }
        size_t i = *at;
        const size_t n = list.Count();
        if (!left) {
            for (int k = 0; k < steps; ++k) {
                if (i + 1 >= n) {
                    ended = true;
                    return;
                }
                ++i;
            }
            auto v = [&](size_t j) { return secondToo ? Upper(list.At(j)) : list.At(j)[kSlotPosition]; };
            bool have = true;
            // Positions can repeat or run backwards, so the walk goes on until a sample lies
            // strictly beyond the marker. From 5.0, with 5.0, 4.9 and 5.2 ahead, it lands on 5.2;
            // without this a press could leave the marker in place or move it back.
            while (have && m.x >= v(i)) {
                if (i + 1 >= n) have = false;
                else ++i;
            }
            found = have;
        } else {
            bool have = true;
            for (int k = 0; k < steps && have; ++k) {
                // The index is unsigned, so the start has to be tested before stepping down.
                // Reaching it sets found to false rather than ended, and the marker then goes to
                // the lowest shown position.
                if (i == 0) have = false;
                else --i;
            }
            auto v = [&](size_t j) { return secondToo ? Lower(list.At(j)) : list.At(j)[kSlotPosition]; };
            while (have && v(i) >= m.x) {
                if (i == 0) have = false;
                else --i;
            }
            found = have;
        }
        if (found) {
            ref = list.RefAt(i);
            sample = list.At(i);
        }
    });
    if (!read) return;  // the list stayed busy: this step is lost, none is half done
    LiveView& v = Window();
    const double width = v.xMax - v.xMin;
    if (ended) {
        // Past the end of the live samples only an overlay can carry the marker on; without one it
        // stays put.
        if (m_page.HasOverlay()) MoveActiveMarker(int(m.step), true);
        return;
    }
    m.runNode = found ? ref : RunSampleRef{};
    if (!left) {
        m.x = found ? (secondToo ? Upper(sample) : sample[kSlotPosition]) : m_parts.display.GetMaxShownPosition();
        if (m.x > v.xMax) {
            v.xMax = m.x;
            v.xMin = m.x - width;
        }
        // Zero steps look up the file sample at the new x, rescale and redraw without a further
        // step. The marker's x is open to change only when no live sample fixed it.
        MoveActiveMarker(0, !found);
    } else {
        m.x = found ? (secondToo ? Lower(sample) : sample[kSlotPosition]) : m_parts.display.GetMinShownPosition();
        MoveActiveMarker(0, !found);
        if (m.x < v.xMin) {
            v.xMax = v.xMax - v.xMin + m.x;
            v.xMin = m.x;
        }
    }
}

void DataMarkers::FinishStep() {
    LiveView& v = Window();
    if (v.yAutoScale) m_parts.display.AutoScaleY();
    if (v.yyAutoScale && !m_parts.run.HasEventMarkerData()) m_parts.display.AutoScaleYY();
    // Snapping looks up the marker's file and live samples again at the x the step arrived at.
    UpdateVisibleWindow(true, true);
    m_parts.display.RedrawGraph();
    m_parts.graph.RedrawAll();
}

RunSampleRef DataMarkers::FindRunNodeAtMainMarker() {
    if (FileAt(0) || m_page.IsCompareMode()) return {};
    DataMarker* m = GetActiveMarker();
    const double b = m ? m->x : 0.0;
    const RunSampleRef own = m ? m->runNode : RunSampleRef{};
    RunSampleRef result;
    m_parts.intake.RunList().ReadLocked([&](const RunSampleList& list) {
        const size_t n = list.Count();
        // The empty list must be ruled out first, since n - 1 would wrap. A marker beyond the last
        // sample's upper end has no live sample.
        if (n == 0 || b > Upper(list.At(n - 1))) return;
        std::optional<size_t> hit;
        // The search runs from the newest sample back, so where a position was passed more than
        // once the latest pass is found.
        for (size_t cur = n - 1; cur > 0 && !hit; --cur) {
            const SampleRecord& c = list.At(cur);
            const SampleRecord& p = list.At(cur - 1);
            const double lo = Lower(c), hi = Upper(c), plo = Lower(p), phi = Upper(p);
            if (lo <= b && b <= hi) hit = cur;
            else if (phi <= b && b <= lo) hit = lo - b > b - phi ? cur - 1 : cur;
            else if (plo <= b && b <= phi) hit = cur - 1;
        }
        if (!hit) return;
        result = list.RefAt(*hit);
        // The marker's own sample wins when it is at least as near.
        if (std::optional<size_t> mine = list.IndexOf(own)) {
            const SampleRecord& o = list.At(*mine);
            const SampleRecord& f = list.At(*hit);
            const double d1 = std::fabs(b - o[kSlotPosition]), d2 = std::fabs(b - o[kSlotPosition2]);
            const double f1 = std::fabs(b - f[kSlotPosition]), f2 = std::fabs(b - f[kSlotPosition2]);
            // One of the marker's own positions must be at least as near as both of the found
            // sample's. This keeps the marker on its pass through the data: at 10, its own 10.1
            // and 12 win over 9.8 and 10.2.
            if ((f1 >= d1 && f2 >= d1) || (f1 >= d2 && f2 >= d2)) result = own;
        }
    });
    return result;
}

// ------------------------------------------------------------ stepping through data sets

bool DataMarkers::StepInDataSet(const DataSet& set, int slot, double shift, int steps, bool move) {
    // The active marker is used unchecked here, so callers must make sure there is one, as
    // MoveActiveMarker does.
    DataMarker* m = GetActiveMarker();
    const NodeRef node = set.FindNodeAtPosition(m->x - shift);
    if (!node) return false;
    const bool secondToo = !m_parts.run.HasEventMarkerData() && HasSecondPosition(set);
    const auto& nodes = set.Nodes();
    int i = set.GetNodeIndex(node);
    const int last = int(nodes.size()) - 1;
    const double here = SetX(set, i, steps > 0, secondToo);
    const bool snapOnly = (steps == 1 && m->x > here) || (steps == -1 && m->x < here);
    if (!snapOnly) {
        // Samples at one place count as one step; the walk stops at the set's ends.
        for (int k = 0; k < std::abs(steps); ++k) {
            // In positions 5, 5, 5, 6 one step right from the first sample leads straight to the
            // fourth.
            int j = i;
            if (steps > 0) {
                while (j < last && SamePlace(nodes[size_t(j)].sample, nodes[size_t(i)].sample, secondToo)) ++j;
            } else {
                while (j > 0 && SamePlace(nodes[size_t(j)].sample, nodes[size_t(i)].sample, secondToo)) --j;
            }
            // The end was reached without finding another place, so the node before the search is
            // kept.
            if (SamePlace(nodes[size_t(j)].sample, nodes[size_t(i)].sample, secondToo)) break;
            i = j;
        }
    }
    // The overlay comes with slot -1: stepping in it moves the marker but leaves its file sample
    // as it was.
    if (slot >= 0) {
        m->fileSlot = slot;
        m->fileNode = i;
    }
    if (move) m->x = SetX(set, i, steps >= 0, secondToo);
    return true;
}

void DataMarkers::MoveActiveMarker(int steps, bool move) {
    DataMarker* m = GetActiveMarker();
    if (!m) return;
    LiveView& v = Window();
    // Overlay, opened file and compared files are tried in this order, and the first with a node
    // at the marker takes the step; the others are not asked.
    bool inData = false;
    if (const DataSet* overlay = m_page.GetOverlayDataSet())
        inData = StepInDataSet(*overlay, -1, overlay->GetXShift(), steps, move);
    if (!inData) {
        if (const DataSet* file = FileAt(0)) inData = StepInDataSet(*file, 0, file->GetXShift(), steps, move);
    }
    if (!inData) {
        // Compared sets from the one that starts first.
        std::vector<int> compared;
        for (int slot = 1; slot <= 4; ++slot)
            if (FileAt(slot) && FileAt(slot)->GetNodeCount() > 0) compared.push_back(slot);
        // The stable sort keeps slot order among sets that start at the same position.
        std::stable_sort(compared.begin(), compared.end(),
                         [&](int a, int b) { return FileAt(a)->GetFirstPosition() < FileAt(b)->GetFirstPosition(); });
        for (int slot : compared) {
            if (StepInDataSet(*FileAt(slot), slot, FileAt(slot)->GetXShift(), steps, move)) {
                inData = true;
                break;
            }
        }
    }
    if (!inData && steps != 0) {
        // Outside the data: one hundredth of the window per step, never
        // beyond what is shown.
        const double span = v.xMax - v.xMin;
        const double lo = m_parts.display.GetMinShownPosition(), hi = m_parts.display.GetMaxShownPosition();
        // In a window 200 wide, four steps left move the marker by 8.
        m->x += steps * 0.01 * span;
        if (lo <= hi) {
            if (m->x <= lo) {
                m->x = lo;
                // At the edge of what is shown the marker stands on no particular sample, so its
                // old references are dropped.
                m->runNode = {};
                m->fileNode = m->fileSlot = -1;
            } else if (m->x >= hi) {
                m->x = hi;
                m->runNode = {};
                m->fileNode = m->fileSlot = -1;
                if (m->x > v.xMax) {
                    v.xMax = m->x;
                    v.xMin = m->x - span;
                }
            }
        }
        if (m->x < v.xMin) {
            v.xMin = m->x;
            v.xMax = v.xMin + span;
        }
    }
    if (v.yAutoScale) m_parts.display.AutoScaleY();
    if (v.yyAutoScale && !m_parts.run.HasEventMarkerData()) m_parts.display.AutoScaleYY();
    // Snapping stays off so that the samples chosen above are not replaced by a fresh lookup.
    UpdateVisibleWindow(true, false);
    m_parts.display.RedrawGraph();
}

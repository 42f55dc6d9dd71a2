/*
 * Runs a page of control rows and the frames drawn around controls. Widgets, rows and frame lists
 * belong to the GUI thread; the tick thread only flips the atomic blink phase and posts a repaint,
 * and the repaint rectangle is guarded by a mutex. Painting then reads the phase to choose the
 * frame colour. The tick thread uses the page itself, so it must be joined before the page is
 * destroyed.
 */
#include "shell/ui_dlg.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "platform/gdi_style.h"
#include "shell/ui_clock.h"

namespace {
constexpr uint32_t kTickMs = 1000;
constexpr uint32_t kSleepStepMs = 50;
}  // namespace

CUIDlg::CUIDlg(int templateId, int rowCount, QWidget* parent)
    : FSDialog(templateId, parent), m_rowCount(std::clamp(rowCount, 0, kMaxRows)) {
    for (int i = 0; i < m_rowCount; ++i) m_rows[i] = std::make_unique<ControlRow>();
}

CUIDlg::~CUIDlg() {
    m_post.Revoke();
    StopBlinkThread();
    ClearFrames();
}

// Takes the first empty slot; a QPointer is also empty once its widget is deleted, so such a slot
// is used again. False for a bad row or when no slot is free.
bool CUIDlg::AddRowControl(int row, QWidget* control) {
    if (row < 0 || row >= m_rowCount) return false;
    for (auto& slot : m_rows[row]->controls) {
        if (!slot) {
            slot = control;
            return true;
        }
    }
    return false;
}

void CUIDlg::UnlockRow(int row) {
    if (row >= 0 && row < m_rowCount) m_rows[row]->locked = 0;
}

void CUIDlg::LockRow(int row) {
    if (row >= 0 && row < m_rowCount) m_rows[row]->locked = 1;
}

void CUIDlg::AddSteadyFrame(QWidget* control) {
    m_steady.emplace_back(control);
    update();
}

void CUIDlg::AddBlinkingFrame(QWidget* control) {
    m_blinking.emplace_back(control);
    StartBlinkTick();
}

void CUIDlg::StartBlinkTick() {
    if (m_tickRunning.load()) return;
    // A thread that has finished still has to be joined: assigning to a joinable std::thread ends
    // the program.
    if (m_tickThread.joinable()) m_tickThread.join();
    // Both flags are set before the thread starts, so it cannot see an old stop request and a
    // second call finds it running.
    m_tickRunning = true;
    m_tickStop = false;
    m_tickThread = std::thread([this] { BlinkThreadProc(); });
}

void CUIDlg::ClearFrames() {
    m_blinking.clear();
    m_steady.clear();
}

// Must not be called from OnBlink, because the tick thread would then join itself.
void CUIDlg::StopBlinkThread() {
    m_tickStop = true;
    // The tick sleeps in 50 ms steps and looks at the stop flag after each,
    // so the join waits at most one step plus the page's own blink work.
    if (m_tickThread.joinable()) m_tickThread.join();
    m_tickRunning = false;
}

void CUIDlg::StopBlinkingAndClearFrames() {
    StopBlinkThread();
    ClearFrames();
}

void CUIDlg::OnShowWindow(bool show, int status) { FSDialog::OnShowWindow(show, status); }

void CUIDlg::BlinkThreadProc() {
    // Ticks keep a one-second grid from the start: a late tick does not
    // shift the ones after it.
    uint32_t next = shell::UiTimeMs() + kTickMs;
    while (!m_tickStop.load()) {
        for (;;) {
            const uint32_t now = shell::UiTimeMs();
            // Unsigned distance: also right across a wrap of the clock.
            if (static_cast<uint32_t>(next - now) == 0 || static_cast<uint32_t>(next - now) > kTickMs) break;
            if (m_tickStop.load()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(kSleepStepMs));
        }
        // The inner loop also ends on a stop request, so this second look keeps OnBlink from
        // running after it.
        if (m_tickStop.load()) break;
        next += kTickMs;
        OnBlink();
    }
    m_tickRunning = false;
}

void CUIDlg::OnBlink() {
    m_blinkPhase = !m_blinkPhase.load();
    // Widgets may be updated only on the GUI thread. The rectangle is read when the posted call
    // runs, so it is the latest one set.
    Poster().Post([this] {
        if (auto rect = BlinkRect()) update(*rect);
        else update();
    });
}

std::optional<QRect> CUIDlg::BlinkRect() const {
    std::lock_guard<std::mutex> lock(m_blinkRectMutex);
    return m_blinkRect;
}

QRect CUIDlg::ClientRectOf(const QWidget* control) const {
    return QRect(control->mapTo(this, QPoint(0, 0)), control->size());
}

void CUIDlg::SetBlinkControl(QWidget* control) {
    std::lock_guard<std::mutex> lock(m_blinkRectMutex);
    // Stores a snapshot of the control's place; after the control moves, this must be called
    // again. The margin has room for the frame, which is drawn outside the control.
    if (control) m_blinkRect = ClientRectOf(control).adjusted(-30, -30, 30, 30);
    else m_blinkRect.reset();
}

// A bad or locked row returns before anything changes, so the row enabled until then stays
// enabled.
bool CUIDlg::ActivateRow(int row) {
    if (row < 0 || row >= m_rowCount || m_rows[row]->locked) return false;
    for (int r = 0; r < m_rowCount; ++r) {
        if (r == row) continue;
        for (auto& control : m_rows[r]->controls) {
            if (!control) break;
            control->setEnabled(false);
        }
    }
    for (auto& control : m_rows[row]->controls) {
        if (!control) break;
        control->setEnabled(true);
    }
    return true;
}

void CUIDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const int y = static_cast<int>(event->position().y());
        bool done = false;
        for (int r = 0; r < m_rowCount && !done; ++r) {
            for (auto& control : m_rows[r]->controls) {
                if (!control) continue;
                const QRect rect = ClientRectOf(control);
                // Only the height of the click counts: the first row with a control ending at or
                // below it wins. With controls spanning 10 to 40 and 50 to 80, a click at 45 picks
                // the second row, so rows must be filled from top to bottom.
                if (rect.top() + rect.height() >= y) {
                    ActivateRow(r);
                    // Set even when ActivateRow refuses, so a click beside a locked row does not
                    // fall through to the next one.
                    done = true;
                    break;
                }
            }
        }
    }
    FSDialog::mousePressEvent(event);
}

void CUIDlg::DrawFrame(QPainter& painter, const QWidget* control) {
    const QRect r = ClientRectOf(control);
    // The line runs 5 pixels outside the control at the sides and 3 above and below: a control at
    // 100, 50 of size 80 x 20 gets the corners 95, 47 and 184, 72.
    const int left = r.left() - 5, top = r.top() - 3;
    const int right = r.left() + r.width() + 4, bottom = r.top() + r.height() + 2;
    const QPoint points[] = {{left, top}, {left, bottom}, {right, bottom}, {right, top}, {left, top}};
    painter.drawPolyline(points, 5);
}

void CUIDlg::PaintPage(QPainter& painter) {
    const QColor red = platform::ToQColor(platform::Rgb(255, 0, 0));
    const QColor magenta = platform::ToQColor(platform::Rgb(255, 0, 255));
    const QColor face = palette().color(QPalette::Button);
    // In the off phase the frame is painted in the button colour, which hides it on a page of that
    // colour.
    painter.setPen(QPen(m_blinkPhase.load() ? red : face, 3));
    for (const auto& control : m_blinking)
        if (control) DrawFrame(painter, control);
    painter.setPen(QPen(magenta, 3));
    for (const auto& control : m_steady)
        if (control) DrawFrame(painter, control);
}

void CUIDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintPage(painter);
}

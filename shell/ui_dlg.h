#pragma once
// Base of the two LED Setup pages: rows of controls of which one at a time
// is enabled, a click on the empty page area that enables the row beside it,
// steady magenta and blinking red frames around controls, and the one-second
// tick thread that drives the blinking.
#include <QPointer>
#include <QRect>
#include <array>
#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/gui_post.h"
#include "shell/fs_dialog.h"

class QPainter;

struct ControlRow {
    static constexpr int kMaxControls = 99;
    std::array<QPointer<QWidget>, kMaxControls> controls;
    uint8_t locked = 0;
};

class CUIDlg : public FSDialog {
    Q_OBJECT
public:
    static constexpr int kMaxRows = 5;

    CUIDlg(int templateId, int rowCount, QWidget* parent);
    // Stops the tick thread. A page that overrides OnBlink stops it in its
    // own destructor first (StopBlinkThread), so no tick reaches a page
    // that is half gone.
    ~CUIDlg() override;

    bool AddRowControl(int row, QWidget* control);
    void UnlockRow(int row);
    void AddSteadyFrame(QWidget* control);
    void AddBlinkingFrame(QWidget* control);
    // Starts the one-second tick when it is not running (also without a
    // blinking frame, for a page whose own contents blink).
    void StartBlinkTick();
    void ClearFrames();
    void StopBlinkThread();
    void StopBlinkingAndClearFrames();

    void OnShowWindow(bool show, int status) override;

    // Called on the tick thread once a second. The default toggles the blink
    // phase and repaints the blink rectangle on the GUI thread.
    virtual void OnBlink();
    virtual bool ActivateRow(int row);
    // With a control: repaint only around it (30 pixels on every side) at
    // each tick; with null: the whole page.
    virtual void SetBlinkControl(QWidget* control);
    virtual void PaintPage(QPainter& painter);

    bool IsBlinkThreadRunning() const { return m_tickRunning.load(); }
    bool BlinkPhase() const { return m_blinkPhase.load(); }
    std::optional<QRect> BlinkRect() const;
    int RowCount() const { return m_rowCount; }
    // Locks a row so that it cannot be activated.
    void LockRow(int row);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    platform::GuiPoster Poster() const { return m_post.Poster(); }

private:
    void BlinkThreadProc();
    QRect ClientRectOf(const QWidget* control) const;
    void DrawFrame(QPainter& painter, const QWidget* control);

    std::atomic<bool> m_tickRunning{false};
    std::atomic<bool> m_tickStop{false};
    mutable std::mutex m_blinkRectMutex;
    std::optional<QRect> m_blinkRect;
    std::atomic<bool> m_blinkPhase{false};
    std::list<QPointer<QWidget>> m_blinking;
    std::list<QPointer<QWidget>> m_steady;
    std::array<std::unique_ptr<ControlRow>, kMaxRows> m_rows;
    int m_rowCount;
    std::thread m_tickThread;
    platform::GuiPostGuard m_post{this};
};

#pragma once
// The common part of the three adjustment panels of compared data sets: a
// small child window of the GRAPH page with a title and one row per data set
// (value, "-", "+", RESET). A press on "+" or "-" changes the row's value at
// once; while the left mouse button stays down the panel keeps posting a
// repeat to itself and changes the value again every 500 ms. The panel never
// owns its data sets. GUI thread only.
#include <QFrame>
#include <QTimer>
#include <array>
#include <cstdint>
#include <string>

class AdjustmentPanelHost;
class DataSet;
class QLabel;
class QPushButton;

class AdjustmentPanel : public QFrame {
    Q_OBJECT
public:
    static constexpr int kRows = 4;
    static constexpr uint32_t kRepeatMs = 500;
    static constexpr uint32_t kQuickPressMs = 150;
    // How often a held button is polled while the repeat runs.
    static constexpr int kPollMs = 25;

    ~AdjustmentPanel() override;

    // Buttons: +1..+4 the "+" of row 0..3, -1..-4 the "-"; 0 none.
    // A press at time now (ms); false when the row has no data set.
    bool Press(int button, uint32_t now);
    // One repeat step of the held button at time now: acts when more than
    // 500 ms passed since the last step. False when nothing changed.
    bool Repeat(uint32_t now);
    // The row's RESET.
    void ResetRow(int row);
    int HeldButton() const { return m_heldButton; }
    // A held button is being polled for its repeat.
    bool IsRepeating() const { return m_repeatTimer.isActive(); }
    void StopRepeat() { m_repeatTimer.stop(); }
    // Texts as shown (tests and printing).
    std::string ValueText(int row) const;
    std::string Title() const;
    bool RowShown(int row) const;
    bool RowButtonsShown(int row) const;
    // The row's value field in panel coordinates (empty when hidden).
    QRect RowRect(int row) const;
    DataSet* RowDataSet(int row) const { return row >= 0 && row < kRows ? m_dataSets[static_cast<size_t>(row)] : nullptr; }
    QPushButton* Button(int button) const;
    // Rows shown or hidden by their data sets, values from them.
    void Refresh();
    // The buttons and values sized to their fonts as they stand now (the
    // page's window sizes rescale every child's font).
    void FitToFont();

protected:
    AdjustmentPanel(QWidget* page, const std::array<DataSet*, kRows>& dataSets, AdjustmentPanelHost& host,
                    const std::string& title, const std::string& subtitle, bool valueColumn,
                    const char* widestValue);

    // The row's value as stored in its data set.
    virtual double StoredValue(const DataSet& set) const = 0;
    // The new value of a press (x: the stored value).
    virtual double PressValue(int button, double x, uint32_t now) = 0;
    // The new value of a repeat from the shown text; false when it does not parse.
    virtual bool RepeatValue(int button, const std::string& shown, double& out) = 0;
    virtual void Store(DataSet& set, double value) = 0;
    virtual std::string FormatPress(double value) const = 0;
    virtual std::string FormatRepeat(double value) const { return FormatPress(value); }
    virtual std::string FormatShown(double value) const { return FormatPress(value); }
    virtual void ResetValue(DataSet& set, int row) = 0;
    // Row 0's buttons (the compare window's X reference has none).
    virtual bool RowHasButtons(int row) const { return true; }

    void SetTitleText(const std::string& text);
    void SetValueText(int row, const std::string& text);
    QLabel* ValueColumnHeader() const { return m_valueHeader; }
    QLabel* ValueReadout(int row) const { return m_readouts[static_cast<size_t>(row)]; }
    void Changed();
    AdjustmentPanelHost& Host() const { return m_host; }
    uint32_t LastPressTime() const { return m_lastPressTime; }
    // The left mouse button's state (the repeat polls it).
    virtual bool IsLeftButtonDown() const;

    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void OnButtonPressed(int button);
    void OnAutoRepeat();
    void ResetButtonStyles();
    static int RowOf(int button) { return (button > 0 ? button : -button) - 1; }

    std::array<DataSet*, kRows> m_dataSets{};
    AdjustmentPanelHost& m_host;
    uint32_t m_lastPressTime = 0;
    int m_heldButton = 0;
    QLabel* m_title = nullptr;
    QLabel* m_valueHeader = nullptr;
    std::array<QLabel*, kRows> m_values{};
    std::array<QLabel*, kRows> m_readouts{};
    std::array<QPushButton*, kRows> m_minus{};
    std::array<QPushButton*, kRows> m_plus{};
    std::array<QPushButton*, kRows> m_reset{};
    std::string m_widestValue;
    QTimer m_repeatTimer;
};

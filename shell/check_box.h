#pragma once
// Large skinned check box. It takes over an existing check-box control of a
// dialog: draws the box from a six-cell skin (checked, unchecked, their
// pressed and disabled looks) with the label beside it, and handles mouse and
// space-bar input itself. The control still sends its clicked() signal once
// per toggle, and its checked state follows the drawn one.
#include <QColor>
#include <QFont>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <cstdint>
#include <string>

class QAbstractButton;
class QWidget;

enum CheckBoxState : int {
    kCheckBoxChecked = 0,
    kCheckBoxUnchecked = 1,
    kCheckBoxCheckedPressed = 2,
    kCheckBoxUncheckedPressed = 3,
    kCheckBoxCheckedDisabled = 4,
    kCheckBoxUncheckedDisabled = 5,
};

class CCheckBox : public QObject {
    Q_OBJECT
public:
    static constexpr int kSkinId = 179;
    static constexpr int kCellSize = 26;

    // label: shorter than 63 characters is kept; longer or null leaves it empty.
    CCheckBox(int skinId, int cellSize, const char* label);
    ~CCheckBox() override;

    // Takes over the child of parent with that control id. Without the skin
    // the control is left as a plain check box.
    void Attach(int controlId, QWidget* parent);

    void SetCheck(int value);
    bool GetCheck() const { return m_checked != 0; }
    void SetState(CheckBoxState state);
    CheckBoxState GetState() const { return m_state; }
    void SetLabel(const char* text);
    const std::string& Label() const { return m_label; }
    void Show();
    void Hide();
    bool IsVisible() const;
    bool IsAttached() const { return m_attached; }
    bool IsDisabled() const { return m_disabled != 0; }
    void MarkForRebuild() { m_rebuild = 1; }
    QAbstractButton* Control() const { return m_control; }
    // Where the label is drawn in the control at its current size, and in
    // which font (layout checks measure the label against it).
    QRect LabelRect() const;
    const QFont& LabelFont() const { return m_labelFont; }
    // The skinned check box that took over a control, or null.
    static CCheckBox* Of(const QAbstractButton& control);

    // The skin image of a program bitmap id; null for an unknown id.
    static QImage LoadSkin(int skinId);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ChooseState();
    void ShowLook(bool checked, bool pressed);
    void ChangeState(CheckBoxState state);
    void BuildStateBitmaps();
    QRect TextRect(int width, int rowHeight) const;  // in a state bitmap
    void Paint();
    void Toggle();

    QPointer<QAbstractButton> m_control;
    uint8_t m_disabled = 0;
    uint8_t m_labelRight = 0;
    uint8_t m_checked = 0;
    CheckBoxState m_state = kCheckBoxUnchecked;
    int m_cellSize;
    int m_skinId;
    QColor m_background;
    QImage m_skin;
    QPixmap m_stateBitmaps[6];
    uint8_t m_hot = 0;
    uint8_t m_spaceDown = 0;
    uint8_t m_buttonDown = 0;
    QFont m_labelFont;
    std::string m_label;
    int m_rowHeight = 0;
    uint8_t m_rebuild = 1;
    bool m_attached = false;
    bool m_syncing = false;
};

// Owns one CCheckBox bound to a control id of a dialog.
class CheckBoxHolder {
public:
    CheckBoxHolder(int controlId, QWidget* dialog);
    ~CheckBoxHolder();
    CheckBoxHolder(const CheckBoxHolder&) = delete;
    CheckBoxHolder& operator=(const CheckBoxHolder&) = delete;

    bool GetCheck() const;
    void SetCheck(int value);
    void Show(bool show);
    QWidget* GetWnd() const;
    // The control's rectangle in screen coordinates; rect untouched without one.
    void GetScreenRect(QRect* rect) const;
    void MarkForRebuild();
    void SetLabel(const char* text);
    CCheckBox* Box() const { return m_box; }

private:
    CCheckBox* m_box = nullptr;
    QPointer<QWidget> m_dialog;
};

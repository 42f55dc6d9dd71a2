#pragma once
// The AUTO page's window: the selection rows, the three routine rows of step
// boxes with their box menu (delete, insert right, insert left) and arrows,
// and the navigation bar. It shows the page logic's fields (auto_page.h) and
// hands every change and button back to it.
#include <QLineEdit>
#include <QPointer>
#include <array>
#include <vector>

#include "workflow/leaving_page.h"
#include "workflow/auto_page.h"

class QCheckBox;
class QLabel;
class QToolButton;

// One step box of a routine row.
class CAirRinseEdit : public QLineEdit {
public:
    static constexpr int kMaxChars = 4;
    CAirRinseEdit(int rowId, QWidget* parent);
    int RowId() const { return m_rowId; }
    // Within 3 pixels of the border, point in this box's coordinates.
    bool IsNearBorder(const QPoint& point) const;

private:
    int m_rowId;
};

class CAutoDlg : public LeavingPage {
public:
    static constexpr int kTemplateId = 207;
    enum ControlId : int {
        kIdDescentEdit = 1662,
        kIdStartDelayEdit = 1736,
        kIdShowDialogCheck = 1743,
        kIdInstructions = 1769,
        kIdSaveChanges = 1661,
        kIdCheckA1 = 1673,
        kIdCheckA3 = 1674,
        kIdCheckG1 = 1675,
        kIdCheckC1 = 1676,
        kIdCheckA2 = 1677,
        kIdCheckR3 = 1678,
        kIdArrowDry = 1789,
        kIdArrowTest = 1790,
        kIdArrowBeforeRun = 1792,
    };
    static constexpr int kBoxWidth = 75;
    static constexpr int kBoxPitch = 83;
    static constexpr uint32_t kTypedInsertGapMs = 2000;

    CAutoDlg(PageContext& context, QWidget* parent = nullptr);
    ~CAutoDlg() override;

    AutoPage& Page() { return m_page; }
    // The boxes of a row (AutoPage::Row), in order.
    const std::vector<CAirRinseEdit*>& RowBoxes(int row) const { return m_boxes[static_cast<size_t>(row)]; }
    QCheckBox* Check(int id) const;
    QLineEdit* DescentEdit() const { return m_descent; }

    // The box menu's commands on a box.
    void DeleteBox(CAirRinseEdit* box);
    void InsertBox(CAirRinseEdit* box, bool right);
    // Opens the box menu beside the box.
    void ShowBoxMenu(CAirRinseEdit* box);

    void OnShowWindow(bool show, int status) override;
    void OnSize(int type, int cx, int cy) override;

    // Navigation bar.
    void OnNavSaveSettings() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void reject() override;
    // The close box: YES to the exit question ends the program.
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildTemplate();
    // The page's fields into the controls, and back.
    void ShowSettings();
    void ReadControls();
    void BuildRows();
    void LayOutRows();
    void Leave(int button) override;
    CAirRinseEdit* NewBox(int row, const QString& text);
    int RowOf(const CAirRinseEdit* box) const;
    int IndexOf(const CAirRinseEdit* box) const;
    void InsertBoxTyped(CAirRinseEdit* box, const QString& character);

    PageContext& m_context;
    AutoPage m_page;
    std::array<std::vector<CAirRinseEdit*>, 3> m_boxes;
    std::array<QToolButton*, 3> m_arrows{};
    std::array<QLabel*, 3> m_rowDescriptions{};
    QLineEdit* m_descent = nullptr;
    QLabel* m_instructions = nullptr;
    CNavButtons* m_bar = nullptr;
    uint32_t m_lastTypedInsert = 0;
    bool m_typedInsertDone = false;
    bool m_shown = false;
};

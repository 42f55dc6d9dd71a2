#pragma once
// "Select Debug Window": which packet debug window to open.
#include <QDialog>
#include <memory>

class QComboBox;

namespace instrument {

class CDebugDialog;
class VekDevice;

class CSelectDebugDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 184;
    static constexpr int kComboId = 1428;

    explicit CSelectDebugDlg(QWidget* parent);
    // 0 CMD0, 1 CMD1, 2 CMD2, 3 CMD3; -1 until OK.
    int Chosen() const { return m_chosen; }
    QComboBox* Combo() const { return m_combo; }
    void OnOK();

    // The chosen window, not yet shown: attached to device when comNumber
    // is 0 or less (the CMD3 window never attaches), else on its own link.
    // Null for a choice outside 0 to 3.
    static std::unique_ptr<CDebugDialog> CreateWindow(int choice, int comNumber, VekDevice* device,
                                                      QWidget* parent);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QComboBox* m_combo = nullptr;
    int m_chosen = -1;
};

}  // namespace instrument

#pragma once
// The data-marker dialogs of the GRAPH page: the marker menu that opens on
// the graph beside a marker line, the add-or-remove choice and the list of
// markers to remove. They keep no marker state: each action is a call of
// the page's markers (graphpage/markers/data_markers.h). GUI thread.
#include <QDialog>
#include <QFrame>

class DataMarkers;
class LiveAxis;
class QListWidget;
class QPushButton;
class QRadioButton;

// A caption-less child of the graph with four actions on one marker.
class CDataMarkersDlg : public QFrame {
    Q_OBJECT

public:
    enum ControlId : int { kIdDelete = 1393, kIdMakeMain = 1394, kIdMove = 1395, kIdAddNew = 1396 };

    CDataMarkersDlg(int markerIndex, DataMarkers& markers, QWidget* parent);
    int MarkerIndex() const { return m_markerIndex; }
    QPushButton* Button(int id) const;

    void OnBnClickedAddNewCursor();
    void OnBnClickedDeleteThisCursor();
    void OnBnClickedMakeMainCursor();
    void OnBnClickedMoveThisCursor();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The page deletes the menu once the action is done.
    void PostClose();

    DataMarkers& m_markers;
    int m_markerIndex;
    QPushButton* m_makeMain = nullptr;
    QPushButton* m_addNew = nullptr;
};

// "Add or Remove Data Marker": opens with "Add Data Marker" checked.
class CAddRemoveCursorDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kIdAdd = 1390;
    static constexpr int kIdRemove = 1391;

    explicit CAddRemoveCursorDlg(QWidget* parent);
    bool AddChosen() const { return m_addChosen; }
    int Choice() const { return m_choice; }
    QRadioButton* Radio(int index) const { return index == 0 ? m_add : m_remove; }
    void OnOK();

private:
    int m_choice = 0;
    bool m_addChosen = true;
    QRadioButton* m_add = nullptr;
    QRadioButton* m_remove = nullptr;
};

// "Remove Marker(s)": one line per marker; at least one marker must stay.
class CRemoveCursorDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kIdList = 1391;
    static constexpr int kIdRemove = 1392;

    // The list reads positions as the axis shows them.
    CRemoveCursorDlg(DataMarkers& markers, const LiveAxis& axis, QWidget* parent);
    QListWidget* List() const { return m_list; }
    QPushButton* RemoveButton() const { return m_removeButton; }

    void OnLbnSelchangeMarkerList();
    void OnBnClickedRemoveSelected();

protected:
    void showEvent(QShowEvent* event) override;

private:
    DataMarkers& m_markers;
    const LiveAxis& m_axis;
    QListWidget* m_list = nullptr;
    QPushButton* m_removeButton = nullptr;
};

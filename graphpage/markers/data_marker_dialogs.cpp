/*
 * Builds three marker dialogs in code and turns their buttons into calls on the page's
 * DataMarkers. Controls are placed in dialog units and carry their id in the "controlId" property.
 * What depends on the markers, such as enabled buttons and the list's rows, is set in showEvent,
 * so it is read afresh at each showing. The menu acts and then asks the markers to close it, while
 * the two QDialogs end through done() with an OK or Cancel code.
 */
#include "graphpage/markers/data_marker_dialogs.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <vector>

#include "graphpage/markers/data_markers.h"
#include "graphpage/plot/live_axis.h"
#include "platform/c_locale.h"
#include "platform/dialog_units.h"
#include "platform/modal.h"
#include "shell/big_message_box.h"

// ---------------------------------------------------------------- the marker menu

CDataMarkersDlg::CDataMarkersDlg(int markerIndex, DataMarkers& markers, QWidget* parent)
    : QFrame(parent), m_markers(markers), m_markerIndex(markerIndex) {
    setObjectName("marker_menu");
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    const platform::DialogUnits du;
    setFont(du.Font());
    // A little wider than the template: the captions fit the stand-in font.
    resize(du.Size(92, 70));
    struct Row {
        int id;
        const char* caption;
        int y;
        void (CDataMarkersDlg::*handler)();
    };
    const Row rows[] = {{kIdDelete, "DELETE THIS CURSOR", 1, &CDataMarkersDlg::OnBnClickedDeleteThisCursor},
                        {kIdMove, "MOVE THIS CURSOR", 19, &CDataMarkersDlg::OnBnClickedMoveThisCursor},
                        {kIdMakeMain, "MAKE MAIN CURSOR", 36, &CDataMarkersDlg::OnBnClickedMakeMainCursor},
                        {kIdAddNew, "ADD NEW CURSOR", 53, &CDataMarkersDlg::OnBnClickedAddNewCursor}};
    for (const Row& row : rows) {
        auto* button = new QPushButton(row.caption, this);
        button->setProperty("controlId", row.id);
        button->setAutoDefault(false);
        du.Place(*button, 2, row.y, 88, 14);
        // The handler is copied into the lambda because the rows array is gone once the
        // constructor returns.
        connect(button, &QPushButton::clicked, this, [this, h = row.handler] { (this->*h)(); });
        if (row.id == kIdMakeMain) m_makeMain = button;
        if (row.id == kIdAddNew) m_addNew = button;
    }
}

// Searches the child buttons by their property, so it finds what the constructor tagged; an
// unknown id gives null.
QPushButton* CDataMarkersDlg::Button(int id) const {
    for (QPushButton* b : findChildren<QPushButton*>())
        if (b->property("controlId").toInt() == id) return b;
    return nullptr;
}

void CDataMarkersDlg::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    const DataMarkers& markers = m_markers;
    m_addNew->setEnabled(markers.Count() < DataMarkers::kMaxMarkers);
    // The main marker cannot be made main again. If the index no longer names a marker, the button
    // keeps its earlier state.
    if (const DataMarker* m = markers.Marker(m_markerIndex)) m_makeMain->setEnabled(!m->isMain);
}

void CDataMarkersDlg::PostClose() {
    m_markers.PostCloseMarkerMenu();
}

void CDataMarkersDlg::OnBnClickedAddNewCursor() {
    m_markers.BeginPlaceDataMarker();
    PostClose();
}

void CDataMarkersDlg::OnBnClickedDeleteThisCursor() {
    // Takes no index: the marker deleted is the one DataMarkers holds as selected, so that
    // selection and m_markerIndex must name the same marker.
    m_markers.DeleteSelectedDataMarker();
    PostClose();
}

void CDataMarkersDlg::OnBnClickedMakeMainCursor() {
    m_markers.SetActiveDataMarker(m_markerIndex);
    PostClose();
}

void CDataMarkersDlg::OnBnClickedMoveThisCursor() {
    m_markers.SelectDataMarkerForMove(m_markerIndex);
    PostClose();
}

// ---------------------------------------------------------------- add or remove

CAddRemoveCursorDlg::CAddRemoveCursorDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Add or Remove Data Marker");
    setObjectName("add_remove_marker");
    const platform::DialogUnits du;
    du.ApplyToDialog(*this, 186, 90);
    m_add = new QRadioButton("Add Data Marker", this);
    m_add->setProperty("controlId", kIdAdd);
    du.Place(*m_add, 54, 12, 70, 10);
    m_remove = new QRadioButton("Remove Data Marker", this);
    m_remove->setProperty("controlId", kIdRemove);
    du.Place(*m_remove, 54, 32, 83, 10);
    // Both radio buttons share a parent, so Qt makes them exclusive and checking one unchecks the
    // other.
    m_add->setChecked(m_choice == 0);
    auto* ok = new QPushButton("OK", this);
    ok->setDefault(true);
    du.Place(*ok, 41, 69, 50, 14);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setAutoDefault(false);
    du.Place(*cancel, 99, 69, 50, 14);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(platform::kIdCancel); });
}

void CAddRemoveCursorDlg::OnOK() {
    // The choice is stored on OK alone: after Cancel, Choice() and AddChosen() still give the
    // earlier values, at first 0 and true.
    m_choice = m_remove->isChecked() ? 1 : 0;
    m_addChosen = m_choice == 0;
    done(platform::kIdOk);
}

// ---------------------------------------------------------------- remove markers

CRemoveCursorDlg::CRemoveCursorDlg(DataMarkers& markers, const LiveAxis& axis, QWidget* parent)
    : QDialog(parent), m_markers(markers), m_axis(axis) {
    setWindowTitle("Remove Marker(s)");
    setObjectName("remove_markers");
    const platform::DialogUnits du;
    du.ApplyToDialog(*this, 207, 142);
    auto* text = new QLabel("Select any marker(s) you wish to remove from the graphing window:", this);
    text->setWordWrap(true);
    du.Place(*text, 17, 11, 176, 18);
    m_list = new QListWidget(this);
    m_list->setProperty("controlId", kIdList);
    // In this mode a click toggles one row and leaves the others, so several markers can be picked
    // without a modifier key.
    m_list->setSelectionMode(QAbstractItemView::MultiSelection);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    du.Place(*m_list, 15, 35, 174, 69);
    m_removeButton = new QPushButton("REMOVE SELECTED MARKERS", this);
    m_removeButton->setProperty("controlId", kIdRemove);
    m_removeButton->setAutoDefault(false);
    du.Place(*m_removeButton, 16, 111, 138, 14);
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] { OnLbnSelchangeMarkerList(); });
    connect(m_removeButton, &QPushButton::clicked, this, [this] { OnBnClickedRemoveSelected(); });
}

void CRemoveCursorDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Emptied first, or a second showing would add the same markers again. Row i is filled from
    // marker i, which the removal relies on.
    m_list->clear();
    const DataMarkers& markers = m_markers;
    for (int i = 0; i < markers.Count(); ++i)
        m_list->addItem(QString::fromStdString(m_axis.MarkerListLine(markers.Marker(i)->x)));
    // Fresh rows start unselected; the selection handler enables the button again.
    m_removeButton->setEnabled(false);
}

void CRemoveCursorDlg::OnLbnSelchangeMarkerList() {
    m_removeButton->setEnabled(!m_list->selectedItems().isEmpty());
}

void CRemoveCursorDlg::OnBnClickedRemoveSelected() {
    const int n = m_list->count();
    std::vector<int> selected;
    for (int i = 0; i < n; ++i)
        if (m_list->item(i)->isSelected()) selected.push_back(i);
    // With three markers, two selected rows pass and three are refused. The dialog then stays open
    // with the selection intact, so the user can correct it.
    if (int(selected.size()) >= m_markers.Count()) {
        BigMessageBox("Error", "Must leave at least one marker in the graph. Please de-select at least one marker.",
                      MB_ICONERROR, this, 0);
        return;
    }
    // The selected rows serve as marker indices in ascending order, so the marker list must not
    // change its order while this dialog is open.
    m_markers.RemoveMarkers(selected);
    done(platform::kIdOk);
}

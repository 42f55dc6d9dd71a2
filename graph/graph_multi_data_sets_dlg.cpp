/*
 * Runs the picker for a multi-file comparison and leaves the result in public members for the
 * caller. Each showing loads file names, offsets and gains from the host page, and Add and Remove
 * then edit the list widget. The list is the master copy: names, captions and the file count are
 * brought back in line with it after a refill, a removal and at OK. Slot k of the parallel arrays
 * belongs to list row k, so code that changes the list has to keep the slots in step. OK goes
 * through accept and ValidateAndStore, and only a valid list closes the dialog.
 */
#include "graph/graph_multi_data_sets_dlg.h"

#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "data/data_set.h"
#include "platform/c_locale.h"
#include "platform/file_dialog_columns.h"
#include "platform/file_dialog_filter.h"
#include "platform/file_system.h"
#include "platform/modal.h"
#include "shell/big_message_box.h"
#include "shell/prefs_file.h"

namespace {

// GraphColor keeps red in the lowest byte, then green, then blue, so 0xFF8000 becomes red 0, green
// 128, blue 255. FromQColor packs the same order, and alpha is dropped both ways.
QColor ToQColor(GraphColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
GraphColor FromQColor(const QColor& c) {
    return static_cast<GraphColor>(c.red()) | (static_cast<GraphColor>(c.green()) << 8) |
           (static_cast<GraphColor>(c.blue()) << 16);
}

}  // namespace

// Builds the widgets only; file rows and colours are filled in by showEvent. The page is held by
// reference and is called throughout the dialog's use, so it has to outlive the dialog.
CGraphMultiDataSetsDlg::CGraphMultiDataSetsDlg(const std::string& startFolder, bool addOnShow,
                                               MultiDataSetsHost& page)
    : QDialog(page.DialogParent()), m_folder(startFolder), m_addOnShow(addOnShow), m_page(page) {
    setWindowTitle("Graph Multiple Data Sets");
    if (QWidget* parent = page.DialogParent()) setFont(parent->font());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Select between 2 and 4 text data files to compare at the same time:", this));
    layout->addWidget(new QLabel("Data Files:", this));
    auto* listRow = new QHBoxLayout;
    m_list = new QListWidget(this);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setMinimumWidth(fontMetrics().horizontalAdvance(QString(60, 'x')));
    m_list->setMinimumHeight(fontMetrics().height() * 5);
    listRow->addWidget(m_list, 1);
    auto* buttons = new QVBoxLayout;
    auto* add = new QPushButton("Add", this);
    m_remove = new QPushButton("Remove", this);
    m_remove->setEnabled(false);
    buttons->addWidget(add);
    buttons->addWidget(m_remove);
    buttons->addStretch();
    listRow->addLayout(buttons);
    layout->addLayout(listRow);
    m_plotCombo = new QComboBox(this);
    // The item order is the plot type number stored in the prefs, and kAbsorbanceA (2) indexes
    // into it, so inserting or reordering items changes what a stored number means.
    for (const char* item : {"Sample A", "Source A", "Absorbance A", "Fluorescence"}) m_plotCombo->addItem(item);
    m_plotCombo->hide();
    layout->addWidget(m_plotCombo);
    auto* rows = new QGridLayout;
    for (int i = 0; i < kMaxFiles; ++i) {
        const size_t k = static_cast<size_t>(i);
        m_swatches[k] = new QPushButton(this);
        m_swatches[k]->setFixedSize(fontMetrics().height() * 2, fontMetrics().height() + 4);
        m_swatches[k]->setFlat(true);
        m_swatches[k]->setAutoFillBackground(true);
        m_names[k] = new QLabel(QString("Filename #%1:").arg(i + 1), this);
        rows->addWidget(m_swatches[k], i, 0);
        rows->addWidget(m_names[k], i, 1);
        // The row number is captured by value, because the loop variable is gone by the time a
        // swatch is clicked.
        connect(m_swatches[k], &QPushButton::clicked, this, [this, i] { OnClickedSwatch(i); });
    }
    rows->setColumnStretch(1, 1);
    layout->addLayout(rows);
    auto* okCancel = new QHBoxLayout;
    okCancel->addStretch();
    auto* ok = new QPushButton("OK", this);
    auto* cancel = new QPushButton("Cancel", this);
    ok->setDefault(true);
    okCancel->addWidget(ok);
    okCancel->addWidget(cancel);
    layout->addLayout(okCancel);
    connect(add, &QPushButton::clicked, this, [this] { OnBnClickedAdd(); });
    connect(m_remove, &QPushButton::clicked, this, [this] { OnBnClickedRemove(); });
    connect(ok, &QPushButton::clicked, this, [this] { accept(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(m_list, &QListWidget::itemSelectionChanged, this,
            [this] { m_remove->setEnabled(!m_list->selectedItems().isEmpty()); });
}

void CGraphMultiDataSetsDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FillFromPage();
    // The chooser comes up once the dialog stands.
    if (m_addOnShow) QTimer::singleShot(0, this, [this] { OnBnClickedAdd(); });
}

// Resets every slot to neutral values (offset 0, gain 1, no name) before loading, so nothing from
// an earlier showing survives in a slot the page does not fill.
void CGraphMultiDataSetsDlg::FillFromPage() {
    PrefsFile prefs(m_folder);
    // Colours chosen at an earlier showing are not kept.
    for (int i = 0; i < kMaxFiles; ++i) m_colors[static_cast<size_t>(i)] = m_page.PaletteColor(i);
    int type = prefs.GetInt(prefs_keys::kMultiDataType);
    m_plotCombo->setCurrentIndex(type >= 0 && type < m_plotCombo->count() ? type : 0);
    m_fileCount = m_page.CompareFileCount();
    m_list->clear();
    m_xOffsets.fill(0.0);
    m_yOffsets.fill(0.0);
    m_yGains.fill(1.0);
    m_fileNames.fill(std::string());
    for (int i = 0; i < kMaxFiles; ++i) m_names[static_cast<size_t>(i)]->setText(QString("Filename #%1:").arg(i + 1));
    for (int i = 0; i < m_fileCount && i < kMaxFiles; ++i) {
        const std::string name = m_page.CompareFileName(i);
        if (name.empty()) continue;
        // The slot is the next free list row, not the page's index i. With page names "a", empty,
        // "c", the third file lands in slot 1, and its offsets and gain go there with it. When the
        // page has no data set for a name, the slot keeps offset 0 and gain 1.
        const size_t k = static_cast<size_t>(m_list->count());
        if (const DataSet* set = m_page.ComparedDataSet(i)) {
            m_xOffsets[k] = set->GetXOffset();
            m_yOffsets[k] = set->GetYOffset();
            m_yGains[k] = set->GetYGain();
        }
        m_list->addItem(QString::fromStdString(name));
        m_fileNames[k] = name;
        m_names[k]->setText(QString::fromStdString(name));
    }
    // The count is what the list holds: a compare that failed leaves names
    // behind that were never read, or none at all.
    m_fileCount = m_list->count();
    UpdateFileRows();
}

// Shows one swatch and caption per file and hides the rest. The count is clamped to 0..4 so that
// it can never ask for more rows than exist.
void CGraphMultiDataSetsDlg::UpdateFileRows() {
    const int n = std::max(0, std::min(m_fileCount, kMaxFiles));
    for (int i = 0; i < kMaxFiles; ++i) {
        m_swatches[static_cast<size_t>(i)]->setVisible(i < n);
        m_names[static_cast<size_t>(i)]->setVisible(i < n);
    }
    // The plot type is always Abs A.
    m_plotCombo->setCurrentIndex(kAbsorbanceA);
    m_plotCombo->hide();
    PaintSwatches();
    update();
}

// Colours all four swatches, hidden ones included, so a row that appears later already has its
// colour. The style sheet takes the colour as #rrggbb text, which QColor::name supplies.
void CGraphMultiDataSetsDlg::PaintSwatches() {
    for (int i = 0; i < kMaxFiles; ++i) {
        QPushButton* swatch = m_swatches[static_cast<size_t>(i)];
        QPalette palette = swatch->palette();
        palette.setColor(QPalette::Button, ToQColor(m_colors[static_cast<size_t>(i)]));
        palette.setColor(QPalette::Window, ToQColor(m_colors[static_cast<size_t>(i)]));
        swatch->setPalette(palette);
        swatch->setStyleSheet(QString("background-color: %1; border: 1px solid black;")
                                  .arg(ToQColor(m_colors[static_cast<size_t>(i)]).name()));
    }
}

// A cancelled chooser leaves the row's colour as it was. An accepted one changes only m_colors,
// and the prefs see it when ValidateAndStore runs.
void CGraphMultiDataSetsDlg::OnClickedSwatch(int file) {
    if (file < 0 || file >= kMaxFiles) return;
    QColorDialog chooser(ToQColor(m_colors[static_cast<size_t>(file)]), this);
    chooser.setOption(QColorDialog::DontUseNativeDialog);
    if (platform::RunModal(chooser) == QDialog::Accepted)
        m_colors[static_cast<size_t>(file)] = FromQColor(chooser.currentColor());
    PaintSwatches();
    update();
}

void CGraphMultiDataSetsDlg::OnBnClickedAdd() {
    // The chooser can be queued by showEvent through a zero timer, so the dialog may already be
    // closed when this runs.
    if (!isVisible()) return;  // closed before its chooser came up
    QFileDialog dialog(this, "Select Data Files", QString::fromStdString(m_page.ChooserFolder()));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    platform::ShowFileColumnsWhole(dialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilter(platform::ToQtFileDialogFilter(kFilter));
    dialog.setDefaultSuffix("csv");
    if (platform::RunModal(dialog) != QDialog::Accepted) return;
    std::vector<std::string> paths;
    for (const QString& p : dialog.selectedFiles()) paths.push_back(p.toStdString());
    if (paths.empty()) return;
    // The page is told once per accepted chooser, however many files were picked, and not at all
    // when it was cancelled.
    m_page.NoteDataFileChosen();
    AddPaths(paths);
}

// Takes paths in order until four files are held, and keeps those already added when the rest do
// not fit. With three files in the list and two new paths, the first becomes file 4 and the second
// brings up the error.
void CGraphMultiDataSetsDlg::AddPaths(const std::vector<std::string>& paths) {
    bool first = true;
    for (const std::string& path : paths) {
        if (m_fileCount >= kMaxFiles) {
            UpdateFileRows();
            ShowError("Can only choose up to 4 files.");
            return;
        }
        const size_t k = static_cast<size_t>(m_fileCount);
        ++m_fileCount;
        m_page.SetDataFileFolder(path);
        // Only the first path of a batch is saved as the last data folder, while SetDataFileFolder
        // is called for every path added.
        if (first) m_page.SaveLastDataFolder(path);
        first = false;
        m_fileNames[k] = path;
        m_names[k]->setText(QString::fromStdString(path));
        m_list->addItem(QString::fromStdString(path));
    }
    UpdateFileRows();
}

void CGraphMultiDataSetsDlg::OnBnClickedRemove() {
    // Runs from the last row up, since taking a row shifts the later ones down and a forward loop
    // would skip the neighbour. takeItem hands over ownership, so the item is deleted here.
    for (int i = m_list->count() - 1; i >= 0; --i)
        if (m_list->item(i)->isSelected()) delete m_list->takeItem(i);
    m_fileCount = m_list->count();
    // Names and captions are rebuilt from the remaining rows, which closes the gaps: removing row
    // 0 of three moves the other two paths to slots 0 and 1, and row 2 gets its placeholder
    // caption back.
    m_fileNames.fill(std::string());
    for (int i = 0; i < kMaxFiles; ++i) m_names[static_cast<size_t>(i)]->setText(QString("Filename #%1:").arg(i + 1));
    for (int i = 0; i < m_list->count() && i < kMaxFiles; ++i) {
        m_fileNames[static_cast<size_t>(i)] = m_list->item(i)->text().toStdString();
        m_names[static_cast<size_t>(i)]->setText(m_list->item(i)->text());
    }
    m_remove->setEnabled(false);
    UpdateFileRows();
}

void CGraphMultiDataSetsDlg::ShowError(const std::string& text) { BigMessageBox("Error", text, MB_ICONERROR, this, 0); }

// Colours and plot type are passed to the prefs before the file count is checked, so a refusal for
// too few files comes after those calls. The page's compare count is set only once every check has
// passed.
bool CGraphMultiDataSetsDlg::ValidateAndStore() {
    PrefsFile prefs(m_folder);
    for (int i = 0; i < kMaxFiles; ++i)
        prefs.SetInt(prefs_keys::kPrefs, prefs_keys::MultiColorName(i + 1),
                     static_cast<int>(m_colors[static_cast<size_t>(i)]));
    m_plotType = m_plotCombo->currentIndex();
    if (m_plotType < 0) {
        ShowError("Error, must choose a plot type.");
        return false;
    }
    prefs.SetInt(prefs_keys::kMultiDataType, m_plotType);
    m_fileCount = m_list->count();
    if (m_fileCount < 2) {
        ShowError("Must select at least 2 data files.");
        return false;
    }
    // AddPaths and FillFromPage both stop at four, but FileList exposes the widget to callers.
    // This check also keeps the copy loop below inside m_fileNames.
    if (m_fileCount > kMaxFiles) {
        ShowError("Can not have any more than 4 data files.");
        return false;
    }
    m_page.SetCompareFileCount(m_fileCount);
    for (int i = 0; i < m_fileCount; ++i) m_fileNames[static_cast<size_t>(i)] = m_list->item(i)->text().toStdString();
    return true;
}

std::string CGraphMultiDataSetsDlg::RowCaption(int row) const {
    return row >= 0 && row < kMaxFiles ? m_names[static_cast<size_t>(row)]->text().toStdString() : std::string();
}

// isHidden reports the flag that UpdateFileRows sets on the label itself, so the answer does not
// depend on the dialog being on screen, as isVisible would.
bool CGraphMultiDataSetsDlg::RowShown(int row) const {
    return row >= 0 && row < kMaxFiles && !m_names[static_cast<size_t>(row)]->isHidden();
}

void CGraphMultiDataSetsDlg::accept() {
    if (ValidateAndStore()) QDialog::accept();
}

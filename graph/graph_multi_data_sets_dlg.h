#pragma once
// "Graph Multiple Data Sets": the user picks two to four data files to
// compare, each with a colour. The dialog only collects paths, colours and
// the plot type (kept in prefs.cfg); the caller builds the comparison from
// its members after OK. Every showing refills it from the page. GUI thread.
#include <QDialog>
#include <array>
#include <string>
#include <vector>

#include "graph/graph_series.h"

class DataSet;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

// What the dialog asks of the page that opens it.
class MultiDataSetsHost {
public:
    virtual ~MultiDataSetsHost() = default;
    virtual QWidget* DialogParent() = 0;
    virtual GraphColor PaletteColor(int index) const = 0;
    // The files this page compares (or compared last) and their data sets.
    virtual int CompareFileCount() const = 0;
    virtual std::string CompareFileName(int i) const = 0;  // empty when none
    virtual const DataSet* ComparedDataSet(int i) const = 0;
    virtual void SetCompareFileCount(int count) = 0;
    // Where the file chooser starts.
    virtual std::string ChooserFolder() const = 0;
    virtual void NoteDataFileChosen() = 0;
    virtual void SetDataFileFolder(const std::string& path) = 0;
    virtual void SaveLastDataFolder(const std::string& path) = 0;
};

class CGraphMultiDataSetsDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxFiles = 4;
    static constexpr int kAbsorbanceA = 2;
    static constexpr const char* kFilter = "CSV Text Files (*.csv)|*.csv|Text Files (*.txt)|*.txt|All Files (*.*)|*.*||";

    CGraphMultiDataSetsDlg(const std::string& startFolder, bool addOnShow, MultiDataSetsHost& page);

    // What the caller reads after OK.
    std::array<std::string, kMaxFiles> m_fileNames;
    int m_fileCount = 0;
    std::array<GraphColor, kMaxFiles> m_colors{};
    int m_plotType = kAbsorbanceA;
    std::array<double, kMaxFiles> m_xOffsets{};
    std::array<double, kMaxFiles> m_yOffsets{};
    std::array<double, kMaxFiles> m_yGains{1.0, 1.0, 1.0, 1.0};

    void FillFromPage();
    // Appends the paths as the next files (at most four in all).
    void AddPaths(const std::vector<std::string>& paths);
    void OnBnClickedAdd();
    void OnBnClickedRemove();
    void OnClickedSwatch(int file);
    // False (with the message) when the list does not hold 2..4 files.
    bool ValidateAndStore();
    QListWidget* FileList() const { return m_list; }
    // The chooser comes up as soon as the dialog shows (Add File(s)).
    bool AddsOnShow() const { return m_addOnShow; }
    QPushButton* RemoveButton() const { return m_remove; }
    // Row caption ("Filename #1:" or the file's path) and whether it shows.
    std::string RowCaption(int row) const;
    bool RowShown(int row) const;

    // OK: stays open (with the message) unless ValidateAndStore passes.
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void UpdateFileRows();
    void ShowError(const std::string& text);
    void PaintSwatches();

    std::string m_folder;
    bool m_addOnShow;
    MultiDataSetsHost& m_page;
    QListWidget* m_list = nullptr;
    QComboBox* m_plotCombo = nullptr;
    QPushButton* m_remove = nullptr;
    std::array<QPushButton*, kMaxFiles> m_swatches{};
    std::array<QLabel*, kMaxFiles> m_names{};
};

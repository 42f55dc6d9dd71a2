#pragma once
// File | Export Data Sets: writes the data sets on show into one new Nivora
// export file (the form built from data sets and their own data files).
#include <array>
#include <optional>
#include <string>

class DataSet;

// What the command needs of the page that runs it (the GRAPH page or its
// Compare Data Sets twin); the page shows the dialogs.
class DataExportHost {
public:
    virtual ~DataExportHost() = default;
    virtual bool IsCompareMode() const = 0;
    // Data-file slot 0 is the opened file, 1..4 the compared files; null when empty.
    virtual DataSet* GetDataFile(int slot) const = 0;
    // The overlay's data set, or null.
    virtual DataSet* GetOverlayDataSet() const = 0;
    // A save-file dialog (hide read-only, overwrite prompt); nothing on cancel.
    virtual std::optional<std::string> AskSavePath(const char* defaultExtension, const char* filter) = 0;
    // A program-wide message box: type 16 error, 64 information.
    virtual void ShowMessage(const std::string& caption, const std::string& text, int type) = 0;
    virtual void SetWaitCursor(bool on) = 0;
};

class DataExporter {
public:
    static constexpr const char* kFilter = "CSV Text Files (*.csv)|*.csv|Text Files (*.txt)|*.txt|All Files (*.*)|*.*||";
    static constexpr const char* kDefaultExtension = "*.csv";

    explicit DataExporter(DataExportHost* owner) : m_owner(owner) {}

    // The whole command: dialog, choice of data sets, write, messages.
    void Export();
    // Writes the chosen data sets to path (replacing it atomically); shows its
    // own error message and returns false on failure.
    bool WriteExportFile(const std::string& path);
    // Chooses the data sets to export (tests and the command).
    void SetDataSets(const std::array<DataSet*, 4>& sets, int count);
    // The text WriteExportFile writes (memory line ends).
    std::string Render() const;

private:
    DataExportHost* m_owner = nullptr;
    std::array<DataSet*, 4> m_sets{};
    int m_count = 0;
};

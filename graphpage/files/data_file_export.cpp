// File | Export Data Sets on the GRAPH page and in a Compare Data Sets window.
#include <QApplication>
#include <QCursor>
#include <functional>
#include <optional>
#include <string>

#include "data/data_exporter.h"
#include "graphpage/files/data_file_viewer.h"
#include "graphpage/files/data_file_viewer_host.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/run_state.h"
#include "shell/big_message_box.h"
#include "shell/log_key_press.h"

namespace {

// Lends the page to a DataExporter for one export: the menu handler builds this host on the stack,
// and the exporter calls back through it for data sets, a save path, messages and the wait cursor.
// Its references and the captured viewer need only outlive that one call.
class PageExportHost final : public DataExportHost {
public:
    PageExportHost(DataFileViewerHost& page, const GraphPageParts& parts,
                   std::function<std::optional<std::string>(const char*)> ask)
        : m_page(page), m_parts(parts), m_ask(std::move(ask)) {}
    // An export that ends with the wait cursor still on gives it back here.
    ~PageExportHost() override { SetWaitCursor(false); }

    bool IsCompareMode() const override { return m_page.IsCompareMode(); }
    DataSet* GetDataFile(int slot) const override { return m_parts.run.DataFile(slot); }
    DataSet* GetOverlayDataSet() const override { return m_page.OverlayDataSetIfAny(); }
    std::optional<std::string> AskSavePath(const char*, const char* filter) override { return m_ask(filter); }
    void ShowMessage(const std::string& caption, const std::string& text, int type) override {
        // The box needs a normal cursor; the state from before it returns afterwards, so a cursor
        // that was off stays off.
        const bool wait = m_wait;
        SetWaitCursor(false);
        BigMessageBox(caption, text, type, &m_parts.window, 0);
        SetWaitCursor(wait);
    }
    void SetWaitCursor(bool on) override {
        // Qt stacks override cursors, so on, on, off must push once and pop once.
        if (on == m_wait) return;
        m_wait = on;
        if (on) QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        else QApplication::restoreOverrideCursor();
    }

private:
    DataFileViewerHost& m_page;
    const GraphPageParts& m_parts;
    std::function<std::optional<std::string>(const char*)> m_ask;
    bool m_wait = false;
};

}  // namespace

void DataFileViewer::OnExportDataSets() {
    LogKeyPress(m_parts.startDir, "File | Export Data Sets menu item clicked on GRAPH page.\n");
    // The exporter supplies just the filter; folder and empty title are fixed here.
    PageExportHost host(m_page, m_parts, [this](const char* filter) { return AskPath(true, std::string(), SaveFolder(), filter); });
    DataExporter(&host).Export();
}

#include "graph/print_graph_data.h"

#include <QBuffer>
#include <QFileDialog>
#include <QImageWriter>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>

#include <algorithm>
#include <cctype>
#include <optional>

#include "graph/graph.h"
#include "graph/graph_print_info.h"
#include "platform/file_dialog_columns.h"
#include "platform/file_dialog_filter.h"
#include "platform/modal.h"
#include "platform/text_file.h"
#include "platform/wait_cursor.h"
#include "shell/big_message_box.h"

class CPrintGraphData::StandardSize {
public:
    explicit StandardSize(PrintablePage& page) : m_page(page), m_index(page.GetWindowSizeIndex()) {
        if (m_index <= 0) return;
        if (QWidget* parent = m_page.PrintParent()) m_geometry = parent->geometry();
        m_page.SetWindowSizeIndex(0);
    }
    ~StandardSize() {
        if (m_index <= 0) return;
        m_page.SetWindowSizeIndex(m_index);
        QWidget* parent = m_page.PrintParent();
        if (!parent) return;
        // A page that filled a small screen fills it again, not only the
        // size's own preset.
        if (m_geometry.isValid() && parent->geometry() != m_geometry) parent->setGeometry(m_geometry);
        // Drawn at its own size again now, under the caller's wait cursor.
        parent->repaint();
    }
    StandardSize(const StandardSize&) = delete;
    StandardSize& operator=(const StandardSize&) = delete;

private:
    PrintablePage& m_page;
    int m_index;
    QRect m_geometry;
};

bool RunPrintDialog(QPrinter& printer, QWidget* parent, bool& failed) {
    failed = false;
    QPrintDialog dialog(&printer, parent);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    return platform::RunModal(dialog) == QDialog::Accepted;
}

std::optional<std::string> AskImagePath(QWidget* parent) {
    QFileDialog dialog(parent);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    platform::ShowFileColumnsWhole(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(platform::ToQtFileDialogFilter(CPrintGraphData::kImageFilter));
    dialog.setDefaultSuffix("bmp");
    if (platform::RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}

CPrintGraphData::CPrintGraphData() : m_choosePrinter(RunPrintDialog), m_choosePath(AskImagePath) {}

void CPrintGraphData::OnDraw(QPainter& painter) {
    if (!m_page) return;
    GraphPrintInfo info;
    info.landscape = m_landscape;
    info.dpi = m_dpi;
    m_page->FillGraphPrintInfo(info);
    m_page->PrintedGraph().DrawGraphToDC(painter, info, m_page->PrintHost());
}

bool CPrintGraphData::PrintGraph(PrintablePage& page) {
    m_page = &page;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    bool failed = false;
    // The dialog stands over the page as the user has it: the standard size
    // is taken only for the drawing (on a small screen it is wider than the
    // screen).
    if (!m_choosePrinter(printer, page.PrintParent(), failed)) return !failed;
    m_dpi = printer.resolution() > 0 ? printer.resolution() : 150;
    m_landscape = printer.pageLayout().orientation() != QPageLayout::Portrait;
    QPainter painter;
    if (!painter.begin(&printer)) {
        BigMessageBox("Error", "Error, unable to attach printer device context.", MB_ICONSTOP, page.PrintParent(), 0);
        return false;
    }
    // A long run is drawn again at the page's standard size, and again at
    // its own size afterwards, and takes a while to hand to the printer.
    platform::WaitCursor busy;
    StandardSize standard(page);
    OnDraw(painter);
    return painter.end();
}

void CPrintGraphData::RenderPage(PrintablePage& page, QPainter& painter, bool landscape, int dpi) {
    m_page = &page;
    m_landscape = landscape;
    m_dpi = dpi;
    OnDraw(painter);
}

QImage CPrintGraphData::RenderGraphImage(PrintablePage& page) {
    QImage image(kImageWidth, kImageHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    // 100 dots per inch, so a viewer shows the page at its paper size.
    image.setDotsPerMeterX(3937);
    image.setDotsPerMeterY(3937);
    QPainter painter(&image);
    RenderPage(page, painter, true, 100);
    return image;
}

bool CPrintGraphData::SaveGraphImage(PrintablePage& page) {
    m_page = &page;
    std::optional<std::string> path;
    {
        // The size changes draw the page again: under the wait cursor, the
        // dialog and the message not.
        path = m_choosePath(page.PrintParent());
        if (!path) return true;
        platform::WaitCursor busy;
        std::optional<StandardSize> standard(std::in_place, page);
        const QImage image = RenderGraphImage(page);
        standard.reset();
        if (!WriteImage(image, *path)) return false;
    }
    BigMessageBox("Success", "File saved successfully to: " + *path, MB_ICONINFORMATION, page.PrintParent(), 0);
    return true;
}

bool CPrintGraphData::SaveWindowImage(QWidget* window, QWidget* messageParent) {
    if (!window) return false;
    // Captured before the dialog opens, so the dialog is not in the picture.
    const QImage capture = window->grab().toImage();
    if (capture.isNull() || capture.size() != window->size()) return false;
    const std::optional<std::string> path = m_choosePath(window);
    if (!path) return true;
    if (!WriteImage(capture, *path)) {
        BigMessageBox("Error", "Error, could not write file: " + *path, MB_ICONSTOP, messageParent, 0);
        return true;
    }
    BigMessageBox("Success", "File saved successfully to: " + *path, MB_ICONINFORMATION, messageParent, 0);
    return true;
}

const char* CPrintGraphData::ImageFormatForPath(const std::string& path) {
    std::string tail = path.size() >= 3 ? path.substr(path.size() - 3) : path;
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
    if (tail == "png") return "PNG";
    if (tail == "tif" || tail == "iff") return "TIFF";
    return "BMP";
}

bool CPrintGraphData::WriteImage(const QImage& image, const std::string& path) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, ImageFormatForPath(path));
    if (!writer.write(image)) return false;
    return platform::AtomicReplace(path, std::string_view(bytes.constData(), size_t(bytes.size())));
}

#pragma once
// PRINT GRAPH, SAVE GRAPH and SAVE WINDOW: renders the GRAPH page's graph
// page onto a printer or an 1100 x 850 image, or captures the page window,
// and writes images as BMP, PNG or TIFF through the atomic replace (a failed
// write never leaves a truncated picture in place of an earlier one). One
// object serves one command.
#include <QImage>
#include <functional>
#include <optional>
#include <string>

class CGraph;
class GraphPrintHost;
class QPainter;
class QPrinter;
class QWidget;
struct GraphPrintInfo;

// What the operations ask of the page they render.
class PrintablePage {
public:
    virtual ~PrintablePage() = default;
    virtual void FillGraphPrintInfo(GraphPrintInfo& info) = 0;
    virtual CGraph& PrintedGraph() = 0;
    virtual GraphPrintHost* PrintHost() = 0;
    virtual QWidget* PrintParent() = 0;
    // Window size index 0..2; -1 without a window sizer.
    virtual int GetWindowSizeIndex() const = 0;
    virtual void SetWindowSizeIndex(int index) = 0;
};

class CPrintGraphData {
public:
    static constexpr int kImageWidth = 1100;
    static constexpr int kImageHeight = 850;
    static constexpr const char* kImageFilter =
        "Bitmap Files (*.bmp)|*.bmp|PNG Files (*.png)|*.png|TIFF Files (*.tif)|*.tif|All Files (*.*)|*.*||";

    // Chooses the printer; false when the user cancelled (failed set).
    using PrinterChooser = std::function<bool(QPrinter& printer, QWidget* parent, bool& failed)>;
    // Asks for the image path; nullopt when cancelled.
    using PathChooser = std::function<std::optional<std::string>(QWidget* parent)>;

    CPrintGraphData();

    void SetPrinterChooser(PrinterChooser chooser) { m_choosePrinter = std::move(chooser); }
    void SetPathChooser(PathChooser chooser) { m_choosePath = std::move(chooser); }

    // Renders the page's graph page onto a painter at m_landscape / m_dpi.
    void OnDraw(QPainter& painter);
    bool PrintGraph(PrintablePage& page);
    bool SaveGraphImage(PrintablePage& page);
    bool SaveWindowImage(QWidget* window, QWidget* messageParent);

    // The rendered 1100 x 850 page (landscape, 100 dpi).
    QImage RenderGraphImage(PrintablePage& page);
    // The page onto any painter in the given layout.
    void RenderPage(PrintablePage& page, QPainter& painter, bool landscape, int dpi);
    // "png" -> PNG, "tif"/"iff" -> TIFF, anything else BMP (by the last three
    // characters of the path, any case).
    static const char* ImageFormatForPath(const std::string& path);
    // Encodes and writes the image; false when it cannot be written.
    static bool WriteImage(const QImage& image, const std::string& path);

    bool Landscape() const { return m_landscape; }
    int Dpi() const { return m_dpi; }

private:
    // Switches the page to its standard size for the rendering and back.
    class StandardSize;

    PrintablePage* m_page = nullptr;
    bool m_landscape = false;
    int m_dpi = 300;
    PrinterChooser m_choosePrinter;
    PathChooser m_choosePath;
};

// The system's print dialog (no selection, no page numbers).
bool RunPrintDialog(QPrinter& printer, QWidget* parent, bool& failed);
// The save dialog of the image filter, default extension "bmp".
std::optional<std::string> AskImagePath(QWidget* parent);

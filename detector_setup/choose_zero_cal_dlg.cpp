/*
 * Builds the zeroing window's widgets and turns the page logic's orders into text, visibility and
 * plot content. Clicks and show, hide and close events go to m_page, which answers through the
 * ZeroCalView overrides. Refresh derives the box texts, wavelength rows, check marks and axis
 * labels afresh from the page, the run header and the graph, so it has to run after the graph's
 * visibility or content changes. Geometry is fixed when the controls are built, except for the
 * wavelength rows, which PlaceLabels sets again on show.
 */
#include "detector_setup/choose_zero_cal_dlg.h"

#include <QCloseEvent>
#include <QFont>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <algorithm>

#include "detector_setup/zero_settings_dlg.h"
#include "graph/graph.h"
#include "pages/page_context.h"
#include "platform/c_locale.h"
#include "platform/file_system.h"
#include "platform/gdi_style.h"
#include "platform/modal.h"
#include "shell/big_message_box.h"
#include "shell/confirm_exit.h"
#include "shell/detection_modes.h"
#include "shell/nav_buttons.h"

namespace {
// The page as laid out before the full-screen scaling (pixels).
constexpr int kPageWidth = 1060;
constexpr int kPageHeight = 640;
constexpr QRect kStartRect(40, 40, 300, 50);
constexpr QRect kSettingsRect(40, 100, 300, 50);
constexpr QRect kGraphRect(520, 60, 440, 380);
// QRect::bottom() is top + height - 1, here 149, so the + 1 gives the true lower edge and the
// boxes start 15 pixels below it, at 165.
constexpr int kBoxTop = kSettingsRect.bottom() + 1 + 15;
constexpr int kCountdownTop = 360;
constexpr int kNavZeroIndex = 13;

QString Q(const std::string& text) { return QString::fromStdString(text); }

QLabel* Box(QWidget* parent, const QRect& rect) {
    auto* label = new QLabel(parent);
    label->setGeometry(rect);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet("QLabel { background: white; border: 4px solid black; }");
    return label;
}
}  // namespace

// m_post is declared before m_page, so its poster exists when the page's callback is made.
// BuildControls has to wait for the body, since PlaceLabels already asks m_page for the detection
// mode.
CChooseZeroCalDlg::CChooseZeroCalDlg(PageContext& context, QWidget* parent)
    : FSDialog(kTemplateId, parent), m_context(context),
      m_page(context, *this, [poster = m_post.Poster()](std::function<void()> fn) { poster.Post(std::move(fn)); }) {
    setWindowTitle("Choose Zero Calibration");
    setModal(false);
    resize(kPageWidth, kPageHeight);
    BuildControls();
}

CChooseZeroCalDlg::~CChooseZeroCalDlg() {
    // Nothing the reader posted reaches the page from here on.
    m_post.Revoke();
}

void CChooseZeroCalDlg::BuildControls() {
    m_start = new QPushButton("Start Zero OD (UV)", this);
    m_start->setGeometry(kStartRect);
    m_start->setDefault(true);
    m_start->setToolTip("Press this button to perform the zeroing calibration for UV data.");
    connect(m_start, &QPushButton::clicked, this, [this] { m_page.OnStartZeroOd(); });
    m_settingsButton = new QPushButton("ZERO SETTINGS", this);
    m_settingsButton->setGeometry(kSettingsRect);
    m_settingsButton->setToolTip(
        "Press this button to change the calibration verification time and the OD and / or fluorescence tolerance "
        "values.");
    connect(m_settingsButton, &QPushButton::clicked, this, [this] { OnZeroSettings(); });

    // The TIME and OD boxes below ZERO SETTINGS: 85 % of its width, centred.
    const int boxWidth = kSettingsRect.width() * 85 / 100;
    const int boxLeft = kSettingsRect.left() + (kSettingsRect.width() - boxWidth) / 2;
    // The TIME box spans y 165 to 215 and the OD box starts at 211. That overlap of 4 equals the
    // border width in Box's style sheet and must change with it.
    m_timeBox = Box(this, QRect(boxLeft, kBoxTop, boxWidth, kSettingsRect.height()));
    // The boxes share their border line.
    m_odBox = Box(this, QRect(boxLeft, kBoxTop + kSettingsRect.height() - 4, boxWidth, kSettingsRect.height()));

    m_countdown = new QLabel(this);
    m_countdown->setGeometry(kStartRect.center().x() - 130, kCountdownTop, 260, 140);
    m_countdown->setAlignment(Qt::AlignCenter);
    QFont big = font();
    big.setPixelSize(60);
    big.setWeight(QFont::ExtraBold);
    m_countdown->setFont(big);
    m_countdown->hide();

    m_pressNext = new QLabel("PRESS NEXT", this);
    // Where the plot was: the plot goes once the zero is accepted.
    m_pressNext->setGeometry(kGraphRect.left(), kGraphRect.center().y() - 45, kGraphRect.width(), 90);
    m_pressNext->setAlignment(Qt::AlignCenter);
    m_pressNext->setFont(big);
    m_pressNext->hide();

    m_graph = new CGraph(this);
    m_graph->setGeometry(kGraphRect);
    m_graph->SetMainWindow(&m_plotHost);
    m_graph->SetShowGrid(true);
    m_graph->hide();

    // A file that can't be loaded leaves a null pixmap, and the check labels then stay blank
    // without stopping the page.
    const QPixmap check(Q(platform::JoinPath(platform::JoinPath(m_context.startDir, "Images"), "green_checkmark.png")));
    for (int i = 0; i < 2; ++i) {
        m_wavelength[i] = new QLabel(this);
        m_wavelength[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_wavelength[i]->hide();
        m_check[i] = new QLabel(this);
        m_check[i]->setPixmap(check.scaled(70, 70, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        m_check[i]->hide();
    }
    for (int i = 0; i < 4; ++i) {
        m_timeLabels[i] = new QLabel(this);
        m_timeLabels[i]->setAlignment(Qt::AlignCenter);
        // The labels sit at the inner fifths of the plot, 88, 176, 264 and 352 pixels from its
        // left edge, less half their own width of 70. Refresh computes their times at the same
        // fifths.
        m_timeLabels[i]->setGeometry(kGraphRect.left() + (i + 1) * kGraphRect.width() / 5 - 35,
                                     kGraphRect.bottom() + 6, 70, 20);
        m_timeLabels[i]->hide();
        m_yLabels[i] = new QLabel(this);
        m_yLabels[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_yLabels[i]->hide();
    }
    // Top, a quarter down, a quarter up and bottom: 60, 155, 344 and 439. The order must match yAt
    // in Refresh, which supplies the values. No label stands at mid-height, where the wavelength
    // label of a single channel goes.
    const int yAt[4] = {kGraphRect.top(), kGraphRect.top() + kGraphRect.height() / 4,
                        kGraphRect.bottom() - kGraphRect.height() / 4, kGraphRect.bottom()};
    for (int i = 0; i < 4; ++i) m_yLabels[i]->setGeometry(kGraphRect.left() - 75, yAt[i] - 10, 70, 20);
    PlaceLabels();
}

void CChooseZeroCalDlg::PlaceLabels() {
    // Wavelength labels left of the plot and check marks right of it: one
    // row for a single channel, two rows (A up, B down) in the two-channel
    // UV modes.
    const DetectionMode mode = m_page.DetectionMode();
    const bool dual = ModeHasTwoUvChannels(mode);
    // The centre is 249. With two channels the shift is 380 / 20 + 30 = 49, giving rows at 200 and
    // 298. With one channel both rows fall on 249, which is harmless because Refresh keeps the
    // second one hidden.
    const int centre = kGraphRect.center().y();
    const int shift = dual ? kGraphRect.height() / 20 + 30 : 0;
    const int rows[2] = {centre - shift, centre + shift};
    for (int i = 0; i < 2; ++i) {
        m_wavelength[i]->setGeometry(kGraphRect.left() - 8 - 140, rows[i] - 25, 140, 50);
        m_check[i]->setGeometry(kGraphRect.right() + 11, rows[i] - 35, 70, 70);
    }
}

QString CChooseZeroCalDlg::TimeBoxText() const { return m_timeBox->text(); }
QString CChooseZeroCalDlg::OdBoxText() const { return m_odBox->text(); }

// The page's OnShow runs before the labels are placed, so the rows follow the mode the page
// reports after it. The navigation bar is made on the first show and kept, hence the test of
// m_nav.
void CChooseZeroCalDlg::OnShowWindow(bool show, int status) {
    if (show) {
        m_page.OnShow();
        PlaceLabels();
    }
    FSDialog::OnShowWindow(show, status);
    if (show && !m_nav) {
        m_nav = new CNavButtons(kNavZeroIndex, this);
        m_nav->show();
    }
}

void CChooseZeroCalDlg::hideEvent(QHideEvent* event) {
    m_page.OnHide();
    FSDialog::hideEvent(event);
}

// The event is ignored in either case, so the window doesn't close by itself. Leaving goes through
// the page's Quit, and a declined confirmation changes nothing.
void CChooseZeroCalDlg::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (ConfirmExit()) m_page.Quit();
}

void CChooseZeroCalDlg::BringUp() {
    showMaximized();
    raise();
    activateWindow();
}

void CChooseZeroCalDlg::ShowStartButton(const std::string& text, bool enabled) {
    m_start->setText(Q(text));
    m_start->setEnabled(enabled);
}

void CChooseZeroCalDlg::EnableZeroSettings(bool enabled) { m_settingsButton->setEnabled(enabled); }

void CChooseZeroCalDlg::ShowPressNext(bool show) { m_pressNext->setVisible(show); }

// Refresh comes after setVisible because it reads the graph's visibility to decide whether the
// labels around the plot are shown.
void CChooseZeroCalDlg::ShowGraph(bool show) {
    m_graph->setVisible(show);
    if (!show) m_accepted = false;
    Refresh();
}

void CChooseZeroCalDlg::ShowCountdownText(bool show, const std::string& text) {
    if (m_countdown->text() != Q(text)) m_countdown->setText(Q(text));
    m_countdown->setVisible(show);
}

// The axis spans five tolerances each way: 0.001 gives -0.005 to 0.005. The host and the content
// get the same range. Series 0 and 1 are the channels, and the green level lines start at series
// 2, whether or not channel B is drawn.
void CChooseZeroCalDlg::ShowPlot(const ZeroPlot& plot) {
    const double tol = plot.tolerance;
    m_plotHost.range = {-5 * tol, 5 * tol};
    PlotContent content;
    content.origin = "zero";
    content.y = content.yy = {-5 * tol, 5 * tol};
    content.x = {plot.x0, plot.x0 + plot.span};
    const int m = static_cast<int>(plot.x.size());
    // An empty y sets pen and colour but no data. Otherwise y must hold at least n values, as n
    // comes from the x side.
    auto series = [&](int index, platform::ColorRef color, const double* x, const std::vector<double>& y, int n) {
        m_graph->SetPenWidth(static_cast<unsigned>(index), 3);
        content.series[size_t(index)].color = color;
        if (!y.empty()) content.SetSeriesData(x, y.data(), n, index, 0, 1.0);
    };
    series(0, platform::Rgb(0, 0, 128), plot.x.data(), plot.yA, m);
    if (plot.dual) series(1, platform::Rgb(128, 0, 0), plot.x.data(), plot.yB, m);
    const double bandX[2] = {plot.x0, plot.x0 + plot.span};
    // For a tolerance of 0.001, two channels get lines at 0.001, 0 and -0.001, a single one at
    // 0.0005 and -0.0005.
    const std::vector<double> levels = plot.dual ? std::vector<double>{tol, 0.0, -tol}
                                                 : std::vector<double>{tol / 2, -tol / 2};
    for (size_t i = 0; i < levels.size(); ++i)
        series(static_cast<int>(2 + i), platform::Rgb(0, 128, 0), bandX, std::vector<double>(2, levels[i]), 2);
    m_graph->SetContent(std::move(content));
    // Must follow SetContent, as the axis labels are computed from the ranges the graph reports.
    Refresh();
}

void CChooseZeroCalDlg::Refresh() {
    const ZeroCalSettings& settings = m_page.Settings();
    m_timeBox->setText(Q(platform::CFormat("TIME: %d SEC", settings.verificationTime)));
    m_odBox->setText(Q(platform::CFormat("OD: %.6f", settings.odTolerance)));
    const DetectionMode mode = m_page.DetectionMode();
    m_odBox->setVisible(!ModeIsFluorescenceOnly(mode));
    // isVisible() also needs the window itself to be on screen, so a refresh while the page is
    // hidden hides the plot's labels too.
    const bool verifying = m_graph->isVisible();
    const bool dual = ModeHasTwoUvChannels(mode);
    // One copy serves both wavelengths, so they come from the same header. Without a header the
    // labels read "0 nm".
    const std::optional<RunHeader> header = m_context.run.RunHeaderCopy();
    const double wavelengths[2] = {header ? header->wavelength_a : 0.0, header ? header->wavelength_b : 0.0};
    const bool marks[2] = {m_page.StableA(), m_page.StableB()};
    for (int i = 0; i < 2; ++i) {
        const bool row = verifying && (i == 0 || dual);
        m_wavelength[i]->setText(Q(platform::CFormat("%d nm", static_cast<int>(wavelengths[i]))));
        m_wavelength[i]->setVisible(row);
        m_check[i]->setVisible(row && marks[i]);
    }
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    m_graph->GetRanges(xMin, xMax, yMin, yMax);
    for (int i = 0; i < 4; ++i) {
        // The x axis is read as seconds. A range of 30 to 90 gives 42, 54, 66 and 78, shown as
        // 00:42, 00:54, 01:06 and 01:18.
        const int seconds = static_cast<int>(xMin + (i + 1) * (xMax - xMin) / 5);
        m_timeLabels[i]->setText(Q(platform::CFormat("%02d:%02d", seconds / 60, seconds % 60)));
        m_timeLabels[i]->setVisible(verifying);
    }
    const double yAt[4] = {yMax, yMax - (yMax - yMin) / 4, yMin + (yMax - yMin) / 4, yMin};
    for (int i = 0; i < 4; ++i) {
        m_yLabels[i]->setText(Q(platform::CFormat("%.4f", yAt[i])));
        m_yLabels[i]->setVisible(verifying);
    }
    update();
}

int CChooseZeroCalDlg::Message(const std::string& caption, const std::string& text, unsigned type) {
    return BigMessageBox(caption, text, type, this, 0);
}

// The dialog blocks until it is closed, and its values reach the page on OK alone; any other
// result leaves the settings as they were.
void CChooseZeroCalDlg::OnZeroSettings() {
    CZeroSettingsDlg dialog(m_context.startDir, this);
    if (platform::RunModal(dialog) == platform::kIdOk) m_page.ApplySettings(dialog.Settings());
}

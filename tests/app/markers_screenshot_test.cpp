// The GRAPH page as the program builds it, with an opened data file and
// four data markers, at each of its window sizes: every readout box lies
// under the graph inside the window and every line of it fits the box.
// Screenshots go to test-output/markers/.
//
// File | Open is not on this page yet: the data set is shown the way that
// command leaves it (slot 0, the window over its positions, the mm radio).
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <string>
#include <vector>

#include "app/composition_root.h"
#include "data/data_set.h"
#include "graph/graph.h"
#include "graphpage/data_file_viewer.h"
#include "graphpage/data_marker_dialogs.h"
#include "graphpage/data_markers.h"
#include "graphpage/graph_page_template.h"
#include "graphpage/graph_page_widgets.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/live_axis.h"
#include "graphpage/live_display.h"
#include "graphpage/prefs_store.h"
#include "graphpage/run_state.h"
#include "graphpage/tarvolin_dlg.h"
#include "platform/dialog_units.h"
#include "platform/file_system.h"
#include "platform/modal.h"
#include "platform/serial_ports_file.h"
#include "shell/big_msg_box_dlg.h"
#include "shell/window_sizer.h"
#include "tests/support/current_folder.h"
#include "tests/support/modal_driver.h"
#include "tests/support/qt_app.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/ui_events.h"

using namespace platform;

TEST(MarkersScreenshot, FourMarkersWithTheirBoxesAtEverySize) {
    EnsureQtApp();
    QApplication::setFont(DialogUnits().Font());
    const std::string dir = TestScratchDir();
    ASSERT_TRUE(CopyFile(JoinPath(RESOURCES_DIR, "prefs.cfg"), JoinPath(dir, "prefs.cfg"), true));
    SetSerialConfigFolder(dir);
    SetSysfsRootForTest(JoinPath(dir, "no-sysfs"));
    RegisterProgramParts();
    ScopedCurrentFolder in(dir);
    ModalDriver driver([](QWidget* w) {
        if (auto* box = qobject_cast<CBigMsgBoxDlg*>(w)) box->FirstButton()->click();
        else if (auto* choice = qobject_cast<CAddRemoveCursorDlg*>(w)) choice->OnOK();
        else w->close();
    });
    std::unique_ptr<CTarvolinDlg> page = MakeGraphPage();
    GraphPageWindow& window = *page->PageWindow();
    window.show();
    ASSERT_TRUE(PumpEvents(10000, [&] { return page->Widgets().WindowSizer() && !QApplication::activeModalWidget(); }));

    // A file with positions, opened through File | Open.
    page->Prefs().ClearShowTraces();
    for (int t : {kTraceAbsA, kTraceSampleB, kTraceAbsB, kTraceRatio}) page->Prefs().SetShowTrace(size_t(t), true);
    ASSERT_TRUE(page->Viewer().OpenDataFile(JoinPath(FIXTURES_DIR, "data/layout01_distance_dual_od.csv")));
    ASSERT_EQ(page->Axis().XAxisType(), 1);

    CGraph& graph = page->Graph();
    auto click = [&](double share) {
        ui_events::Click(&graph, QPoint(int(graph.width() * share), graph.height() / 2));
    };
    click(0.12);
    for (double share : {0.37, 0.63, 0.88}) {
        page->Widgets().OnMenuCommand(ID_GRAPH_DATA_MARKERS);
        click(share);
    }
    ASSERT_EQ(page->Markers().Count(), 4);

    const std::string shots = JoinPath(TEST_OUTPUT_DIR, "markers");
    MakeFolders(shots);
    for (int index : {0, 1, 2}) {
        page->Widgets().WindowSizer()->SetSize(index);
        PumpEvents(100);
        const std::string name = "graph_four_markers_preset" + std::to_string(index) + ".png";
        ASSERT_TRUE(window.grab().save(QString::fromStdString(JoinPath(shots, name))));
        for (int id : {1143, 1144, 1145, 1146, 1147, 1148, 1149, 1152}) {
            auto* label = window.ControlAs<QLabel>(id);
            ASSERT_NE(label, nullptr);
            if (label->isVisible() && !label->text().isEmpty())
                EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->width())
                    << "static " << id << " \"" << label->text().toStdString() << "\" at size " << index;
        }
        const QRect g = graph.geometry();
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE("size " + std::to_string(index) + " marker " + std::to_string(i));
            const DataBundle& readout = *page->Markers().Marker(i)->readout;
            const CDataBundleDlg* box = readout.Box();
            ASSERT_NE(box, nullptr);
            EXPECT_TRUE(box->isVisible());
            EXPECT_TRUE(window.rect().contains(box->geometry())) << "inside the window";
            EXPECT_GE(box->y(), g.bottom() + 1 + 30) << "below the graph";
            if (i > 0) {
                const CDataBundleDlg* left = page->Markers().Marker(i - 1)->readout->Box();
                EXPECT_LE(left->geometry().right(), box->geometry().left()) << "boxes do not overlap";
            }
            // Every line (and the title) fits the box beside its stroke.
            QFont font = box->font();
            font.setPointSizeF(std::vector<double>{7.0, 6.0, 5.0}[size_t(index)]);
            const QFontMetrics fm(font);
            const double wr = CWindowSizer::WidthRatio(unsigned(index), 0);
            const int stroke = int(wr * 15 + 0.5);
            int lines = readout.Title().isEmpty() ? 0 : 1;
            EXPECT_LE(fm.horizontalAdvance(readout.Title()), box->width());
            for (int slot = 0; slot < DataBundle::kSlotCount; ++slot) {
                const DataBundleSlot* line = readout.GetSlot(slot);
                if (!line || !line->valid) continue;
                ++lines;
                const QString text = QString::fromStdString(line->name + DataBundle::BoxValueText(line->name, line->value));
                EXPECT_LE(fm.horizontalAdvance(text) + stroke + stroke / 6, box->width()) << text.toStdString();
            }
            const int lineHeight = int(CWindowSizer::HeightRatio(unsigned(index), 0) * 12 + 0.5);
            EXPECT_LE(lines * lineHeight + 1, box->height()) << "every line inside the box";
            EXPECT_GE(fm.height(), 1);
            EXPECT_LE(fm.height(), lineHeight + 2) << "the font fits its line";
        }
    }
    window.hide();
    SetSysfsRootForTest({});
}

#pragma once
// A GRAPH page stand-in for the scan run: the reader test page with the
// scan's services, a real run state on the page's start folder, a few real
// controls (START, PAUSE, REFRESH, GO TO UPPER LIMIT, ANOTHER RUN?, the
// position text) and a ScanControl. Messages are noted and answered YES (or
// what the test sets); pages are only noted.
// SampleRecord's member named "slots" must come before any Qt header.
#include "tests/graphpage/reader_test_page.h"

#include <QLabel>
#include <QObject>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <map>

#include "graphpage/graph_page_ids.h"
#include "graphpage/run/scan_control.h"
#include "graphpage/run/scan_host.h"
#include "graphpage/run_state.h"
#include "pages/page_code.h"
#include "platform/file_system.h"
#include "platform/gui_post.h"
#include "platform/modal.h"
#include "platform/text_file.h"
#include "shell/control_id.h"
#include "tests/support/scratch_dir.h"

// The GRAPH page stand-in with the scan run's services; messages are
// noted and answered YES, pages only noted.
class ScanTestPage : public ReaderTestPage, public ScanHost {
public:
    bool IsQuitting() override { return false; }
    // A page on a fresh folder of the running test.
    ScanTestPage() : ScanTestPage(TestScratchDir("scan_test_page")) {}
    // A page whose start folder is `dir`: the program's tables are written
    // there first, and the run state loads them as the page's does.
    explicit ScanTestPage(const std::string& dir) : run(WithProgramTables(dir)) {
        folder = dir;
        if (!run.GetRotorTable())
            ADD_FAILURE() << "no rotor table: " << ::testing::PrintToString(run.TableLoadMessages());
        // The live session is the intake's, as on the page.
        run.SetSessionSource([this] { return intake ? intake->Session() : nullptr; });
        // The run's header names the table's rotor.
        auto header = std::make_unique<RunHeader>();
        header->manufacturer = "Maker";
        header->model = "RotorX";
        header->volume_per_mm = 0.5;
        header->start_recording_when = 0;
        run.SetRunHeader(std::move(header));
        window.resize(800, 600);
        int y = 0;
        for (int id : {kIdStartButton, kIdRefreshButton, kIdPauseButton, kIdUpperLimitButton, kIdAnotherRunButton}) {
            auto* button = new QPushButton(&window);
            button->setGeometry(500, y, 120, 24);
            y += 30;
            controls[id] = button;
        }
        controls[kIdStartButton]->setProperty("text", "START SCAN (F1)");
        controls[kIdPauseButton]->setProperty("text", "PAUSE (F3)");
        controls[kIdPositionText] = new QLabel(&window);
        for (auto& [id, control] : controls) shell::SetControlId(*control, id);
        scan = std::make_unique<ScanControl>(*this, ScanParts{folder, run, *intake, &window, graph.get()});
    }
    ~ScanTestPage() override {
        // Before anything of this page goes: a reader must not call into it.
        intake->Detach();
        post.Revoke();
        scan.reset();
    }

    std::vector<std::string> Shown() {
        std::lock_guard<std::mutex> lock(m_shownMutex);
        return m_shown;
    }
    int Errors() {
        int n = 0;
        for (const std::string& m : Messages()) n += m.find("Error") != std::string::npos;
        return n;
    }

    // Changes the live run header as the program's pages do: a copy, handed
    // back whole (readers may be reading it meanwhile).
    void ChangeRunHeader(const std::function<void(RunHeader&)>& change) {
        RunHeader header = *run.LiveRunHeader();
        change(header);
        run.StoreRunHeader(header);
    }

    // ---- the readers' session reads the run state's header, as on the page
    // (the reader test page's own runHeader is not used here)
    std::optional<RunHeader> RunHeaderSnapshot() override { return run.RunHeaderSnapshot(); }

    // ---- the readers' run end reaches the scan on the GUI thread
    void PostRunEnd() override {
        ReaderTestPage::PostRunEnd();
        // Tagged with the run it was posted in, as the page does.
        post.Poster().Post([this, run = scan->RunNumber()] { scan->OnRunEnd(run); });
    }

    // ---- ScanHost
    bool IsTimeBasedRun() const override { return timeBased; }
    void SetTopOfTubeDistance(double mm) override { topOfTube = mm; }
    ScanAutoChoices GetAutoChoices() override { return choices; }
    void SetRecoverDeadVolume(bool on) override { choices.recoverDeadVolume = on; }
    QWidget* PageControl(int id) {
        auto it = controls.find(id);
        return it == controls.end() ? nullptr : it->second;
    }
    std::string Text(int id) {
        QWidget* w = PageControl(id);
        return w ? w->property("text").toString().toStdString() : std::string();
    }
    void ShowNavBar(bool) override {}
    bool IsNavBarVisible() override { return true; }
    void SetDisplaySuspended(bool on) override {
        suspended = on;
        intake->SetDisplaySuspended(on);
    }
    bool IsDisplaySuspended() const override { return suspended; }
    void SetPaused(bool on) override { intake->SetPaused(on); }
    bool IsPaused() const override { return intake->IsPaused(); }
    bool TakeResetBeforeNextStart() override { return false; }
    void SetScanXRange(double, double xMax) override { scanXMax = xMax; }
    void SelectWindowRadio(int) override {}
    void ResetLiveAxis() override {}
    void SetStatusText(const std::string& text) override { ReaderTestPage::SetStatusText(text); }
    void ShowMessage(const std::string& caption, const std::string& text, unsigned icon) override {
        ReaderTestPage::ShowMessage(caption, text, icon);
    }
    void QueueErrorMessage(const std::string& text) override { ReaderTestPage::QueueErrorMessage(text); }
    int ScanMessage(const std::string& caption, const std::string& text, unsigned) override {
        ShowMessage(caption, text, 0);
        return answer;
    }
    void ShowPage(int pageCode) override { Note(PageName(pageCode)); }
    void SetNextPage(int pageCode) override { Note(std::string("next ") + PageName(pageCode)); }
    void ShowRepowerFractionatorDialog() override { ShowMessage("Error", "repower", 0); }
    void RunAirRinseRoutine(int kind) override { Note("routine " + std::to_string(kind)); }
    bool SaveAutoPageIfOpen() override { return true; }

    RunState run;
    QWidget window;
    std::map<int, QWidget*> controls;  // children of window
    int answer = platform::kIdYes;
    ScanAutoChoices choices;
    double topOfTube = 0.0;
    double scanXMax = 0.0;
    bool suspended = false;
    QObject receiver;
    platform::GuiPostGuard post{&receiver};
    std::unique_ptr<ScanControl> scan;

private:
    // The start folder's tables as the program's resources hold them:
    // prefs.cfg, and a rotor table of one rotor (top of tube 5 mm, 0.5 ml
    // per mm, start offset 10 mm) with the fluid path's volumes.
    static const std::string& WithProgramTables(const std::string& dir) {
        static constexpr const char* kRotors =
            "Maker\nRotorX 5 0.5 10\n"
            "Volumes\nVolume_ValveToBeam 0.110\nVolume_BeamToOutletJunction 0.050\nVolume_Per_MM 0.0016\n"
            "Default_Tubing_Length 290\n";
        const bool written =
            platform::MakeFolders(platform::JoinPath(dir, "Text Files")) &&
            platform::CopyFile(platform::JoinPath(RESOURCES_DIR, "prefs.cfg"), platform::JoinPath(dir, "prefs.cfg"),
                               true) &&
            platform::AtomicReplace(platform::JoinPath(dir, "Text Files/rotors.txt"), kRotors);
        if (!written) ADD_FAILURE() << "the tables were not written to " << dir;
        return dir;
    }
    void Note(const std::string& text) {
        std::lock_guard<std::mutex> lock(m_shownMutex);
        m_shown.push_back(text);
    }
    std::mutex m_shownMutex;
    std::vector<std::string> m_shown;
};

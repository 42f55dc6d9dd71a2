#pragma once
// A GRAPH page stand-in for the scan run: the reader test page with the
// scan's services, a few real controls (START, PAUSE, REFRESH, GO TO UPPER
// LIMIT, ANOTHER RUN?, the position text) and a ScanControl. Messages are
// noted and answered YES (or what the test sets); pages are only noted.
// SampleRecord's member named "slots" must come before any Qt header.
#include "tests/graphpage/reader_test_page.h"

#include <QLabel>
#include <QObject>
#include <QPushButton>
#include <QWidget>
#include <map>

#include "data/rotor_table.h"
#include "pages/page_code.h"
#include "graphpage/run/scan_control.h"
#include "graphpage/run/scan_host.h"
#include "platform/gui_post.h"
#include "platform/modal.h"
#include "shell/control_id.h"

// The GRAPH page stand-in with the scan run's services; messages are
// noted and answered YES, pages only noted.
class ScanTestPage : public ReaderTestPage, public ScanHost {
public:
    bool IsQuitting() override { return false; }
    ScanTestPage() : rotors(RotorTable::Parse("Maker\nRotorX 5 0.5 10\n")) {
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
        runHeader.manufacturer = "Maker";
        runHeader.model = "RotorX";
        runHeader.volume_per_mm = 0.5;
        runHeader.start_recording_when = 0;
        scan = std::make_unique<ScanControl>(*this, ScanParts{folder, *intake, &window, graph.get()});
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

    // ---- the readers' run end reaches the scan on the GUI thread
    void PostRunEnd() override {
        ReaderTestPage::PostRunEnd();
        // Tagged with the run it was posted in, as the page does.
        post.Poster().Post([this, run = scan->RunNumber()] { scan->OnRunEnd(run); });
    }

    // ---- ScanHost
    RunHeader* ScanRunHeader() override { return &runHeader; }
    bool IsTimeBasedRun() const override { return timeBased; }
    const RotorTable* ScanRotorTable() override { return &rotors; }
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
    int ScanMessage(const std::string& caption, const std::string& text, unsigned) override {
        ShowMessage(caption, text, 0);
        return answer;
    }
    void ShowPage(int pageCode) override { Note(PageName(pageCode)); }
    void SetNextPage(int pageCode) override { Note(std::string("next ") + PageName(pageCode)); }
    void ShowRepowerFractionatorDialog() override { ShowMessage("Error", "repower", 0); }
    void RunAirRinseRoutine(int kind) override { Note("routine " + std::to_string(kind)); }
    bool SaveAutoPageIfOpen() override { return true; }

    QWidget window;
    std::map<int, QWidget*> controls;  // children of window
    int answer = platform::kIdYes;
    RotorTable rotors;
    ScanAutoChoices choices;
    double topOfTube = 0.0;
    double scanXMax = 0.0;
    bool suspended = false;
    QObject receiver;
    platform::GuiPostGuard post{&receiver};
    std::unique_ptr<ScanControl> scan;

private:
    void Note(const std::string& text) {
        std::lock_guard<std::mutex> lock(m_shownMutex);
        m_shown.push_back(text);
    }
    std::mutex m_shownMutex;
    std::vector<std::string> m_shown;
};

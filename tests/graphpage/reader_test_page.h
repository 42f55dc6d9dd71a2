#pragma once
// A GRAPH page stand-in for the live intake: it gives the intake its states
// and answers (which the intake hands the session and the drivers), answers
// the live display with a real plot control, and counts what would be
// posted to the GUI thread.
// SampleRecord's member named "slots" must come before any Qt header.
#include "graphpage/plot/live_display.h"
#include "graphpage/run/live_intake.h"
#include "graphpage/run/live_intake_host.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "graph/graph.h"
#include "shell/detection_modes.h"
#include "tests/support/qt_app.h"

class ReaderTestPage : public LiveIntakeHost, public LiveDisplayHost {
public:
    ReaderTestPage() {
        EnsureQtApp();
        graph = std::make_unique<CGraph>();
        display = std::make_unique<LiveDisplay>(*this, *graph, m_view);
        intake = std::make_unique<LiveIntake>(*this, display.get());
        intake->RefreshOptions();
    }
    ~ReaderTestPage() override {
        // A page derived from this one detaches in its own destructor first.
        intake->Detach();
        intake.reset();
        display.reset();
    }

    // ---- settable answers (the page's states and answers, taken by the
    // intake on the GUI thread)
    std::atomic<DetectionMode> mode{DetectionMode::kDualUv};
    std::atomic<XAxisKind> axisType{XAxisKind::kPosition};
    std::atomic<bool> window{true};
    std::atomic<bool> timeBased{false};
    std::atomic<bool> zeroCalVisible{false};
    std::atomic<int> manualFractions{0};
    std::atomic<bool> liveView{true};
    std::atomic<bool> ledSetupOpen{false};
    std::atomic<uint32_t> inactivityMs{3600000};
    RunHeader runHeader;
    std::string folder;
    std::string lastUser;  // empty: no last user

    // ---- what was posted or shown
    std::atomic<int> refreshPosts{0};
    std::atomic<int> runEndPosts{0};
    std::atomic<int> tickPosts{0};
    std::atomic<int> zeroCalSamples{0};
    std::atomic<int> appended{0};
    std::atomic<int> readerEnded{0};
    std::atomic<int> sessionClosing{0};
    std::atomic<int> startStopCalls{0};
    std::atomic<int> lampsOn{0};

    std::vector<std::string> Messages() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_messages;
    }
    std::string Status() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_status;
    }

    // The run header the answers read; a page with a run state reads its own.
    virtual std::optional<RunHeader> RunHeaderSnapshot() { return runHeader; }

    // ---- LiveIntakeHost
    LiveOptions CurrentLiveOptions(bool withFiles) override {
        LiveOptions options;
        options.pageWindow = window;
        options.xAxisType = axisType;
        options.zeroPageShown = zeroCalVisible;
        options.fileName = "run1";
        options.run.detectionMode = mode;
        options.run.timeBased = timeBased;
        options.run.header = RunHeaderSnapshot();
        options.run.rotorVolumes = {0.1, 0.2, 0.01, 290.0};
        options.run.autoSendEventMarks = true;
        options.manualFractionCount = manualFractions;
        options.liveViewShown = liveView;
        options.ledSetupPageOpen = ledSetupOpen;
        options.inactivityTimeoutMs = inactivityMs;
        if (withFiles) {
            if (options.run.header && options.run.header->userName)
                options.runUserSettingsPath = GetUserSettingsPath(*options.run.header->userName);
            options.lastUserFolder = lastUser.empty() ? "" : folder + "/Users/" + lastUser;
        }
        return options;
    }
    std::string GetUserSettingsPath(const std::string& user) override {
        return folder + "/Users/" + user + "/settings.txt";
    }
    void SetStatusLamps(bool on) override { lampsOn += on ? 1 : 0; }
    void QueueErrorMessage(const std::string& text) override { Note("queued: " + text); }
    void ShowMessage(const std::string& caption, const std::string& text, unsigned) override {
        Note(caption + ": " + text);
    }
    void StartStopScan() override { ++startStopCalls; }
    void OnSessionClosing() override { ++sessionClosing; }
    void FeedZeroCalibration(const SampleRecord&, DetectionMode) override {
        if (zeroCalVisible) ++zeroCalSamples;
    }
    void OnRunSampleAppended(const SampleRecord&) override { ++appended; }
    void SetActiveMarkerX(double) override {}
    void PostLiveRefresh() override { ++refreshPosts; }
    void PostRunEnd() override { ++runEndPosts; }
    void PostShowNextPage() override { ++tickPosts; }
    void SetStatusText(const std::string& text) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_status = text;
    }
    void SelectLiveXAxisType() override {}
    void OnDeviceReaderEnded() override { ++readerEnded; }

    // ---- LiveDisplayHost
    XAxisKind GetXAxisType() const override { return axisType; }
    bool HasRunHeader() const override { return true; }
    bool CopyNewestRunSamples(int n, std::vector<SampleRecord>& out) override {
        return intake->RunList().CopyNewest(n, out);
    }
    int GetRecordedCount() const override { return intake->RecordedCount(); }
    DetectionMode GetDetectionMode() const override { return mode; }
    bool IsTimeBasedRun() const override { return timeBased; }
    bool IsLiveViewShown() const override { return true; }

    std::unique_ptr<CGraph> graph;
    std::unique_ptr<LiveDisplay> display;
    std::unique_ptr<LiveIntake> intake;

private:
    void Note(const std::string& text) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages.push_back(text);
    }
    std::mutex m_mutex;
    std::vector<std::string> m_messages;
    std::string m_status;
    LiveView m_view;
};

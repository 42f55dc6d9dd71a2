#pragma once
// A GRAPH page stand-in for the live intake: it answers the intake, the
// session and the live display, with a real plot control, and counts what
// would be posted to the GUI thread.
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

    // ---- settable answers
    std::atomic<DetectionMode> mode{DetectionMode::kDualUv};
    std::atomic<int> axisType{1};
    std::atomic<bool> window{true};
    std::atomic<bool> timeBased{false};
    std::atomic<bool> meniscus{false};
    std::atomic<bool> zeroCalVisible{false};
    RunHeader runHeader;
    std::string folder;

    // ---- what was posted or shown
    std::atomic<int> refreshPosts{0};
    std::atomic<int> runEndPosts{0};
    std::atomic<int> tickPosts{0};
    std::atomic<int> zeroCalSamples{0};
    std::atomic<int> appended{0};
    std::atomic<int> readerEnded{0};
    std::atomic<int> sessionClosing{0};

    std::vector<std::string> Messages() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_messages;
    }
    std::string Status() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_status;
    }

    // ---- DetectorServices
    DetectionMode GetDetectionMode() override { return mode; }
    bool IsDualUvAlternating() override { return false; }
    bool GetChannelMapSwitches(instrument::ChannelMapSwitches& out) override {
        out = {};
        return true;
    }
    std::optional<std::string> GetRunUserName() override { return std::nullopt; }
    std::string GetUserSettingsPath(const std::string& user) override {
        return folder + "/Users/" + user + "/settings.txt";
    }
    std::string GetLastUserFolder() override { return ""; }
    uint32_t GetInactivityTimeoutMs() override { return 3600000; }
    bool TakeUserActivity() override { return false; }
    bool IsLiveViewShown() override { return true; }
    bool IsLedSetupPageOpen() override { return false; }
    bool IsQuitting() override { return false; }
    bool IsDeviceReaderStopRequested() override { return intake->IsDeviceReaderStopRequested(); }
    platform::TimedMutex* GetSessionMutex() override { return nullptr; }
    void SetStatusLamps(bool) override {}
    void QueueErrorMessage(const std::string& text) override { Note("queued: " + text); }

    // ---- SessionServices
    std::optional<RunHeader> RunHeaderSnapshot() override { return runHeader; }
    bool IsTimeBasedRun() override { return timeBased; }
    std::optional<Em1Settings> GetFileRunParameters() override { return std::nullopt; }
    bool RecoverDeadVolume() override { return false; }
    bool IsMeniscusSearching() override { return meniscus; }
    bool AutoSendEventMarks() override { return true; }
    RotorVolumes GetRotorVolumes() override { return {0.1, 0.2, 0.01, 290.0}; }
    int GetManualFractionCount() override { return 0; }
    void StartStopScan() override {}
    HeaderBlockContext GetPageHeaderContext() override { return {}; }
    void ShowMessage(const std::string& caption, const std::string& text, unsigned) override {
        Note(caption + ": " + text);
    }
    void OnSessionClosing() override { ++sessionClosing; }

    // ---- LiveIntakeHost
    LiveOptions CurrentLiveOptions() override {
        LiveOptions options;
        options.pageWindow = window;
        options.xAxisType = axisType;
        options.zeroPageShown = zeroCalVisible;
        options.meniscusSearching = meniscus;
        options.fileName = "run1";
        return options;
    }
    int GetXAxisType() const override { return axisType; }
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

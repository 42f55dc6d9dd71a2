#include "graphpage/plot/trace_layout.h"

#include <algorithm>

#include "platform/c_locale.h"
#include "shell/detection_modes.h"
#include "shell/time_texts.h"

namespace {

bool FluorOnly(int mode) { return mode == 1 || mode == 5 || mode == 6; }

// A box and its readout together.
void Show(TraceBoxes& b, int trace, bool show) {
    b.visible[trace] = show;
    b.readout[trace] = show;
}

// Off and unchecked.
void Off(TraceBoxes& b, int trace) {
    b.on[trace] = false;
    b.checked[trace] = false;
}

void OnChecked(TraceBoxes& b, int trace) {
    b.on[trace] = true;
    b.checked[trace] = true;
}

}  // namespace

TraceBoxes TraceBoxes::Template() {
    TraceBoxes b;
    b.visible.fill(true);
    b.readout.fill(true);
    return b;
}

int CountShown(const TraceFlags& on) { return static_cast<int>(std::count(on.begin(), on.end(), true)); }

YYAxisTraces TracesOnYYAxis(const TraceFlags& s, int m) {
    YYAxisTraces yy;
    const bool fl = ModeHasFluorescence(m);
    const int count = CountShown(s);
    const bool rawShown = s[kTraceSampleA] || s[kTraceSourceA] || s[kTraceSampleB] || s[kTraceSourceB];
    const bool noAbs = !s[kTraceAbsA] && !s[kTraceAbsB];
    yy.absA = !ModeIsFluorescenceOnly(m) && m != 7 && s[kTraceAbsA] && (rawShown || s[kTraceFluor]);
    yy.absB = (m == 2 || m == 7) && s[kTraceAbsB] && (rawShown || (count == 2 && !(s[kTraceFluor] && m == 7)));
    yy.sampleB = !fl && noAbs && count == 2 && (s[kTraceSampleA] || s[kTraceSourceA]);
    yy.sourceA = !fl && noAbs && s[kTraceSourceA] && (s[kTraceSampleA] || s[kTraceSampleB]);
    yy.sourceB = !fl && noAbs && s[kTraceSourceB] && (s[kTraceSampleA] || s[kTraceSampleB]);
    yy.fluor = ((m == 3 || m == 4) && !s[kTraceAbsA] && (s[kTraceSampleA] || s[kTraceSourceA])) ||
               (m == 7 && s[kTraceFluor]);
    return yy;
}

YYControls ResetTraceSwitches(TraceBoxes& b, const TraceRun& run) {
    const int m = run.mode;
    if (run.overlay || m < 0 || m > 7) return YYControls::kUnchanged;
    b.on.fill(false);
    if (!FluorOnly(m)) {
        b.on[kTraceAbsA] = true;
        b.readout[kTraceAbsA] = true;
    } else {
        b.on[kTraceSampleB] = true;
        b.readout[kTraceAbsA] = false;
        if (m == 5) OnChecked(b, kTraceSourceB);
    }
    if (m == 7) {
        OnChecked(b, kTraceFluor);
        b.readout[kTraceFluor] = true;
    } else {
        b.readout[kTraceFluor] = false;
        b.checked[kTraceFluor] = false;
    }
    b.checked[kTraceSampleA] = b.checked[kTraceSourceA] = false;
    if (!FluorOnly(m)) b.checked[kTraceSampleB] = false;
    if (m != 5) b.checked[kTraceSourceB] = false;
    b.checked[kTraceAbsB] = b.checked[kTraceRatio] = false;
    b.checked[kTraceAbsA] = b.on[kTraceAbsA];

    YYControls yy = YYControls::kHide;
    if (m == 2) {
        if (run.channelADisabled) {
            Off(b, kTraceAbsA);
            for (int t : {kTraceSampleA, kTraceSourceA, kTraceAbsA}) Show(b, t, false);
        }
        if (!run.comparedFiles) {
            if (!run.channelBDisabled) {
                for (int t : {kTraceSampleB, kTraceSourceB, kTraceAbsB}) Show(b, t, true);
                b.checked[kTraceAbsB] = true;
            } else {
                b.checked[kTraceAbsB] = false;
            }
            b.on[kTraceAbsB] = true;
            yy = YYControls::kShow;
        }
    } else if (ModeHasFluorescence(m) && !run.comparedFiles) {
        const YYAxisTraces p = TracesOnYYAxis(b.on, m);
        yy = p.absA || p.fluor || CountShown(b.on) == 2 ? YYControls::kShow : YYControls::kHide;
    }
    return yy;
}

void ShowSingleTraceButtons(TraceBoxes& b, const TraceRun& run) {
    if (run.overlay) return;
    const bool useB = run.mode == 2 && run.hasRunHeader && run.channelADisabled;
    const int used[3] = {useB ? kTraceSampleB : kTraceSampleA, useB ? kTraceSourceB : kTraceSourceA,
                         useB ? kTraceAbsB : kTraceAbsA};
    const int other[3] = {useB ? kTraceSampleA : kTraceSampleB, useB ? kTraceSourceA : kTraceSourceB,
                          useB ? kTraceAbsA : kTraceAbsB};
    for (int t : used) Show(b, t, true);
    for (int t : other) {
        Show(b, t, false);
        Off(b, t);
    }
    Show(b, kTraceRatio, false);
    b.on[kTraceRatio] = false;
    OnChecked(b, used[2]);
}

void ShowFluorTraceButtons(TraceBoxes& b, const TraceRun& run, bool show) {
    const int m = run.mode;
    if (!show) {
        Show(b, kTraceFluor, false);
        for (int t : {kTraceSampleA, kTraceSourceA, kTraceAbsA}) Show(b, t, true);
        for (int t : {kTraceSampleB, kTraceSourceB, kTraceAbsB, kTraceRatio}) {
            Show(b, t, m != 0);
            if (m != 0) b.checked[t] = b.on[t];
        }
        if (m == 2 && run.hasRunHeader) {
            if (run.channelADisabled)
                for (int t : {kTraceRatio, kTraceSampleA, kTraceSourceA, kTraceAbsA}) Show(b, t, false);
            if (run.channelBDisabled)
                for (int t : {kTraceRatio, kTraceSampleB, kTraceSourceB, kTraceAbsB}) Show(b, t, false);
        }
        return;
    }
    if (run.overlay) return;
    Show(b, kTraceFluor, false);
    Show(b, kTraceSampleB, true);
    auto channelAOff = [&] {
        for (int t : {kTraceSampleA, kTraceSourceA, kTraceAbsA}) {
            Off(b, t);
            Show(b, t, false);
        }
    };
    switch (m) {
    case 7:
        Show(b, kTraceFluor, true);
        if (!run.comparedFiles) OnChecked(b, kTraceFluor);
        for (int t : {kTraceSourceB, kTraceRatio, kTraceAbsB}) Show(b, t, true);
        break;
    case 3:
    case 4:
        Show(b, kTraceAbsB, false);
        b.checked[kTraceAbsB] = false;
        Show(b, kTraceSourceB, m == 4);
        Show(b, kTraceRatio, false);
        for (int t : {kTraceSampleA, kTraceSourceA, kTraceAbsA}) Show(b, t, true);
        break;
    case 5:
        OnChecked(b, kTraceSampleB);
        OnChecked(b, kTraceSourceB);
        channelAOff();
        Show(b, kTraceAbsB, false);
        Show(b, kTraceRatio, false);
        Show(b, kTraceSourceB, true);
        break;
    case 1:
    case 6:
        OnChecked(b, kTraceSampleB);
        channelAOff();
        break;
    default: break;
    }
}

void ShowDualUVTraceButtons(TraceBoxes& b, const TraceRun& run) {
    if (run.overlay) return;
    ShowFluorTraceButtons(b, run, false);
    const bool enabled[2] = {!run.channelADisabled, !run.channelBDisabled};
    const int channels[2][3] = {{kTraceSampleA, kTraceSourceA, kTraceAbsA}, {kTraceSampleB, kTraceSourceB, kTraceAbsB}};
    for (int c = 0; c < 2; ++c) {
        for (int t : channels[c]) Show(b, t, enabled[c]);
        b.checked[channels[c][2]] = b.on[channels[c][2]] = enabled[c];
    }
    Show(b, kTraceRatio, false);
    Off(b, kTraceRatio);
    for (int t : {kTraceSampleA, kTraceSourceA, kTraceSampleB, kTraceSourceB}) Off(b, t);
}

void ShowFluorOnlyTraceButtons(TraceBoxes& b) {
    for (int t : {kTraceSampleA, kTraceSourceA, kTraceAbsA}) {
        b.checked[t] = false;
        b.visible[t] = false;
    }
    for (int t : {kTraceFluor, kTraceRatio, kTraceSourceB, kTraceAbsB}) b.visible[t] = false;
    for (int t : {kTraceSampleA, kTraceSourceA, kTraceAbsA, kTraceSourceB, kTraceAbsB, kTraceRatio, kTraceFluor})
        b.readout[t] = false;
    b.visible[kTraceSampleB] = true;
    b.labels[kTraceSampleB] = "Fluor1";
    b.on.fill(false);
    OnChecked(b, kTraceSampleB);
}

void ApplyModeLayout(TraceBoxes& b, const TraceRun& run) {
    const int m = run.mode;
    const bool oneChannel = m == 2 && run.hasRunHeader && (run.channelADisabled || run.channelBDisabled);
    if (m == 0 || oneChannel) {
        ShowSingleTraceButtons(b, run);
    } else if (m == 2) {
        ShowDualUVTraceButtons(b, run);
    } else if (m == 1 || m == 6) {
        ShowFluorOnlyTraceButtons(b);
    } else if (m >= 3 && m <= 7) {
        ShowFluorTraceButtons(b, run, true);
    }
}

YYControls EnterPageLayout(TraceBoxes& b, const TraceRun& run) {
    ShowFluorTraceButtons(b, run, ModeHasFluorescence(run.mode));
    const YYControls yy = ResetTraceSwitches(b, run);
    ApplyModeLayout(b, run);
    return yy;
}

YYControls YYControlsAfterClick(int trace, bool checked, const TraceFlags& on, int mode) {
    const int count = CountShown(on);
    switch (trace) {
    case kTraceSampleA:
    case kTraceSourceA: {
        const YYAxisTraces p = TracesOnYYAxis(on, mode);
        const bool any = p.absA || p.absB || p.fluor || p.sourceA || p.sourceB || count == 2;
        if (checked) return any ? YYControls::kShow : YYControls::kUnchanged;
        return any ? YYControls::kUnchanged : YYControls::kHide;
    }
    case kTraceAbsA:
    case kTraceSampleB:
    case kTraceSourceB:
    case kTraceAbsB: return count < 2 ? YYControls::kHide : YYControls::kShow;
    default: return YYControls::kUnchanged;
    }
}

std::array<std::optional<std::string>, kTraceCount> TraceLabels(const TraceLabelRun& run) {
    std::array<std::optional<std::string>, kTraceCount> labels{};
    const double a = run.wavelengthA != 0 ? run.wavelengthA : run.wavelengthB;
    labels[kTraceSourceA] = platform::CFormat("Source %.0fnm", a);
    labels[kTraceSampleA] = platform::CFormat("Sample %.0fnm", a);
    labels[kTraceAbsA] = platform::CFormat("Abs %.0fnm", a);
    if (run.mode == 2 || run.mode == 7) {
        labels[kTraceSampleB] = platform::CFormat("Sample %.0fnm", run.wavelengthB);
        labels[kTraceSourceB] = platform::CFormat("Source %.0fnm", run.wavelengthB);
        labels[kTraceAbsB] = platform::CFormat("Abs %.0fnm", run.wavelengthB);
        labels[kTraceRatio] = platform::CFormat("%.0fnm/%.0fnm", run.wavelengthA, run.wavelengthB);
    }
    if (ModeHasFluorescence(run.mode)) {
        const std::optional<std::string>& first = run.led2Off || run.mode == 7 ? run.fluor2Name : run.fluor1Name;
        if (first) labels[run.mode == 7 ? kTraceFluor : kTraceSampleB] = *first;
        if ((run.mode == 4 || run.mode == 5) && run.fluor2Name) labels[kTraceSourceB] = *run.fluor2Name;
    }
    return labels;
}

int GraphSlotOfTrace(int trace) {
    if (trace == kTraceFluor) return 7;
    if (trace == kTraceRatio) return 6;
    return trace;
}

std::vector<int> LegendTraces(int mode, const TraceFlags& checked, const TraceFlags& hasData, bool dualFluorescence) {
    std::vector<int> traces;
    auto add = [&](int t, bool mayDraw) {
        if (mayDraw && checked[t] && hasData[t]) traces.push_back(t);
    };
    const bool fl = ModeHasFluorescence(mode);
    for (int t : {kTraceSampleA, kTraceSourceA, kTraceAbsA}) add(t, !FluorOnly(mode));
    // The mode-7 fluorescence stroke does not wait for data.
    if (mode == 7 && checked[kTraceFluor]) traces.push_back(kTraceFluor);
    add(kTraceSampleB, mode != 0);
    add(kTraceSourceB, !fl || dualFluorescence || mode == 7);
    add(kTraceAbsB, mode == 2 || mode == 7);
    add(kTraceRatio, mode == 2 || mode == 7);
    return traces;
}

std::array<std::optional<std::string>, kTraceCount> ReadoutTexts(const std::array<double, 10>& r,
                                                                  const ReadoutRun& run) {
    std::array<std::optional<std::string>, kTraceCount> texts{};
    const int m = run.mode;
    const bool fl = ModeHasFluorescence(m);
    auto od = [](double v) { return platform::CFormat("%.5f", v); };
    if (!FluorOnly(m) && run.channelAEnabled) {
        texts[kTraceSampleA] = FormatValueBySize(r[0]);
        texts[kTraceSourceA] = FormatValueBySize(r[1]);
        texts[kTraceAbsA] = od(r[2]);
    }
    if (run.channelBEnabled) {
        texts[kTraceSampleB] = FormatValueBySize(r[3]);
        texts[kTraceAbsB] = od(r[5]);
    }
    texts[kTraceSourceB] = FormatValueBySize(run.positionAxis && (m == 4 || m == 5) ? r[6] : r[4]);
    if (!run.oneChannelDisabled) {
        if (run.dualFluorescence) texts[kTraceRatio] = FormatValueBySize(r[4]);
        else if (!fl || m == 7) texts[kTraceRatio] = od(r[6]);
    }
    if (m == 7) texts[kTraceFluor] = FormatValueBySize(r[7]);
    return texts;
}

bool YYGroupShown(const TraceFlags& on, int mode, bool channelDisabled) {
    const YYAxisTraces p = TracesOnYYAxis(on, mode);
    return p.Any() || (on[kTraceRatio] && !(mode == 2 && channelDisabled));
}

bool YGroupShown(const TraceFlags& on, int mode, bool overlay) {
    const bool fl = ModeHasFluorescence(mode);
    return on[kTraceAbsA] || on[kTraceSampleA] || on[kTraceSampleB] || on[kTraceSourceA] || on[kTraceSourceB] ||
           (on[kTraceAbsB] && (!fl || mode == 7)) || (on[kTraceAbsB] && overlay && fl);
}

namespace {

void Name(std::string& max, std::string& min, const char* name) {
    max = std::string(name) + " Max";
    min = std::string(name) + " Min";
}

}  // namespace

RangeCaptions AxisRangeCaptions(const RangeCaptions& current, const TraceFlags& on, int mode) {
    RangeCaptions c = current;
    const bool fluorOnYY = TracesOnYYAxis(on, mode).fluor;
    const bool rawA = on[kTraceSampleA] || on[kTraceSourceA];
    if (ModeHasFluorescence(mode)) {
        bool named = true;
        if (rawA) {
            Name(c.yMax, c.yMin, "Raw Data");
        } else if (on[kTraceSampleB]) {
            Name(c.yMax, c.yMin, mode == 7 ? "Raw Data" : "Fluor");
        } else if (on[kTraceSourceB] && ModeHasTwoFluorescenceChannels(mode)) {
            Name(c.yMax, c.yMin, "Fluor");
        } else {
            named = false;
        }
        if (named) {
            if (on[kTraceAbsA]) Name(c.yyMax, c.yyMin, "Abs");
            else if (fluorOnYY) Name(c.yyMax, c.yyMin, "Fluor");
            else c.yyMax = c.yyMin = "";
        } else {
            if (on[kTraceAbsA] || on[kTraceAbsB] || on[kTraceRatio]) Name(c.yMax, c.yMin, "Abs");
            Name(c.yyMax, c.yyMin, fluorOnYY ? "Fluor" : "YY-axis");
        }
    } else if (rawA || on[kTraceSampleB] || on[kTraceSourceB]) {
        Name(c.yMax, c.yMin, "Raw Data");
        Name(c.yyMax, c.yyMin, on[kTraceAbsA] || on[kTraceAbsB] ? "Abs" : "YY-axis");
    } else {
        if (on[kTraceAbsA] || on[kTraceAbsB]) Name(c.yMax, c.yMin, "Abs");
        if (on[kTraceRatio]) Name(c.yyMax, c.yyMin, "YY-axis");
    }
    if (CountShown(on) == 2) c = CaptionsByTrace(c, on, mode);
    return c;
}

RangeCaptions CaptionsByTrace(const RangeCaptions& current, const TraceFlags& on, int mode) {
    RangeCaptions c = current;
    if (c.yMin.find("Fluor") != std::string::npos) {
        Name(c.yMax, c.yMin, "Fluor1");
    } else {
        const std::pair<int, const char*> yOrder[] = {{kTraceSampleA, "Sample A"}, {kTraceSourceA, "Source A"},
                                                      {kTraceSampleB, "Sample B"}, {kTraceSourceB, "Source B"},
                                                      {kTraceAbsA, "Abs A"},       {kTraceAbsB, "Abs B"}};
        for (const auto& [trace, name] : yOrder) {
            if (!on[trace]) continue;
            Name(c.yMax, c.yMin, name);
            break;
        }
    }
    if (c.yyMin.find("Fluor") != std::string::npos) {
        Name(c.yyMax, c.yyMin, mode == 7 ? "Fluor" : "Fluor2");
    } else {
        const YYAxisTraces p = TracesOnYYAxis(on, mode);
        const std::pair<bool, const char*> yyOrder[] = {{p.sourceA, "Source A"}, {p.sampleB, "Sample B"},
                                                        {p.sourceB, "Source B"}, {p.absA, "Abs A"},
                                                        {p.absB, "Abs B"},       {on[kTraceRatio], "AbsA/AbsB"}};
        for (const auto& [holds, name] : yyOrder) {
            if (!holds) continue;
            Name(c.yyMax, c.yyMin, name);
            break;
        }
    }
    return c;
}

#pragma once
// What the Compare Data Sets view (CompareWindow) asks of the page that owns
// it: the page's parts it sets up, the control states it keeps, and the
// compare window, itself such a page, that a main window opens and a
// compare window hands its names back to. GraphPageHosts answers for every
// page. GUI thread only.
#include <string>

#include "graphpage/plot/page_adjustment_panels.h"

class CWindowSizer;
class CompareWindow;
class DataFileViewer;
class DataMarkers;
class GraphPageAxes;
class GraphPageTraces;
class LiveAxis;
class LiveIntake;
class RunState;
class SettingsSummary;

class CompareHost : public AdjustmentPanelsPage {
public:
    virtual const std::string& StartDir() const = 0;
    virtual RunState& Run() = 0;
    virtual LiveIntake& Intake() = 0;
    virtual LiveAxis& Axis() = 0;
    virtual GraphPageAxes& Axes() = 0;
    virtual GraphPageTraces& Traces() = 0;
    virtual SettingsSummary& Summary() = 0;
    virtual DataFileViewer& Viewer() = 0;
    virtual CompareWindow& Compare() = 0;
    virtual DataMarkers& Markers() = 0;
    virtual bool SavePrefs() = 0;
    // The run controls as they stand, kept before a compare hides them and
    // brought back after.
    virtual void SaveControlStates() = 0;
    virtual void RestoreControlStates() = 0;

    virtual bool IsCompareWindow() const = 0;
    virtual void SetCompareMode(bool on) = 0;
    // The next show of the window runs no page entry.
    virtual void SetIgnoreNextShow(bool on) = 0;
    // The page's fonts and its page entry, at once (not from the event loop).
    virtual void EnterPage() = 0;
    // Null before the window has one.
    virtual CWindowSizer* WindowSizer() = 0;

    // A new compare window in place of this main window's old one (which
    // goes first), not shown yet.
    virtual CompareHost& OpenPartnerWindow() = 0;
    virtual void ClosePartnerWindow() = 0;
    virtual bool HasPartnerWindow() const = 0;
    // A compare window's main window; null in the main window.
    virtual CompareHost* MainWindowHost() = 0;
};

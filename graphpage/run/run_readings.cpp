/*
 * Forwards what the plot asks to the intake or the scan and keeps no copy, so two answers asked
 * one after the other can come from different moments: the copied list may be longer than the size
 * read just before.
 */
#include "graphpage/run/run_readings.h"

#include "graphpage/run/live_intake.h"
#include "graphpage/run/run_sample_list.h"
#include "graphpage/run/scan_control.h"

size_t RunReadings::RunListSize() const { return m_intake.RunList().Size(); }
std::vector<SampleRecord> RunReadings::CopyRunList() const { return m_intake.RunList().CopyAll(); }
std::vector<int> RunReadings::EventMarkIndices() const { return m_intake.EventMarkIndices(); }
int RunReadings::RecordedCount() const { return m_intake.RecordedCount(); }
int RunReadings::NotAdvancedCount() const { return m_intake.NotAdvancedCount(); }
bool RunReadings::IsScanStarted() const { return m_scan.IsScanStarted(); }
int RunReadings::ManualFractionCount() const { return m_scan.GetManualFractionCount(); }

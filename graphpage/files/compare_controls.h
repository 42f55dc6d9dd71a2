#pragma once
// The controls of page template 102 that the compare view shows, hides and
// fills (the run buttons' ids are graphpage/run/scan_control.h's).
namespace compare_controls {

constexpr int kIdFileList = 1111;
constexpr int kIdAddFiles = 1112;
constexpr int kIdRemoveFiles = 1113;
constexpr int kIdAutoAlign = 1355;
constexpr int kIdResetAlignment = 1150;
constexpr int kIdYAutoScale = 1128;

}  // namespace compare_controls

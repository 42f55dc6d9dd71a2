#pragma once
// The composition root: the one place that knows every folder. It registers
// the steps and pages of the higher folders with the registries of the lower
// ones, then runs the application object.
#include <memory>
#include <string>
#include <vector>

class CTarvolinDlg;
namespace platform {
class SignalBridge;
}

// Fills every registry (COM-port step, pages). Safe to call more than once.
void RegisterProgramParts();

// The GRAPH page as the program runs it: the default calibration standard
// is reached through it for as long as it lives.
std::unique_ptr<CTarvolinDlg> MakeGraphPage();

// From now on SIGTERM and SIGHUP end the program as the GRAPH page's close
// does (the run stopped, the temp file closed, the readers stopped), without
// the close's question. Held for as long as the program runs.
std::unique_ptr<platform::SignalBridge> BridgeQuitSignals();

// The whole program: Qt application, registries, start-up, and a restart
// when one was asked for. Returns the process exit code.
int RunProgram(int argc, char** argv);

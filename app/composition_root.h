#pragma once
// The composition root: the one place that knows every folder. It registers
// the steps and pages of the higher folders with the registries of the lower
// ones, then runs the application object.
#include <memory>
#include <string>
#include <vector>

class CTarvolinDlg;

// Fills every registry (COM-port step, pages). Safe to call more than once.
void RegisterProgramParts();

// The GRAPH page as the program runs it: the default calibration standard
// is reached through it for as long as it lives.
std::unique_ptr<CTarvolinDlg> MakeGraphPage();

// The whole program: Qt application, registries, start-up, and a restart
// when one was asked for. Returns the process exit code.
int RunProgram(int argc, char** argv);

#pragma once
// Starting the program again.
//
// main() records its arguments and start folder once. When the program asks
// for a restart, main() finishes its whole teardown and then calls
// ExecRestart(), which replaces the process by a fresh run of the same
// executable with the same arguments in the start folder. Nothing of the old
// process (threads, locks, open files) survives the exec.
#include <string>
#include <vector>

namespace platform {

// Remembers the command line (argv[0] included) and the start folder.
void SetProgramLaunch(const std::vector<std::string>& arguments, const std::string& startFolder);

// Marks that the program is to be started again when it ends.
void RequestRestart();
bool RestartRequested();
void ClearRestartRequest();

// When a restart was requested: executes the running binary again with the
// remembered arguments in the remembered folder. Returns only on failure
// (false) or when no restart was requested (true).
bool ExecRestart();

// Replaces the process by `program` with `arguments` (argv[0] first) started
// in `folder`. Returns false when it could not be done.
bool ExecProgram(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder);

}  // namespace platform

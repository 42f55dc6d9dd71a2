#pragma once
// A fresh, empty folder under the tests' output folder.
#include <string>

#include "tests/support/scratch_dir.h"

inline std::string ShellScratchDir(const std::string& name) { return TestScratchDir(name); }

#pragma once
// A line of a file that does not read as it looks, and the one form in which
// a file's odd lines are told to the user.
#include <string>
#include <vector>

struct LineProblem {
    int line = 0;  // 1-based
    std::string reason;
};

// The headline, then "line N: reason" for each problem (the first ten, then
// "and N more.").
std::string LineProblemsText(const std::string& headline, const std::vector<LineProblem>& problems);

/*
 * Joins numbers, rounded to two decimals, into one string; no numbers give an empty one.
 */
#pragma once
// Positions as a trace line: "0.00 2.05 4.05 ".
#include <cstdio>
#include <string>
#include <vector>

inline std::string PositionsText(const std::vector<double>& v) {
    std::string out;
    char text[32];
    for (double x : v) {
        // A number too long for the buffer is cut to 31 characters, losing its separating space.
        std::snprintf(text, sizeof text, "%.2f ", x);
        out += text;
    }
    return out;
}

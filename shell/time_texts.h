#pragma once
// Texts and parsers of times ("h:mm") and numbers shared by pages and readers.
#include <string>

// "%d:%d" hours and minutes -> minutes; -1 unless both numbers were read.
int ParseHoursMinutes(const std::string& text);
// "%d:%d" -> (hours x 3600 + minutes x 60) x rate, truncated; -1 unless both were read.
int HoursMinutesToSamples(const std::string& text, double sampleRate);
// "%02d:%02d": whole hours, then the remaining minutes rounded (0.5 up);
// minutes carry into the hours, so 3599 s gives 01:00.
std::string FormatHoursMinutes(int seconds);
// "%02d:%02d:%02d" of the absolute value, "-" in front when negative.
std::string FormatHoursMinutesSeconds(int seconds);
// Elapsed seconds as "%02d:%02d:%06.3f" (hours, minutes, seconds); empty when not finite or out of range.
std::string FormatElapsedTime(double seconds);

// Decimals by size: "%.2f" below 0, "%.3f" below 10000, "%.2f" below 100000,
// "%.1f" below 1000000, "%.0f" from there on.
std::string FormatValueBySize(double value);
// Letters and "()=_" become blanks, so only numbers and separators remain.
void BlankLetters(std::string& text);

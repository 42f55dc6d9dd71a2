#pragma once
// The one check a name typed by a user (a user, a preset, a data file) passes
// before it becomes a path component. Data files and user folders travel to
// and from Windows machines, so names Windows refuses are refused here too.
#include <cstddef>
#include <string>

inline constexpr size_t kMaxTypedNameLength = 100;

// True when name can be one path component: not empty, not "." or "..", at
// most kMaxTypedNameLength bytes, free of / and \, control characters and
// < > : " | ? *, not ending in a blank or a dot, and not a device name
// Windows reserves (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with or without an
// extension). On refusal *error gets
// "Error, the <what> "<name>" cannot be used: <reason>."
bool CheckTypedName(const std::string& name, std::string* error = nullptr, const char* what = "name");

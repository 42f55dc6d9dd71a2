#pragma once
// Choosing where a preset run is saved: PRESET RUNS under the start folder
// (made when missing), a file name the name check accepts, and an existing
// file replaced only when the user says so. The file dialog is given, so
// the rules run without one.
#include <functional>
#include <string>

class QWidget;
struct PageContext;

// The file dialog: (title, folder, proposed path or empty) -> the chosen
// path, empty when cancelled.
using PresetPathAsker = std::function<std::string(const std::string& title, const std::string& folder,
                                                  const std::string& proposed)>;

std::string PresetFolder(const std::string& startDir);

// Asks until a usable path is chosen or the user cancels (empty). A refused
// name or a NO to replacing an existing file asks again.
std::string ChoosePresetPath(PageContext& context, const PresetPathAsker& ask, const std::string& title,
                             const std::string& proposed);

// The program's file dialog for a preset (text files, no question of its
// own: ChoosePresetPath asks before a file is replaced).
PresetPathAsker PresetFileDialog(QWidget* parent);

#pragma once
// File-dialog filters as the program's commands write them ("Description|
// pattern|...||", pairs separated by '|', patterns by ';') turned into the
// filter string Qt's file dialogs take ("Description (patterns);;...").
#include <QString>

#include <string_view>

namespace platform {

// Each pair becomes "Description (patterns)": a parenthesised part already
// in the description is replaced by the pair's patterns, ';' between
// patterns becomes a blank, and "*.*" becomes "*" (on Linux a name need not
// contain a dot). A pair without a description shows its patterns.
QString ToQtFileDialogFilter(std::string_view filter);

// The extension of a default-extension text ("*.csv", ".csv" or "csv"),
// without dot or star: "csv". Empty for none.
QString DefaultSuffix(std::string_view defaultExtension);

}  // namespace platform

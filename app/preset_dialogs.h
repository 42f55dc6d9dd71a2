#pragma once
// The GRAPH page's preset dialogs: the preset summary before SAVE AS PRESET
// writes, and the run choice after a data file opened for use as a preset.
void RegisterPresetDialogs();

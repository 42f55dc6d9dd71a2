#pragma once
// The fixed choices of the USER and MODE pages: rotor makers and models,
// gradient units, numbers of tubes and detector wavelengths. The settings
// files and the run header store an entry's position in its list, so the
// order and count of every list are part of what stored data mean.
//
// The plain lists come first; each Fill... function empties a combo box and
// adds one list in order (selecting nothing: the caller does).
#include <string>
#include <vector>

class QComboBox;
struct FluorLEDEntry;

namespace choice_lists {

// The four maker names, by maker index.
std::vector<std::string> RotorMakers();
// The models of a maker (0 Beckman, 1 Sorvall/Thermo/Fisher, 2 Hitachi,
// 3 Kendro); nothing for any other index. Empty texts hold their place.
std::vector<std::string> RotorModels(int makerIndex);
// False for an empty model text (or one outside the list): such a rotor
// has no row in the rotor table, so its volume per mm would read as 0.
bool IsChoosableRotorModel(int makerIndex, int modelIndex);
std::vector<std::string> GradientUnits();  // "w/v", "w/w", "v/v"
std::vector<std::string> TubeCounts();     // "2", "3", "4", "6"
// "%.0f nm" of each of the first `count` numbers (none for count <= 0).
std::vector<std::string> Wavelengths(int count, const double* numbers);
// "%.0f nm, Excitation filter: %.0f/%.0f nm, Emission filter: %.0f/%.0f nm"
// of a fluor's LED wavelength and filters, as the MODE page labels it.
std::string FluorFiltersText(const FluorLEDEntry& entry);

}  // namespace choice_lists

// Fillers. A null box is left alone.
void FillRotorMakerList(QComboBox* box);
// Empty model texts are added in their places but cannot be chosen.
void FillBeckmanRotorList(QComboBox* box);
void FillSorvallRotorList(QComboBox* box);
void FillHitachiRotorList(QComboBox* box);
void FillKendroRotorList(QComboBox* box);
// The model filler of a maker index; an index outside 0..3 fills nothing
// (the box is left as it was).
void FillRotorModelList(QComboBox* box, int makerIndex);
void FillGradientUnitList(QComboBox* box);
void FillTubeCountList(QComboBox* box);
void FillWavelengthList(QComboBox* box, int count, const double* numbers);

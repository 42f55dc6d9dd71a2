/*
 * Gathers what an export needs from one data set and writes it into the caller's ExportFileSet.
 * The values come from labelled header lines, the LED timing, the run parameters and the two dye
 * entries. Where a quantity has an older label, the current one is read first and a 0 sends the
 * reading on to the other. The wavelengths are filled before the on-times, because the on-time
 * labels may be built from them.
 */
#include "data/export_set_header.h"

#include <cmath>

#include "data/data_file_format.h"
#include "data/data_set.h"
#include "data/export_content.h"

namespace h = header;

namespace {

// Drops the fraction, so 494.9 becomes 494. NaN, infinities and magnitudes from 2.0e9 up give 0,
// because converting a double that does not fit an int is undefined.
int Truncated(double v) { return std::isfinite(v) && std::fabs(v) < 2.0e9 ? static_cast<int>(v) : 0; }

// The value under the current label, else under the older one.
double Either(const DataSet& ds, const char* label, const char* older) {
    // A stored 0 also falls through to the older label, whose value is then returned whatever it
    // is.
    const double v = ds.ReadHeaderValue(label);
    return v != 0.0 ? v : ds.ReadHeaderValue(older);
}

double ChannelAWavelength(const DataSet& ds) {
    if (ds.IsFluorescenceOnlyLayout()) return ds.ReadHeaderValue(h::kExcitationLed1.label);
    return Either(ds, h::kChannelAWavelength.label, h::kChannelAWavelengthOld);
}

double LedOnTime(const DataSet& ds, int led, double nm) {
    // The label carries whole nanometres: 280.6 is looked up as 280. A result of 0 falls back to
    // the label built from the LED number alone.
    const double v = ds.ReadHeaderValue(LedOnTimeLabel(led, Truncated(nm)));
    return v != 0.0 ? v : ds.ReadHeaderValue(LedOnTimeLabelWithoutWavelength(led));
}

// A dye from the data set's own entry; a missing one leaves zeros.
void Dye(const FluorLEDEntry* f, bool& entry, std::string& name, double& excitation, double (&exFilter)[2],
         double (&emFilter)[2]) {
    // No output is touched for a null entry, so the dye's fields keep what the set already held.
    if (!f) return;
    entry = true;
    name = f->name;
    excitation = f->excitationWavelength;
    exFilter[0] = f->exFilterCentre;
    exFilter[1] = f->exFilterWidth;
    emFilter[0] = f->emFilterCentre;
    emFilter[1] = f->emFilterWidth;
}

}  // namespace

void ExportSetFromHeader(const DataSet& ds, ExportFileSet& set) {
    set.sensitivity = Truncated(ds.ReadHeaderValue(h::kSensitivity.label));
    set.sampleInterval = Truncated(ds.ReadHeaderValue(h::kIntegrationTime.label));
    set.wavelengthA = ChannelAWavelength(ds);
    set.wavelengthB = Either(ds, h::kChannelBWavelength.label, h::kChannelBWavelengthOld);
    // The on-times as the data set read them (a fluorescence LED's line
    // names the dye's wavelength, not channel B's); older layouts by label.
    if (const LedTimingSettings* timing = ds.GetLedTiming()) {
        set.led1OnTime = Truncated(timing->led1OnTime);
        set.led2OnTime = Truncated(timing->led2OnTime);
    } else {
        // These read set.wavelengthA and set.wavelengthB, so both must be assigned above.
        set.led1OnTime = Truncated(LedOnTime(ds, 1, set.wavelengthA));
        set.led2OnTime = Truncated(LedOnTime(ds, 2, set.wavelengthB));
    }
    set.samplesPerMm = Either(ds, h::kDataSamplesPerMm.label, h::kSamplesPerMmOld);
    set.scanSpeed = ds.ReadHeaderValue(h::kScanSpeed.label);

    // Without run parameters a default Em1Settings stands in, which spares the reads below a null
    // check.
    const Em1Settings em1 = ds.GetEm1Settings() != nullptr ? *ds.GetEm1Settings() : Em1Settings{};
    set.distancePerFraction = em1.fraction_distance;
    set.numberOfFractions = em1.num_fractions;
    set.scanDistance = em1.total_distance;
    set.startDistance = em1.start_dist;
    set.typeOfStart = em1.delaytype;

    Dye(ds.GetFluorEntry(0), set.fluorEntry[0], set.fluorNameA, set.excitationA, set.exFilterA, set.emFilterA);
    Dye(ds.GetFluorEntry(1), set.fluorEntry[1], set.fluorNameB, set.excitationB, set.exFilterB, set.emFilterB);

    // The standalone run's lines; a distance run's file has none of them.
    set.columnSize = ds.GetHeaderText(h::kColumnSize.label);
    set.runTemperatureText = ds.GetHeaderText(h::kRunTemperature.label);
    set.columnMatrix = ds.GetHeaderText(h::kColumnMatrix.label);
    set.sampleVolume = ds.ReadHeaderValue(h::kStandaloneSampleVolume.label);
    set.eluant = ds.GetHeaderText(h::kEluant.label);
    set.tubingLength = ds.ReadHeaderValue(h::kTubingLength.label);
    set.totalDeadVolume = ds.ReadHeaderValue(h::kTotalDeadVolume.label);
    set.runTemperature = ds.ReadHeaderValue(h::kRunTemperature.label);
    set.runTimeText = ds.GetHeaderText(h::kRunTime.label);
    set.runTimeMinutes = em1.runtime_minutes;
    set.flowRate = ds.ReadHeaderValue(h::kFlowRate.label);
    set.volumePerFraction = ds.ReadHeaderValue(h::kTimeVolumePerFraction.label);
    set.startModeText = ds.GetHeaderText(h::kStartMode.label);
}

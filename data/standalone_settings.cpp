/*
 * Carries seven column and eluant values between an object and the [standalone_settings] section
 * of a settings file. LoadIndexed and SaveIndexed turn an index into a key suffix, so that several
 * sets can share the one section, and both build key names the same way, which is what lets a
 * saved set be found again. ReadKeys does the reading for indexed and plain keys alike and returns
 * a new object, while WriteSection produces the plain, unsuffixed form as text.
 */
#include "data/standalone_settings.h"

#include <utility>

#include "data/checked_settings.h"
#include "data/run_header.h"
#include "platform/c_locale.h"
#include "shell/filedata.h"

namespace {

constexpr const char* kSection = "[standalone_settings]";

std::string Key(const char* name, std::string_view suffix) { return std::string(name) + std::string(suffix); }

// The width of two is a minimum: index 3 gives "_03" and so the key "temp_03", index 100 gives
// "_100".
std::string IndexSuffix(int index) { return platform::CFormat("_%02d", index); }

}  // namespace

StandaloneSettings::StandaloneSettings(double width, double length, double temperature, std::string matrix,
                                       double sampleVolume, std::string eluant1_, std::string eluant2_)
    : column_size_width(width),
      column_size_length(length),
      temp(temperature),
      sample_volume(sampleVolume),
      column_matrix(std::move(matrix)),
      eluant1(std::move(eluant1_)),
      eluant2(std::move(eluant2_)) {}

bool StandaloneSettings::Differs(const StandaloneSettings& other) const {
    return column_size_width != other.column_size_width || column_size_length != other.column_size_length ||
           temp != other.temp || sample_volume != other.sample_volume || column_matrix != other.column_matrix ||
           eluant1 != other.eluant1 || eluant2 != other.eluant2;
}

bool StandaloneSettings::CopySampleVolumeTo(RunHeader* header) const {
    if (header == nullptr) return false;
    header->samplevolume = platform::CFormat("%.2f", sample_volume);
    return true;
}

std::optional<StandaloneSettings> StandaloneSettings::ReadKeys(filedata* file, std::string_view suffix) {
    if (file == nullptr || !file->IsOpen()) return std::nullopt;
    // A number that is not one, not finite or beyond any column reads as missing.
    CheckedSettings checked(*file);
    // A refused number becomes 0 instead of the nearest limit: a width of 12000 reads as 0, not as
    // 10000.
    auto number = [&](const char* name, double min, double max) {
        return checked.Number(kSection, Key(name, suffix), min, max).value_or(0.0);
    };
    const double width = number("column_size_width", 0.0, kMaxColumnSize);
    const double length = number("column_size_length", 0.0, kMaxColumnSize);
    double temperature = number("temp", kMinTemperature, kMaxTemperature);
    // Missing and refused temperatures have both arrived here as 0, so 250 ends up as 4 just as an
    // absent key does; -5 is in range and stays.
    if (temperature == 0.0) temperature = 4.0;
    const double volume = number("sample_volume", 0.0, kMaxSampleVolume);
    auto text = [&](const char* name) { return file->GetString(kSection, Key(name, suffix)).value_or(""); };
    return StandaloneSettings(width, length, temperature, text("column_matrix"), volume, text("eluant1"),
                              text("eluant2"));
}

std::optional<StandaloneSettings> StandaloneSettings::LoadIndexed(filedata* file, int index) {
    return ReadKeys(file, IndexSuffix(index));
}

bool StandaloneSettings::SaveIndexed(filedata* file, int index) const {
    if (file == nullptr || !file->IsOpen()) return false;
    const std::string s = IndexSuffix(index);
    file->SetDouble(kSection, Key("column_size_width", s), column_size_width);
    file->SetDouble(kSection, Key("column_size_length", s), column_size_length);
    file->SetDouble(kSection, Key("temp", s), temp);
    file->SetDouble(kSection, Key("sample_volume", s), sample_volume);
    file->SetString(kSection, Key("column_matrix", s), column_matrix);
    file->SetString(kSection, Key("eluant1", s), eluant1);
    file->SetString(kSection, Key("eluant2", s), eluant2);
    return true;
}

// Six decimals are kept, so 0.1234567 goes out as 0.123457 and a set read back from this text can
// fail the exact comparison in Differs. An empty text still writes its key, followed by one blank.
void StandaloneSettings::WriteSection(std::string& out) const {
    out += "[standalone_settings]\n";
    out += platform::CFormat("column_size_width %.6f\n", column_size_width);
    out += platform::CFormat("column_size_length %.6f\n", column_size_length);
    out += platform::CFormat("temp %.6f\n", temp);
    out += platform::CFormat("sample_volume %.6f\n", sample_volume);
    out += "column_matrix " + column_matrix + "\n";
    out += "eluant1 " + eluant1 + "\n";
    out += "eluant2 " + eluant2 + "\n";
}

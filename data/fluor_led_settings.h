#pragma once
// The fluorescence LED table (Text Files/fluor_led_settings.txt): the dyes
// that can be chosen for fluorescence channels 1 and 2, each with its LED
// wavelength and its excitation and emission filters.
//
// File: a line holding "FLUOR1" opens list 1, one holding "FLUOR2" list 2;
// those two and lines holding "Em Filter" are headings. Every other non-empty line after
// the FLUOR1 line is a row of six tab-separated columns: name, three numbers,
// excitation filter, emission filter (a filter is centre/width, optionally
// followed by one letter). Lines before FLUOR1 are ignored.
//
// A line that is not a valid row is skipped and named in Messages(); the rest
// loads. A number column (1 to 3) that holds no number, or an implausible
// one, reads as 0 and is named in the same message. The table is valid when both lists hold at least one row.
#include <string>
#include <string_view>
#include <vector>

#include "data/fluor_led_entry.h"

class FluorLEDSettings {
public:
    static constexpr int kMaxRows = 100;  // per list
    // No LED or filter of this detector lies beyond; a row holding more is
    // not read back.
    static constexpr double kMaxNm = 2000.0;

    FluorLEDSettings() = default;
    // Reads "Text Files/fluor_led_settings.txt" of the start folder.
    explicit FluorLEDSettings(const std::string& startFolder);
    // Reads a table held in memory; `path` only names it in messages.
    static FluorLEDSettings Parse(std::string_view text, const std::string& path);

    bool IsValid() const { return valid_; }
    // Messages for the user (caption "Error"), in the order they arose.
    const std::vector<std::string>& Messages() const { return messages_; }
    void ClearMessages() { messages_.clear(); }

    // Row i, or nullptr when i is below 0 or not below the list's count.
    const FluorLEDEntry* GetFluor1Entry(int i) const { return Entry(list1_, i); }
    const FluorLEDEntry* GetFluor2Entry(int i) const { return Entry(list2_, i); }
    FluorLEDEntry* GetFluor1Entry(int i) { return Entry(list1_, i); }
    FluorLEDEntry* GetFluor2Entry(int i) { return Entry(list2_, i); }
    const FluorLEDEntry* GetSelectedFluor1() const { return Entry(list1_, selected1_); }
    const FluorLEDEntry* GetSelectedFluor2() const { return Entry(list2_, selected2_); }
    int GetFluor1Index() const { return selected1_; }
    int GetFluor2Index() const { return selected2_; }
    // No range check: an index out of range makes the selected row none.
    void SetFluor1Index(int i) { selected1_ = i; }
    void SetFluor2Index(int i) { selected2_ = i; }
    int GetFluor1Count() const { return static_cast<int>(list1_.size()); }
    int GetFluor2Count() const { return static_cast<int>(list2_.size()); }

    const std::string& Header1() const { return header1_; }
    const std::string& Header2() const { return header2_; }
    const std::string& Folder() const { return folder_; }

    // The file text Save writes (LF line ends in memory).
    std::string Serialize() const;
    // Rewrites the file from the two lists through an atomic replace; on
    // failure, or when the file was refused as not text, adds "Error, unable
    // to open file: %s" to Messages().
    bool Save();

    static std::string TablePath(const std::string& startFolder);

private:
    template <class List>
    static auto Entry(List& list, int i) -> decltype(&list[0]) {
        return i >= 0 && i < static_cast<int>(list.size()) ? &list[static_cast<size_t>(i)] : nullptr;
    }
    void ReadText(std::string_view text, const std::string& path);

    bool valid_ = false;
    int selected1_ = 0;
    int selected2_ = 0;
    std::string header1_;
    std::string header2_;
    std::vector<FluorLEDEntry> list1_;
    std::vector<FluorLEDEntry> list2_;
    std::string folder_;
    std::string path_;
    bool refused_ = false;  // the file is not 8-bit text: never replaced
    std::vector<std::string> messages_;
};

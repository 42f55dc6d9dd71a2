/*
 * Turns a test's list of known samples into a text data file on disk and returns its path, ready
 * to be given to a DataSet.
 */
#pragma once
// Small single-OD data files with known samples for the data-set tests.
#include <string>
#include <vector>

#include "platform/c_locale.h"
#include "tests/data/records_test_dir.h"

struct TestRow {
    double position;
    double absA;
    const char* fraction = "";  // the fraction cell as written ("", "3", "A", "M")
};

inline std::string WriteSingleOdFile(const std::string& folder, const std::string& name,
                                     const std::vector<TestRow>& rows) {
    std::string text =
        "Nivora Text Data File: " + name +
        "\nScan Speed: 0.50 mm/sec\nIntegration time: 50 ms\n\nData Columns:\n"
        "Sample, Source, Position(mm), Absorbance, Fraction Number, Fraction Volume(ml)\n";
    int i = 0;
    for (const TestRow& r : rows) {
        // Positions are rounded to two decimals and absorbances to six. The volume cell is filled
        // only for a row that names a fraction, whose first character is read here, so fraction
        // must not be null.
        text += platform::CFormat("%.3f, %.3f, %.2f, %.6f, %s, %s\n", 1000.0 + i, 2000.0, r.position, r.absA,
                                  r.fraction, r.fraction[0] != '\0' ? "0.500" : "");
        ++i;
    }
    const std::string path = folder + "/" + name;
    WriteDiskText(path, text);
    return path;
}

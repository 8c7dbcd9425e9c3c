/*
 * Supplies expected values for the transform tests and a tolerant comparison for them. The table
 * is read from disk on the first lookup and then stays unchanged for the life of the process, so
 * references handed out by the lookup remain valid. A record that is not found becomes a test
 * failure, not a crash.
 */
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <span>
#include <string>
#include <vector>
#include "TestPaths.hpp"

// The numpy/scipy reference table of the transform, window, averaging and filter tests
// (data/transform_references.txt, made by the script beside it): one record per line, a name and
// its numbers.
namespace km7test {

inline const std::map<std::string, std::vector<double>>& TransformReferences()
{
    // A file that cannot be opened gives an empty table; the failure then shows at each lookup.
    static const std::map<std::string, std::vector<double>> table = [] {
        std::map<std::string, std::vector<double>> records;
        std::ifstream file(std::string(KM7_TEST_DATA_DIR) + "/transform_references.txt");
        std::string line;
        while (std::getline(file, line)) {
            if (line.empty() || line[0] == '#') {
                continue;
            }
            std::istringstream in(line);
            std::string name;
            in >> name;
            std::vector<double> values;
            double v = 0.0;
            // Stops at the end of the line or at the first text that is not a number.
            while (in >> v) {
                values.push_back(v);
            }
            // With a repeated name the first record wins, as emplace does not overwrite.
            records.emplace(name, std::move(values));
        }
        return records;
    }();
    return table;
}

inline const std::vector<double>& Reference(const std::string& name)
{
    // Static, because the caller gets a reference to it after the function has returned.
    static const std::vector<double> none;
    const auto& table = TransformReferences();
    const auto found = table.find(name);
    if (found == table.end()) {
        ADD_FAILURE() << "no reference record " << name;
        return none;
    }
    return found->second;
}

// Equal within |a − e| ≤ tolerance × max(1, |e|); reports the first index that differs.
inline ::testing::AssertionResult NearlyEqual(std::span<const double> actual, std::span<const double> expected,
                                              double tolerance)
{
    if (actual.size() != expected.size()) {
        return ::testing::AssertionFailure() << "sizes differ: " << actual.size() << " vs " << expected.size();
    }
    for (std::size_t i = 0; i < actual.size(); ++i) {
        // With tolerance 1e-12, an expected 200 allows 2e-10, while an expected 0.01 allows 1e-12.
        const double limit = tolerance * std::max(1.0, std::fabs(expected[i]));
        // Written as a negated "within" so that NaN, which fails every comparison, counts as a
        // difference.
        if (!(std::fabs(actual[i] - expected[i]) <= limit)) {
            return ::testing::AssertionFailure() << "first difference at index " << i << ": " << actual[i]
                                                 << " vs " << expected[i] << " (tolerance " << limit << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace km7test

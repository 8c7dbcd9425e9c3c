#pragma once

#include "units/DensityHistogram.hpp"

#include <cstdint>
#include <ostream>
#include <string>

// The text report of an amplitude-density reading: the histogram's settings, the reading time,
// the total count, then one ";"-terminated line per band with its edges and count, negative
// bands first. Lines end with CR LF; reals have 6 significant digits (the "%g" form).
namespace k6120 {

void WriteDensityReport(std::ostream& out, const DensityHistogram& histogram, std::int32_t elapsedSeconds);
std::string DensityReportText(const DensityHistogram& histogram, std::int32_t elapsedSeconds);

// "density" + point identifier + ".csv".
std::wstring DensityReportFileName(std::uint32_t pointId);
// Writes the report to `folder`/DensityReportFileName, replacing an older file of that name
// only once the new one is complete. False (and logged) when it cannot be written.
bool WriteDensityReportFile(const std::wstring& folder, std::uint32_t pointId, const DensityHistogram& histogram,
                            std::int32_t elapsedSeconds);

}  // namespace k6120

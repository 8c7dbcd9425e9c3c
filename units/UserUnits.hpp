#pragma once

#include "units/Unit.hpp"

#include <string>

// The user's frequency and speed units ("frequency unit" and "speed unit" of the display
// settings), kept ready as factor per Hz, symbol and unit record. Each query refreshes its
// cache from the settings first; the caches may be asked from any thread.
namespace k6120 {

double GetFrequencyUnitFactor();
std::wstring GetFrequencyUnitText();
Unit GetFrequencyUnitDescriptor();
double GetSpeedUnitFactor();
std::wstring GetSpeedUnitText();
Unit GetSpeedUnitDescriptor();

// Factor and symbol of a frequency unit id; any other id gives those of Hz. Always true.
bool GetFrequencyUnitInfo(int id, std::wstring& text, double& factor);

// Test-only: forget what the caches have seen.
void ResetUserUnitCachesForTest();

}  // namespace k6120

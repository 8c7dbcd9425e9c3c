#pragma once

#include <string>
#include <vector>

class AcqCore;

// What the record processors of a run could not do: each failure, then the reason of the last
// one. Read before the engine and its processors go; empty when every recording went well.
std::vector<std::wstring> RecordingFailures(const AcqCore& engine);

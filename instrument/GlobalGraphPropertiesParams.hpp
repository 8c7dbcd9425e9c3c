#pragma once

#include "instrument/InstrumentGlobals.hpp"
#include "params/Param.hpp"

#include <memory>
#include <vector>

class ConfigParam;

// The parameter list of the global graph properties: eight parameters bound to the fields of one
// InstrumentGlobalGraphProperties record, in field order (value type, X and Y axis, peak list,
// graph lines, harmonic, sideband and periodic lines). The record must outlive the list.
k6120::ParamList VInstrumentGlobalGraphProperties(InstrumentGlobalGraphProperties& record);

// The same eight settings as the configuration stores them in [SPEC SETTINGS], in the file's key
// order ("detect", "metric x", "metric y", "use peak list", "graph lines", "harmonic lines",
// "periodic lines", "sideband lines"). Each entry reads and writes the record's field whenever it
// is asked, so the record may be replaced whole (a dialog's copy stored back) between a load and
// a save. The record must outlive the list.
std::vector<std::shared_ptr<ConfigParam>> SpecSettingsConfigParams(InstrumentGlobalGraphProperties& record);

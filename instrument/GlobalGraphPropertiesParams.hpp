#pragma once

#include "instrument/InstrumentGlobals.hpp"
#include "params/Param.hpp"

// The parameter list of the global graph properties: eight parameters bound to the fields of one
// InstrumentGlobalGraphProperties record, in field order (value type, X and Y axis, peak list,
// graph lines, harmonic, sideband and periodic lines). The record must outlive the list.
k6120::ParamList VInstrumentGlobalGraphProperties(InstrumentGlobalGraphProperties& record);

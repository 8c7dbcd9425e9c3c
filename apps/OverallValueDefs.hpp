#pragma once

#include "settings/DataCellTypeParam.hpp"
#include "storage/Stream.hpp"
#include "units/Unit.hpp"

#include <cstddef>
#include <string>
#include <vector>

// The basic measurements: ready-made measurement definitions from which the analyser makes a new
// measurement of a point in one step. Fifteen predefined templates (subtypes 1..15) and the
// user's own (subtype 0), kept in the one program-wide list, stored in the "meas_templates" file
// of the template folder. User-interface thread only.

struct OverallValueDef {
    // UTF-8, as stored. A predefined template's name is an identifier that is never shown.
    std::string name;
    k6120::DataCellTypeParam definition = k6120::DataCellTypeParam::Default();

    bool IsUserDefined() const { return definition.subtype == 0; }
    // The definition a new measurement gets: a predefined template measures frequencies in the
    // user's speed unit and, on imperial instruments, velocities in ips.
    k6120::DataCellTypeParam MakeDefinition(const k6120::Unit& speedUnit, bool imperial) const;
};

class OverallValueDefs {
public:
    std::size_t Count() const { return m_defs.size(); }
    // No range check: indices come from the lists that show the templates.
    OverallValueDef& At(std::size_t index) { return m_defs[index]; }
    const OverallValueDef& At(std::size_t index) const { return m_defs[index]; }
    // Before `index`; an index at or past the end appends.
    void InsertAt(const OverallValueDef& def, std::size_t index);
    void EraseAt(std::size_t index);
    void Clear() { m_defs.clear(); }
    void ResetToDefaults();

    // File form, in chunks (u32 length counting itself, little-endian):
    //   offset 0  u32 4                       header chunk, empty
    //   then per template:
    //          +0 u32 L = 4 + (4 + n) + b     template chunk
    //          +4 u32 n, n bytes UTF-8 name
    //          +8+n   settings block of the definition (b bytes, its own length first)
    // Load appends the templates read. It stops at the first template it cannot read (a length
    // below 4 or past the end of the stream, a name longer than its chunk, a settings block that
    // is damaged or runs past its chunk): the templates before it stay, the answer is false and
    // the stream's error says why. A header that cannot be read reads nothing (false).
    bool Load(k6120::Stream& stream);
    // Stops at the first stream error (false).
    bool Save(k6120::Stream& stream) const;

private:
    std::vector<OverallValueDef> m_defs;
};

// The shown name of a template: a user template's own name, a predefined template's translated
// subtype text (whatever its stored name), "???" above the known subtypes.
std::wstring GetSourceNameText(const OverallValueDef& def);

// The program's one list; empty until EnsureBasicMeasurementsLoaded.
OverallValueDefs& GetOverallValueDefs();
// Loads the list from the templates file on the first call of a run (a missing file, or one
// without templates, gives the default list). A damaged file is reported once; the templates
// before the damage stay, and the file is kept as "meas_templates.damaged" by the next save.
void EnsureBasicMeasurementsLoaded();
// Writes the list into the templates file (the folder is created); a failure is shown. True
// when saved.
bool SaveBasicMeasurements();
// A template whose shown name is `name`, or whose stored name is `name` in UTF-8.
bool FindBasicMeasurement(const std::wstring& name);
// Test only: the list is emptied and will be loaded again.
void ResetBasicMeasurementsForTest();

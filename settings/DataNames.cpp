/*
 * Turns measurement settings into key names and builds the file and folder paths of a project's
 * measuring points. A key is assembled in BuildKey from an id prefix, an optional density or
 * min/max part and the text KindPart gives for the kind; the callers then cut it to their limit
 * and let ReplaceSigns swap two sign bytes for letters. The legacy flag travels down the same path
 * and changes one kind only, which lets MatchesMeasKeyName test a stored name against both forms.
 * Paths are joined by JoinParts or JoinIdName from names already formatted from the id. No state
 * is kept between calls.
 */
#include "settings/DataNames.hpp"

#include "platform/Format.hpp"
#include "utils/PathHelpers.hpp"

#include <algorithm>

namespace k6120 {

namespace {

using platform::FormatNarrow;

// Stored channels count from 0 while keys count from 1, so 0 prints as 1. The result is an int, so
// 255 becomes 256 instead of wrapping to 0.
int Ch(std::uint8_t channel) { return static_cast<int>(channel) + 1; }
// %g takes a double and prints six significant digits: 0.1f shows as "0.1" and 12800 as "12800".
// Values that differ only beyond the sixth digit give the same key text.
double F(float value) { return static_cast<double>(value); }

// The R or NS variant of the kinds with trigger control.
const char* Pick(bool trigControl, const char* withTrigger, const char* without)
{
    // The caller passes one argument list whichever pattern is picked, so both patterns must take
    // the same arguments in the same order.
    return trigControl ? withTrigger : without;
}

// Gives the denominator for the "1/%d" of the octave and level keys: resolution 2 prints "1/12".
// Values outside 1 to 3 print "1/1".
int OctaveFraction(OctResolutions resolution)
{
    switch (resolution) {
    case 1: return 3;
    case 2: return 12;
    case 3: return 24;
    default: return 1;
    }
}

// The kind part of a key for the kind `kind`, whose settings are the record's kind block.
// legacy: kind 47 with its two frequencies in the order older versions wrote.
std::string KindPart(std::int32_t kind, const DataCellTypeParam& p, bool legacy)
{
    // The chosen case decides which member of the block is read, so `kind` must be the one the
    // block was filled for. For density and min/max entries BuildKey therefore passes the base
    // kind.
    const KindBlock& b = p.block;
    switch (kind) {
    case DATA_TYPE_WIDEBAND: {
        const WidebandParam& s = b.wideband;
        return FormatNarrow(Pick(s.trigControl, "stat_ch:%d_B:%g-%g_R:%d_%s", "stat_ch:%d_B:%g-%g_NS:%d_%s"),
                            Ch(s.channel), F(s.highpass), F(s.lowpass), s.numSamples, s.unit.ToAnsiText());
    }
    case DATA_TYPE_TIME: {
        const TimeParam& s = b.time;
        return FormatNarrow(Pick(s.trigControl, "time_ch:%d_B:%g-%g_R:%d_%s", "time_ch:%d_B:%g-%g_NS:%d_%s"),
                            Ch(s.channel), F(s.highpass), F(s.lowpass), s.numSamples, s.unit.ToAnsiText());
    }
    case DATA_TYPE_ORBIT: {
        const OrbitParam& s = b.orbit;
        return FormatNarrow(Pick(s.trigControl, "orbit_ch:%d;%d_B:%g_R:%d_%s", "orbit_ch:%d;%d_B:%g_NS:%d_%s"),
                            Ch(s.channel), Ch(s.channel2), F(s.lowpass), s.numSamples, s.unit.ToAnsiText());
    }
    case DATA_TYPE_SPEC: {
        const SpectrumSpec& s = b.spectrum;
        // Spectrum keys take their upper limit from `range` and end in a line count (L), where
        // time kinds use `lowpass` and a sample count.
        return FormatNarrow("spec_ch:%d_B:%g-%g_L:%d_%s", Ch(s.channel), F(s.highpass), F(s.range), s.lines,
                            s.unit.ToAnsiText());
    }
    case DATA_TYPE_KIND5: {
        const Kind5Param& s = b.kind5;
        return FormatNarrow("spec2_ch:%d;%d_B:%g-%g_L:%d_%s", Ch(s.channel), Ch(s.channel2), F(s.highpass),
                            F(s.range), s.lines, s.unit.ToAnsiText());
    }
    case DATA_TYPE_SPEED:
        return FormatNarrow("speed_ch:%d_%s", Ch(b.speed.channel), b.speed.unit.ToAnsiText());
    case DATA_TYPE_TOLVEK_TIME: {
        const TolvekTimeParam& s = b.tolvekTime;
        return FormatNarrow("tolvek_ch:%d_FS:%g_NS:%d_%s", Ch(s.channel), F(s.fs), s.numSamples,
                            s.unit.ToAnsiText());
    }
    case DATA_TYPE_KIND8: {
        const Kind8Param& s = b.kind8;
        return FormatNarrow("tolvek2_ch:%d;%d_FS:%g_NS:%d_%s", Ch(s.channel), Ch(s.channel2), F(s.fs), s.numSamples,
                            s.unit.ToAnsiText());
    }
    case DATA_TYPE_ORDERS:
        return FormatNarrow("orda_ch:%d_%s", Ch(b.orders.channel), b.orders.unit.ToAnsiText());
    case DATA_TYPE_APS: {
        const ApsParam& s = b.aps;
        // A frequency above 0 takes the place of the unit: 50 on stored channel 0 gives
        // "aps_ch:1_f:50". Entries that differ only in their unit then share the same text.
        if (s.frequency > 0.0) {
            return FormatNarrow("aps_ch:%d_f:%g", Ch(s.channel), s.frequency);
        }
        return FormatNarrow("aps_ch:%d_%s", Ch(s.channel), s.unit.ToAnsiText());
    }
    case DATA_TYPE_FRESP: {
        const FrespParam& s = b.fresp;
        return FormatNarrow("fresp_ch:%d;%d_B:%g_L:%d", Ch(s.channel), Ch(s.channel2), F(s.range), s.lines);
    }
    case DATA_TYPE_DEMOD_WIDEBAND: {
        const DemodWidebandParam& s = b.demodWideband;
        return FormatNarrow("estat_ch:%d_B:%g-%g_NS:%d_%s", Ch(s.channel), F(s.highpass), F(s.lowpass),
                            s.numSamples, s.unit.ToAnsiText());
    }
    case DATA_TYPE_DEMOD_SPEC: {
        const DemodSpecParam& s = b.demodSpec;
        return FormatNarrow("espec_ch:%d_B:%g-%g_L:%d_%s", Ch(s.channel), F(s.highpass), F(s.lowpass), s.lines,
                            s.unit.ToAnsiText());
    }
    case DATA_TYPE_DEMOD_TIME: {
        const DemodTimeParam& s = b.demodTime;
        return FormatNarrow("etime_ch:%d_B:%g-%g_NS:%d_%s", Ch(s.channel), F(s.highpass), F(s.lowpass),
                            s.numSamples, s.unit.ToAnsiText());
    }
    case DATA_TYPE_DC:
        return FormatNarrow("dc_ch:%d_%s", Ch(b.dc.channel), b.dc.unit.ToAnsiText());
    case DATA_TYPE_CENTER_LINE:
        return FormatNarrow("centerline_ch:%d;%d_%s", Ch(b.centerLine.channel), Ch(b.centerLine.channel2),
                            b.centerLine.unit.ToAnsiText());
    case DATA_TYPE_SMAX:
    case DATA_TYPE_COMPLEX_SMAX: {
        const SmaxParam& s = b.smax;
        // Both kinds use one block and one argument list; only the "complex_" prefix differs. All
        // four patterns must therefore keep the same argument order.
        const bool plain = kind == DATA_TYPE_SMAX;
        const char* format = s.trigControl
                                 ? (plain ? "smax_ch:%d;%d_B:%g_R:%d_%s" : "complex_smax_ch:%d;%d_B:%g_R:%d_%s")
                                 : (plain ? "smax_ch:%d;%d_B:%g_NS:%d_%s" : "complex_smax_ch:%d;%d_B:%g_NS:%d_%s");
        return FormatNarrow(format, Ch(s.channel), Ch(s.channel2), F(s.lowpass), s.numSamples,
                            s.unit.ToAnsiText());
    }
    case DATA_TYPE_BINARY_INPUT:
        return FormatNarrow("binary_ch:%d", Ch(b.binaryInput.channel));
    case DATA_TYPE_OCTAVE_SPECTRUM: {
        const OctaveSpectrumParam& s = b.octaveSpectrum;
        return FormatNarrow("octave_1/%d_ch:%d_%s", OctaveFraction(s.octResolution), Ch(s.channel),
                            s.unit.ToAnsiText());
    }
    case DATA_TYPE_SOUND_LEVEL: {
        const SoundLevelParam& s = b.soundLevel;
        return FormatNarrow("L_1/%d_ch:%d_%s", OctaveFraction(s.octResolution), Ch(s.channel), s.unit.ToAnsiText());
    }
    case DATA_TYPE_EQ_SOUND_LEVEL: {
        const EqSoundLevelParam& s = b.eqSoundLevel;
        // Same pattern as for the sound level kind, so equal settings give equal text and the kind
        // cannot be read back from the key.
        return FormatNarrow("L_1/%d_ch:%d_%s", OctaveFraction(s.octResolution), Ch(s.channel), s.unit.ToAnsiText());
    }
    case DATA_TYPE_CEPSTRUM: {
        const CepstrumParam& s = b.cepstrum;
        return FormatNarrow("ceps_ch:%d_B:%g-%g_L:%d_%s", Ch(s.channel), F(s.highpass), F(s.range), s.lines,
                            s.unit.ToAnsiText());
    }
    case DATA_TYPE_VERDIX:
        return FormatNarrow("verdix_ch:%d", Ch(b.verdix.channel));
    case DATA_TYPE_PHASE_SHIFT: {
        const PhaseShiftParam& s = b.phaseShift;
        // Without a frequency above 0 the key says "f:speed" literally. The unit appears in
        // neither form.
        if (s.frequency > 0.0) {
            return FormatNarrow("phaseshift_ch:%d;%d_f:%g", Ch(s.channel), Ch(s.channel2), s.frequency);
        }
        return FormatNarrow("phaseshift_ch:%d;%d_f:speed", Ch(s.channel), Ch(s.channel2));
    }
    case DATA_TYPE_RECORD:
        // A fixed text without channel or settings; only the id prefix tells two such entries
        // apart.
        return "record";
    case DATA_TYPE_ULTRASOUND:
        return "ultrasound";
    case DATA_TYPE_FILTERED_ORBIT:
        // The channels are separated by a comma here and by a semicolon in the other two-channel
        // kinds. Changing it would break matching with names already stored.
        return FormatNarrow("forbit_ch:%d,%d_%s", Ch(b.filteredOrbit.channel), Ch(b.filteredOrbit.channel2),
                            b.filteredOrbit.unit.ToAnsiText());
    case DATA_TYPE_ORDER_SPECTRUM:
        return FormatNarrow("ordspec_ch:%d_%s", Ch(b.orderSpectrum.channel), b.orderSpectrum.unit.ToAnsiText());
    case DATA_TYPE_TOLVEK_DEMOD_TIME: {
        const TolvekDemodTimeParam& s = b.tolvekDemodTime;
        // Older versions printed the sampling rate after "Bmin:" and the high-pass after "FS:".
        const double first = legacy ? F(s.fs) : F(s.highpass);
        // With a high-pass of 500 and a sampling rate of 12800 the current text is
        // "Bmin:500_FS:12800" and the legacy text "Bmin:12800_FS:500". The labels stay in place
        // and only the values trade positions.
        const double second = legacy ? F(s.highpass) : F(s.fs);
        return FormatNarrow("tolvek_etime_ch:%d_Bmin:%g_FS:%g_NS:%d_%s", Ch(s.channel), first, second, s.numSamples,
                            s.unit.ToAnsiText());
    }
    case DATA_TYPE_TOLVEK_SPEC: {
        const TolvekSpecParam& s = b.tolvekSpec;
        return FormatNarrow("tolvek_spec_ch:%d_Bmin:%g_FS:%g_L:%d_%s", Ch(s.channel), F(s.highpass), F(s.fs), s.lines,
                            s.unit.ToAnsiText());
    }
    case DATA_TYPE_TOLVEK_DEMOD_SPEC: {
        const TolvekDemodSpecParam& s = b.tolvekDemodSpec;
        return FormatNarrow("tolvek_espec_ch:%d_Bmin:%g_FS:%g_L:%d_%s", Ch(s.channel), F(s.highpass), F(s.fs),
                            s.lines, s.unit.ToAnsiText());
    }
    case DATA_TYPE_TOLVEK_WIDEBAND: {
        const TolvekWidebandParam& s = b.tolvekWideband;
        return FormatNarrow("tolvek_stat_ch:%d_Bmin:%g_FS:%g_NS:%d_%s", Ch(s.channel), F(s.highpass), F(s.fs),
                            s.numSamples, s.unit.ToAnsiText());
    }
    case DATA_TYPE_TOLVEK_DEMOD_WIDEBAND: {
        const TolvekDemodWidebandParam& s = b.tolvekDemodWideband;
        return FormatNarrow("tolvek_estat_ch:%d_Bmin:%g_FS:%g_NS:%d_%s", Ch(s.channel), F(s.highpass), F(s.fs),
                            s.numSamples, s.unit.ToAnsiText());
    }
    case DATA_TYPE_TARVEL_POINT:
        return FormatNarrow("tarvelpoint_ch:%d", Ch(b.tarvelPoint.channel));
    case DATA_TYPE_VFD_BEARING: {
        const VfdBearingParam& s = b.vfdBearing;
        return FormatNarrow("vfd_bearing_ch:%d_B:%g-%g_%s", Ch(s.channel), F(s.highpass), F(s.lowpass),
                            s.unit.ToAnsiText());
    }
    case DATA_TYPE_VFD_BEARING_SPEC: {
        // Reads the same block member as the plain spectrum kind; the prefix alone separates the
        // two keys.
        const SpectrumSpec& s = b.spectrum;
        return FormatNarrow("vfd_bearing_spec_ch:%d_B:%g-%g_L:%d_%s", Ch(s.channel), F(s.highpass), F(s.range),
                            s.lines, s.unit.ToAnsiText());
    }
    default:
        // A kind without a text of its own adds nothing, so the key ends after what BuildKey has
        // already written, for example "007_".
        return {};
    }
}

// The whole key, uncut; `kindStart` receives where the kind part begins.
std::string BuildKey(std::uint32_t id, std::int32_t itemKind, const DataCellTypeParam& p, bool withId, bool legacy,
                     std::size_t& kindStart)
{
    // Set before the switch because several cases return early. For those, 0 makes the whole key
    // count as the kind part.
    kindStart = 0;
    switch (itemKind) {
    case ITEM_KIND_ROOT: return FormatNarrow("%03u_root", id);
    case ITEM_KIND_MACHINE: return FormatNarrow("%03u_machine", id);
    case ITEM_KIND_MEASPLACE: return FormatNarrow("%03u_measplace", id);
    case ITEM_KIND_MEASUREMENT: break;
    // An unknown item kind gives an empty key rather than an error.
    default: return {};
    }
    std::string key;
    std::int32_t kind = p.baseDataType;
    // The flag selects the kind as well as the prefix. A density entry over a spectrum starts
    // "007_density_" with the id, but "spec_" without it.
    if (withId) {
        key = FormatNarrow("%03u_", id);
        kind = p.dataType;
    }
    // Measured rather than assumed to be 4, because %03u is only a minimum width: id 7 gives
    // "007_" and a start of 4, id 1234 gives "1234_" and a start of 5.
    kindStart = key.size();
    if (kind == DATA_TYPE_DENSITY || kind == DATA_TYPE_MIN_MAX) {
        if (kind == DATA_TYPE_DENSITY) {
            // A duration of 60, an interval of 10 and 4 bands give "density_d:60sec_i:10_bpi:4_",
            // followed directly by the base kind's text.
            key += FormatNarrow("density_d:%usec_i:%u_bpi:%u_", p.density.duration, p.density.densityInterval,
                                p.density.bandsPerInterval);
        } else {
            // Min/max entries take their duration from the density settings too.
            key += FormatNarrow("minmax_d:%usec_", p.density.duration);
        }
        // Appends the text of the underlying measurement. When the base is itself a derived kind
        // nothing follows, and the key ends in the underscore written above.
        if (!IsDerivedKind(p.baseDataType)) {
            key += KindPart(p.baseDataType, p, legacy);
        }
        return key;
    }
    key += KindPart(kind, p, legacy);
    return key;
}

// Replaces the micro and degree signs of the part from `from` on.
void ReplaceSigns(std::string& key, std::size_t from)
{
    for (std::size_t i = from; i < key.size(); ++i) {
        // Where char is signed, 0xB5 would read as a negative number and never equal the constant,
        // so the byte is compared as unsigned.
        const auto byte = static_cast<unsigned char>(key[i]);
        if (byte == 0xB5) {
            // One byte replaces one byte, so the length and `kindStart` stay valid.
            key[i] = 'u';
        } else if (byte == 0xB0) {
            key[i] = 'o';
        }
    }
}

std::string KeyString(std::uint32_t id, std::int32_t itemKind, const DataCellTypeParam& p, std::size_t maxLength,
                      bool legacy)
{
    std::size_t kindStart = 0;
    std::string key = BuildKey(id, itemKind, p, true, legacy, kindStart);
    // The limit counts the id prefix too: cut to 8, "007_dc_ch:1_V" becomes "007_dc_c".
    if (key.size() > maxLength) {
        key.resize(maxLength);
    }
    ReplaceSigns(key, std::min(kindStart, key.size()));
    return key;
}

std::wstring JoinParts(std::wstring_view folder, std::wstring_view a, std::wstring_view b = {},
                       std::wstring_view c = {})
{
    std::wstring path = utils::JoinPath(folder, a);
    // Empty parts are skipped, so callers with one or two parts can leave the rest at their
    // defaults.
    if (!b.empty()) {
        path = utils::JoinPath(path, b);
    }
    if (!c.empty()) {
        path = utils::JoinPath(path, c);
    }
    return path;
}

}  // namespace

int MakeMeasKeyName(std::uint32_t id, std::int32_t itemKind, const DataCellTypeParam& param, char* buffer,
                    std::size_t size, bool withId)
{
    // Must come first: with size 0, the `size - 1` below would wrap to a huge number and nothing
    // would be cut.
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    std::size_t kindStart = 0;
    std::string key = BuildKey(id, itemKind, param, withId, false, kindStart);
    // One place is held back for the terminator.
    if (key.size() > size - 1) {
        key.resize(size - 1);
    }
    // The cut may fall inside the id prefix. With size 3 the key is "00" while the kind part began
    // at 4; unclamped, the subtraction in the return would wrap.
    kindStart = std::min(kindStart, key.size());
    ReplaceSigns(key, kindStart);
    std::copy(key.begin(), key.end(), buffer);
    // In bounds because the key is at most size - 1 characters long by now.
    buffer[key.size()] = '\0';
    // Counts what was really written after the prefix. "007_dc_ch:1_V" returns 9; cut to
    // "007_dc_ch" by size 10 it returns 5.
    return static_cast<int>(key.size() - kindStart);
}

std::string MakeMeasKeyString(std::uint32_t id, std::int32_t itemKind, const DataCellTypeParam& param,
                              std::size_t maxLength)
{
    return KeyString(id, itemKind, param, maxLength, false);
}

std::string MakeLegacyMeasKeyString(std::uint32_t id, std::int32_t itemKind, const DataCellTypeParam& param,
                                    std::size_t maxLength)
{
    return KeyString(id, itemKind, param, maxLength, true);
}

bool MatchesMeasKeyName(std::string_view name, std::uint32_t id, std::int32_t itemKind,
                        const DataCellTypeParam& param)
{
    // Compares byte for byte, including case, against keys cut at the default 510 characters, so a
    // name shortened to a smaller limit does not match. An unknown item kind produces an empty
    // key, which an empty name equals.
    return name == MakeMeasKeyString(id, itemKind, param) || name == MakeLegacyMeasKeyString(id, itemKind, param);
}

std::wstring MakeTimeStampName(platform::FileTime time)
{
    const platform::SystemTime st = platform::FileTimeToSystemTime(time);
    // Zero-padded fields from year down to millisecond make text order equal time order for
    // four-digit years. Two times within the same millisecond get the same name.
    return platform::FormatWide(L"%04d_%02d_%02d_%02d_%02d_%02d_%03d", st.wYear, st.wMonth, st.wDay, st.wHour,
                                st.wMinute, st.wSecond, st.wMilliseconds);
}

std::wstring FormatIdName(std::wstring_view format, std::int32_t id)
{
    std::wstring name = platform::FormatWide(format, id);
    // The patterns in the header stay below the limit: the longest, for notices, reaches 23
    // characters with a negative ten-digit id. A longer pattern would lose its end, extension
    // included.
    if (name.size() > 30) {
        name.resize(30);
    }
    return name;
}

std::wstring JoinIdName(std::wstring_view format, std::int32_t id, std::wstring_view folder)
{
    std::wstring name = platform::FormatWide(format, id);
    // Limits the name alone; the joined path may be longer.
    if (name.size() > 255) {
        name.resize(255);
    }
    return utils::JoinPath(folder, name);
}

std::wstring GetDataFolder(std::wstring_view folder) { return JoinParts(folder, L"data"); }
std::wstring GetDataFilePath(std::wstring_view folder, std::int32_t id)
{
    // Id 42 gives "Data_00042.bin" inside "data". The temporary name lives until JoinParts returns
    // its own string, so passing it as a view is fine; storing that view would not be.
    return JoinParts(folder, L"data", FormatIdName(DATA_FILE_FORMAT, id));
}
std::wstring GetDataFileInFolder(std::int32_t id, std::wstring_view folder)
{
    // Here `folder` is the one that directly holds the file, so no "data" level is added. The id
    // comes first, unlike in GetDataFilePath.
    return JoinIdName(DATA_FILE_FORMAT, id, folder);
}
std::wstring GetRefFolder(std::wstring_view folder) { return JoinParts(folder, L"ref"); }
std::wstring GetRefFilePath(std::wstring_view folder, std::int32_t id)
{
    return JoinParts(folder, L"ref", FormatIdName(REF_FILE_FORMAT, id));
}
std::wstring GetRefFileInFolder(std::int32_t id, std::wstring_view folder)
{
    return JoinIdName(REF_FILE_FORMAT, id, folder);
}
std::wstring GetNoticesFolder(std::wstring_view folder) { return JoinParts(folder, L"notices"); }
std::wstring GetNoticesFilePath(std::wstring_view folder, std::int32_t id)
{
    return JoinParts(folder, L"notices", FormatIdName(NOTICES_FILE_FORMAT, id));
}
std::wstring GetNoticesFileInFolder(std::int32_t id, std::wstring_view folder)
{
    return JoinIdName(NOTICES_FILE_FORMAT, id, folder);
}
std::wstring GetImagesFolder(std::wstring_view folder) { return JoinParts(folder, L"images"); }
std::wstring GetImagesFolderOfPoint(std::wstring_view folder, std::int32_t id)
{
    // Each id has a folder of its own below "images", for example "Images_00007".
    return JoinParts(folder, L"images", FormatIdName(IMAGES_FOLDER_FORMAT, id));
}
std::wstring GetImagePath(std::wstring_view folder, std::int32_t id, platform::FileTime time)
{
    // The last part is the bare time stamp; no extension is added.
    return JoinParts(folder, L"images", FormatIdName(IMAGES_FOLDER_FORMAT, id), MakeTimeStampName(time));
}
std::wstring GetRecordsFolder(std::wstring_view folder) { return JoinParts(folder, L"records"); }
std::wstring GetRecordsFolderOfPoint(std::wstring_view folder, std::int32_t id)
{
    return JoinParts(folder, L"records", FormatIdName(RECORDS_FOLDER_FORMAT, id));
}
std::wstring GetRecordsFolderInFolder(std::int32_t id, std::wstring_view folder)
{
    // Adds no "records" level, so the caller passes the folder that already contains the per-id
    // folders.
    return JoinIdName(RECORDS_FOLDER_FORMAT, id, folder);
}
std::wstring GetRecordPath(std::wstring_view folder, std::int32_t id, platform::FileTime time)
{
    // Built like GetImagePath: the id selects the folder and the time names the entry in it.
    return JoinParts(folder, L"records", FormatIdName(RECORDS_FOLDER_FORMAT, id), MakeTimeStampName(time));
}
std::wstring GetBordersFolder(std::wstring_view folder) { return JoinParts(folder, L"borders"); }

}  // namespace k6120

#include "projects/ScriptConverter.hpp"

#include "settings/DataType.hpp"
#include "utils/Logger.hpp"

#include <cmath>
#include <cstring>

// The settings of an old measurement block, type by type. The old block kept, from offset 27, the
// fields of its kind in the order the current kind block stores them, without the average-count
// byte (shared by the kinds at offset 6) and with each window as a 4-byte code. What each value
// fills (b byte, i 32-bit value, f 32-bit float, A and W code tables):
//
//   type                     old value → current field
//   1 overall                A15 detectType, f27 highpass, f31 lowpass, b35 channel, i36 numSamples, b6 numAvg
//   2 time                   f27 highpass, f31 lowpass, b35 channel, i36 numSamples, b6 numAvg
//   3 orbit                  f31 lowpass, b35 channel, b36 channel2, i37 numSamples, b6 numAvg
//   4 spectrum               f27 highpass, f31 range, b35 channel, i36 lines, b6 numAvg, b48 overlap,
//                            W49 window
//   6 speed                  b6 numAvg, b35 channel
//   7 Tolvek time            f27 highpass, f31 fs, b35 channel, i36 numSamples
//   9 orders                 b27 channel, b28 orders.maxOrder, b41 orders.halfOrder, b6 numAvg
//   10 amplitude and phase   b27 channel, b6 numAvg
//   11 frequency response    b27 channel, b28 channel2, f29 range, i33 lines, b6 numAvg, b37 overlap,
//                            i38 frespResult, W42 window, W46 window2
//   12 demodulation overall  A15 detectType, f27 highpass, f31 lowpass, b35 channel, i36 numSamples, b6 numAvg
//   13 demodulation spectrum f27 highpass, f31 lowpass, f35 fminEnv, f39 range, b43 channel, b6 numAvg,
//                            i44 lines, W57 window
//   14 demodulation time     f27 highpass, f31 lowpass, b35 channel, i36 numSamples
//   15 DC                    b27 channel, b6 numAvg
//   16 centre line           b27 channel, b28 channel2, b6 numAvg
//
// A point block fills the channel group of the measuring place:
//   0 + 21·i   AC sensor i (shared helper) with the f32 sensitivity at 142 + 4·i
//   84 f64     diameter, in the default unit
//   92         trigger: 0 u32 trigMode, 4 u32 trig, 8 u32 pretrig, 12 f32 tresholdLevel,
//              16 u8 tresholdChanel, 17 u32 runupMode, 21 f32 runupSpeed, 25 f32 runupTime
//   158 + 48·i DC input i: 0 f32 sensitivity, 4 f32 offset (mV), 12 i32 unit id, 16 i32 prefix,
//              20 u8[20] unit user text, 40 u32 output
//
// Besides: 155 i32 subtype (kept when 1000 or 0..15), 7 i32 unit id, 11 i32 unit prefix and
// 159 u8[20] unit user text → the kind's unit. A float that is not finite and an average count
// of 0 keep the kind's default, and so does a sensitivity of 0 (an old file with such a value would
// otherwise give a measurement or a channel that cannot give readings).
namespace k6120 {

namespace {

constexpr std::size_t OLD_MEAS_BLOCK_BYTES = 179;
// The point block up to the last channel entry (158 + 4 × 48).
constexpr std::size_t OLD_POINT_BLOCK_BYTES = 350;

class OldBlock {
public:
    explicit OldBlock(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    std::uint8_t Byte(std::size_t offset) const { return m_bytes[offset]; }
    std::int32_t Int(std::size_t offset) const
    {
        std::int32_t value = 0;
        std::memcpy(&value, m_bytes.data() + offset, 4);
        return value;
    }
    // A float field: the old value when it is finite, else the field keeps its value.
    void Float(std::size_t offset, float& field) const
    {
        float value = 0.0f;
        std::memcpy(&value, m_bytes.data() + offset, 4);
        if (std::isfinite(value)) {
            field = value;
        } else {
            ++m_rejected;
        }
    }
    // A sensitivity divides every reading: 0 keeps the default as a value that is not finite does.
    void Sensitivity(std::size_t offset, float& field) const
    {
        float value = 0.0f;
        std::memcpy(&value, m_bytes.data() + offset, 4);
        if (std::isfinite(value) && value != 0.0f) {
            field = value;
        } else {
            ++m_rejected;
        }
    }
    // The average count: 0 is no count at all and keeps the default.
    void Averages(std::uint32_t& numAvg) const
    {
        if (Byte(6) != 0) {
            numAvg = Byte(6);
        } else {
            ++m_rejected;
        }
    }
    void Window(std::size_t offset, WindowParam& window) const { ConvertCodeW(Int(offset), window); }
    // The upper frequency and its legacy copy (older readers take the copy).
    void Lowpass(std::size_t offset, float& lowpass, float& lowpassLegacy) const
    {
        Float(offset, lowpass);
        lowpassLegacy = lowpass;
    }
    int Rejected() const { return m_rejected; }

private:
    std::span<const std::uint8_t> m_bytes;
    mutable int m_rejected = 0;
};

void ConvertKindBlock(const OldBlock& old, std::int32_t type, KindBlock& block)
{
    switch (type) {
    case DATA_TYPE_WIDEBAND: {
        WidebandParam& p = block.wideband;
        p.detectType = ConvertCodeA(old.Int(15));
        old.Float(27, p.highpass);
        old.Lowpass(31, p.lowpass, p.lowpassLegacy);
        p.channel = old.Byte(35);
        p.numSamples = old.Int(36);
        old.Averages(p.numAvg);
        break;
    }
    case 2: {
        TimeParam& p = block.time;
        old.Float(27, p.highpass);
        old.Lowpass(31, p.lowpass, p.lowpassLegacy);
        p.channel = old.Byte(35);
        p.numSamples = old.Int(36);
        old.Averages(p.numAvg);
        break;
    }
    case 3: {
        OrbitParam& p = block.orbit;
        old.Lowpass(31, p.lowpass, p.lowpassLegacy);
        p.channel = old.Byte(35);
        p.channel2 = old.Byte(36);
        p.numSamples = old.Int(37);
        old.Averages(p.numAvg);
        break;
    }
    case DATA_TYPE_SPEC: {
        SpectrumSpec& p = block.spectrum;
        old.Float(27, p.highpass);
        old.Float(31, p.range);
        p.channel = old.Byte(35);
        p.lines = old.Int(36);
        old.Averages(p.numAvg);
        p.overlap = old.Byte(48);
        old.Window(49, p.window);
        break;
    }
    case DATA_TYPE_SPEED: {
        SpeedParam& p = block.speed;
        old.Averages(p.numAvg);
        p.channel = old.Byte(35);
        break;
    }
    case 7: {
        TolvekTimeParam& p = block.tolvekTime;
        old.Float(27, p.highpass);
        old.Float(31, p.fs);
        p.channel = old.Byte(35);
        p.numSamples = old.Int(36);
        break;
    }
    case 9: {
        OrdersKindParam& p = block.orders;
        p.channel = old.Byte(27);
        p.orders.maxOrder = old.Byte(28);
        p.orders.halfOrder = old.Byte(41) != 0;
        old.Averages(p.numAvg);
        break;
    }
    case 10: {
        ApsParam& p = block.aps;
        p.channel = old.Byte(27);
        old.Averages(p.numAvg);
        break;
    }
    case 11: {
        FrespParam& p = block.fresp;
        p.channel = old.Byte(27);
        p.channel2 = old.Byte(28);
        old.Float(29, p.range);
        p.lines = old.Int(33);
        old.Averages(p.numAvg);
        p.overlap = old.Byte(37);
        p.frespResult = old.Int(38);
        old.Window(42, p.window);
        old.Window(46, p.window2);
        break;
    }
    case 12: {
        DemodWidebandParam& p = block.demodWideband;
        p.detectType = ConvertCodeA(old.Int(15));
        old.Float(27, p.highpass);
        old.Float(31, p.lowpass);
        p.channel = old.Byte(35);
        p.numSamples = old.Int(36);
        old.Averages(p.numAvg);
        break;
    }
    case 13: {
        DemodSpecParam& p = block.demodSpec;
        old.Float(27, p.highpass);
        old.Float(31, p.lowpass);
        old.Float(35, p.fminEnv);
        old.Float(39, p.range);
        p.channel = old.Byte(43);
        old.Averages(p.numAvg);
        p.lines = old.Int(44);
        old.Window(57, p.window);
        break;
    }
    case 14: {
        DemodTimeParam& p = block.demodTime;
        old.Float(27, p.highpass);
        old.Float(31, p.lowpass);
        p.channel = old.Byte(35);
        p.numSamples = old.Int(36);
        break;
    }
    case DATA_TYPE_DC: {
        DcParam& p = block.dc;
        p.channel = old.Byte(27);
        old.Averages(p.numAvg);
        break;
    }
    case 16: {
        CenterLineParam& p = block.centerLine;
        p.channel = old.Byte(27);
        p.channel2 = old.Byte(28);
        old.Averages(p.numAvg);
        break;
    }
    default:
        break;
    }
}

}  // namespace

void ConvertCodeW(std::int32_t old, WindowParam& window)
{
    // The old records kept no shift or length. A transient or exponential window gets shift 0
    // and the record's default length: a length of 0 would blank the whole block.
    window.SetType(old == 1 || old == 2 || old == 3 ? old : 0);
    WindowParam defaults;
    defaults.SetType(window.GetType());
    if (float* shift = window.GetShift()) {
        *shift = 0.0f;
    }
    if (float* length = window.GetLength()) {
        *length = *defaults.GetLength();
    }
}

void ScriptConverter::ConvertPointBlock(std::span<const std::uint8_t> block, ChannelGroupSettings& channels)
{
    if (block.size() < OLD_POINT_BLOCK_BYTES) {
        return;
    }
    const OldBlock old(block);
    for (std::size_t i = 0; i < 4 && i < channels.acSensors.size(); ++i) {
        float sensitivity = channels.acSensors[i].sensitivity;
        old.Sensitivity(142 + 4 * i, sensitivity);
        channels.acSensors[i] = SensorFromOldEntry(std::span<const std::uint8_t, 21>(block.data() + 21 * i, 21),
                                                   sensitivity);
    }
    for (std::size_t i = 0; i < 4 && i < channels.dcSensors.size(); ++i) {
        const std::size_t at = 158 + 48 * i;
        DcSensorSettings& dc = channels.dcSensors[i];
        dc = DcSensorSettings::Default();
        old.Sensitivity(at, dc.sensitivity);
        old.Float(at + 4, dc.offset);
        dc.unit = UnitFromOld(old.Int(at + 12), old.Int(at + 16), block.subspan(at + 20, 20));
        dc.output = static_cast<std::uint32_t>(old.Int(at + 40));
    }
    TriggerParam& trigger = channels.trigger;
    trigger.trigMode = static_cast<std::uint32_t>(old.Int(92));
    trigger.trig = static_cast<std::uint32_t>(old.Int(96));
    trigger.pretrig = static_cast<std::uint32_t>(old.Int(100));
    old.Float(104, trigger.tresholdLevel);
    trigger.tresholdChanel = old.Byte(108);
    trigger.runupMode = static_cast<std::uint32_t>(old.Int(109));
    old.Float(113, trigger.runupSpeed);
    old.Float(117, trigger.runupTime);
    double diameter = 0.0;
    std::memcpy(&diameter, block.data() + 84, 8);
    // The unit stays the group's default one.
    if (std::isfinite(diameter)) {
        channels.diameter.value = diameter;
    }
}

bool ScriptConverter::ConvertMeasurement(std::span<const std::uint8_t> block, MeasSettings& settings)
{
    if (block.size() < OLD_MEAS_BLOCK_BYTES) {
        return false;
    }
    const OldBlock old(block);
    const std::int32_t type = old.Int(2);
    if (!IsKnownOldMeasurementType(type)) {
        return false;
    }
    DataCellTypeParam& definition = settings.definition;
    definition = DataCellTypeParam::Default();
    definition.dataType = static_cast<DataType>(type);
    definition.baseDataType = static_cast<DataType>(type);
    definition.LoadKindDefaults();
    const std::int32_t code = old.Int(155);
    definition.subtype = code == 1000 || (code >= 0 && code < 16) ? code : 0;
    ConvertKindBlock(old, type, definition.block);
    if (Unit* unit = definition.GetUnit()) {
        *unit = UnitFromOld(old.Int(7), old.Int(11), block.subspan(159, 20));
    }
    if (old.Rejected() != 0) {
        appLog.WriteFormatted(1, L"ScriptConverter: measurement type %d: %d unusable value(s) kept at their defaults",
                              static_cast<int>(type), old.Rejected());
    }
    return true;
}

}  // namespace k6120

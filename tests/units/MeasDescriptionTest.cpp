/*
 * Checks the one-line description built from a measurement record, kind by kind. Small builders
 * make the records: Record loads the defaults of a kind, Spectrum and Overall set known values on
 * top, and Derived wraps such a record in an outer kind. A table pairs record builders with the
 * expected English and translated text and is run once per language. Separate tests cover the
 * length limit, zoom bands, the lower-edge block and the user's frequency unit.
 */
#include "units/KindTexts.hpp"

#include "settings/DataCellTypeParam.hpp"
#include "tests/units/DisplayTextTestSupport.hpp"
#include "text/TextCatalogue.hpp"
#include "units/UnitsServices.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace k6120;

namespace {

// The kind has to be set before LoadKindDefaults, which fills in the values belonging to it. Many
// table rows use the result unchanged, so their expected texts also pin those defaults: a changed
// default shows up here as a changed description.
DataCellTypeParam Record(DataType kind)
{
    DataCellTypeParam record = DataCellTypeParam::Default();
    record.dataType = kind;
    record.LoadKindDefaults();
    return record;
}

// Sets the values that appear as R:10-1000Hz and L:800. The channel is left at its default, which
// prints as ch:1.
DataCellTypeParam Spectrum()
{
    DataCellTypeParam record = Record(DATA_TYPE_SPEC);
    record.block.spectrum.highpass = 10.0f;
    record.block.spectrum.range = 1000.0f;
    record.block.spectrum.lines = 800;
    return record;
}

// Channels are stored from zero and printed from one, so channel 2 appears as ch:3. The sampling
// frequency is not set here; the descriptions show 4096Hz for this band.
DataCellTypeParam Overall()
{
    DataCellTypeParam record = Record(DATA_TYPE_WIDEBAND);
    record.block.wideband.channel = 2;
    record.block.wideband.highpass = 10.0f;
    record.block.wideband.lowpass = 1000.0f;
    record.block.wideband.numSamples = 4096;
    return record;
}

// Turns a plain record into one whose outer kind is computed from it. The old kind must be saved
// in baseDataType before dataType is overwritten, or the inner part of the description would be
// lost. The record is taken by value, so the caller's copy keeps its kind. The density parameters
// are filled for a min/max record as well.
DataCellTypeParam Derived(DataType kind, DataCellTypeParam inner)
{
    inner.baseDataType = inner.dataType;
    inner.dataType = kind;
    inner.density = DensityParam{0, 600, 2, 5};
    return inner;
}

// The record is stored as a function and built when the row is checked; plain functions such as
// Spectrum fit as well as lambdas. With mainKind false the outer kind is left out, so a density of
// a spectrum reads as the spectrum alone.
struct MeasDescriptionCase {
    const char* name;
    std::function<DataCellTypeParam()> record;
    bool mainKind;
    const wchar_t* english;
    const wchar_t* translated;
};

// Rows that use none of these words expect the same text in both languages. The speed row is one
// of them: it stays "speed" although Common.Speed is replaced, which shows that the description
// does not read that member.
void MeasDescriptionTranslate(TextOverride& t)
{
    t.Set(texts::MeasDlg.DetectRMS, L"Effektiv");
    t.Set(texts::MeasDlg.ManualEntry, L"Manuelle Eingabe");
    t.Set(texts::MeasDlg.FminNone, L"keine");
    t.Set(texts::MeasDlg.DataTypeIRCamera, L"IR-Kamera");
    t.Set(texts::Common.Speed, L"Drehzahl");
}

std::vector<MeasDescriptionCase> MeasDescriptionCases()
{
    return {
        {"spectrum", Spectrum, true, L"spectrum ch:1 R:10-1000Hz L:800", L"spectrum ch:1 R:10-1000Hz L:800"},
        {"full spectrum",
         [] {
             DataCellTypeParam r = Spectrum();
             // The flag adds the word "full" and a second channel, so ch:1 becomes ch:1;2.
             r.block.spectrum.fullSpectrum = true;
             return r;
         },
         true, L"full spectrum ch:1;2 R:10-1000Hz L:800", L"full spectrum ch:1;2 R:10-1000Hz L:800"},
        {"overall", Overall, true, L"RMS ch:3 B:10-1000Hz FS:4096Hz NS:4096",
         L"Effektiv ch:3 B:10-1000Hz FS:4096Hz NS:4096"},
        {"overall counting triggers",
         [] {
             DataCellTypeParam r = Overall();
             // With this flag the count is labelled R instead of NS, so 8 prints as R:8. In a
             // spectrum description the same letter marks the frequency range.
             r.block.wideband.trigControl = true;
             r.block.wideband.numSamples = 8;
             return r;
         },
         true, L"RMS ch:3 B:10-1000Hz FS:4096Hz R:8", L"Effektiv ch:3 B:10-1000Hz FS:4096Hz R:8"},
        {"overall without band",
         [] {
             DataCellTypeParam r = Overall();
             r.block.wideband.highpass = 0.0f;
             // Without an upper edge there is no sampling frequency to show, so both B and FS read
             // "none", and both follow the translation of that word.
             r.block.wideband.lowpass = 0.0f;
             return r;
         },
         true, L"RMS ch:3 B:none FS:none NS:4096", L"Effektiv ch:3 B:keine FS:keine NS:4096"},
        {"overall with lower edge only",
         [] {
             DataCellTypeParam r = Overall();
             // A lower edge alone prints as Bmin:5Hz, while FS still reads "none" because it
             // depends on the upper edge.
             r.block.wideband.highpass = 5.0f;
             r.block.wideband.lowpass = 0.0f;
             return r;
         },
         true, L"RMS ch:3 Bmin:5Hz FS:none NS:4096", L"Effektiv ch:3 Bmin:5Hz FS:keine NS:4096"},
        {"density of a spectrum", [] { return Derived(DATA_TYPE_DENSITY, Spectrum()); }, true,
         L"density - spectrum ch:1 R:10-1000Hz L:800", L"density - spectrum ch:1 R:10-1000Hz L:800"},
        {"inner part of a density", [] { return Derived(DATA_TYPE_DENSITY, Spectrum()); }, false,
         L"spectrum ch:1 R:10-1000Hz L:800", L"spectrum ch:1 R:10-1000Hz L:800"},
        {"min/max of an overall", [] { return Derived(DATA_TYPE_MIN_MAX, Overall()); }, true,
         L"min/max - RMS ch:3 B:10-1000Hz FS:4096Hz NS:4096", L"min/max - Effektiv ch:3 B:10-1000Hz FS:4096Hz NS:4096"},
        {"manual entry",
         [] {
             DataCellTypeParam r = Overall();
             // For an overall value this subtype replaces the whole description, channel and band
             // included.
             r.subtype = 1000;
             return r;
         },
         true, L"Manual Entry", L"Manuelle Eingabe"},
        {"subtype 1000 of a spectrum is no manual entry",
         [] {
             DataCellTypeParam r = Spectrum();
             // The same number has no effect on a spectrum, so the test for it must look at the
             // kind too.
             r.subtype = 1000;
             return r;
         },
         true, L"spectrum ch:1 R:10-1000Hz L:800", L"spectrum ch:1 R:10-1000Hz L:800"},
        {"time",
         [] {
             DataCellTypeParam r = Record(DATA_TYPE_TIME);
             return r;
         },
         true, L"time ch:1 B:10-1000Hz FS:4096Hz NS:4096", L"time ch:1 B:10-1000Hz FS:4096Hz NS:4096"},
        {"orbit", [] { return Record(DATA_TYPE_ORBIT); }, true, L"orbit ch:1;2 B:0-1000Hz FS:4096Hz NS:4096",
         L"orbit ch:1;2 B:0-1000Hz FS:4096Hz NS:4096"},
        {"kind 5", [] { return Record(DATA_TYPE_KIND5); }, true, L"spectrum ch:1;2 R:10-6400Hz L:1600",
         L"spectrum ch:1;2 R:10-6400Hz L:1600"},
        {"speed", [] { return Record(DATA_TYPE_SPEED); }, true, L"speed", L"speed"},
        {"tolvek time", [] { return Record(DATA_TYPE_TOLVEK_TIME); }, true,
         L"tolvek time ch:1 Bmin:500Hz FS:1024Hz NS:4096", L"tolvek time ch:1 Bmin:500Hz FS:1024Hz NS:4096"},
        {"tolvek time without Bmin",
         [] {
             DataCellTypeParam r = Record(DATA_TYPE_TOLVEK_TIME);
             // This kind keeps the label Bmin when the edge is zero, where an overall value would
             // change to B:none. Its sampling frequency stays at 1024Hz, as it does not depend on
             // the edge.
             r.block.tolvekTime.highpass = 0.0f;
             return r;
         },
         true, L"tolvek time ch:1 Bmin:none FS:1024Hz NS:4096", L"tolvek time ch:1 Bmin:keine FS:1024Hz NS:4096"},
        {"kind 8", [] { return Record(DATA_TYPE_KIND8); }, true, L"tolvek ch:1;2 FS:1024Hz NS:4096",
         L"tolvek ch:1;2 FS:1024Hz NS:4096"},
        {"orders", [] { return Record(DATA_TYPE_ORDERS); }, true, L"orders ch:1 1-10", L"orders ch:1 1-10"},
        {"amp+phase by order, fast",
         [] {
             DataCellTypeParam r = Record(DATA_TYPE_APS);
             // The order goes in front as "2.5x", and sampling 1 adds "fast" at the end.
             r.block.aps.order = 2.5f;
             r.block.aps.sampling = 1;
             return r;
         },
         true, L"2.5x amp+phase ch:1 fast", L"2.5x amp+phase ch:1 fast"},
        {"amp+phase at a fixed frequency",
         [] {
             DataCellTypeParam r = Record(DATA_TYPE_APS);
             // A fixed frequency takes the place of the order: the leading multiplier disappears
             // and f:25Hz follows the channel.
             r.block.aps.frequency = 25.0;
             return r;
         },
         true, L"amp+phase ch:1 f:25Hz", L"amp+phase ch:1 f:25Hz"},
        {"frf", [] { return Record(DATA_TYPE_FRESP); }, true, L"frf ch:1->2 R:800Hz L:800",
         L"frf ch:1->2 R:800Hz L:800"},
        {"g-demod overall with coupling",
         [] {
             DataCellTypeParam r = Record(DATA_TYPE_DEMOD_WIDEBAND);
             // Component 1 prints as AC behind the detection word. The next row leaves the
             // default, and no coupling is shown.
             r.block.demodWideband.component = 1;
             return r;
         },
         true, L"g-demod RMS AC ch:1 B:500-25600Hz NS:4096", L"g-demod Effektiv AC ch:1 B:500-25600Hz NS:4096"},
        {"g-demod overall without coupling",
         [] {
             DataCellTypeParam r = Record(DATA_TYPE_DEMOD_WIDEBAND);
             // Detection type 2 reads "True P-P" in both languages, since the test translation
             // replaces just the RMS word.
             r.block.demodWideband.detectType = 2;
             return r;
         },
         true, L"g-demod True P-P ch:1 B:500-25600Hz NS:4096", L"g-demod True P-P ch:1 B:500-25600Hz NS:4096"},
        {"g-demod spectrum", [] { return Record(DATA_TYPE_DEMOD_SPEC); }, true, L"g-demod spectrum ch:1 R:1600Hz L:1600",
         L"g-demod spectrum ch:1 R:1600Hz L:1600"},
        {"g-demod time", [] { return Record(DATA_TYPE_DEMOD_TIME); }, true,
         L"g-demod time ch:1 B:500-25600Hz NS:4096", L"g-demod time ch:1 B:500-25600Hz NS:4096"},
        {"dc", [] { return Record(DATA_TYPE_DC); }, true, L"dc ch:1", L"dc ch:1"},
        {"center line", [] { return Record(DATA_TYPE_CENTER_LINE); }, true, L"center line ch:1;2",
         L"center line ch:1;2"},
        {"binary input",
         [] {
             DataCellTypeParam r = Record(DATA_TYPE_BINARY_INPUT);
             // Counted from zero like the other channels, so 5 prints as ch:6.
             r.block.binaryInput.channel = 5;
             return r;
         },
         true, L"binary input ch:6", L"binary input ch:6"},
        {"octave spectrum",
         [] {
             DataCellTypeParam r = Record(DATA_TYPE_OCTAVE_SPECTRUM);
             // Resolution 1 prints as 1/3 and range 1 as 1-1000Hz. In this kind the range comes
             // before the channel.
             r.block.octaveSpectrum.octResolution = 1;
             r.block.octaveSpectrum.octRange = 1;
             return r;
         },
         true, L"oct 1/3 R:1-1000Hz ch:1", L"oct 1/3 R:1-1000Hz ch:1"},
        {"sound level", [] { return Record(DATA_TYPE_SOUND_LEVEL); }, true, L"L ch:1", L"L ch:1"},
        {"equivalent sound level", [] { return Record(DATA_TYPE_EQ_SOUND_LEVEL); }, true, L"Leq ch:1", L"Leq ch:1"},
        {"cepstrum", [] { return Record(DATA_TYPE_CEPSTRUM); }, true, L"cepstrum ch:1 R:10-1600Hz L:1600",
         L"cepstrum ch:1 R:10-1600Hz L:1600"},
        {"verdix", [] { return Record(DATA_TYPE_VERDIX); }, true, L"verdix ch:1", L"verdix ch:1"},
        {"phase shift", [] { return Record(DATA_TYPE_PHASE_SHIFT); }, true, L"1x phase shift ch:1;2",
         L"1x phase shift ch:1;2"},
        {"record", [] { return Record(DATA_TYPE_RECORD); }, true, L"record", L"record"},
        {"ir temperature", [] { return Record(DATA_TYPE_IR_TEMPERATURE); }, true, L"ir temperature",
         L"ir temperature"},
        {"ultrasound", [] { return Record(DATA_TYPE_ULTRASOUND); }, true, L"ultrasound", L"ultrasound"},
        {"filtered orbit", [] { return Record(DATA_TYPE_FILTERED_ORBIT); }, true, L"filtered orbit ch:1;2 1-10",
         L"filtered orbit ch:1;2 1-10"},
        {"order spectrum", [] { return Record(DATA_TYPE_ORDER_SPECTRUM); }, true, L"order spectrum ch:1 L:400",
         L"order spectrum ch:1 L:400"},
        {"order full spectrum",
         [] {
             DataCellTypeParam r = Record(DATA_TYPE_ORDER_SPECTRUM);
             // As with the plain spectrum, the flag adds "full" and the second channel; the line
             // count stays the same.
             r.block.orderSpectrum.fullSpectrum = true;
             return r;
         },
         true, L"order full spectrum ch:1;2 L:400", L"order full spectrum ch:1;2 L:400"},
        {"ir camera", [] { return Record(DATA_TYPE_IR_CAMERA); }, true, L"IR camera", L"IR-Kamera"},
        {"mcsa three phases", [] { return Record(DATA_TYPE_MCSA); }, true, L"mcsa ch:1;2;3", L"mcsa ch:1;2;3"},
        {"mcsa one phase",
         [] {
             DataCellTypeParam r = Record(DATA_TYPE_MCSA);
             // The default lists ch:1;2;3; without three phases just the first channel remains.
             r.block.mcsa.threePhase = false;
             return r;
         },
         true, L"mcsa ch:1", L"mcsa ch:1"},
        {"complex Smax", [] { return Record(DATA_TYPE_COMPLEX_SMAX); }, true,
         L"complex Smax ch:1;2 B:0-1000Hz FS:4096Hz NS:4096", L"complex Smax ch:1;2 B:0-1000Hz FS:4096Hz NS:4096"},
        {"tolvek g-demod time", [] { return Record(DATA_TYPE_TOLVEK_DEMOD_TIME); }, true,
         L"tolvek g-demod time ch:1 Bmin:500Hz FS:1024Hz NS:4096",
         L"tolvek g-demod time ch:1 Bmin:500Hz FS:1024Hz NS:4096"},
        {"tolvek spectrum", [] { return Record(DATA_TYPE_TOLVEK_SPEC); }, true,
         L"tolvek spectrum ch:1 Bmin:500Hz FS:1024Hz L:1600", L"tolvek spectrum ch:1 Bmin:500Hz FS:1024Hz L:1600"},
        {"tolvek g-demod spectrum", [] { return Record(DATA_TYPE_TOLVEK_DEMOD_SPEC); }, true,
         L"tolvek g-demod spectrum ch:1 Bmin:500Hz FS:1024Hz L:1600",
         L"tolvek g-demod spectrum ch:1 Bmin:500Hz FS:1024Hz L:1600"},
        {"tolvek overall", [] { return Record(DATA_TYPE_TOLVEK_WIDEBAND); }, true,
         L"tolvek RMS ch:1 Bmin:500Hz FS:1024Hz NS:4096", L"tolvek Effektiv ch:1 Bmin:500Hz FS:1024Hz NS:4096"},
        {"tolvek g-demod overall", [] { return Record(DATA_TYPE_TOLVEK_DEMOD_WIDEBAND); }, true,
         L"tolvek g-demod RMS ch:1 Bmin:500Hz FS:1024Hz NS:4096",
         L"tolvek g-demod Effektiv ch:1 Bmin:500Hz FS:1024Hz NS:4096"},
        {"tarvel point", [] { return Record(DATA_TYPE_TARVEL_POINT); }, true, L"Tarvel point ch:1 radial",
         L"Tarvel point ch:1 radial"},
        {"vfd bearing", [] { return Record(DATA_TYPE_VFD_BEARING); }, true, L"vfd bearing ch:1 B:500-25600Hz FS:65536Hz",
         L"vfd bearing ch:1 B:500-25600Hz FS:65536Hz"},
        {"kind 0", [] { return Record(DATA_TYPE_UNDEF); }, true, L"???", L"???"},
    };
}

void MeasDescriptionCheck(bool translated)
{
    for (const MeasDescriptionCase& c : MeasDescriptionCases()) {
        SCOPED_TRACE(c.name);
        // Built anew for each row, so a change made by one row cannot reach the next. The last
        // argument below is false, which leaves long texts uncut.
        const DataCellTypeParam record = c.record();
        EXPECT_EQ(FormatMeasurementDescription(record, c.mainKind, false), translated ? c.translated : c.english);
    }
}

}  // namespace

TEST(MeasDescriptionTest, EnglishDescriptions)
{
    MeasDescriptionCheck(false);
}

TEST(MeasDescriptionTest, TranslatedDescriptions)
{
    TextOverride translation;
    MeasDescriptionTranslate(translation);
    MeasDescriptionCheck(true);
}

TEST(MeasDescriptionTest, LongDescriptionIsCutOnRequest)
{
    struct Length {
        std::int32_t samples;
        const wchar_t* full;
        const wchar_t* cut;
    };
    // 49 characters stay whole; one more is cut back to 49.
    const Length lengths[] = {
        {65536, L"min/max - RMS ch:3 B:10-1000Hz FS:4096Hz NS:65536", L"min/max - RMS ch:3 B:10-1000Hz FS:4096Hz NS:65536"},
        {131072, L"min/max - RMS ch:3 B:10-1000Hz FS:4096Hz NS:131072",
         L"min/max - RMS ch:3 B:10-1000Hz FS:4096Hz NS:13107"},
    };
    for (const Length& length : lengths) {
        SCOPED_TRACE(length.samples);
        DataCellTypeParam record = Overall();
        record.block.wideband.numSamples = length.samples;
        // Wrapped last, because Derived takes the current kind of the record as the inner one. The
        // prefix "min/max - " adds the 10 characters that bring the first text to exactly 49.
        record = Derived(DATA_TYPE_MIN_MAX, record);
        EXPECT_EQ(FormatMeasurementDescription(record, true, false), length.full);
        // The cut simply drops the end, without a mark: NS:131072 becomes NS:13107.
        EXPECT_EQ(FormatMeasurementDescription(record, true, true), length.cut);
        EXPECT_EQ(FormatMeasurementDescription(record, true, true).size(), 49u);
    }
    // The Print form gives the same text.
    std::wstring out = L"old";
    // The old content of the string must be replaced, not extended.
    FormatMeasurementDescription(out, Spectrum(), true, true);
    EXPECT_EQ(out, L"spectrum ch:1 R:10-1000Hz L:800");
}

TEST(MeasDescriptionTest, ZoomSpectrumShowsItsZoomBand)
{
    DataCellTypeParam record = Record(DATA_TYPE_VFD_BEARING_SPEC);
    record.block.spectrum.zoomSpectrum = true;
    record.block.spectrum.centerFreq = 1000.0f;
    // In a zoom spectrum the range is the full width around the centre: 1000 - 200 / 2 = 900 and
    // 1000 + 200 / 2 = 1100. Without zoom it is the upper end of the band.
    record.block.spectrum.range = 200.0f;
    record.block.spectrum.lines = 1600;
    const std::wstring text = FormatMeasurementDescription(record, true, false);
    EXPECT_EQ(text, L"vfd bearing spectrum ch:1 R:900-1100Hz L:1600");
}

TEST(MeasDescriptionTest, BminBlockOnlyForKindsWithALowerEdge)
{
    // The block carries its own trailing space, so a caller can put the next block straight after
    // it.
    EXPECT_EQ(FormatBminBlock(Record(DATA_TYPE_TOLVEK_DEMOD_SPEC)), L"Bmin:500Hz ");
    // Empty although this record has a high-pass of 10 Hz: a spectrum shows its lower edge inside
    // the R block.
    EXPECT_EQ(FormatBminBlock(Spectrum()), L"");
}

TEST(MeasDescriptionTest, FrequenciesFollowTheUsersFrequencyUnit)
{
    UnitsServices services;
    services.readDisplaySettings = [] {
        DisplaySettings settings;
        settings.frequencyUnit = UNIT_ID_CPM;
        return settings;
    };
    // Held in a variable so that the registration lasts through the checks below.
    const UnitsServicesRegistration registration = RegisterUnitsServices(services);
    // Hz values are multiplied by 60: 10-1000 becomes 600-60000, and below 500 becomes 30000 and
    // 1024 becomes 61440. L and NS are counts and stay as they are.
    EXPECT_EQ(FormatMeasurementDescription(Spectrum(), true, false), L"spectrum ch:1 R:600-60000CPM L:800");
    EXPECT_EQ(FormatMeasurementDescription(Record(DATA_TYPE_TOLVEK_TIME), true, false),
              L"tolvek time ch:1 Bmin:30000CPM FS:61440CPM NS:4096");
}

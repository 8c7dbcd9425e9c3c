/*
 * Checks which rows the graph properties dialog shows for a kind of data and view, and how choices
 * and typed values end up in its settings. A test makes a buffer with the kind's defaults,
 * describes the graph in an input record and passes that to Setup. Tests of the layout then call
 * Rebuild and read the rows directly, while tests of editing queue key steps with Script and let
 * DoModal play them. Leaving with the Left key makes DoModal return true, and leaving with Escape
 * makes it return false. Small tests of the rounding, search, unit pair and axis helpers need no
 * dialog.
 */
#include "dialogs/GraphPropertiesDlg.hpp"

#include "../widgets/DialogFixture.hpp"
#include "buffers/BufferFactory.hpp"
#include "buffers/DataBuffer.hpp"
#include "buffers/DataBufferFresp.hpp"
#include "graphs/Transform.hpp"
#include "instrument/Instrument.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "text/TextCatalogue.hpp"
#include "units/NumberText.hpp"
#include "units/UnitLabelTexts.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/CTextEditDlg.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cwctype>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace k6120;

namespace {

// A buffer of the kind, as the graph framework makes it (density and min/max over a base kind).
std::unique_ptr<DataBuffer> MakeBuffer(DataType type, DataType base = DATA_TYPE_UNDEF,
                                       const std::function<void(DataCellTypeParam&)>& tune = {})
{
    DataCellTypeParam settings;
    settings.dataType = type;
    // A kind without a separate base is its own base.
    settings.baseDataType = base == DATA_TYPE_UNDEF ? type : base;
    settings.LoadKindDefaults();
    // Runs after the defaults are loaded, which would otherwise overwrite the test's changes.
    if (tune) {
        tune(settings);
    }
    auto buffer = DataBuffer::CreateByType(type, 1, settings);
    // A null buffer is passed on to the caller, which has to check it where a kind may not be
    // available.
    if (buffer) {
        buffer->GetLiveSettings() = settings;
    }
    return buffer;
}

// The labels of the dialog's rows without their bracketed unit, "-" in front of a disabled row,
// joined with "; " (the closing "Save" row left out).
std::wstring RowLabels(const GraphPropertiesDlg& dlg)
{
    std::wstring out;
    for (int i = 0; i < dlg.GetCellCount(); ++i) {
        if (dlg.GetRowId(i) == ModalParamDlg::SAVE_ROW_ID) {
            continue;
        }
        std::wstring label = dlg.GetRow(i)->Label();
        // The search includes the blank before the bracket, so "Scale [V]" becomes "Scale" without
        // a trailing space.
        const std::size_t bracket = label.find(L" [");
        if (bracket != std::wstring::npos) {
            label.erase(bracket);
        }
        if (!out.empty()) {
            out += L"; ";
        }
        // A disabled "Delta X" is written as "-Delta X", so one string comparison checks order,
        // presence and state together.
        out += (dlg.IsCellEnabled(i) ? L"" : L"-") + label;
    }
    return out;
}

// Positions shift with kind, view and settings, so tests address rows by id and look up the index
// when they need it. The result is -1 when no row has the id.
int RowIndex(const GraphPropertiesDlg& dlg, int id)
{
    for (int i = 0; i < dlg.GetCellCount(); ++i) {
        if (dlg.GetRowId(i) == id) {
            return i;
        }
    }
    return -1;
}

// Holds what the dialog's input only points to, above all the axes, so that they outlive the
// dialogs made in the test bodies.
class GraphPropertiesDlgTest : public dialogtest::DialogFixture {
protected:
    GraphPropertiesDlgTest() : DialogFixture(2) {}

    void SetUp() override
    {
        DialogFixture::SetUp();
        // The bearing rows follow the instrument's channels: a fresh instrument, whatever an
        // earlier test chose there.
        ResetInstrumentForTest();
        // A frequency axis of 0.5 Hz per line.
        xAxis.SetGain(0.5);
        xAxis.ResetZoom();
        // Used where a test needs a second cursor axis with a step of its own.
        secondAxis.SetGain(0.01);
        secondAxis.ResetZoom();
    }
    void TearDown() override
    {
        // Also reset afterwards, so that later tests do not inherit channels chosen here.
        ResetInstrumentForTest();
        DialogFixture::TearDown();
    }

    GraphPropertiesInput Input(DataBuffer* buffer, bool trendView = false)
    {
        GraphPropertiesInput in;
        in.buffer = buffer;
        in.hasCursor = true;
        in.cursorLine = 10;
        in.lineMin = 0;
        in.lineMax = 99;
        in.delta = 4;
        in.lineSpan = 99;
        in.xLabel = L"Hz";
        in.cursorAxis = &xAxis;
        in.historyMode = trendView;
        in.mayChangeView = true;
        // A copy, so tests can change the input's settings without changing the buffer.
        in.settings = buffer->GetMeasSettings().extended;
        return in;
    }

    // Selects the row with the id (the test fails when it is not there).
    std::function<void()> SelectRow(GraphPropertiesDlg& dlg, int id)
    {
        return [&dlg, id] {
            // Looked up when the step runs, not when the script is built, because earlier steps
            // may have changed the rows.
            const int index = RowIndex(dlg, id);
            // A failed assertion leaves only this lambda; the steps queued after it still run.
            ASSERT_GE(index, 0) << "no row " << id;
            dlg.Select(index, true);
        };
    }
    // Sends each character as a key press followed by a release, the way a keyboard would deliver
    // it.
    std::function<void()> Typed(std::wstring text)
    {
        return [this, text] {
            for (const wchar_t c : text) {
                gui::InputEvent e;
                e.kind = gui::InputEvent::Kind::KeyDown;
                // Digits and letters use their upper-case character as key code, so "1e300" sends
                // 'E' for its letter. The point and the minus sign have codes that differ from
                // their characters and are mapped by hand.
                e.vk = c == L'.' ? 0xBE : c == L'-' ? 0xBD : static_cast<int>(std::towupper(c));
                e.text = std::wstring(1, c);
                driver.ui().InjectInput(e);
                e.kind = gui::InputEvent::Kind::KeyUp;
                // The event object is reused for the release, and only the press may carry the
                // text.
                e.text.clear();
                driver.ui().InjectInput(e);
            }
        };
    }
    // Types into a row without a choice list (Enter opens the entry).
    std::vector<std::function<void()>> TypeInto(GraphPropertiesDlg& dlg, int id, std::wstring text)
    {
        // The first Enter opens the entry and the second accepts the text.
        return {SelectRow(dlg, id), Key(gui::VK_RETURN), Typed(std::move(text)), Key(gui::VK_RETURN)};
    }
    // Types into a row through its type-a-value item (the last item of its list).
    std::vector<std::function<void()>> TypeUser(GraphPropertiesDlg& dlg, int id, std::wstring text)
    {
        // Right opens the list, the first Enter turns its last item into a text entry, and the
        // second Enter accepts what was typed.
        return {SelectRow(dlg, id), Key(gui::VK_RIGHT),
                [&dlg] {
                    ASSERT_NE(dlg.GetChoiceList(), nullptr);
                    // Counting from the end keeps this independent of how many fixed values the
                    // list offers.
                    dlg.GetChoiceList()->Select(dlg.GetChoiceList()->GetCellCount() - 1, true);
                },
                Key(gui::VK_RETURN), Typed(std::move(text)), Key(gui::VK_RETURN)};
    }
    // Chooses the item with the text in the row's list.
    std::vector<std::function<void()>> Choose(GraphPropertiesDlg& dlg, int id, std::wstring text)
    {
        // The list exists only once the Right key has opened it, so it is fetched and searched
        // inside the step.
        return {SelectRow(dlg, id), Key(gui::VK_RIGHT), [&dlg, text] {
                    ModalParamSubmenu* list = dlg.GetChoiceList();
                    ASSERT_NE(list, nullptr);
                    for (int i = 0; i < list->GetCellCount(); ++i) {
                        if (list->GetRowValueText(i) == text) {
                            list->Select(i, true);
                            // The first match wins; leaving here also skips the failure below.
                            return;
                        }
                    }
                    // Marks the test as failed without stopping the script, so the following Enter
                    // still acts on whatever item is selected.
                    ADD_FAILURE() << "no item";
                }, Key(gui::VK_RETURN)};
    }
    // Puts several step lists behind one another in the given order, so that the multi-step
    // helpers can be mixed with single keys in one Script call.
    static std::vector<std::function<void()>> Join(std::vector<std::vector<std::function<void()>>> parts)
    {
        std::vector<std::function<void()>> all;
        for (auto& p : parts) {
            all.insert(all.end(), p.begin(), p.end());
        }
        return all;
    }
    // The open modal window of the type anywhere under the main window.
    template <class W>
    W* OpenDialog()
    {
        return Find<W>(&main);
    }
    // Searches depth first, testing each child before its own children, and returns null when
    // nothing fits.
    template <class W>
    static W* Find(gui::Window* parent)
    {
        for (gui::Window* child : parent->Children()) {
            // The type alone is not enough: a window that is not in its modal loop is passed over,
            // though its children are still searched.
            if (auto* w = dynamic_cast<W*>(child); w && w->InModalLoop()) {
                return w;
            }
            if (W* inner = Find<W>(child)) {
                return inner;
            }
        }
        return nullptr;
    }

    Axe xAxis;
    Axe secondAxis;
    // As a member it is registered before any test body asks MakeBuffer for a frequency response.
    utils::HookRegistration frespBuffers = MakeFrespBuffer.Register(&MakeDataBufferFresp);
};

// ---- the rows of every kind -----------------------------------------------------------------------

// Written from the row tables: per kind and view the rows in order, with the default record of
// the kind (spectrum view "amplitude", scale "max", linear axes, single cursors, display "value").
TEST_F(GraphPropertiesDlgTest, EveryKindShowsItsRowsInActualAndTrendView)
{
    // The view and the presence of trend data are separate inputs: an overall value in the actual
    // view gains the "Display" row as soon as trend data exists.
    struct Case {
        const char* name;
        DataType kind;
        DataType base;
        bool trendView;
        bool trendAvailable;
        std::wstring rows;
    };
    // With default settings only the speed period is enabled; the other period rows are present
    // but disabled.
    const std::wstring periods = L"Speed Period; -FTF Period; -BSF2 Period; -BPFO Period; -BPFI Period";
    // Shared by two cases, since a spectrum is expected to show the same rows in the actual and
    // the trend view.
    const std::wstring spectrum =
        L"Cursor Position; -Delta X; Scale; View; Graph Unit; FFT Output; Axis X; Axis Y; Cursor; Detect Type; "
        L"Peaks List; Synch Table; -Bearing Faults; Graph Lines";
    const Case cases[] = {
        {"overall, no trend data", DATA_TYPE_WIDEBAND, DATA_TYPE_UNDEF, false, false, L"Axis Y"},
        {"overall with trend data", DATA_TYPE_WIDEBAND, DATA_TYPE_UNDEF, false, true, L"Display; Axis Y"},
        {"overall, trend view", DATA_TYPE_WIDEBAND, DATA_TYPE_UNDEF, true, true,
         L"Scale; -Statistics Table; Axis Y"},
        {"time", DATA_TYPE_TIME, DATA_TYPE_UNDEF, false, false,
         L"Cursor Position; -Delta X; Scale; Cursor; View; Time Axis Unit; " + periods},
        {"orbit", DATA_TYPE_ORBIT, DATA_TYPE_UNDEF, false, false,
         L"Cursor Position; -Delta X; Scale; Cursor; Time Axis Unit; View; Primary Cursor; Speed Period"},
        {"spectrum", DATA_TYPE_SPEC, DATA_TYPE_UNDEF, false, false, spectrum},
        {"spectrum, trend view", DATA_TYPE_SPEC, DATA_TYPE_UNDEF, true, true, spectrum},
        {"speed", DATA_TYPE_SPEED, DATA_TYPE_UNDEF, false, true, L"Display"},
        {"speed, trend view", DATA_TYPE_SPEED, DATA_TYPE_UNDEF, true, true, L"Scale; -Statistics Table"},
        {"ir temperature, trend view", DATA_TYPE_IR_TEMPERATURE, DATA_TYPE_UNDEF, true, true, L"Scale"},
        {"orders", DATA_TYPE_ORDERS, DATA_TYPE_UNDEF, false, true, L"Scale; View; Detect Type; Orders Table"},
        {"orders, no trend data", DATA_TYPE_ORDERS, DATA_TYPE_UNDEF, false, false,
         L"Scale; Detect Type; Orders Table"},
        {"amplitude and phase", DATA_TYPE_APS, DATA_TYPE_UNDEF, false, true, L"Display; Detect Type"},
        {"amplitude and phase, trend view", DATA_TYPE_APS, DATA_TYPE_UNDEF, true, true,
         L"Scale; View; Detect Type"},
        {"complex Smax, no trend data", DATA_TYPE_COMPLEX_SMAX, DATA_TYPE_UNDEF, false, false, L""},
        {"frequency response", DATA_TYPE_FRESP, DATA_TYPE_UNDEF, false, false,
         L"Cursor Position; Scale; View; Axis X; Axis Y; Primary Cursor; Graph Lines; Table 1"},
        {"center line", DATA_TYPE_CENTER_LINE, DATA_TYPE_UNDEF, false, false, L"Display"},
        {"center line, trend view", DATA_TYPE_CENTER_LINE, DATA_TYPE_UNDEF, true, true, L"Scale; View"},
        {"octave spectrum", DATA_TYPE_OCTAVE_SPECTRUM, DATA_TYPE_UNDEF, false, false,
         L"Cursor Position; Scale; Axis Y; Detect Type"},
        {"sound level", DATA_TYPE_SOUND_LEVEL, DATA_TYPE_UNDEF, false, false, L"Axis Y; Detect Type"},
        {"sound level, trend view", DATA_TYPE_SOUND_LEVEL, DATA_TYPE_UNDEF, true, true,
         L"Scale; Axis Y; Detect Type"},
        {"cepstrum", DATA_TYPE_CEPSTRUM, DATA_TYPE_UNDEF, false, false,
         L"Cursor Position; -Delta X; Scale; Cursor; " + periods},
        {"phase shift", DATA_TYPE_PHASE_SHIFT, DATA_TYPE_UNDEF, false, true, L"Display"},
        {"phase shift, trend view", DATA_TYPE_PHASE_SHIFT, DATA_TYPE_UNDEF, true, true, L"Scale; View"},
        {"density of a dc measurement", DATA_TYPE_DENSITY, DATA_TYPE_DC, false, false,
         L"Scale; X Scale - minimum; X Scale - maximum"},
        {"min/max of an overall value, trend view", DATA_TYPE_MIN_MAX, DATA_TYPE_WIDEBAND, true, true,
         L"Scale; Axis Y"},
        {"record", DATA_TYPE_RECORD, DATA_TYPE_UNDEF, false, false, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto buffer = MakeBuffer(c.kind, c.base);
        // Stops the whole table at a kind that yields no buffer, because Input reads through the
        // pointer.
        ASSERT_NE(buffer, nullptr);
        GraphPropertiesDlg dlg;
        GraphPropertiesInput in = Input(buffer.get(), c.trendView);
        in.trendAvailable = c.trendAvailable;
        dlg.Setup(in);
        // Fills the rows without a modal loop, so no script is needed to look at them.
        dlg.Rebuild(false);
        const std::wstring rows = RowLabels(dlg);
        // The narrow copy makes the failure output readable; it is enough because the expected
        // labels are plain ASCII.
        EXPECT_EQ(rows, c.rows) << std::string(rows.begin(), rows.end());
        // RowLabels leaves the save row out, so its place at the end is checked separately.
        EXPECT_EQ(dlg.GetRowId(dlg.GetCellCount() - 1), ModalParamDlg::SAVE_ROW_ID);
    }
}

// A maximum order of 3 together with the half order gives four rows: 1/2, 1, 2 and 3.
TEST_F(GraphPropertiesDlgTest, FilteredOrbitShowsOneRowPerFilteredOrder)
{
    auto buffer = MakeBuffer(DATA_TYPE_FILTERED_ORBIT, DATA_TYPE_UNDEF, [](DataCellTypeParam& d) {
        d.block.filteredOrbit.orders.halfOrder = true;
        d.block.filteredOrbit.orders.maxOrder = 3;
    });
    GraphPropertiesDlg dlg;
    dlg.Setup(Input(buffer.get()));
    dlg.Rebuild(false);
    EXPECT_EQ(RowLabels(dlg), L"Scale; View; Order 1/2; Order 1; Order 2; Order 3");
    // Changes the dialog's own record in place; the next Rebuild turns it into rows, where one
    // "Detect Type" row takes the place of the four orders.
    dlg.Settings().orbitOrdersView = 1;
    dlg.Rebuild(false);
    EXPECT_EQ(RowLabels(dlg), L"Scale; View; Detect Type");
}

// ---- edge cases through the dialog ----------------------------------------------------------------

TEST_F(GraphPropertiesDlgTest, SpectrumTimeViewShowsFewRowsUntilAmplitudeIsChosen)
{
    auto buffer = MakeBuffer(DATA_TYPE_SPEC);
    GraphPropertiesDlg dlg;
    GraphPropertiesInput in = Input(buffer.get());
    in.hasBandCursor = true;
    // The band cursor moves along its own axis, at 0.01 s per line here.
    in.bandAxis = &secondAxis;
    in.bandLabel = L"s";
    // Starts in the time view, the state the test has to leave by choosing "amplitude", which is
    // stored as 0.
    in.settings.spectrumView2 = 1;
    dlg.Setup(in);
    std::wstring before;
    // The labels are captured before the choice, since choosing another view replaces the rows.
    Script(Join({{[&] { before = RowLabels(dlg); }},
                 Choose(dlg, GraphPropertiesDlg::ROW_SPECTRUM_VIEW, texts::GraphPropertiesDlg.SpecViewAmplitude),
                 {Key(gui::VK_LEFT)}}));
    EXPECT_TRUE(dlg.DoModal());
    EXPECT_EQ(before, L"Cursor Position; Scale; View");
    // The first 40 characters are exactly these four rows with their separators. In the time view
    // "Delta X" was missing altogether; now it is back but disabled.
    EXPECT_EQ(RowLabels(dlg).substr(0, 40), L"Cursor Position; -Delta X; Scale; View; ");
    EXPECT_EQ(dlg.GetSettings().spectrumView2, 0);
}

TEST_F(GraphPropertiesDlgTest, FrequencyResponseInTrendViewDisablesTimeAndAmplitudes)
{
    auto buffer = MakeBuffer(DATA_TYPE_FRESP);
    GraphPropertiesDlg dlg;
    dlg.Setup(Input(buffer.get(), true));
    std::vector<std::pair<std::wstring, bool>> items;
    Script({SelectRow(dlg, GraphPropertiesDlg::ROW_FRF_VIEW), Key(gui::VK_RIGHT),
            [&] {
                ModalParamSubmenu* list = dlg.GetChoiceList();
                ASSERT_NE(list, nullptr);
                for (int i = 0; i < list->GetCellCount(); ++i) {
                    // Text and state are copied while the list is open, as the list is gone when
                    // DoModal returns.
                    items.emplace_back(list->GetRowValueText(i), list->IsCellEnabled(i));
                }
            },
            Key(gui::VK_ESCAPE), Key(gui::VK_ESCAPE)});
    EXPECT_FALSE(dlg.DoModal());
    // Must stop the test on a mismatch, because items 6 and 7 are read by index below.
    ASSERT_EQ(items.size(), 8u);
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        // Items 0 to 5 stay selectable; the last two are shown but disabled.
        EXPECT_EQ(items[i].second, i < 6);
    }
    EXPECT_EQ(items[6].first, L"time");
    EXPECT_EQ(items[7].first, L"amplitudes");
}

TEST_F(GraphPropertiesDlgTest, DeltaTimeCursorWithoutSpanTakesTheDefaultLineCount)
{
    auto buffer = MakeBuffer(DATA_TYPE_TIME);
    BlockHeader header;
    header.lineCount = 200;
    // The buffer needs a line count before it can give a default span.
    ASSERT_TRUE(buffer->SetBlockHeader(header, false, false));
    buffer->GetViewState().Reset(200, 0.001, 0.0);
    const std::int32_t defaults = buffer->DefaultLineCount();
    // With a default of 0 the final comparison would hold even if the dialog replaced nothing.
    ASSERT_GT(defaults, 0);
    GraphPropertiesDlg dlg;
    GraphPropertiesInput in = Input(buffer.get());
    in.delta = 0;
    in.cursorLine = 99;
    // Selects the delta cursor, which is what enables the "Delta X" row checked in the script.
    in.settings.timeCursor = 2;
    dlg.Setup(in);
    // Setup still keeps the span of 0; the default is filled in later, in the course of DoModal.
    EXPECT_EQ(dlg.GetSpanLines(), 0);
    Script({[&] {
                const int delta = RowIndex(dlg, GraphPropertiesDlg::ROW_DELTA_X);
                ASSERT_GE(delta, 0);
                EXPECT_TRUE(dlg.IsCellEnabled(delta));
            },
            Key(gui::VK_LEFT)});
    EXPECT_TRUE(dlg.DoModal());
    EXPECT_EQ(dlg.GetSpanLines(), defaults);
    EXPECT_EQ(dlg.GetCursorLine(), 99 - defaults);
}

TEST_F(GraphPropertiesDlgTest, CrestFactorScaleHasNoUnit)
{
    auto buffer = MakeBuffer(DATA_TYPE_WIDEBAND, DATA_TYPE_UNDEF, [](DataCellTypeParam& d) {
        const DetectTypes crest = 3;
        // The setter takes the detect type by address; 3 is the crest factor.
        ASSERT_TRUE(d.SetDetectType(&crest));
    });
    GraphPropertiesDlg dlg;
    dlg.Setup(Input(buffer.get(), true));
    dlg.Rebuild(false);
    const int scale = RowIndex(dlg, GraphPropertiesDlg::ROW_SCALE);
    ASSERT_GE(scale, 0);
    // Compares the raw label, because RowLabels would strip the very unit this test is about.
    EXPECT_EQ(dlg.GetRow(scale)->Label(), L"Scale");

    // Without crest factor the unit stands in brackets.
    auto plain = MakeBuffer(DATA_TYPE_WIDEBAND);
    GraphPropertiesDlg other;
    other.Setup(Input(plain.get(), true));
    other.Rebuild(false);
    const Unit* unit = plain->GetCurrentSettings().GetUnitConst();
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(other.GetRow(RowIndex(other, GraphPropertiesDlg::ROW_SCALE))->Label(),
              L"Scale [" + UnitToText(unit) + L"]");
}

TEST_F(GraphPropertiesDlgTest, BearingPeriodsAreDisabledUnlessOn)
{
    auto buffer = MakeBuffer(DATA_TYPE_TIME);
    GraphPropertiesDlg dlg;
    GraphPropertiesInput in = Input(buffer.get());
    in.settings.periodMarks = {0, 0, 0, 1, 0};
    dlg.Setup(in);
    dlg.Rebuild(false);
    // The first period is enabled although its mark is 0; of the other four, only the one with its
    // mark set is.
    const bool expected[] = {true, false, false, true, false};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // The five period rows have consecutive ids that start at ROW_PERIOD.
        const int row = RowIndex(dlg, GraphPropertiesDlg::ROW_PERIOD + i);
        ASSERT_GE(row, 0);
        EXPECT_EQ(dlg.IsCellEnabled(row), expected[i]);
    }
}

TEST_F(GraphPropertiesDlgTest, OffOnTheSecondOfThreeTableEntriesLeavesOne)
{
    auto buffer = MakeBuffer(DATA_TYPE_FRESP);
    GraphPropertiesDlg dlg;
    GraphPropertiesInput in = Input(buffer.get());
    // Three entries give four table rows, the last one being a free row that reads "off" and takes
    // a new entry.
    in.settings.tableLines = {5, 10, 20};
    dlg.Setup(in);
    std::wstring rows;
    std::wstring lastValue;
    Script(Join({{[&] {
                     rows = RowLabels(dlg);
                     lastValue = dlg.GetRowValueText(RowIndex(dlg, GraphPropertiesDlg::ROW_TABLE + 3));
                 }},
                 Choose(dlg, GraphPropertiesDlg::ROW_TABLE + 1, texts::Common.off), {Key(gui::VK_LEFT)}}));
    EXPECT_TRUE(dlg.DoModal());
    EXPECT_NE(rows.find(L"Table 1; Table 2; Table 3; Table 4"), std::wstring::npos);
    EXPECT_EQ(lastValue, texts::Common.off);
    // Switching off the second row cuts the list there, so 20 goes together with 10.
    EXPECT_EQ(dlg.GetSettings().tableLines, std::vector<std::int32_t>{5});
}

TEST_F(GraphPropertiesDlgTest, TypedTableEntriesAppendAndStayInsideTheLineWindow)
{
    struct Case {
        const char* name;
        std::wstring text;
        std::int32_t line;
    };
    // 0.5 Hz per line over lines 0..99.
    const Case cases[] = {
        {"inside", L"12.5", 25},
        {"half a line rounds away from zero", L"12.25", 25},
        {"beyond the last line", L"1000", 99},
        {"huge", L"1e300", 99},
        {"below the first line", L"-7", 0},
        {"no number", L"abc", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto buffer = MakeBuffer(DATA_TYPE_FRESP);
        GraphPropertiesDlg dlg;
        GraphPropertiesInput in = Input(buffer.get());
        // With one entry present the second table row is the free one, and typing into it appends.
        in.settings.tableLines = {3};
        dlg.Setup(in);
        Script(Join({TypeUser(dlg, GraphPropertiesDlg::ROW_TABLE + 1, c.text), {Key(gui::VK_LEFT)}}));
        EXPECT_TRUE(dlg.DoModal());
        // The new line goes to the end and is not sorted in: -7 gives {3, 0}.
        EXPECT_EQ(dlg.GetSettings().tableLines, (std::vector<std::int32_t>{3, c.line}));
    }
}

TEST_F(GraphPropertiesDlgTest, TypedCursorAndSpanAreLimited)
{
    struct Case {
        const char* name;
        int row;
        std::wstring text;
        std::int32_t cursor;
        std::int32_t span;
    };
    const Case cases[] = {
        {"cursor inside", GraphPropertiesDlg::ROW_CURSOR, L"20", 40, 4},
        {"cursor beyond the last line", GraphPropertiesDlg::ROW_CURSOR, L"500", 99, 4},
        {"cursor with a huge number", GraphPropertiesDlg::ROW_CURSOR, L"1e300", 99, 4},
        {"cursor below the first line", GraphPropertiesDlg::ROW_CURSOR, L"-3", 5, 4},
        {"delta X of 0 is one line", GraphPropertiesDlg::ROW_DELTA_X, L"0", 10, 1},
        {"delta X wider than the window", GraphPropertiesDlg::ROW_DELTA_X, L"1e300", 10, 90},
        {"delta X in lines", GraphPropertiesDlg::ROW_DELTA_X, L"3", 10, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto buffer = MakeBuffer(DATA_TYPE_SPEC);
        GraphPropertiesDlg dlg;
        GraphPropertiesInput in = Input(buffer.get());
        // The first line and the largest span differ from the usual input, so each limit can be
        // told apart in the results: 5, 99 and 90.
        in.lineMin = 5;
        in.lineSpan = 90;
        in.settings.spectrumCursor = 2;  // sideband: the span row is enabled
        in.autoCursor = true;
        dlg.Setup(in);
        Script(Join({TypeInto(dlg, c.row, c.text), {Key(gui::VK_LEFT)}}));
        EXPECT_TRUE(dlg.DoModal());
        EXPECT_EQ(dlg.GetCursorLine(), c.cursor);
        EXPECT_EQ(dlg.GetSpanLines(), c.span);
        // Changing the span must not count as moving the cursor, even though both rows share the
        // same axis.
        EXPECT_EQ(dlg.IsCursorChanged(), c.row == GraphPropertiesDlg::ROW_CURSOR);
    }
}

TEST_F(GraphPropertiesDlgTest, MinusTwentyOnADbScaleStoresATenthOfTheReference)
{
    auto buffer = MakeBuffer(DATA_TYPE_WIDEBAND);
    const Unit* unit = buffer->GetCurrentSettings().GetUnitConst();
    ASSERT_NE(unit, nullptr);
    GraphPropertiesDlg dlg;
    GraphPropertiesInput in = Input(buffer.get(), true);
    // Value 2 is the dB axis, so the scale is typed and shown in dB while the settings keep it in
    // linear units.
    in.settings.axisY = 2;
    dlg.Setup(in);
    std::wstring initial;
    // The row is read after the entry was accepted, so it shows the stored value converted back to
    // dB.
    Script(Join({TypeUser(dlg, GraphPropertiesDlg::ROW_SCALE, L"-20"),
                 {[&] { initial = dlg.GetRowValueText(RowIndex(dlg, GraphPropertiesDlg::ROW_SCALE)); },
                  Key(gui::VK_LEFT)}}));
    EXPECT_TRUE(dlg.DoModal());
    EXPECT_EQ(dlg.GetSettings().scaleMode, 2);
    // From 20 * log10(value / reference) = -20 follows value = 0.1 * reference. The tolerance
    // scales with the reference, which depends on the unit.
    EXPECT_NEAR(dlg.GetSettings().value7, 0.1 * GetDbReference(*unit), 1e-12 * GetDbReference(*unit));
    EXPECT_EQ(initial, FormatNumber(-20.0, 3));
}

TEST_F(GraphPropertiesDlgTest, NegativeXScaleOnlyForADensityOfDc)
{
    struct Case {
        const char* name;
        DataType base;
        double stored;
    };
    // The same "-4" is typed in both cases: a density of dc values keeps the sign, while one of
    // overall values loses it and stores 4.
    const Case cases[] = {{"dc", DATA_TYPE_DC, -4.0}, {"overall", DATA_TYPE_WIDEBAND, 4.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto buffer = MakeBuffer(DATA_TYPE_DENSITY, c.base);
        GraphPropertiesDlg dlg;
        dlg.Setup(Input(buffer.get()));
        Script(Join({TypeUser(dlg, GraphPropertiesDlg::ROW_X_MIN, L"-4"), {Key(gui::VK_LEFT)}}));
        EXPECT_TRUE(dlg.DoModal());
        // Mode 2 marks the limit as typed by the user; scaleMode uses the same value for the
        // scale.
        EXPECT_EQ(dlg.GetSettings().xMinMode, 2);
        EXPECT_EQ(dlg.GetSettings().xMinValue, c.stored);
    }
}

TEST_F(GraphPropertiesDlgTest, TablesAndPeriodMarksExcludeEachOther)
{
    struct Case {
        const char* name;
        int row;
        std::uint8_t peak, synch;
        std::array<std::uint8_t, 5> periods;
        std::uint8_t expectPeak, expectSynch;
        std::array<std::uint8_t, 5> expectPeriods;
    };
    // Each case switches one row on, starting from a state where a conflicting one is already on,
    // and expects the old one to be cleared.
    const Case cases[] = {
        {"synch table on turns the peak list off", GraphPropertiesDlg::ROW_SYNCH_TABLE, 1, 0, {}, 0, 1, {}},
        {"peak list on turns the synch table off", GraphPropertiesDlg::ROW_PEAK_LIST, 0, 1, {}, 1, 0, {}},
        {"one period mark clears the others", GraphPropertiesDlg::ROW_PERIOD, 0, 0, {0, 0, 0, 1, 0}, 0, 0,
         {1, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The period rows belong to the time signal and the two table rows to the spectrum, so the
        // row decides the kind of buffer.
        const bool period = c.row == GraphPropertiesDlg::ROW_PERIOD;
        auto buffer = MakeBuffer(period ? DATA_TYPE_TIME : DATA_TYPE_SPEC, DATA_TYPE_UNDEF, [](DataCellTypeParam& d) {
            const bool off = false;
            d.SetFullSpectrum(&off);
        });
        GraphPropertiesDlg dlg;
        GraphPropertiesInput in = Input(buffer.get());
        in.settings.peakList = c.peak;
        in.settings.synchTable = c.synch;
        in.settings.periodMarks = c.periods;
        dlg.Setup(in);
        Script(Join({Choose(dlg, c.row, texts::Common.on), {Key(gui::VK_LEFT)}}));
        EXPECT_TRUE(dlg.DoModal());
        EXPECT_EQ(dlg.GetSettings().peakList, c.expectPeak);
        EXPECT_EQ(dlg.GetSettings().synchTable, c.expectSynch);
        // The marks are compared as a whole, so a second mark left on would be noticed.
        EXPECT_EQ(dlg.GetSettings().periodMarks, c.expectPeriods);
    }
}

TEST_F(GraphPropertiesDlgTest, ZeroDbRangeIsRefusedWithAMessage)
{
    auto buffer = MakeBuffer(DATA_TYPE_WIDEBAND);
    GraphPropertiesDlg dlg;
    GraphPropertiesInput in = Input(buffer.get(), true);
    // With this axis type the dialog offers the dB range row that the test types into.
    in.settings.axisY = 1;
    in.settings.rangeDb = 80.0;
    dlg.Setup(in);
    std::wstring heading, message;
    Script(Join({TypeUser(dlg, GraphPropertiesDlg::ROW_DB_RANGE, L"0"),
                 {[&] {
                      // The message box is a window of its own below the main window and can be
                      // read only while it is open.
                      auto* box = OpenDialog<widgets::CMsgDlg>();
                      ASSERT_NE(box, nullptr);
                      heading = box->HeadingText();
                      message = box->MessageText();
                  },
                  Key(gui::VK_RETURN), Key(gui::VK_LEFT)}}));
    EXPECT_TRUE(dlg.DoModal());
    EXPECT_EQ(heading, L"Error");
    EXPECT_EQ(message, L"Range [dB]: invalid value");
    // The refused 0 must leave the earlier range untouched.
    EXPECT_EQ(dlg.GetSettings().rangeDb, 80.0);
}

TEST_F(GraphPropertiesDlgTest, TheHookHandsTheResultBack)
{
    auto buffer = MakeBuffer(DATA_TYPE_SPEC);
    GraphPropertiesInput in = Input(buffer.get());
    in.autoCursor = true;
    // Kept in a local variable so that the dialog stays registered while the hook is called below.
    auto registration = RegisterGraphPropertiesDialog();
    GraphPropertiesResult result;
    // Axis Y to dB, then save: the cursor stays in its initial state.
    Script({[this] {
                auto* dlg = OpenDialog<GraphPropertiesDlg>();
                ASSERT_NE(dlg, nullptr);
                for (auto& step : Choose(*dlg, GraphPropertiesDlg::ROW_AXIS_Y, texts::GraphPropertiesDlg.AxisDb)) {
                    Then(step);
                }
                Then(Key(gui::VK_LEFT));
            }});
    // Calling an empty hook makes no sense, so the test ends here when nothing is registered.
    ASSERT_TRUE(EditGraphProperties().Get());
    EXPECT_TRUE(EditGraphProperties().Get()(in, result));
    EXPECT_EQ(result.settings.axisY, 2);
    // Only the axis was edited, so line and span come back as they went in and the cursor is not
    // reported as moved.
    EXPECT_FALSE(result.cursorChanged);
    EXPECT_EQ(result.cursorLine, 10);
    EXPECT_EQ(result.delta, 4);
}

TEST(GraphPropertiesHelpersTest, NearestIndex)
{
    const std::vector<double> v = {10, 20, 40};
    struct Case {
        double value;
        int index;
    };
    // A value exactly between two entries goes to the lower index: 15 gives 0 and 30 gives 1.
    // Values outside the list take the nearest end.
    const Case cases[] = {{5, 0}, {10, 0}, {14, 0}, {15, 0}, {16, 1}, {20, 1}, {30, 1}, {31, 2}, {99, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(FindNearestIndex(c.value, v), c.index);
    }
    // An empty list has no valid index, so callers have to expect -1.
    EXPECT_EQ(FindNearestIndex(1.0, {}), -1);
}

TEST(GraphPropertiesHelpersTest, RoundingAndForcePairs)
{
    // Halves round away from zero on both sides, which is why a typed 24.5 lines becomes 25.
    EXPECT_EQ(RoundToLine(2.5), 3);
    EXPECT_EQ(RoundToLine(-2.5), -3);
    // Values outside the 32-bit range stop at its ends, as converting them directly would be
    // undefined behaviour.
    EXPECT_EQ(RoundToLine(1e300), INT32_MAX);
    EXPECT_EQ(RoundToLine(-1e300), INT32_MIN);
    // A pair needs one force and one acceleration, in either order. Two accelerations do not
    // count, nor does a force with a velocity.
    EXPECT_TRUE(IsForceResponsePair(Unit(UNIT_ID_NEWTON, PREFIX_NONE), Unit(UNIT_ID_G, PREFIX_NONE)));
    EXPECT_TRUE(IsForceResponsePair(Unit(UNIT_ID_METER_PER_SECOND2, PREFIX_NONE), Unit(UNIT_ID_NEWTON, PREFIX_NONE)));
    EXPECT_FALSE(IsForceResponsePair(Unit(UNIT_ID_G, PREFIX_NONE), Unit(UNIT_ID_G, PREFIX_NONE)));
    EXPECT_FALSE(IsForceResponsePair(Unit(UNIT_ID_NEWTON, PREFIX_NONE), Unit(UNIT_ID_METER_PER_SECOND, PREFIX_MILLI)));
}

TEST(GraphPropertiesHelpersTest, AxisInverseValue)
{
    Axe axis;
    axis.SetGain(0.5);
    axis.ResetZoom();
    // 12.5 / 0.5 = 25, the line that belongs to a position on the axis.
    EXPECT_DOUBLE_EQ(axis.InverseValue(12.5), 25.0);
    // Dividing by 0.5 would overflow to infinity here; the largest value is expected back
    // unchanged, as is infinity.
    EXPECT_EQ(axis.InverseValue(DBL_MAX), DBL_MAX);
    EXPECT_EQ(axis.InverseValue(INFINITY), INFINITY);
}

}  // namespace

namespace {

// The spectrum's dialog as a person sees it: every row drawn with its label and value.
TEST_F(GraphPropertiesDlgTest, SpectrumDialogIsDrawn)
{
    auto buffer = MakeBuffer(DATA_TYPE_SPEC);
    GraphPropertiesDlg dlg;
    dlg.Setup(Input(buffer.get()));
    bool saved = false;
    Script({[&] {
                // Lets pending drawing finish, so that the picture shows the complete dialog.
                driver.RunUntilIdle();
                const char* path = std::getenv("KM7_GRAPH_PROPERTIES_PNG");
                // Without the environment variable nothing is written and the step counts as
                // passed; with it, a failed save fails the test.
                saved = path == nullptr || driver.SavePng(path);
            },
            Key(gui::VK_ESCAPE)});
    EXPECT_FALSE(dlg.DoModal());
    EXPECT_TRUE(saved);
    // The spectrum has 14 rows of its own, and the closing save row makes 15.
    EXPECT_GE(dlg.GetCellCount(), 15);
}

}  // namespace

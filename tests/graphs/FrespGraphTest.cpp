/*
 * Drives the response graph with blocks computed from a known formula, so each expected readout,
 * axis range and curve can be worked out independently of the graph. MakeFrf fills the buffer's
 * signals and commits them, Show attaches the graph and draws once, and SetView switches the view
 * and redraws. Cursor, zoom and view settings live in the buffer, and a test that alters them
 * there must refresh before it reads readouts or pixels. The later fixture builds on the same
 * block and adds alarm limits, checking the border line and how the status message is shortened to
 * fit.
 */
#include "graphs/CGraphFresp.hpp"

#include "GraphTestKind.hpp"
#include "buffers/BufferFactory.hpp"
#include "buffers/DataBufferFresp.hpp"
#include "graphs/GraphFactory.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "units/NumberText.hpp"
#include "units/UserUnits.hpp"
#include "units/ValueTexts.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>
#include "TestPaths.hpp"

// The frequency-response graph over real response buffers: the readouts of every view against
// the formula of a first-order low-pass, the common symmetric range of the real and imaginary
// parts, the commands of each view, the time view as the graph's band, and pictures of the eight
// views.
namespace k6120::graphtest {
namespace {

// Good for ASCII only, which suffices for the failure messages it is used in.
std::string FrespNarrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Right and bottom are exclusive, so a rectangle of width or height 1 counts a single pixel column
// or row; several tests measure lines that way.
int FrespCountColour(const gui::Bitmap& picture, const gui::Rect& r, gui::COLORREF colour)
{
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            n += picture.Pixel(x, y) == colour ? 1 : 0;
        }
    }
    return n;
}

// H(f) = 1 / (1 + j f / fc) and a coherence that falls from 1 towards 0.5 over the band.
struct LowPass {
    // At this frequency the formulas give round values to check by: real part 0.5, imaginary part
    // -0.5, amplitude 0.7071 and phase -45 degrees. At 0 Hz the response is 1 with phase 0.
    double fc = 100.0;
    double Re(double f) const { return 1.0 / (1.0 + (f / fc) * (f / fc)); }
    double Im(double f) const { return -(f / fc) / (1.0 + (f / fc) * (f / fc)); }
    double Amplitude(double f) const { return 1.0 / std::sqrt(1.0 + (f / fc) * (f / fc)); }
    double Phase(double f) const { return -std::atan(f / fc) * 180.0 / std::numbers::pi; }
    static double Coherence(int line, int lines) { return 0.5 + 0.5 * std::exp(-3.0 * line / lines); }
};

// A spectrum of 401 lines belongs to 2 * (401 - 1) = 800 time samples, the length the time view is
// checked against.
constexpr int LINES = 401;
// A sample index, not a time: both signals are 0 before sample 40.
constexpr int TRIGGER = 40;

class FrespGraphTest : public GraphFixture {
protected:
    void SetUp() override
    {
        GraphFixture::SetUp();
        savedGlobals = globals;
        GetInstrument().InitCnt(1, 1);
    }
    void TearDown() override
    {
        globals = savedGlobals;
        ResetInstrumentForTest();
    }

    // A block as the processor leaves it (real and imaginary parts, coherence, the two time
    // signals and the two amplitude spectra); amplitude and phase come from their transform.
    // `realOnly` keeps the imaginary part at 0; `zero` leaves every part at 0.
    void MakeFrf(bool realOnly = false, bool zero = false, bool pas = false)
    {
        buffer = MakeBuffer(DATA_TYPE_FRESP, 0, 1, 1);
        if (pas) {
            // A copy, not a reference: the next assignment destroys the buffer these settings came
            // from. The replacement then gets the same settings as the one it displaces.
            DataCellTypeParam settings = buffer->GetLiveSettings();
            buffer = MakeDataBufferFresp(true);
            buffer->GetLiveSettings() = settings;
            buffer->GetDefinition().id = 7;
        }
        // Taken after a possible replacement above; taken earlier it would point into the
        // destroyed buffer.
        fresp = dynamic_cast<DataBufferFresp*>(buffer.get());
        ASSERT_NE(fresp, nullptr);
        // The curves are computed at line * lineStep, so a step of 0 would put every line at 0 Hz
        // and make the response a constant.
        lineStep = buffer->GetLineStep();
        ASSERT_GT(lineStep, 0.0);
        FrespSignals& s = fresp->Signals();
        double* re = s.RealData(LINES);
        double* im = s.ImagData(LINES);
        double* coh = s.CoherenceData(LINES);
        for (int i = 0; i < LINES; ++i) {
            const double f = i * lineStep;
            re[i] = zero ? 0.0 : response.Re(f);
            im[i] = zero || realOnly ? 0.0 : response.Im(f);
            coh[i] = LowPass::Coherence(i, LINES);
        }
        const int samples = 2 * (LINES - 1);
        double* tin = s.InputTimeData(samples);
        double* tout = s.OutputTimeData(samples);
        for (int k = 0; k < samples; ++k) {
            // A hammer blow at the trigger and the ringing of the structure after it.
            const double t = k - TRIGGER;
            // Half a sine over 8 samples, 0 at sample 40 and highest, 10, at sample 44.
            tin[k] = t >= 0 && t < 8 ? 10.0 * std::sin(std::numbers::pi * t / 8.0) : 0.0;
            // A sine with a period of 25 samples that decays by a factor e every 120 samples, so
            // it is still visible well after the short blow.
            tout[k] = t >= 0 ? 3.0 * std::exp(-t / 120.0) * std::sin(2.0 * std::numbers::pi * t / 25.0) : 0.0;
        }
        double* ain = s.InputSpectrumData(LINES);
        for (int i = 0; i < LINES; ++i) {
            ain[i] = 2.0 / (1.0 + i / 200.0);
        }
        // The PAS form of the buffer has no output spectrum and gives null here.
        if (double* aout = s.OutputSpectrumData(LINES)) {
            for (int i = 0; i < LINES; ++i) {
                aout[i] = ain[i] * response.Amplitude(i * lineStep);
            }
        }
        // The header comes after the signals, and Recompute after the header: amplitude and phase
        // are derived from the real and imaginary parts written above, so recomputing earlier
        // would miss them.
        BlockHeader header;
        header.lineCount = LINES;
        header.averages = 1;
        header.triggerOffset = TRIGGER;
        ASSERT_TRUE(buffer->SetBlockHeader(header, false, false));
        buffer->Recompute();
        buffer->SetChanged(true);
    }

    // Belongs to the current buffer; a reference kept over another MakeFrf would dangle, because
    // that call replaces the buffer.
    GraphSettings& Settings() { return buffer->GetMeasSettings().extended; }

    // Hands the graph the buffer's raw address, so call it after MakeFrf and do not replace the
    // buffer while this graph is in use.
    void Show()
    {
        ASSERT_TRUE(graph.Create(&graphWnd, buffer.get()));
        graph.Init();
        graph.ShowAt({0, 0, 640, 480}, 0);
        graph.SetShown(true, true);
        graph.Refresh();
    }

    // The Refresh also carries over whatever the test set just before, such as the primary cursor
    // or the line cursor.
    void SetView(int view)
    {
        Settings().frespView = view;
        graph.Refresh();
    }

    // Converts to the user's frequency unit before formatting, so the expectation holds whichever
    // unit is set.
    std::wstring FrequencyText(int line) const
    {
        return L"f=" + FormatFourDecimalsText(line * lineStep * GetFrequencyUnitFactor());
    }

    InstrumentGlobals savedGlobals;
    // A member, hence registered during construction of the fixture, before SetUp or a test body
    // can ask for a response buffer.
    utils::HookRegistration frespBuffers = MakeFrespBuffer.Register(&MakeDataBufferFresp);
    std::unique_ptr<DataBuffer> buffer;
    DataBufferFresp* fresp = nullptr;
    LowPass response;
    double lineStep = 0.0;
    // The last member, so it is destroyed first, while the buffer it was created on still exists.
    CGraphFresp graph;
};

TEST(FrespFactoryTest, FactoryMakesTheFrequencyResponseGraph)
{
    ASSERT_TRUE(GraphFactory::IsAvailable(GraphKind::Fresp));
    std::unique_ptr<CGraph> graph = GraphFactory::Create(DATA_TYPE_FRESP, 0, false);
    // The cast of a null pointer is null as well, so this fails both for a wrong graph type and
    // for no graph.
    EXPECT_NE(dynamic_cast<CGraphFresp*>(graph.get()), nullptr);
}

TEST(FrespRangeTest, ValueRangesNeverSpanNothing)
{
    struct Case {
        const char* name;
        // Low and high are taken from a alone, half from a and b together.
        std::vector<double> a, b;
        double low, high, half;
    };
    const Case cases[] = {
        {"all zero", {0, 0, 0}, {0, 0}, -1.0, 1.0, 1.0},
        {"no values", {DBL_MAX, FLT_MAX}, {}, -1.0, 1.0, 1.0},
        {"values and a marker", {-2.0, DBL_MAX, 0.5}, {0.0}, -2.0, 0.5, 2.0},
        {"second part larger", {0.25, 0.5}, {-3.0, 1.0}, 0.25, 0.5, 3.0},
        {"one constant", {4.0, 4.0}, {}, 4.0, 4.0, 4.0},
    };
    // DBL_MAX and FLT_MAX mark missing values and are skipped: -2, marker, 0.5 gives -2 to 0.5 and
    // a half range of 2. With nothing left, or zeros only, the result is -1 to 1. In "second part
    // larger" the -3 of b sets the half range to 3 while low and high stay 0.25 and 0.5.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double low = 0.0;
        double high = 0.0;
        FrespValueRange(c.a.data(), static_cast<int>(c.a.size()), low, high);
        EXPECT_EQ(low, c.low);
        EXPECT_EQ(high, c.high);
        EXPECT_EQ(FrespSymmetricHalfRange(c.a.data(), static_cast<int>(c.a.size()), c.b.data(),
                                          static_cast<int>(c.b.size())),
                  c.half);
    }
    // Numbers outside 0 to 7 fall back to the amplitude view on either side; 7 is the last one
    // that stands for itself.
    EXPECT_EQ(FrespViewOf(9), FrespViewAmpl);
    EXPECT_EQ(FrespViewOf(-1), FrespViewAmpl);
    EXPECT_EQ(FrespViewOf(7), FrespViewAmplitudes);
}

// ---- readouts -----------------------------------------------------------------------------------------

TEST_F(FrespGraphTest, ReadoutsGiveEachQuantityByViewAndPrimaryCursor)
{
    MakeFrf();
    Show();
    const int line = 57;
    buffer->GetViewState().cursor = line;
    const double f = line * lineStep;
    const double a = response.Amplitude(f);
    const double p = response.Phase(f);
    const double re = response.Re(f);
    const double im = response.Im(f);
    const double coh = LowPass::Coherence(line, LINES);
    const std::wstring fText = FrequencyText(line);
    const std::wstring cohText = L"; Coh=" + FormatTwoDecimals(coh);
    const std::wstring aText = fText + L"; A=" + FormatValue(a) + cohText;
    const std::wstring pText = fText + L"; P=" + FormatValue(p);
    struct Case {
        int view;
        std::uint8_t primary;
        double cursorValue;  // what the cursor keys read
        std::wstring upper;
        std::wstring lower;
    };
    // The primary cursor chooses the curve that the cursor keys follow and leaves the texts alone.
    // In the two-pane views 2 means coherence; in the real and imaginary view 0 means the
    // imaginary part and 1 the real part. Views of a single quantity ignore it.
    const Case cases[] = {
        {FrespViewAmplPhase, 0, a, aText, pText},
        {FrespViewAmplPhase, 1, p, aText, pText},
        {FrespViewAmplPhase, 2, coh, aText, pText},
        {FrespViewRealImag, 0, im, fText + L"; Re=" + FormatValue(re) + cohText,
         fText + L"; Im=" + FormatValue(im) + cohText},
        {FrespViewRealImag, 1, re, fText + L"; Re=" + FormatValue(re) + cohText,
         fText + L"; Im=" + FormatValue(im) + cohText},
        {FrespViewRealImag, 2, coh, fText + L"; Re=" + FormatValue(re) + cohText,
         fText + L"; Im=" + FormatValue(im) + cohText},
        {FrespViewNyquist, 0, a, fText + L"; Re=" + FormatValue(re) + L"; Im=" + FormatValue(im), L""},
        {FrespViewNyquist, 1, p, fText + L"; Re=" + FormatValue(re) + L"; Im=" + FormatValue(im), L""},
        {FrespViewAmpl, 0, a, aText, L""},
        {FrespViewAmpl, 2, a, aText, L""},
        {FrespViewPhase, 0, p, pText, L""},
        {FrespViewPhase, 2, p, pText, L""},
        {FrespViewCoh, 0, coh, fText + L"; Coh=" + FormatTwoDecimals(coh), L""},
        {FrespViewCoh, 1, coh, fText + L"; Coh=" + FormatTwoDecimals(coh), L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("view " + std::to_string(c.view) + ", primary " + std::to_string(c.primary));
        // Set before SetView, whose Refresh takes it over.
        Settings().primaryCursor = c.primary;
        SetView(c.view);
        const double* data = graph.GetCursorData();
        ASSERT_NE(data, nullptr);
        // The data is indexed by line, like the cursor. The tolerance allows for the rounding of
        // computing amplitude and phase by another route than the formula.
        EXPECT_NEAR(data[line], c.cursorValue, 1e-12 * std::max(1.0, std::fabs(c.cursorValue)));
        EXPECT_EQ(graph.paneReadouts[0], c.upper) << FrespNarrow(graph.paneReadouts[0]);
        EXPECT_EQ(graph.paneReadouts[1], c.lower) << FrespNarrow(graph.paneReadouts[1]);
    }
}

TEST_F(FrespGraphTest, AViewOutsideTheEightIsShownAsTheAmplitudeView)
{
    MakeFrf();
    Show();
    SetView(FrespViewAmpl);
    const std::wstring amplitude = graph.paneReadouts[0];
    // The setting itself keeps the bad number; the graph maps it when it reads the view.
    for (int damaged : {8, -3, 1000}) {
        SCOPED_TRACE(damaged);
        SetView(damaged);
        EXPECT_EQ(graph.GetView(), FrespViewAmpl);
        EXPECT_FALSE(graph.HasBand());
        EXPECT_EQ(graph.paneReadouts[0], amplitude);
    }
}

// ---- ranges ---------------------------------------------------------------------------------------------

TEST_F(FrespGraphTest, RealAndImaginaryPanesShareOneSymmetricRange)
{
    struct Case {
        const char* name;
        bool realOnly;
        bool zero;
    };
    const Case cases[] = {{"low-pass", false, false}, {"purely real", true, false}, {"all zero", false, true}};
    // Each round replaces the buffer, so each has its own graph, created after MakeFrf and gone
    // before the next one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeFrf(c.realOnly, c.zero);
        Settings().frespView = FrespViewRealImag;
        CGraphFresp g;
        ASSERT_TRUE(g.Create(&graphWnd, buffer.get()));
        g.ShowAt({0, 0, 640, 480}, 0);
        g.SetShown(true, true);
        g.Refresh();
        const Axe& real = g.realImagReal.YAxis();
        const Axe& imag = g.realImagImag.YAxis();
        // The real part peaks at 1 (0 Hz) and the imaginary part goes no lower than -0.5 (100 Hz),
        // so both panes get -1 to 1. Scaling each pane by itself would draw them at different
        // sizes and make them hard to compare.
        EXPECT_GT(real.FullHigh(), 0.0);
        EXPECT_EQ(real.FullLow(), -real.FullHigh());
        EXPECT_EQ(imag.FullLow(), real.FullLow());
        EXPECT_EQ(imag.FullHigh(), real.FullHigh());
        // The low-pass's real part reaches 1; an all-zero response gets [-1, 1].
        EXPECT_DOUBLE_EQ(real.FullHigh(), 1.0);
        // The Nyquist plane is built the same way.
        EXPECT_EQ(g.nyquistRenderer.YAxis().FullLow(), -g.nyquistRenderer.YAxis().FullHigh());
        EXPECT_GE(g.nyquistRenderer.XAxis().FullHigh(), 1.0);
        // Every amplitude axis spans something.
        EXPECT_GT(g.amplitudeRenderer.YAxis().FullHigh() - g.amplitudeRenderer.YAxis().FullLow(), 0.0);
        if (c.realOnly) {
            // A flat imaginary pane in the middle of its plot.
            const gui::Rect plot = g.realImagImag.PlotRect();
            EXPECT_NEAR(g.realImagImag.YPixel(0.0), (plot.top + plot.bottom) / 2, 1);
            // Counts the pixel rows covered for more than half the plot width. A flat curve at 0
            // must fill exactly one: none would mean it was lost, for example against the frame,
            // and more would mean it was not flat.
            int imagRows = 0;
            const gui::Bitmap& picture = g.Picture();
            const gui::COLORREF secondary = widgets::GetGuiMetrics().signalGeneral.contrast;
            for (int y = plot.top; y < plot.bottom; ++y) {
                imagRows += FrespCountColour(picture, {plot.left, y, plot.right, y + 1}, secondary) > plot.Width() / 2;
            }
            EXPECT_EQ(imagRows, 1);
        }
    }
}

// ---- commands ---------------------------------------------------------------------------------------------

TEST_F(FrespGraphTest, PhaseAndCoherenceViewsOfferNoOrdinateCommands)
{
    MakeFrf();
    Show();
    struct Case {
        int view;
        bool ordinate;
    };
    const Case cases[] = {
        {FrespViewAmplPhase, true}, {FrespViewRealImag, true}, {FrespViewNyquist, true},   {FrespViewAmpl, true},
        {FrespViewPhase, false},    {FrespViewCoh, false},     {FrespViewTime, true},      {FrespViewAmplitudes, true},
    };
    // One graph runs through all views, so each round that zooms in also zooms out again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        SetView(c.view);
        EXPECT_EQ(graph.CanZoomInY(), c.ordinate);
        // Not zoomed yet: nothing to zoom out or move.
        EXPECT_FALSE(graph.CanZoomOutY());
        EXPECT_FALSE(graph.CanMoveUpY());
        EXPECT_FALSE(graph.CanMoveDownY());
        if (c.ordinate) {
            graph.ZoomInY();
            EXPECT_TRUE(graph.CanZoomOutY());
            // Which direction is free depends on the part of the axis the zoom kept, so either one
            // will do.
            EXPECT_TRUE(graph.CanMoveUpY() || graph.CanMoveDownY());
            graph.ZoomOutY();
        } else {
            // The commands leave the fixed ordinates alone.
            const Axe& y = c.view == FrespViewPhase ? graph.phaseRenderer.YAxis() : graph.coherenceRenderer.YAxis();
            const double low = y.VisibleLow();
            const double high = y.VisibleHigh();
            // Calls the commands although they were reported as unavailable, since the graph must
            // hold the fixed axes by itself and not rely on the caller asking first.
            graph.ZoomInY();
            graph.MoveUpY(1);
            EXPECT_EQ(y.VisibleLow(), low);
            EXPECT_EQ(y.VisibleHigh(), high);
        }
    }
}

TEST_F(FrespGraphTest, TimeViewKeysMoveTheTimeCursorAndWindowOnly)
{
    MakeFrf();
    Show();
    buffer->GetViewState().cursor = 30;
    SetView(FrespViewTime);
    ASSERT_TRUE(graph.HasBand());
    LineWindow* time = graph.TimeWindow();
    ASSERT_NE(time, nullptr);
    // The very same object, not an equal copy: band commands and graph must act on one window.
    EXPECT_EQ(graph.GetBandWindow(), &fresp->TimeViewState());
    EXPECT_EQ(time->count, 2 * (LINES - 1));
    EXPECT_EQ(time->min, 0);
    EXPECT_EQ(time->max, 2 * (LINES - 1) - 1);
    // A copy to compare with at the end; a reference would change along with the window.
    const LineWindow frequency = buffer->GetViewState();

    // Sets a global, which TearDown restores from the saved copy.
    globals.cursorType = 0;
    time->cursor = 100;
    ASSERT_TRUE(graph.CanCursorRight());
    graph.CursorRightBy(1);
    EXPECT_GT(time->cursor, 100);
    const int moved = time->cursor;
    ASSERT_TRUE(graph.CanCursorLeft());
    graph.CursorLeftBy(1);
    EXPECT_LT(time->cursor, moved);

    // Zoom and scroll work on the time window.
    ASSERT_TRUE(graph.CanZoomInX());
    graph.ZoomInX();
    // Before the zoom the window spans all samples, 799 - 0.
    EXPECT_LT(time->last - time->first, time->max - time->min);
    EXPECT_TRUE(graph.CanZoomOutX());
    const int first = time->first;
    // The zoomed window may already touch one end, so the test scrolls to whichever side has room.
    if (graph.CanMoveRightX()) {
        graph.MoveRightX(1);
        EXPECT_GT(time->first, first);
    } else {
        ASSERT_TRUE(graph.CanMoveLeftX());
        graph.MoveLeftX(1);
        EXPECT_LT(time->first, first);
    }
    // Both time panes are driven by one window, so they must show the same section after each
    // command.
    EXPECT_EQ(graph.inputTimeRenderer.XAxis().VisibleLow(), graph.outputTimeRenderer.XAxis().VisibleLow());

    // The cursor at the valid end stops; the frequency window stayed where it was.
    time->cursor = time->max;
    EXPECT_FALSE(graph.CanCursorRight());
    const LineWindow& now = buffer->GetViewState();
    EXPECT_EQ(now.cursor, frequency.cursor);
    EXPECT_EQ(now.first, frequency.first);
    EXPECT_EQ(now.last, frequency.last);

    // Back in a frequency view the keys move the frequency cursor.
    SetView(FrespViewAmpl);
    const int timeCursor = time->cursor;
    graph.CursorRightBy(1);
    EXPECT_GT(buffer->GetViewState().cursor, 30);
    EXPECT_EQ(time->cursor, timeCursor);
    EXPECT_FALSE(graph.HasBand());
}

TEST_F(FrespGraphTest, TimePanesShowTheMeasurementsTimeWindowFromTheTrigger)
{
    MakeFrf();
    DataCellTypeParam& settings = buffer->GetLiveSettings();
    ASSERT_NE(settings.GetWindowType(), nullptr);
    // The settings below are in milliseconds, so sample counts are multiplied by the period. The
    // extra half sample keeps a small float error from dropping a count by one: 10.5 stands for 10
    // and 300.5 for 300, which puts the box between samples 40 + 10 = 50 and 50 + 300 = 350.
    const double periodMs = settings.GetSampleInterval() * 1000.0;
    ASSERT_GT(periodMs, 0.0);
    *settings.GetWindowType() = 2;
    *settings.GetWindowShift() = float(10.5 * periodMs);
    *settings.GetWindowLength() = float(300.5 * periodMs);
    Settings().frespView = FrespViewTime;
    Show();
    LineWindow* time = graph.TimeWindow();
    ASSERT_NE(time, nullptr);
    // The pixels are counted in the cursor's own colour, so the cursor is parked at sample 799,
    // away from all the columns examined.
    time->cursor = time->max;
    graph.Refresh();
    const gui::COLORREF cursorColour = widgets::GetGuiMetrics().graphPens.cursor.colour;
    const gui::Bitmap& picture = graph.Picture();
    for (const SignalWindowProporcional* pane : {&graph.inputTimeRenderer, &graph.outputTimeRenderer}) {
        const gui::Rect plot = pane->PlotRect();
        const auto columnInk = [&](int x) { return FrespCountColour(picture, {x, plot.top, x + 1, plot.bottom}, cursorColour); };
        // The box stands on the zero line (the middle of a symmetric pane) up to 80 % of the height, its
        // edges at the trigger + 10 and + 310 samples.
        EXPECT_GT(columnInk(pane->XPixel(TRIGGER + 10)), plot.Height() / 4);
        EXPECT_GT(columnInk(pane->XPixel(TRIGGER + 310)), plot.Height() / 4);
        // In the middle of the box only its top edge crosses the column, so 2 pixels are the most
        // allowed; more would mean a filled box or a stray upright line.
        EXPECT_LE(columnInk(pane->XPixel(TRIGGER + 160)), 2);
        // Sample 45 lies between the trigger and the box, so a box placed at the trigger without
        // the shift would be noticed here.
        EXPECT_EQ(columnInk(pane->XPixel(TRIGGER + 5)), 0);
    }
}

TEST_F(FrespGraphTest, NyquistXCommandsWorkOnThePlaneNotOnTheLines)
{
    MakeFrf();
    Show();
    SetView(FrespViewNyquist);
    const Axe& x = graph.nyquistRenderer.XAxis();
    // Copied before the commands, as the plane has its own horizontal axis, the real part, and
    // zooming it must not narrow the range of lines.
    const LineWindow window = buffer->GetViewState();
    EXPECT_FALSE(graph.CanZoomOutX());
    ASSERT_TRUE(graph.CanZoomInX());
    graph.ZoomInX();
    EXPECT_LT(x.VisibleHigh() - x.VisibleLow(), x.FullHigh() - x.FullLow());
    EXPECT_TRUE(graph.CanZoomOutX());
    const double low = x.VisibleLow();
    if (graph.CanMoveRightX()) {
        graph.MoveRightX(1);
        EXPECT_GT(x.VisibleLow(), low);
    } else {
        ASSERT_TRUE(graph.CanMoveLeftX());
        graph.MoveLeftX(1);
        EXPECT_LT(x.VisibleLow(), low);
    }
    EXPECT_EQ(buffer->GetViewState().first, window.first);
    EXPECT_EQ(buffer->GetViewState().last, window.last);
}

TEST_F(FrespGraphTest, PasFormDrawsNoOutputSpectrum)
{
    MakeFrf(false, false, true);
    Show();
    int count = 0;
    EXPECT_EQ(graph.Array(FrespOutputAmplitude, count), nullptr);
    EXPECT_EQ(count, 0);
    SetView(FrespViewAmplitudes);
    EXPECT_FALSE(graph.paneReadouts[0].empty());
    // The lower pane has no data, so its readout stays empty while the input pane above still has
    // one.
    EXPECT_TRUE(graph.paneReadouts[1].empty());
    const gui::Bitmap& picture = graph.Picture();
    EXPECT_EQ(FrespCountColour(picture, graph.outputAmplitudeRenderer.PlotRect(), graph.outputColour->colour), 0);
}

TEST_F(FrespGraphTest, WithoutDataNoCommandIsOfferedAndNothingIsRead)
{
    // Uses the buffer as the factory makes it, with no signals filled in and no header set,
    // instead of calling MakeFrf.
    buffer = MakeBuffer(DATA_TYPE_FRESP, 0, 1, 1);
    fresp = dynamic_cast<DataBufferFresp*>(buffer.get());
    ASSERT_NE(fresp, nullptr);
    Show();
    for (int view = 0; view < 8; ++view) {
        SCOPED_TRACE(view);
        SetView(view);
        EXPECT_FALSE(graph.CanCursorLeft());
        EXPECT_FALSE(graph.CanCursorRight());
        EXPECT_FALSE(graph.CanZoomInX());
        EXPECT_FALSE(graph.CanZoomOutX());
        EXPECT_FALSE(graph.CanMoveLeftX());
        EXPECT_FALSE(graph.CanMoveRightX());
        EXPECT_FALSE(graph.CanZoomInY());
        EXPECT_FALSE(graph.CanMoveUpY());
        EXPECT_EQ(graph.GetCursorData(), nullptr);
        EXPECT_TRUE(graph.paneReadouts[0].empty());
        // The keys do nothing harmful either.
        graph.CursorRight(1);
        graph.ZoomInX();
        graph.ZoomInY();
    }
}

// ---- pictures ---------------------------------------------------------------------------------------------

TEST_F(FrespGraphTest, GalleryShowsTheEightViews)
{
    MakeFrf();
    Show();
    buffer->GetViewState().cursor = 80;
    fresp->TimeViewState().cursor = TRIGGER + 30;
    const auto& metrics = widgets::GetGuiMetrics();
    const std::filesystem::path dir = std::filesystem::path(KM7_BINARY_DIR) / "tests" / "graphs" / "pictures";
    std::filesystem::create_directories(dir);
    // Indexed by view number, so the names must stay in the order of the views or the pictures get
    // the wrong file names.
    const char* names[] = {"ampl_phase", "real_imag", "nyquist", "amplitude",
                           "phase",      "coherence", "time",    "amplitudes"};
    const gui::COLORREF coherence = metrics.Colour(SchemeColour::Reference);
    // Input and output in their channels' colours.
    ASSERT_NE(graph.inputColour->colour, graph.outputColour->colour);
    for (int view = 0; view < 8; ++view) {
        SCOPED_TRACE(names[view]);
        SetView(view);
        const gui::Bitmap& picture = graph.Picture();
        ASSERT_TRUE(picture.SavePng((dir / (std::string("gallery_fresp_") + names[view] + ".png")).string()));
        // Read again for each view after its refresh, rather than once before the loop.
        const gui::COLORREF primary = graph.curveColours[0]->colour;
        const gui::COLORREF secondary = metrics.signalGeneral.contrast;
        // The pixel counts only prove that a curve was drawn in its pane in the right colour; its
        // shape is left to the saved picture.
        switch (view) {
        case FrespViewAmplPhase:
            EXPECT_GT(FrespCountColour(picture, graph.amplPhaseAmplitude.PlotRect(), primary), 100);
            EXPECT_GT(FrespCountColour(picture, graph.amplPhaseAmplitude.PlotRect(), coherence), 100);
            EXPECT_GT(FrespCountColour(picture, graph.amplPhasePhase.PlotRect(), secondary), 100);
            break;
        case FrespViewRealImag:
            EXPECT_GT(FrespCountColour(picture, graph.realImagReal.PlotRect(), secondary), 100);
            EXPECT_GT(FrespCountColour(picture, graph.realImagImag.PlotRect(), secondary), 100);
            EXPECT_GT(FrespCountColour(picture, graph.realImagImag.PlotRect(), coherence), 100);
            break;
        case FrespViewNyquist: EXPECT_GT(FrespCountColour(picture, graph.nyquistRenderer.PlotRect(), primary), 100); break;
        case FrespViewAmpl: EXPECT_GT(FrespCountColour(picture, graph.amplitudeRenderer.PlotRect(), primary), 100); break;
        case FrespViewPhase: EXPECT_GT(FrespCountColour(picture, graph.phaseRenderer.PlotRect(), secondary), 100); break;
        case FrespViewCoh: EXPECT_GT(FrespCountColour(picture, graph.coherenceRenderer.PlotRect(), coherence), 100); break;
        case FrespViewTime:
            EXPECT_GT(FrespCountColour(picture, graph.inputTimeRenderer.PlotRect(), graph.inputColour->colour), 20);
            EXPECT_GT(FrespCountColour(picture, graph.outputTimeRenderer.PlotRect(), graph.outputColour->colour), 100);
            break;
        // The view left over is number 7, the two amplitude spectra.
        default:
            EXPECT_GT(FrespCountColour(picture, graph.inputAmplitudeRenderer.PlotRect(), graph.inputColour->colour), 100);
            EXPECT_GT(FrespCountColour(picture, graph.outputAmplitudeRenderer.PlotRect(), graph.outputColour->colour), 100);
            break;
        }
    }
}

TEST_F(FrespGraphTest, GraphLinesPickCurveSpikesOrBoth)
{
    MakeFrf();
    Show();
    SetView(FrespViewAmpl);
    struct Case {
        int lines;
        bool curve;
        bool spikes;
    };
    // 0 draws the curve, 1 the spikes, 2 both.
    const Case cases[] = {{0, true, false}, {1, false, true}, {2, true, true}};
    const gui::COLORREF secondary = widgets::GetGuiMetrics().signalGeneral.contrast;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        Settings().graphLines = c.lines;
        graph.Refresh();
        const gui::Bitmap& picture = graph.Picture();
        const gui::Rect plot = graph.amplitudeRenderer.PlotRect();
        // Compares two booleans, so a curve that is drawn when it should not be fails just like a
        // missing one. The spikes get the higher threshold of 1000 because each of them fills a
        // whole piece of a column.
        EXPECT_EQ(FrespCountColour(picture, plot, graph.curveColours[0]->colour) > 100, c.curve);
        EXPECT_EQ(FrespCountColour(picture, plot, secondary) > 1000, c.spikes);
    }
}

}  // namespace
}  // namespace k6120::graphtest

#include "LimitsTestProject.hpp"
#include "buffers/SignalUnitObjects.hpp"
#include "expr/BufferAlarmLimits.hpp"
#include "text/TextCatalogue.hpp"

namespace k6120::graphtest {
namespace {

// The point's alarm limits over the response's amplitude (1 at 0 Hz, falling to about 0.24).
class FrespLimitsTest : public FrespGraphTest {
protected:
    void MakeLimited(std::vector<double> limits)
    {
        // Keeps grid lines out of the plot while coloured rows are counted. TearDown restores the
        // setting.
        globals.graphGrid = false;
        MakeFrf();
        // The response of a velocity to a force: its amplitude in the output unit.
        fresp->Signals().GetAmplitude()->SetUnit(MakeFrfUnit(UNIT_NONE, UNIT_MM_S));
        // The limits below are built in the amplitude's unit, so it has to be set and confirmed
        // first.
        ASSERT_EQ(AmplitudeUnit(), UNIT_MM_S);
        project.limits = Thresholds(AmplitudeUnit(), std::move(limits));
        // The buffer gets the project's address, and the callback reaches the same object through
        // this, so a reload by command reads whatever the test has put into project by then.
        buffer->SetAnalyser(&project);
        buffer->SetAlarmLimitsDefinition(std::make_shared<BufferAlarmLimits>(
            L"/project/scriptex", 0, 0, [this](int& line) { return project.ReloadLimits(line); }));
    }
    // Reads the unit from the current signal, so it can be called only after MakeFrf has made the
    // buffer.
    Unit AmplitudeUnit() const { return fresp->Signals().GetAmplitude()->GetUnit()->GetUnit(); }
    gui::COLORREF ErrorColour() const { return widgets::GetGuiMetrics().Colour(SchemeColour::TextError); }
    // Pixels of a red text on black, its smoothed edges included.
    static int CountInk(const gui::Bitmap& picture, const gui::Rect& r)
    {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x) {
                const gui::COLORREF p = picture.Pixel(x, y);
                // Smoothing gives darker reds at the edges of the letters, which an exact colour
                // match would miss. With 0x30 = 48 as the limit, (128, 0, 0) counts, while (40, 0,
                // 0) is too dark and white has too much green and blue.
                n += platform::GetRValue(p) > 0x30 && platform::GetGValue(p) < 0x30 && platform::GetBValue(p) < 0x30 ? 1 : 0;
            }
        }
        return n;
    }
    // Converts the value to its pixel row with the pane's own scale and counts that single row, so
    // a border drawn at another height is not found.
    int ErrorPixelsOnRow(const SignalWindowProporcional& pane, double value)
    {
        const gui::Rect plot = pane.PlotRect();
        const int y = pane.YPixel(value);
        return FrespCountColour(graph.Picture(), {plot.left, y, plot.right, y + 1}, ErrorColour());
    }
    void Save(const char* name)
    {
        const std::filesystem::path dir = std::filesystem::path(KM7_BINARY_DIR) / "tests" / "graphs" / "pictures";
        std::filesystem::create_directories(dir);
        ASSERT_TRUE(graph.Picture().SavePng((dir / name).string()));
    }

    LimitsProject project;
};

TEST_F(FrespLimitsTest, ACrossedLimitIsABorderOverTheAmplitudeInBothAmplitudeViews)
{
    // The response starts at 1 and falls to about 0.24, so it is above 0.5 at the low frequencies
    // and the limit counts as crossed.
    MakeLimited({0.5});
    Show();
    for (const auto& [view, pane] : {std::pair{FrespViewAmpl, &graph.amplitudeRenderer},
                                     std::pair{FrespViewAmplPhase, &graph.amplPhaseAmplitude}}) {
        SCOPED_TRACE(view);
        SetView(view);
        EXPECT_TRUE(graph.limitsUsable);
        EXPECT_EQ(graph.statusMessage, texts::Error.BordersCrossed);
        // More than half the plot width in the error colour on one row can only be the border
        // line; curves and text do not fill a row like that.
        EXPECT_GT(ErrorPixelsOnRow(*pane, 0.5), pane->PlotRect().Width() / 2);
        // The message under the plot, in the error colour.
        const gui::Rect area{0, 0, graph.Picture().Width(), graph.Picture().Height()};
        EXPECT_GT(FrespCountColour(graph.Picture(), {area.left, pane->PlotRect().bottom, area.right, area.bottom},
                              ErrorColour()),
                  20);
    }
    Save("fresp_limits_crossed.png");
    // Views without the amplitude draw no border and keep the last check's message out.
    SetView(FrespViewPhase);
    EXPECT_EQ(FrespCountColour(graph.Picture(), graph.phaseRenderer.PlotRect(), ErrorColour()), 0);
}

TEST_F(FrespLimitsTest, ALimitAboveTheResponseReportsNothingAndCommand26ReadsItAgain)
{
    MakeLimited({2.0});
    Show();
    SetView(FrespViewAmpl);
    // The amplitude never exceeds 1, so a limit of 2 is not reached and neither message nor border
    // appears.
    EXPECT_FALSE(graph.limitsUsable);
    EXPECT_TRUE(graph.statusMessage.empty());
    EXPECT_EQ(FrespCountColour(graph.Picture(), graph.amplitudeRenderer.PlotRect(), ErrorColour()), 0);

    // Changes only what a reload would read. The limits in use stay at 2 until the command runs.
    project.fileLimits = Thresholds(AmplitudeUnit(), {0.5});
    graph.GetCommand(25).Invoke();
    EXPECT_EQ(project.reloads, 1);
    // No Refresh in between: the command itself must bring the limits and the message up to date.
    EXPECT_TRUE(graph.limitsUsable);
    EXPECT_EQ(graph.statusMessage, texts::Error.BordersCrossed);
}

// A graph narrower than the message: the message is shortened to the graph's width, never cut
// at the graph's left edge.
TEST_F(FrespLimitsTest, OnANarrowGraphTheMessageFitsItsLine)
{
    MakeLimited({0.5});
    ASSERT_TRUE(graph.Create(&graphWnd, buffer.get()));
    graph.Init();
    Settings().frespView = FrespViewAmpl;
    // The same graph is only resized, so each width must shorten the full message again and not
    // the result of the width before.
    for (const int width : {640, 150, 90}) {
        SCOPED_TRACE(width);
        graph.ShowAt({0, 0, width, 300}, 0);
        graph.SetShown(true, true);
        graph.Refresh();
        ASSERT_TRUE(graph.limitsUsable);
        const gui::Bitmap& picture = graph.Picture();
        // The status line: the renderer's second text line.
        const gui::Rect text = graph.amplitudeRenderer.TextRect();
        const int top = text.top + graph.amplitudeRenderer.LineHeight();
        const int bottom = top + graph.amplitudeRenderer.LineHeight();
        ASSERT_GT(text.Width(), 0);
        // CountInk looks for red, so its counts mean something only if the error colour is pure
        // red.
        ASSERT_EQ(ErrorColour(), platform::Rgb(255, 0, 0));
        // The message inside the line, whole: as much of its ink as the fitted text has when it
        // is drawn alone (a text wider than the line runs over its left end and loses ink there).
        gui::Bitmap alone = gui::Bitmap::Create(2 * width, bottom - top);
        {
            // The comparison picture is twice as wide as the graph and its text starts at a
            // quarter of it, leaving room on both sides so that no ink is lost. The inner block
            // ends the drawing context before the pixels are counted.
            gui::MemoryDc dc(alone);
            const gui::Font old = dc.Select(*graph.smallFont);
            dc.SetTextColor(ErrorColour());
            dc.SetBkMode(gui::TRANSPARENT);
            // Shortened to the same line width the graph has, so both pictures should hold the
            // same text.
            dc.TextOut(width / 2, 0, FitStatusText(dc, graph.statusMessage, text.Width()));
            dc.Select(old);
        }
        const int expected = CountInk(alone, {0, 0, 2 * width, bottom - top});
        // Guards the next comparison: an empty message would give 0 on both sides and pass.
        EXPECT_GT(expected, 50);
        EXPECT_EQ(CountInk(picture, {text.left, top, text.right, bottom}), expected);
        Save(("fresp_limits_" + std::to_string(width) + ".png").c_str());
    }
}

TEST_F(FrespLimitsTest, AStatusMessageGivesWayPartByPartThenIsCut)
{
    MakeLimited({0.5});
    Show();
    // Only serves to measure text in the graph's small font; nothing is drawn, so its size does
    // not matter.
    gui::Bitmap b = gui::Bitmap::Create(50, 20);
    gui::MemoryDc dc(b);
    const gui::Font old = dc.Select(*graph.smallFont);
    // Two parts joined by " & ", the older one first.
    const std::wstring both = L"Low speed & " + texts::Error.BordersCrossed;
    const auto width = [&](const std::wstring& t) { return dc.TextExtent(t).cx; };
    const int crossed = width(texts::Error.BordersCrossed);
    struct Case {
        const char* name;
        int width;
        std::wstring expected;  // empty: a cut text ending in "..."
    };
    // Each limit is tested at the exact width and one pixel below. One pixel short of both parts
    // drops the whole older part; one pixel short of the last part cuts that part and ends it in
    // "...". A width of 0 counts as no limit and returns the text unchanged.
    const Case cases[] = {
        {"fits", width(both), both},
        {"older part gives way", width(both) - 1, texts::Error.BordersCrossed},
        {"last part just fits", crossed, texts::Error.BordersCrossed},
        {"last part cut", crossed - 1, L""},
        {"no room", 0, both},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring fitted = FitStatusText(dc, both, c.width);
        if (!c.expected.empty()) {
            EXPECT_EQ(fitted, c.expected);
        } else {
            // Three dots and at least one character of the message; the check also keeps the
            // substr calls below in range.
            ASSERT_GE(fitted.size(), 4u);
            EXPECT_EQ(fitted.substr(fitted.size() - 3), L"...");
            // What stands before the dots must be the beginning of the last part, so nothing of
            // the older one may remain.
            EXPECT_EQ(texts::Error.BordersCrossed.rfind(fitted.substr(0, fitted.size() - 3), 0), 0u);
            EXPECT_LE(width(fitted), c.width);
        }
    }
    // Where not even the dots fit, the result is empty and not a piece of them.
    EXPECT_EQ(FitStatusText(dc, both, width(L"...") - 1), L"");
    dc.Select(old);
}

}  // namespace
}  // namespace k6120::graphtest

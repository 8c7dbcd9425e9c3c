#pragma once

#include "calibration/CalibrationBlock.hpp"
#include "platform/gui/Window.hpp"

#include <array>
#include <memory>
#include <string>
#include <vector>

class AcqCore;
class ScreenModul;
namespace widgets {
class BitmapDC;
}
namespace k6120 {
class CGraphPlain;
class DataBuffer;
}

// A page of the Tests app: a hidden child window over the app's work area that owns its own run.
// The app shows one page at a time, forwards the instrument keys to it, starts and stops its run
// and ticks it from its timer; the page decides what is measured and shown and what a finished
// run leads to. User-interface thread.
class TestScreen : public gui::Window {
public:
    explicit TestScreen(ScreenModul& owner);
    ~TestScreen() override;
    std::wstring ClassName() const override { return L"TestScreen"; }

    // The hidden child window over the owner's work area (control id 1).
    bool CreatePage();

    virtual std::wstring GetTitle() = 0;
    virtual void OnShow() {}
    // The page's keys while it is idle (soft keys 0-4: F10, Tab, Esc, F2, F3).
    virtual void SetKeys() = 0;
    virtual void OnKeyF10() {}
    virtual void OnKeyTab() {}
    virtual void OnKeyEsc() {}
    virtual void OnKeyF2() {}
    virtual void OnKeyF3() {}
    virtual void OnUp() {}
    virtual void OnDown() {}
    virtual void OnLeft() {}
    virtual void OnRight() {}
    virtual void BeforeStart() {}
    virtual bool IsRunning() = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual void Tick() = 0;
    // False cancels the start.
    virtual bool Prepare() { return true; }
    virtual void Finished() {}

    // ---- services of the pages -------------------------------------------------------------------
    // A value of section "TESTS" of the configuration; the default when missing or unreadable.
    static double TestsReal(const wchar_t* key, double def);
    static int TestsInt(const wchar_t* key, int def);
    // Reads the reference from the key (the current value as default) and asks "SET %g %s !!!"
    // with OK and Cancel; true for OK.
    static bool ConfirmReference(double& reference, const std::wstring& unitText, const wchar_t* key);
    static bool ConfirmText(const std::wstring& text);
    // A question with Yes and No listing the lines; true only for Yes.
    static bool AskQuestion(const std::wstring& question, const std::wstring& lines);
    // Sets one of the page's keys 0-4 in both interface styles.
    void SetPageKey(int key, const std::wstring& label, bool enabled, bool selected);
    // Soft keys 10, 11, 13 and 14 (Right, Left, Down, Up) off; in the new style the arrow keys.
    void SwitchOffKeys(std::initializer_list<int> keys);
    // An arrow key (10, 11, 13, 14) enabled with an icon in place of its label.
    static void SetArrowKey(int key, const widgets::BitmapDC* icon);
    // The new key bar's index of arrow soft key 10, 11, 13 or 14; −1 for any other.
    static int ArrowKeyIndex(int key);

protected:
    ScreenModul& m_owner;
};

// A page that measures the four channels with an engine of its own.
class TestScreenMeas : public TestScreen {
public:
    explicit TestScreenMeas(ScreenModul& owner);
    ~TestScreenMeas() override;

    virtual void CollectBuffers(std::vector<k6120::DataBuffer*>& list) = 0;
    virtual void Draw() = 0;
    virtual bool IsContinuous() { return false; }
    virtual int StartMode() { return 1; }

    bool IsRunning() override { return m_engine != nullptr; }
    void BeforeStart() override;
    void Start() override;
    void Stop() override;
    void Tick() override;

    // The channel's value, or none while it has not done `averages` averages.
    static bool TakeValue(k6120::DataBuffer& buffer, std::uint32_t averages, double& value);

protected:
    // The four channel buffers of a kind, unit, rate and averages.
    void MakeBuffers(std::int32_t kind, std::int32_t unitPrefix, std::int32_t rate, std::uint32_t averages);
    void SetAverages(std::uint32_t averages);
    void ClearBuffers();
    bool CreateCanvas();
    // Four lines "<word> <n>: <value><suffix>", centred, and the averages count at the top.
    void DrawChannels(const std::wstring& word, const std::wstring& suffix, bool showAverages,
                      const std::array<bool, 4>& warnings);

    std::unique_ptr<AcqCore> m_engine;
    std::array<std::unique_ptr<k6120::DataBuffer>, 4> m_buffers;
    std::unique_ptr<k6120::CGraphPlain> m_canvas;
    std::uint32_t m_averages = 1;
};

// AC gain calibration: mode 0 "Cals" calibrates against a reference, mode 1 "Meas" only measures.
class TestScreenCalibAc : public TestScreenMeas {
public:
    explicit TestScreenCalibAc(ScreenModul& owner);
    std::wstring GetTitle() override { return L"Calibration AC"; }
    void SetKeys() override;
    void OnKeyF10() override { SetMode(0); }
    void OnKeyTab() override { SetMode(1); }
    int StartMode() override { return mode == 1 ? 1 : 0; }
    bool Prepare() override;
    void Finished() override;
    void CollectBuffers(std::vector<k6120::DataBuffer*>& list) override;
    void Draw() override;
    void SetMode(int value);

    double reference = 100.0;
    std::wstring unitText;
    int mode = 0;
    CalibrationBlock block{};
    bool blockRead = false;
};

// DC calibration: mode 0 "Offs" measures the offsets of shorted inputs, 1 "Cals" the gains against
// a reference, 2 "Meas" only measures.
class TestScreenCalibDc : public TestScreenMeas {
public:
    explicit TestScreenCalibDc(ScreenModul& owner);
    std::wstring GetTitle() override { return L"Calibration DC"; }
    void SetKeys() override;
    void OnKeyF10() override { SetMode(0); }
    void OnKeyTab() override { SetMode(1); }
    void OnKeyEsc() override { SetMode(2); }
    int StartMode() override { return mode == 2 ? 1 : 0; }
    bool Prepare() override;
    void Finished() override;
    void CollectBuffers(std::vector<k6120::DataBuffer*>& list) override;
    void Draw() override;
    void SetMode(int value);

    double reference = 24.0;
    std::wstring unitText;
    int mode = 0;
    CalibrationBlock block{};
    bool blockRead = false;
};

// The ICP supply check: each run measures with the supplies as chosen; the sequence goes from all
// off through channels 1 to 4 alone to all on.
class TestScreenIcp : public TestScreenMeas {
public:
    explicit TestScreenIcp(ScreenModul& owner);
    std::wstring GetTitle() override { return L"ICP Separation"; }
    void OnShow() override;
    void SetKeys() override;
    void OnKeyF10() override { Toggle(0); }
    void OnKeyTab() override { Toggle(1); }
    void OnKeyEsc() override { Toggle(2); }
    void OnKeyF2() override { Toggle(3); }
    void OnKeyF3() override;
    bool Prepare() override;
    void Finished() override;
    bool IsContinuous() override { return true; }
    int StartMode() override { return 1; }
    void CollectBuffers(std::vector<k6120::DataBuffer*>& list) override;
    void Draw() override;
    void Toggle(int channel);
    // The next supply state of the test sequence.
    static std::array<bool, 4> NextSequenceState(std::array<bool, 4> icp);

    double onLow = 1.0;
    double onHigh = 12000.0;
    double offLow = 0.0;
    double offHigh = 0.2;
    std::array<bool, 4> icp{};
};

// Prepares the instrument channels for a page: channel flags, the configured AC and DC channels
// over the defaults, sent to the hardware, module buffers freed.
void PrepareTestChannels();

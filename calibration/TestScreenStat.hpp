#pragma once

#include "calibration/StatEngine.hpp"
#include "calibration/TestScreen.hpp"

#include <memory>

namespace k6120 {
class CGraphDisplay;
class CGraphPlain;
}

// A page that shows the instrument's own status values through a status engine.
class TestScreenStat : public TestScreen {
public:
    explicit TestScreenStat(ScreenModul& owner);
    ~TestScreenStat() override;

    virtual void Draw() = 0;

    bool IsRunning() override { return m_engine && m_engine->IsAlive(); }
    void Start() override;
    void Stop() override;
    void Tick() override;

    const StatValues& GetValues() const { return values; }
    // The text the page shows at present.
    const std::wstring& ShownText() const { return m_shownText; }

    StatRequest request;
    StatValues values;

protected:
    // The large text display in front of a plain one (the temperature and strobo pages).
    bool CreateDisplays();
    void ShowText(const std::wstring& text);

    std::wstring m_shownText;
    std::unique_ptr<StatEngine> m_engine;
    std::unique_ptr<k6120::CGraphDisplay> m_back;
    std::unique_ptr<k6120::CGraphDisplay> m_text;
};

class TestScreenTmprAndBat : public TestScreenStat {
public:
    explicit TestScreenTmprAndBat(ScreenModul& owner);
    std::wstring GetTitle() override { return L"Temperature / Battery"; }
    void SetKeys() override;
    void Draw() override;
    // The three lines the page shows for a set of values.
    static std::wstring Text(const StatValues& values);
};

class TestScreenStrobo : public TestScreenStat {
public:
    static constexpr float MIN_HZ = 1.0f;
    static constexpr float MAX_HZ = 111.0f;

    explicit TestScreenStrobo(ScreenModul& owner);
    std::wstring GetTitle() override { return L"Strobo"; }
    void SetKeys() override;
    void OnKeyF10() override;
    void OnKeyTab() override;
    void OnKeyEsc() override;
    void OnUp() override { SetFrequency((request.frequency * 60.0f + 1.0f) / 60.0f, false); }
    void OnDown() override { SetFrequency((request.frequency * 60.0f - 1.0f) / 60.0f, false); }
    void OnLeft() override { SetFrequency(request.frequency + 1.0f, false); }
    void OnRight() override { SetFrequency(request.frequency - 1.0f, false); }
    void Draw() override;
    // Clamped to 1-111 Hz, sent and drawn; `userMode` clears the tacho flag.
    void SetFrequency(float hz, bool userMode);
};

class TestScreenCalibBat : public TestScreenStat {
public:
    explicit TestScreenCalibBat(ScreenModul& owner);
    ~TestScreenCalibBat() override;
    std::wstring GetTitle() override { return L"Calibration Battery"; }
    void SetKeys() override;
    void OnKeyF10() override { SetMode(0); }
    void OnKeyTab() override { SetMode(1); }
    bool Prepare() override;
    void Finished() override;
    void Draw() override;
    void SetMode(int value);

    double reference = 7.4;
    std::wstring unitText;
    int mode = 0;
    CalibrationBlock block{};
    bool blockRead = false;

private:
    std::unique_ptr<k6120::CGraphPlain> m_canvas;
};

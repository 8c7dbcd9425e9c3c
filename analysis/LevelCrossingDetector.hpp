#pragma once

// Finds the samples at which a signal crosses a trigger level in one direction. After a crossing
// the detector re-arms at once, or only when the signal has gone back past the re-arm level
// (level minus the hysteresis for rising crossings, plus it for falling ones).
class LevelCrossingDetector {
public:
    // Rising for a level ≥ 0, falling below; re-arms past level ∓ hysteresis.
    void Setup(double level, double hysteresis);
    // Rising for a level ≥ 0, falling below; re-arms at once.
    void SetupSimple(double level);
    void SetupDirection(double level, bool falling);
    void SetHysteresis(double hysteresis);
    void Rearm();
    // True for the sample that crosses the level (a sample equal to the level counts).
    bool Process(double x);

    bool IsRising() const { return m_rising; }
    bool IsArmed() const { return m_armed; }
    double GetLevel() const { return m_level; }

private:
    bool m_rising = true;
    bool m_rearmAtOnce = true;
    bool m_armed = true;
    double m_level = 0.0;
    double m_rearmLevel = 0.0;
    double m_last = 0.0;
};

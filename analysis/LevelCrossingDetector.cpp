/*
 * Reports one-directional level crossings by comparing each sample with its predecessor.
 * SetHysteresis builds on the level and direction already set, so it must follow a setup call.
 */
#include "analysis/LevelCrossingDetector.hpp"

void LevelCrossingDetector::Setup(double level, double hysteresis)
{
    m_level = level;
    m_rising = level >= 0.0;
    m_rearmAtOnce = false;
    m_armed = true;
    // Starting at the level keeps the first sample from counting as a crossing.
    m_last = level;
    m_rearmLevel = m_rising ? level - hysteresis : level + hysteresis;
}

void LevelCrossingDetector::SetupSimple(double level) { SetupDirection(level, !(level >= 0.0)); }

void LevelCrossingDetector::SetupDirection(double level, bool falling)
{
    m_level = level;
    m_rising = !falling;
    m_rearmAtOnce = true;
    m_armed = true;
    m_rearmLevel = 0.0;
    m_last = level;
}

void LevelCrossingDetector::SetHysteresis(double hysteresis)
{
    m_rearmAtOnce = false;
    m_rearmLevel = m_rising ? m_level - hysteresis : m_level + hysteresis;
}

void LevelCrossingDetector::Rearm()
{
    m_last = m_level;
    m_armed = true;
}

bool LevelCrossingDetector::Process(double x)
{
    if (m_armed) {
        const bool crossed = m_rising ? (x >= m_level && m_last < m_level) : (x <= m_level && m_last > m_level);
        m_last = x;
        if (crossed) {
            m_armed = m_rearmAtOnce;
        }
        return crossed;
    }
    m_last = x;
    // With level 5 and hysteresis 1, rising, 4.5 then 6 reports nothing, but 3.9 then 5 does.
    m_armed = m_rising ? x < m_rearmLevel : x > m_rearmLevel;
    return false;
}

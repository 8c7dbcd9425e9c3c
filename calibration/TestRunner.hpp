#pragma once

class Screen;

// Whether the automatic test sequence is offered at all (a service switch of the instrument).
inline bool& TestFunctionFlag()
{
    static bool flag = false;
    return flag;
}

// The automatic test sequence of a measuring screen: started by the screen, advanced by the
// screen's test timer (1111, once a second), finished before it is deleted. This least form only
// keeps its state; the steps come with the test sequence itself.
class TestRunner {
public:
    explicit TestRunner(Screen* screen) : m_screen(screen) {}
    TestRunner(const TestRunner&) = delete;
    TestRunner& operator=(const TestRunner&) = delete;

    void Start() { m_running = true; }
    // One tick of the sequence.
    void Advance() { ++m_ticks; }
    void Finish() { m_running = false; }
    bool IsRunning() const { return m_running; }
    int Ticks() const { return m_ticks; }
    Screen* GetScreen() const { return m_screen; }

private:
    Screen* m_screen;
    bool m_running = false;
    int m_ticks = 0;
};

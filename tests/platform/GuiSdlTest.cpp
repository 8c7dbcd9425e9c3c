#include "platform/gui/SdlBackend.hpp"
#include "platform/gui/Window.hpp"
#include "platform/gui/X11Probe.hpp"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <vector>

namespace gui {
namespace {

TEST(GuiKeyMapTest, SdlKeysMapToVirtualKeys)
{
    struct Case {
        const char* name;
        int scancode;
        std::int32_t keysym;
        bool numLock;
        int vk;
        const wchar_t* typed = L"";
    };
    const Case cases[] = {
        {"F1", SDL_SCANCODE_F1, SDLK_F1, false, 0x70},
        {"F12", SDL_SCANCODE_F12, SDLK_F12, false, 0x7B},
        {"F13 whatever the layout calls it", SDL_SCANCODE_F13, 0x40000000 | 0x123, false, 0x7C},
        {"F24", SDL_SCANCODE_F24, SDLK_F24, false, 0x87},
        {"left", SDL_SCANCODE_LEFT, SDLK_LEFT, false, VK_LEFT},
        {"down", SDL_SCANCODE_DOWN, SDLK_DOWN, false, VK_DOWN},
        {"keypad enter is Enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, false, VK_RETURN},
        {"escape", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, false, VK_ESCAPE},
        {"page down", SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, false, VK_NEXT},
        {"letter by symbol (AZERTY a on the Q key)", SDL_SCANCODE_Q, 'a', false, 'A'},
        {"digit", SDL_SCANCODE_7, '7', false, '7'},
        {"comma", SDL_SCANCODE_COMMA, ',', false, VK_OEM_COMMA},
        {"keypad 5 with NumLock", SDL_SCANCODE_KP_5, SDLK_KP_5, true, VK_NUMPAD0 + 5},
        {"keypad 8 without NumLock is up", SDL_SCANCODE_KP_8, SDLK_KP_8, false, VK_UP},
        {"keypad 3 that typed 3 while SDL thinks NumLock off", SDL_SCANCODE_KP_3, SDLK_KP_3, false, VK_NUMPAD0 + 3, L"3"},
        {"keypad point that typed a point", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, false, VK_DECIMAL, L"."},
        {"keypad point without NumLock is Delete", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, false, VK_DELETE},
        {"keypad plus whatever NumLock says", SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, false, VK_ADD},
        {"keypad times", SDL_SCANCODE_KP_MULTIPLY, SDLK_KP_MULTIPLY, true, VK_MULTIPLY},
        {"a typed text does not change a main-keyboard key", SDL_SCANCODE_8, '8', false, '8', L"*"},
        {"unused key", SDL_SCANCODE_APPLICATION, SDLK_APPLICATION, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VirtualKeyFromSdl(c.scancode, c.keysym, c.numLock, c.typed), c.vk);
    }
    EXPECT_EQ(PcScanCode(VK_ESCAPE), 1);
    EXPECT_EQ(PcScanCode('A'), 30);
    EXPECT_EQ(PcScanCode(VK_F1), 59);
}

// Keeps the key and character messages it gets.
class KeyLog : public Window {
public:
    LRESULT WindowProc(const Msg& msg) override
    {
        if (msg.id == WM_KEYDOWN || msg.id == WM_SYSKEYDOWN) {
            keys.push_back(static_cast<int>(msg.wParam));
            flags.push_back(static_cast<long long>(msg.lParam));
        } else if (msg.id == WM_KEYUP || msg.id == WM_SYSKEYUP) {
            ++ups;
        } else if (msg.id == WM_CHAR) {
            chars.push_back(static_cast<int>(msg.wParam));
        }
        return Window::WindowProc(msg);
    }
    void OnPaint(PaintDc& dc) override
    {
        const Rect c = ClientRect();
        dc.FillSolid({0, 0, c.right / 2, c.bottom}, Rgb(255, 0, 0));
        dc.FillSolid({c.right / 2, 0, c.right, c.bottom}, Rgb(0, 0, 255));
        painted = true;
    }
    std::vector<int> keys;
    std::vector<long long> flags;
    std::size_t ups = 0;
    std::vector<int> chars;
    bool painted = false;
};

// Pumps the real loop until the condition holds or five seconds pass.
bool PumpUntil(Ui& ui, const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        ui.PumpOne(false) || (ui.GetBackend().Wait(20), true);
    }
    return true;
}

// Real windows on a real X server: only in the ctest entry made for it, and only with a server.
class GuiX11Test : public testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("KM7_GUI_X11")) {
            GTEST_SKIP() << "runs as the ctest entry platform.GuiX11 (label gui-x11)";
        }
        if (!x11::Available()) {
            GTEST_SKIP() << "no X server with XTest (run under xvfb-run)";
        }
    }
};

TEST_F(GuiX11Test, RealWindowShowsPixelsAndTakesRealKeys)
{
    auto backend = std::make_unique<SdlBackend>();
    ASSERT_TRUE(backend->Ok()) << backend->Error();
    SdlBackend* sdl = backend.get();
    Ui& ui = Ui::Start(std::move(backend), std::make_unique<RealClock>());
    {
        TopWindow top;
        ASSERT_TRUE(top.CreateTop({0, 0, 200, 100}, WS_VISIBLE, L"gui-x11", false));
        KeyLog child;
        ASSERT_TRUE(child.Create(&top, {20, 20, 120, 80}, WS_CHILD | WS_VISIBLE, 1));
        child.SetFocus();
        ASSERT_TRUE(PumpUntil(ui, [&] { return child.painted; }));
        const unsigned long id = sdl->NativeWindowId();
        ASSERT_NE(id, 0u);

        // The server shows what the layer painted.
        Bitmap shot;
        ASSERT_TRUE(PumpUntil(ui, [&] {
            shot = x11::ReadWindow(id, {0, 0, 200, 100});
            return !shot.IsNull() && shot.Pixel(30, 50) == Rgb(255, 0, 0);
        }));
        EXPECT_EQ(shot.Pixel(110, 50), Rgb(0, 0, 255));
        EXPECT_EQ(shot.Pixel(5, 5), Rgb(0, 0, 0));

        // Real key events through the server.
        // The focus change reaches the window before the keys: the server keeps request order.
        ASSERT_TRUE(x11::FocusWindow(id));
        for (const char* key : {"F1", "Left", "Return", "a"}) {
            ASSERT_TRUE(x11::SendKey(key, true));
            ASSERT_TRUE(x11::SendKey(key, false));
        }
        ASSERT_TRUE(PumpUntil(ui, [&] { return child.keys.size() >= 4 && child.chars.size() >= 2; })) << "keys received: " << child.keys.size();
        EXPECT_EQ(child.keys, (std::vector<int>{VK_F1, VK_LEFT, VK_RETURN, 'A'}));
        EXPECT_EQ(child.chars, (std::vector<int>{13, 'a'}));

        // Keypad keys sent as XTest tools send them: NumLock pressed, the key pressed, NumLock
        // released, the key released. The server has NumLock on while each key is down (it locks at
        // the press and unlocks only at a release), whatever state it starts in; SDL's own flag
        // flips at every NumLock press. Each key arrives as what it typed, and as a new press.
        child.keys.clear();
        child.flags.clear();
        for (const char* key : {"KP_2", "KP_3", "KP_Add", "KP_Decimal", "KP_3", "KP_5"}) {
            const std::size_t ups = child.ups;
            ASSERT_TRUE(x11::SendKey("Num_Lock", true));
            ASSERT_TRUE(x11::SendKey(key, true));
            ASSERT_TRUE(x11::SendKey("Num_Lock", false));
            ASSERT_TRUE(x11::SendKey(key, false));
            ASSERT_TRUE(PumpUntil(ui, [&] { return child.ups >= ups + 2; })) << key;
        }
        auto withoutNumLock = [&] {
            std::vector<int> keys;
            for (int k : child.keys) {
                if (k != VK_NUMLOCK) {
                    keys.push_back(k);
                }
            }
            return keys;
        };
        ASSERT_TRUE(PumpUntil(ui, [&] { return withoutNumLock().size() >= 6; })) << "keys received: " << testing::PrintToString(child.keys);
        EXPECT_EQ(withoutNumLock(), (std::vector<int>{VK_NUMPAD0 + 2, VK_NUMPAD0 + 3, VK_ADD, VK_DECIMAL,
                                                      VK_NUMPAD0 + 3, VK_NUMPAD0 + 5}));
        for (std::size_t i = 0; i < child.keys.size(); ++i) {
            EXPECT_EQ(child.flags[i] & (1 << 30), 0) << "key " << child.keys[i] << " came as a repeat";
        }

        // F13-F24 arrive from SDL by scan code.
        child.keys.clear();
        for (int i = 0; i < 12; ++i) {
            SDL_Event e{};
            e.type = SDL_KEYDOWN;
            e.key.keysym.scancode = static_cast<SDL_Scancode>(SDL_SCANCODE_F13 + i);
            e.key.keysym.sym = SDLK_UNKNOWN;
            SDL_PushEvent(&e);
            e.type = SDL_KEYUP;
            SDL_PushEvent(&e);
        }
        ASSERT_TRUE(PumpUntil(ui, [&] { return child.keys.size() >= 12; }));
        for (int i = 0; i < 12; ++i) {
            EXPECT_EQ(child.keys[i], VK_F13 + i);
        }
    }
    Ui::Stop();
}

// A field of one colour with a small square of another at a place that moves.
class Field : public Window {
public:
    void OnPaint(PaintDc& dc) override
    {
        const Rect c = ClientRect();
        dc.FillSolid(c, Rgb(0, 120, 0));
        dc.FillSolid({squareX, 30, squareX + 6, 36}, Rgb(255, 255, 0));
        ++paints;
    }
    int squareX = 10;
    int paints = 0;
};

// The whole field is drawn again for every frame; the window sends the server only what
// changed, and after an expose (the server lost the picture) all of it.
TEST_F(GuiX11Test, AFrameSendsOnlyWhatChangedAndEverythingAfterAnExpose)
{
    auto backend = std::make_unique<SdlBackend>();
    ASSERT_TRUE(backend->Ok()) << backend->Error();
    SdlBackend* sdl = backend.get();
    Ui& ui = Ui::Start(std::move(backend), std::make_unique<RealClock>());
    {
        TopWindow top;
        ASSERT_TRUE(top.CreateTop({0, 0, 200, 100}, WS_VISIBLE, L"gui-x11-frames", false));
        Field field;
        ASSERT_TRUE(field.Create(&top, {10, 10, 190, 90}, WS_CHILD | WS_VISIBLE, 1));
        const unsigned long id = sdl->NativeWindowId();
        ASSERT_NE(id, 0u);
        // What the server shows, against what the field draws.
        auto shows = [&](int squareX) {
            const Bitmap shot = x11::ReadWindow(id, {0, 0, 200, 100});
            if (shot.IsNull()) {
                return false;
            }
            for (int y = 10; y < 90; ++y) {
                for (int x = 10; x < 190; ++x) {
                    const bool square = x >= 10 + squareX && x < 16 + squareX && y >= 40 && y < 46;
                    if (shot.Pixel(x, y) != (square ? Rgb(255, 255, 0) : Rgb(0, 120, 0))) {
                        return false;
                    }
                }
            }
            return true;
        };
        ASSERT_TRUE(PumpUntil(ui, [&] { return field.paints > 0 && shows(10); }));

        const int presents = sdl->Presents();
        const long long pixels = sdl->PresentedPixels();
        field.squareX = 100;
        field.Invalidate(false);
        ASSERT_TRUE(PumpUntil(ui, [&] { return sdl->Presents() > presents; }));
        EXPECT_TRUE(shows(100));
        // The square's old and new place; the field is 180 x 80.
        EXPECT_LE(sdl->PresentedPixels() - pixels, 2 * 6 * 6 + 2 * 16 * 6) << "sent more than the square's two places";

        // A frame that changes nothing sends nothing.
        const int unchanged = sdl->Presents();
        field.Invalidate(false);
        const int paints = field.paints;
        ASSERT_TRUE(PumpUntil(ui, [&] { return field.paints > paints && !ui.NeedsPaint(); }));
        EXPECT_EQ(sdl->Presents(), unchanged);

        // Something else draws over the window and the server asks for it again: all of it goes.
        ASSERT_TRUE(x11::FillWindowRect(id, {0, 0, 200, 100}, 0, 0, 255));
        ASSERT_FALSE(shows(100));
        const int exposed = sdl->Presents();
        ASSERT_TRUE(x11::ExposeWindow(id));
        ASSERT_TRUE(PumpUntil(ui, [&] { return sdl->Presents() > exposed; }));
        EXPECT_TRUE(shows(100)) << "the exposed window was not drawn again";
    }
    Ui::Stop();
}

}  // namespace
}  // namespace gui

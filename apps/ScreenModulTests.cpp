/*
 * Hosts a row of test pages and passes keys, timer ticks and run control to the one that is shown.
 * CreateContent() fixes the order of the pages, and m_currentPage is the index of the visible one;
 * it cannot be changed with PREV and NEXT while a page runs. Enter prepares and starts the page
 * and sets the run timer. Each tick then updates the page until it reports that it no longer runs,
 * and OnMeasEnd() closes the progress display and brings the keys back. Stopping only asks the
 * page, so the end comes through the timer as well.
 */
#include "apps/ScreenModulTests.hpp"

#include "calibration/TestScreen.hpp"
#include "calibration/TestScreenStat.hpp"
#include "engine/AcqCoreGuiUtils.hpp"
#include "engine/MeasureDelay.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "shell/AppScreens.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/Logger.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/CMyStatusBar.hpp"
#include "widgets/FnKeyBar.hpp"

#include <cstdio>

using widgets::BtnKeyboard;
using widgets::FnKeyBar;

ScreenModulTests::ScreenModulTests() = default;

// The measure delay is set outside this object and would outlast the screen, so it goes back to 0
// here too, even if a run never reached OnMeasEnd().
ScreenModulTests::~ScreenModulTests() { SetMeasureDelay(0); }

void ScreenModulTests::CreateContent()
{
    ScreenModul::CreateContent();
    // Extended tests give six pages, otherwise there are three. The ICP page is then third instead
    // of first, so page numbers depend on this setting.
    const bool extended = globals.extendedTests;
    if (extended) {
        m_pages.push_back(std::make_unique<TestScreenTmprAndBat>(*this));
        m_pages.push_back(std::make_unique<TestScreenStrobo>(*this));
    }
    m_pages.push_back(std::make_unique<TestScreenIcp>(*this));
    m_pages.push_back(std::make_unique<TestScreenCalibAc>(*this));
    m_pages.push_back(std::make_unique<TestScreenCalibDc>(*this));
    if (extended) {
        m_pages.push_back(std::make_unique<TestScreenCalibBat>(*this));
    }
    m_currentPage = 0;
    ShowPage(0);
    UpdateKeyBar();
    UpdateTitle();
}

void ScreenModulTests::Leave(int reason)
{
    (void)reason;
    PrepareTestChannels();
}

void ScreenModulTests::OnDestroy()
{
    // The timer goes first, so that no tick asks for a page during the teardown. Running pages are
    // stopped before they are destroyed, and the pages go before the base class cleans up, since
    // they were built with a reference to this screen.
    KillTimer(RUN_TIMER);
    for (auto& page : m_pages) {
        if (page->IsRunning()) {
            page->Stop();
        }
    }
    m_pages.clear();
    AcqCoreGuiUtils::Close();
    ScreenModul::OnDestroy();
}

bool ScreenModulTests::IsBusy()
{
    TestScreen* page = Current();
    return page != nullptr && page->IsRunning();
}

void ScreenModulTests::ShowPage(std::size_t index)
{
    // An index past the end is ignored, which also covers an empty list. That is why the new page
    // is used below without a null test.
    if (index >= m_pages.size()) {
        return;
    }
    PrepareTestChannels();
    // On the first call the old and the new page are both page 0, which is hidden here and shown
    // again below.
    if (TestScreen* shown = Current()) {
        shown->Show(false);
    }
    m_currentPage = index;
    TestScreen* page = Current();
    page->Move(GetWorkRect(), true);
    page->Show(true);
    page->OnShow();
    // Ticked by hand, because the run timer is set only when a run starts and the page would
    // otherwise wait for its first update.
    page->Tick();
    widgets::ShowSharedDisplaysText(false);
}

void ScreenModulTests::UpdateTitle()
{
    // The header is updated even when an open menu or selection list keeps the bar's items from
    // being set.
    UpdateHeader();
    widgets::CMyStatusBar* bar = GetMainBar();
    if (bar == nullptr || GetMenuList() != nullptr || GetTopSelectList() != nullptr) {
        return;
    }
    wchar_t item0[64];
    // The index counts from 0 and the title from 1: index 2 of six pages reads "Test 3 / 6".
    std::swprintf(item0, 64, L"Test %d / %d", static_cast<int>(m_currentPage + 1), static_cast<int>(m_pages.size()));
    bar->SetItemText(item0, 0, widgets::CMyStatusBar::TEXT_LEFT);
    if (TestScreen* page = Current()) {
        bar->SetItemText(page->GetTitle(), 1, widgets::CMyStatusBar::TEXT_LEFT);
    }
}

void ScreenModulTests::SetupKeys()
{
    // What lies on top decides the keys: a notice first, then a menu, then a selection list, and
    // only then the page.
    if (ShowNotifyKeys()) {
        return;
    }
    if (GetMenuList() != nullptr) {
        SetMenuListKeys();
        return;
    }
    if (GetTopSelectList() != nullptr) {
        SetSelectListKeys(false);
        return;
    }
    const bool measuring = IsBusy();
    FnKeyBar::ClearKeys();
    // The page's five keys go on F2 to F6 in their order (the page sets them); the instrument's
    // Tab and Esc keys reach the page as in the old style. PREV and NEXT follow on F7 and F8.
    FnKeyBar::SetKeyText(FnKeyBar::TAB, L"", true, nullptr, &Handlers().tab);
    FnKeyBar::SetKeyText(FnKeyBar::ESC, L"", true, nullptr, &Handlers().escape);
    FnKeyBar::SetKeyText(5, L"PREV", !measuring && m_currentPage != 0, nullptr, &m_prevHandler);
    // Written with + 1 on the index, because size() - 1 would wrap around to a huge number for an
    // empty list. On the last of three pages, 3 < 3 turns NEXT off.
    FnKeyBar::SetKeyText(6, L"NEXT", !measuring && m_currentPage + 1 < m_pages.size(), nullptr, &m_nextHandler);
    FnKeyBar::SetKeyText(7, texts::Menu.MainScreen, !measuring, nullptr, &Handlers().back);
    // Enter starts and stops the page's run; its face says which.
    FnKeyBar::SetKey(FnKeyBar::ENTER, measuring ? &texts::Buttons.Stop : &texts::Buttons.Start, true, nullptr,
                     &Handlers().enter);
    FnKeyBar::SetKey(FnKeyBar::BACK, nullptr, !measuring, nullptr, &Handlers().back);
    for (int code : {gui::VK_UP, gui::VK_DOWN, gui::VK_LEFT, gui::VK_RIGHT}) {
        FnKeyBar::SetHandler(code, true, code == gui::VK_UP     ? &Handlers().up
                                        : code == gui::VK_DOWN  ? &Handlers().down
                                        : code == gui::VK_LEFT  ? &Handlers().left
                                                                : &Handlers().right);
    }
    // The page comes after ClearKeys() and the common keys, so its own keys are not wiped by them.
    if (TestScreen* page = Current()) {
        page->SetKeys();
    }
}

void ScreenModulTests::SetupSoftKeys()
{
    if (ShowNotifyKeys()) {
        return;
    }
    BtnKeyboard& bar = BtnKeyboard::Main();
    const bool measuring = IsBusy();
    // During a run, keys 5 to 9 are only switched off by their state; no new labels are given to
    // them.
    if (measuring) {
        for (int key = 5; key <= 9; ++key) {
            bar.SetKeyState(key, false, 0);
        }
    } else {
        bar.SetKeyLabel(5, nullptr, L"PREV", m_currentPage != 0, 0);
        bar.SetKeyLabel(6, nullptr, L"NEXT", m_currentPage + 1 < m_pages.size(), 0);
        bar.SetKeyState(7, false, 0);
        bar.SetKeyState(8, false, 0);
        bar.SetKey(9, nullptr, &texts::Menu.MainScreen, true, 0);
    }
    if (GetMenuList() != nullptr) {
        SetMenuListSoftKeys();
        return;
    }
    if (GetTopSelectList() != nullptr) {
        SetSelectListSoftKeys();
        return;
    }
    bar.SetKey(BtnKeyboard::OK_KEY, nullptr, measuring ? &texts::Buttons.Stop : &texts::Buttons.Start, true, 0);
    if (TestScreen* page = Current()) {
        page->SetKeys();
    }
}

bool ScreenModulTests::OnAfterKey()
{
    UpdateTitle();
    return true;
}

// The PREV key arrives under this inherited name, and NEXT as OpenSensorsMenu(). During a run both
// are swallowed, so the running page stays the current one.
bool ScreenModulTests::OpenMenu1()
{
    if (!IsBusy()) {
        Prev();
    }
    return true;
}

bool ScreenModulTests::OpenSensorsMenu()
{
    if (!IsBusy()) {
        Next();
    }
    return true;
}

bool ScreenModulTests::OnEnterKey()
{
    if (CloseNotifyWnd()) {
        return true;
    }
    TestScreen* page = Current();
    if (page == nullptr) {
        return true;
    }
    // The keys are not refreshed here, since the page may still be running; OnMeasEnd() does it
    // once the timer sees the end.
    if (page->IsRunning()) {
        RequestStop();
        return true;
    }
    // Cleared before Prepare() and not after it, so a delay set there would hold for the run.
    SetMeasureDelay(0);
    // If the page declines, neither the run nor the timer starts, and only the keys and title are
    // refreshed.
    if (page->Prepare()) {
        appLog.WriteFormatted(0, L"ScreenModulTests starting meas");
        page->Start();
        if (AcqCoreGuiUtils* progress = AcqCoreGuiUtils::Get()) {
            progress->StartTimer(false);
        }
        // A status page opens no progress display: the run timer is the screen's own then.
        SetTimer(RUN_TIMER, 125);
    }
    UpdateKeyBar();
    UpdateTitle();
    return true;
}

bool ScreenModulTests::OnEscapeKey()
{
    if (CloseNotifyAndStop()) {
        return true;
    }
    if (TestScreen* page = Current()) {
        page->OnKeyEsc();
        UpdateKeyBar();
    }
    return true;
}

// Builds a handler that passes the key to the current page and then refreshes the key bar, as the
// page's keys may have changed. The key counts as handled even without a page.
#define KM7_FORWARD(method, call)         \
    bool ScreenModulTests::method()       \
    {                                     \
        if (TestScreen* page = Current()) { \
            page->call();                 \
            UpdateKeyBar();               \
        }                                 \
        return true;                      \
    }
// Escape is not in this list because OnEscapeKey() has to deal with a notice or a stop before the
// page gets the key.
KM7_FORWARD(OnTabKey, OnKeyTab)
KM7_FORWARD(OnF2Key, OnKeyF2)
KM7_FORWARD(OnF3Key, OnKeyF3)
KM7_FORWARD(OnF10Key, OnKeyF10)
#undef KM7_FORWARD

bool ScreenModulTests::OnArrowKey(int code)
{
    TestScreen* page = Current();
    if (page == nullptr) {
        return true;
    }
    switch (code) {
    case gui::VK_LEFT: page->OnLeft(); break;
    case gui::VK_UP: page->OnUp(); break;
    case gui::VK_RIGHT: page->OnRight(); break;
    case gui::VK_DOWN: page->OnDown(); break;
    default: break;
    }
    return true;
}

void ScreenModulTests::RequestStop()
{
    if (TestScreen* page = Current()) {
        page->Stop();
    }
}

void ScreenModulTests::PrepareModuleModes()
{
    // The reset comes first, so that what the page sets in BeforeStart() is not undone by it.
    GetInstrument().ResetModulesRunState();
    if (TestScreen* page = Current()) {
        page->BeforeStart();
    }
}

void ScreenModulTests::OnTimer(gui::UINT id)
{
    // Both timers drive the same run, so a page is followed with or without a progress display;
    // other timers belong to the base class.
    if (id != RUN_TIMER && id != SCREEN_PROGRESS_TIMER) {
        ScreenModul::OnTimer(id);
        return;
    }
    TestScreen* page = Current();
    if (page == nullptr) {
        return;
    }
    // Ticked before the test, so a run that ends within this tick is noticed at once and not one
    // period later.
    page->Tick();
    if (!page->IsRunning()) {
        OnMeasEnd();
        return;
    }
    if (AcqCoreGuiUtils* progress = AcqCoreGuiUtils::Get()) {
        progress->OnTimer();
        if (progress->IsStopRequested()) {
            RequestStop();
        }
    }
}

void ScreenModulTests::OnMeasEnd()
{
    // Closing the display or finishing the page could lead back here; the flag lets such a nested
    // call return without ending the run twice.
    if (m_ending) {
        return;
    }
    m_ending = true;
    KillTimer(RUN_TIMER);
    Invalidate(true);
    if (AcqCoreGuiUtils* progress = AcqCoreGuiUtils::Get()) {
        progress->Finish();
        AcqCoreGuiUtils::Close();
    }
    if (TestScreen* page = Current()) {
        page->Finished();
        // One more tick after Finished(), as the timer is already dead and the final state would
        // otherwise not be shown.
        page->Tick();
    }
    SetMeasureDelay(0);
    UpdateKeyBar();
    UpdateTitle();
    m_ending = false;
}

// The screen is created through the lambda when asked for, not at registration.
utils::HookRegistration RegisterTestsApp()
{
    return RegisterAppScreen(APP_TESTS, [] { return std::make_unique<ScreenModulTests>(); });
}

/*
 * Runs a modal choice from a list under a heading. OnInitDialog creates both at a provisional
 * size, lets the derived class fill in the rows, then shrinks the window around the result unless
 * the dialog is tall. Enter and the list's notification both go through StoreChoice, which keeps
 * the selection for the caller to read once the dialog has closed. The speed variant adds a child
 * window beside the list, made by a function registered in a hook.
 */
#include "widgets/DlgSelect.hpp"

#include "units/NumberText.hpp"
#include "units/ValueTexts.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/KeyBarLook.hpp"
#include "widgets/MyCellBox.hpp"
#include "widgets/TextShaping.hpp"

#include <algorithm>

namespace widgets {

namespace {

constexpr gui::UINT LIST_ID = 51;
// OnInitDialog tells the list to send this message and WindowProc waits for it. FileListDlg
// compares with the same value under a name of its own, so the two have to change together.
constexpr gui::UINT SELECT_NOTIFICATION = gui::WM_APP + 6;

bool SelectIsKeyManagerKey(int vk) { return vk >= gui::VK_F13 && vk <= gui::VK_F24; }

}  // namespace

// ---- DlgSelect -----------------------------------------------------------------------------------

DlgSelect::DlgSelect(std::wstring heading) : m_heading(std::move(heading)) {}

DlgSelect::~DlgSelect()
{
    // The derived part of the dialog is already gone here, so nothing in this destructor may count
    // on its overrides.
    m_list.DestroyWindow();
    m_headingLabel.DestroyWindow();
}

bool DlgSelect::OnInitDialog()
{
    MyDialog::OnInitDialog();
    // Lets a derived class act before anything is measured or a row is added.
    PrepareDialog();
    GuiMetrics& metrics = GetGuiMetrics();
    const gui::Rect& area = metrics.contentArea;
    const int s = metrics.smallFontHeight;
    const int upper = area.top + 3 * s;
    const int width = area.Width() * 3 / 4;
    // With an area from 0 to 600 and s = 20, the tall form is 450 high and the other 535: from 60
    // down to 5 above the bottom.
    const int height = m_tall ? (area.bottom - area.top) * 3 / 4 : area.bottom - s / 4 - area.top - 3 * s;
    const int left = area.left + (area.Width() - width) / 2;
    Move({left, upper, left + width, upper + height}, false);

    const gui::Font& textFont = metrics.Font(GUI_FONT_DIALOG);
    std::wstring heading = m_heading;
    // Works on a copy, so m_heading keeps the caller's text; the 16 is a margin of 8 on either
    // side.
    const gui::Size headingSize = WordWrapTextWithFont(textFont, heading, width - 16, false);
    m_headingLabel.Create(heading, this, &textFont, m_textColour, m_backgroundBrush, 8, 8,
                          static_cast<int>(headingSize.cx), static_cast<int>(headingSize.cy), 0, true);
    m_headingLabel.SetText(heading);

    const int listTop = static_cast<int>(headingSize.cy) + 11;
    // A heading taller than the dialog gives a list of height 0 instead of a bottom edge above its
    // top.
    const int listBottom = std::max(listTop, height - 8);
    m_list.Create(8, width - 8, listTop, listBottom, 8, width - 8, listTop, listBottom, this, this, LIST_ID);
    m_list.SetNotificationMessage(SELECT_NOTIFICATION);
    m_list.SetFonts(metrics.Font(GUI_FONT_SMALL), &metrics.Font(GUI_FONT_PANEL));
    // The rows have to exist before the layout measures them. The selection comes last because
    // FillList may change m_chosen, as the one in FileListDlg does.
    FillList();
    m_list.UpdateLayout(false);
    m_list.Show(true);
    m_list.Select(m_chosen, true);
    m_pendingNotice.reset();

    Place(8 + static_cast<int>(headingSize.cx));
    SetKeys();
    return true;
}

// Fits the window around the list and the heading, whichever reaches further right, and centres it
// below the upper edge. With an area of 800 by 600, a small font height of 20, a list ending at
// 300 and 200 and a heading ending at 180, the window is 308 by 208 at left 246 and top 226.
void DlgSelect::Place(int headingRight)
{
    if (m_tall) {
        return;
    }
    const gui::Rect& area = GetGuiMetrics().contentArea;
    const int upper = area.top + 3 * GetGuiMetrics().smallFontHeight;
    const gui::Rect list = m_list.NormalRect();
    const int width = std::max(list.right, headingRight) + 8;
    const int height = list.bottom + 8;
    const int left = area.left + (area.Width() - width) / 2;
    const int top = upper + (area.bottom - upper - height) / 2;
    Move({left, top, left + width, top + height}, true);
}

void DlgSelect::SetKeys()
{
    if (keylook::IsNewStyle()) {
        FnKeyBar::SetKey(FnKeyBar::ENTER, &texts::Buttons.Ok, true, nullptr, nullptr);
        FnKeyBar::SetKey(FnKeyBar::ESC, &texts::Buttons.Cancel, true, nullptr, nullptr);
        FnKeyBar::SetKey(FnKeyBar::HOME, nullptr, true, nullptr, nullptr);
        // Up and Down carry the list's own handlers here. In the old style no handlers are set,
        // and PreTranslateMessage calls the list directly instead.
        FnKeyBar::SetKey(FnKeyBar::UP, nullptr, true, nullptr, m_list.UpHandler());
        FnKeyBar::SetKey(FnKeyBar::DOWN, nullptr, true, nullptr, m_list.DownHandler());
        return;
    }
    BtnKeyboard::Dialog().SetNavigationKeys(false, false, true, true);
}

bool DlgSelect::PreTranslateMessage(gui::Msg& msg)
{
    if (msg.id == gui::WM_KEYDOWN || msg.id == gui::WM_SYSKEYDOWN) {
        const int vk = static_cast<int>(msg.wParam);
        if (SelectIsKeyManagerKey(vk)) {
            // These keys skip MyDialog's key handling and go straight to the basic window's.
            return gui::Window::PreTranslateMessage(msg);
        }
        if (!keylook::IsNewStyle() && (vk == gui::VK_UP || vk == gui::VK_DOWN)) {
            if (vk == gui::VK_UP) {
                m_list.OnKeyUp();
            } else {
                m_list.OnKeyDown();
            }
            return true;
        }
    }
    return MyDialog::PreTranslateMessage(msg);
}

gui::LRESULT DlgSelect::WindowProc(const gui::Msg& msg)
{
    if (msg.id == SELECT_NOTIFICATION) {
        // This path ends the dialog itself, so it stores the choice first, as OnOK does. Other
        // codes from the list are used up without effect.
        if (msg.wParam == MyCellBox::CODE_ACTIVATE || msg.wParam == MyCellBox::CODE_RIGHT_EDGE) {
            StoreChoice();
            EndDialog(1);
        }
        return 0;
    }
    return MyDialog::WindowProc(msg);
}

// ---- text functions ------------------------------------------------------------------------------

std::wstring BoolToStr::operator()(bool value) const { return value ? texts::Buttons.Yes : texts::Buttons.No; }

std::wstring IntToStr::operator()(int value) const { return k6120::IntToText(value); }

std::wstring ByteToStr::operator()(unsigned char value) const { return k6120::IntToText(value); }

std::wstring UnitToStr::operator()(const k6120::Unit& unit) const { return unit.ToText(); }

std::wstring UnitIdToStr::operator()(int id) const { return k6120::Unit(id, 0).ToText(); }

std::wstring SpeedToStr::operator()(double hz) const
{
    const bool cut = numberFlag != 0;
    return frequencyFormat != 0 ? k6120::FormatFrequency(hz, digits, cut) : k6120::FormatSpeed(hz, digits, cut);
}

// The header declares these instances extern, so callers rely on the code generated here; a line
// removed in one place has to go in the other as well.
template class DlgSelectValue<const bool*, BoolToStr>;
template class DlgSelectValue<const int*, IntToStr>;
template class DlgSelectValue<const unsigned char*, ByteToStr>;
template class DlgSelectValue<const k6120::Unit*, UnitToStr>;
template class DlgSelectValue<const int*, UnitIdToStr>;
template class DlgSelectValue<std::vector<double>::const_iterator, SpeedToStr>;

// ---- DlgSelectSpeed ------------------------------------------------------------------------------

utils::Hook<SpeedSpectrumViewFn>& SpeedSpectrumView()
{
    // A local static is made on first use, so a view can be registered during static
    // initialisation whatever the order of the source files.
    static utils::Hook<SpeedSpectrumViewFn> hook;
    return hook;
}

// Keeps the iterators, not the speeds: the vector must stay alive and unchanged until the chosen
// value has been read, because GetChosenValue goes through them.
DlgSelectSpeed::DlgSelectSpeed(std::vector<double>::const_iterator speedsBegin,
                               std::vector<double>::const_iterator speedsEnd, int digits, std::uint8_t numberFlag,
                               std::uint8_t frequencyFormat, std::wstring heading, k6120::DataBuffer* dataBuffer)
    : DlgSelectValue(speedsBegin, speedsEnd, SpeedToStr{digits, numberFlag, frequencyFormat}, true,
                     std::move(heading)),
      m_buffer(dataBuffer)
{
    // Tall stops Place from shrinking the window to the list, which would take away the room for
    // the spectrum.
    SetTall(true);
}

DlgSelectSpeed::~DlgSelectSpeed()
{
    if (m_graph) {
        m_graph->DestroyWindow();
    }
}

bool DlgSelectSpeed::OnInitDialog()
{
    const bool focus = DlgSelectValue::OnInitDialog();
    const auto make = SpeedSpectrumView().Get();
    if (!m_buffer || !make) {
        return focus;
    }
    // The list has its final rectangle only after the base call. With a list ending at 300 in a
    // client area of 600 by 450, the spectrum runs from 303 to 592 and down to 442.
    const gui::Rect list = List().NormalRect();
    const gui::Rect client = ClientRect();
    m_graph = make(*this, *m_buffer, {list.right + 3, list.top, client.right - 8, client.bottom - 8});
    return focus;
}

}  // namespace widgets

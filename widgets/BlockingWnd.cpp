#include "widgets/BlockingWnd.hpp"

#include "storage/InstrumentDisc.hpp"
#include "text/TextCatalogue.hpp"

namespace widgets {

namespace {

constexpr gui::UINT DISC_TIMER = 1;
constexpr gui::UINT DISC_PERIOD_MS = 1000;

}  // namespace

BlockingWnd::BlockingWnd(std::wstring heading, bool cancelButton)
    : CMsgDlg(std::move(heading), MB_OK | (cancelButton ? MB_CANCEL : 0u), 0, texts::Messages.SafelyRemoveWarning)
{
}

bool BlockingWnd::OnInitDialog()
{
    const bool focus = CMsgDlg::OnInitDialog();
    SetTimer(DISC_TIMER, DISC_PERIOD_MS);
    return focus;
}

void BlockingWnd::OnTimer(gui::UINT id)
{
    if (id != DISC_TIMER) {
        CMsgDlg::OnTimer(id);
        return;
    }
    const bool present = m_discPresent ? m_discPresent() : !k6120::FindFlashDrive().empty();
    if (present) {
        // As if OK were pressed: the caller looks for the disc again either way.
        EndDialog(static_cast<int>(MB_OK));
    }
}

}  // namespace widgets

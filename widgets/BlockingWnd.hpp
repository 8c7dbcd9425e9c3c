#pragma once

#include "widgets/CMsgDlg.hpp"

#include <functional>
#include <string>

// The message box that waits for the instrument disc: the caller's heading over the warning about
// unplugging the USB cable, OK (and Cancel). It looks for the disc once a second and ends itself
// with OK as soon as a drive with the disc's volume label is mounted. User-interface thread.
namespace widgets {

class BlockingWnd : public CMsgDlg {
public:
    BlockingWnd(std::wstring heading, bool cancelButton);

    // The check the timer runs; unset: FindFlashDrive names a drive.
    void SetDiscCheck(std::function<bool()> discPresent) { m_discPresent = std::move(discPresent); }

    bool OnInitDialog() override;

protected:
    void OnTimer(gui::UINT id) override;

private:
    std::function<bool()> m_discPresent;
};

}  // namespace widgets

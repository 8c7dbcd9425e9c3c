#pragma once

#include "storage/Processor.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/MyDialog.hpp"
#include "widgets/MyStaticDisplay.hpp"
#include "widgets/ProgresBar.hpp"

#include <string>

// The job dialog: the job's title over a percent bar, redrawn on a 200 ms timer, while the job
// (borrowed from the starter) runs on its own worker. The dialog starts the job when it opens,
// answers the job's questions in message boxes (with the rename step for Rename), asks "Cancel?"
// on Esc or Home and stops the job on Yes, and ends at the first tick after the job has ended.
// User-interface thread.
class ProcessorsDlg : public widgets::MyDialog {
public:
    // The question message the job posts to the dialog.
    static constexpr gui::UINT WM_ASK_USER = gui::WM_APP + 0x1C;

    ProcessorsDlg() = default;
    ProcessorsDlg(std::wstring title, Processor* processor);

    void SetProcessor(std::wstring title, Processor* processor);

    // Without a window (no session) the job still runs here, unasked, before this returns.
    int DoModal() override;
    bool OnInitDialog() override;
    bool PreTranslateMessage(gui::Msg& msg) override;
    gui::LRESULT WindowProc(const gui::Msg& msg) override;

    widgets::ProgresBar& Bar() { return m_bar; }
    widgets::MyStaticDisplay& Title() { return m_titleDisplay; }
    // The box open over the dialog (the Cancel question or a job's question), else null.
    widgets::CMsgDlg* OpenBox() { return m_box; }
    // The job the dialog runs.
    Processor* GetProcessor() const { return m_processor; }

protected:
    void OnTimer(gui::UINT id) override;

private:
    gui::LRESULT OnAskUser();
    void AskCancel();
    // The new name for the job's current item, handed over in the question heading; false when
    // the user gave none.
    bool RenameStep();
    // Runs a box as the dialog's open box; false when the dialog died meanwhile.
    bool RunBox(widgets::CMsgDlg& box, int& result);

    std::wstring m_title;
    widgets::MyStaticDisplay m_titleDisplay;
    widgets::ProgresBar m_bar;
    int m_lastPercent = 101;
    Processor* m_processor = nullptr;
    widgets::CMsgDlg* m_box = nullptr;
    bool m_opened = false;
    bool m_ending = false;
};

#pragma once

#include "widgets/Ftion.hpp"
#include "widgets/MyCellBox.hpp"
#include "widgets/MyDialog.hpp"

// The base of the full-screen menus a screen opens as modal dialogs: one cell grid over the whole
// screen area that the subclass fills. Activating a cell ends the dialog with 1, Back and Home with
// 2 (Home also sends the main window back to the home screen); the opener reads the selected
// cell's row id afterwards. User-interface thread.
namespace widgets {

class MenuDialog : public MyDialog {
public:
    MenuDialog() = default;
    ~MenuDialog() override;

    // The subclass adds its cells (AddCell, SetAddPosition, AddVerticalLine).
    virtual void BuildCells() = 0;
    virtual void Back();
    virtual void Home();
    virtual void Activate();

    MyCellBox& CellBox() { return m_cellBox; }
    // The selected cell's row id; -1 without a selection.
    int GetSelectedId() const { return m_cellBox.GetSelectedId(); }

    bool OnInitDialog() override;
    gui::LRESULT WindowProc(const gui::Msg& msg) override;

protected:
    void OnSize(int cx, int cy) override;

private:
    void SetKeys();

    MyCellBox m_cellBox;
    FtionVoid<MenuDialog> m_backHandler{this, &MenuDialog::Back};
    FtionVoid<MenuDialog> m_homeHandler{this, &MenuDialog::Home};
    FtionVoid<MenuDialog> m_activateHandler{this, &MenuDialog::Activate};
};

}  // namespace widgets

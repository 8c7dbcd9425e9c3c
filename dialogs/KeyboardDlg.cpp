/*
 * Binds one row to the backlight flag; both choices carry the bool key that TakeChoiceKey takes
 * over into the working copy.
 */
#include "dialogs/KeyboardDlg.hpp"

#include "text/TextCatalogue.hpp"

void KeyboardDlg::BuildRows()
{
    AddValueRow(texts::GlobalDlg.KeyboardBacklight, m_globals.keyboardBacklight ? texts::Common.on : texts::Common.off,
                ROW_BACKLIGHT, m_globals.keyboardBacklight);
}

void KeyboardDlg::FillChoices(int rowId)
{
    if (rowId == ROW_BACKLIGHT) {
        AddChoiceItem(texts::Common.on, 0, true);
        AddChoiceItem(texts::Common.off, 0, false);
    }
}

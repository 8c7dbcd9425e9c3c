/*
 * Binds m_channel to a single row, with its text and its choices both taken from the appdlg
 * helpers.
 */
#include "dialogs/LubriDialog.hpp"

#include "dialogs/AppDialogRows.hpp"
#include "text/TextCatalogue.hpp"

void LubriDialog::BuildRows()
{
    AddValueRow(texts::LubriDlg.Channel, appdlg::ChannelText(m_channel), ROW_CHANNEL, m_channel);
}

void LubriDialog::FillChoices(int rowId)
{
    if (rowId == ROW_CHANNEL) {
        appdlg::AddChannelChoices(*this);
    }
}

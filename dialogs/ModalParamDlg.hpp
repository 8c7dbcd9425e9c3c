#pragma once

#include "instrument/FieldStates.hpp"
#include "units/Unit.hpp"
#include "widgets/MyListBox.hpp"

#include <bit>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <type_traits>

class ModalParamDlg;

// The row-based settings dialog: a one-column list of label/value rows over the screen's dialog
// area, a closing "Save" row, a choice list opened beside the selected row (ModalParamSubmenu)
// and the common text entry. A subclass builds the rows from its own working copy of the
// settings, fills the choice list of a row and applies a chosen item or a typed text to that
// copy; the opener copies the working copy back only when DoModal answered true. The dialog owns
// its choice list; the change marks belong to the opener. User-interface thread.

// The choice list of a ModalParamDlg: a list of kind 2 that turns its keys into notification
// codes posted to its dialog.
class ModalParamSubmenu : public widgets::MyListBox {
public:
    explicit ModalParamSubmenu(ModalParamDlg* owner);

    bool PreTranslateMessage(gui::Msg& msg) override;

private:
    ModalParamDlg* m_owner;
};

class ModalParamDlg : public widgets::MyListBox {
public:
    // Row kinds.
    static constexpr int ROW_VALUE = 0, ROW_ACTION = 1;
    // Row id of the closing "Save" row; item id of the type-a-value item of a choice list.
    static constexpr int SAVE_ROW_ID = 0, TYPE_VALUE_ITEM_ID = 1;
    // Control ids of the dialog and of its choice list.
    static constexpr gui::UINT DIALOG_ID = 1, CHOICE_LIST_ID = 2;
    // Codes the choice list posts with WM_APP+5 (beside WM_APP+0x24, Home).
    static constexpr gui::WPARAM CHOICE_ENTER = 1, CHOICE_ESCAPE = 2, CHOICE_LEFT = 3, CHOICE_RIGHT = 4,
                                 CHOICE_DELETE = 6, CHOICE_SAVE = 7, CHOICE_HOME = gui::WM_APP + 0x24;

    ModalParamDlg();
    ~ModalParamDlg() override;

    // Runs the dialog; true when it was saved. anchorRight places it at the right edge of the
    // dialog area. Without a user session (acqcore) false at once, logged.
    bool DoModal(bool anchorRight = false);
    void Rebuild(bool initial);
    void OpenChoices();
    void CloseChoices(bool keep);
    void ApplyChoice();
    void ReopenChoices();
    // Copies the selected item's value key into the variable bound to the edited row, when the
    // row has one, the key is not empty and fits the row's size.
    void TakeChoiceKey();
    // Selects the item whose key is the unit; the type-a-value item for a user unit; else the
    // first item.
    void PreselectUnit(const k6120::Unit& unit);
    // 1: the delete key shown and enabled.
    void ShowDeleteKey(std::int32_t state);
    // Four blanks for a row whose value differs between the edited objects (or that the marks
    // do not know), else the text; the text itself without marks.
    std::wstring MarkedValueText(int rowId, const std::wstring& text) const;
    // The leading number of the text, read in the C conventions (leading blanks skipped, the rest
    // ignored); std::invalid_argument when the text does not begin with a number.
    static double ParseNumberText(const std::wstring& text);
    static std::wstring UIntToText(std::uint32_t value);

    void SetViewMode(bool on) { m_viewMode = on; }
    bool IsViewMode() const { return m_viewMode; }
    bool IsSingleRowMode() const { return m_singleRowMode; }
    // The opener's marks, indexed by row id; null detaches them.
    void SetChangeMarks(FieldStates* marks) { m_changeMarks = marks; }
    FieldStates* GetChangeMarks() const { return m_changeMarks; }
    int GetEditedRowIndex() const { return m_editedRowIndex; }
    // The open choice list, or null.
    ModalParamSubmenu* GetChoiceList() const;
    bool IsChoiceListOpen() const { return GetChoiceList() != nullptr; }

    // ---- key operations ----
    void OnKeyLeft() override;
    void OnKeyRight() override;
    void OnKeyEnter() override;
    void OnKeyEscape() override;

    // ---- what a concrete dialog gives ----
    // Adds the rows from the working copy (AddValueRow, AddRow); must not open windows.
    virtual void BuildRows() {}
    // Adds the items of the row's choice list (AddChoiceItem); none: the row has no choices.
    virtual void FillChoices(int rowId) { (void)rowId; }
    virtual void ApplyText(const std::wstring& text, int rowId)
    {
        (void)text;
        (void)rowId;
    }
    // Stores the selected item for the edited row; the common body is TakeChoiceKey.
    virtual void ApplyChoiceItem() {}
    // False refuses "Save" (the subclass shows why).
    virtual bool CanClose() { return true; }
    virtual int GetChoiceListBottom(int rowId);
    virtual std::wstring GetRowLabel();
    virtual std::wstring GetInitialEditText();
    // 1 number, 2 number with a colon (times), other: free text.
    virtual int GetKeypadKind() { return 1; }
    // 0 or less: no limit.
    virtual int GetMaxTextLength(int rowId)
    {
        (void)rowId;
        return 0;
    }
    virtual bool IsTextRow(int rowId)
    {
        (void)rowId;
        return false;
    }
    virtual void EditAsText();
    virtual bool HasChoices(int rowId)
    {
        (void)rowId;
        return true;
    }
    virtual void OnChoicesShown() {}
    virtual void OnChoicesClosed() {}
    virtual void OnChoiceSelChanged() {}
    virtual void PreselectCurrent(int rowId);
    virtual void OnChoiceDelete() {}

    // A value row bound to a field: the row's value key is a snapshot of the field's bytes
    // (little-endian, as the field lies in memory) and TakeChoiceKey writes the field.
    template <class T>
    void AddValueRow(const std::wstring& label, const std::wstring& value, int id, T& field, bool enabled = true,
                     const std::wstring& unit = {})
    {
        static_assert(std::is_trivially_copyable_v<T>, "a bound field is copied byte by byte");
        static_assert(std::endian::native == std::endian::little, "value keys are little-endian bytes");
        AddRow(label, value, id, reinterpret_cast<std::intptr_t>(&field), BytesOf(field), static_cast<int>(sizeof(T)),
               {}, unit, ROW_VALUE, enabled);
    }
    // A choice item that stores `value` when chosen.
    template <class T>
    void AddChoiceItem(const std::wstring& text, int id, const T& value, bool enabled = true)
    {
        static_assert(std::is_trivially_copyable_v<T>, "a choice value is copied byte by byte");
        static_assert(std::endian::native == std::endian::little, "value keys are little-endian bytes");
        if (ModalParamSubmenu* list = ChoiceListObject()) {
            list->AddRow({}, text, id, 0, BytesOf(value), static_cast<int>(sizeof(T)), {}, {}, ROW_VALUE, enabled);
        }
    }
    // An item without a value (the type-a-value item, an action).
    void AddChoiceItemWithoutValue(const std::wstring& text, int id, bool enabled = true);

protected:
    gui::LRESULT WindowProc(const gui::Msg& msg) override;
    bool PreTranslateMessage(gui::Msg& msg) override;
    void OnSetFocus(gui::Window* old) override;
    void OnLButtonDown(gui::Point p) override;

    void OnChoiceNotify(gui::WPARAM code);
    // The list being filled (open or not); null outside OpenChoices.
    ModalParamSubmenu* ChoiceListObject() const { return m_choiceList.get(); }
    void SetSuppressChangeMark(bool on) { m_suppressChangeMark = on; }

private:
    template <class T>
    static std::span<const std::uint8_t> BytesOf(const T& value)
    {
        return {reinterpret_cast<const std::uint8_t*>(&value), sizeof(T)};
    }
    // The dialog's key table (keys the key bar shows enabled only).
    void HandleKey(int vk);
    bool IsKeyShownEnabled(int vk) const;
    void SetDialogKeys();
    void RestoreSaveKey();
    void MarkChanged(int rowId);
    void EndWith(int result);
    void PlaceChoiceList(int rowId);
    void DestroyChoiceList();
    void TakeFocusBack();
    // Runs a subclass's apply step; an exception it lets through is shown, never passed on to
    // the window loop.
    template <class Fn>
    void Guarded(const char* operation, Fn&& fn);

    std::unique_ptr<ModalParamSubmenu> m_choiceList;
    bool m_viewMode = false;
    bool m_singleRowMode = false;
    bool m_suppressChangeMark = false;
    FieldStates* m_changeMarks = nullptr;
    std::int32_t m_editedRowIndex = 0;
};

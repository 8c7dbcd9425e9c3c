#pragma once

#include "utils/Hook.hpp"
#include "text/TextCatalogue.hpp"
#include "units/Unit.hpp"
#include "widgets/CNotifyWnd.hpp"
#include "widgets/MyDialog.hpp"
#include "widgets/MySelectDlg.hpp"
#include "widgets/MyStaticDisplay.hpp"

#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The selection dialogs: a heading over a list, the chosen row index read after DoModal answered
// 1 (Enter, or a double click on a row). DlgSelectValue lists an iterator range through a text
// function, with an optional "Manual Entry" row at the end; DlgSelectSpeed lists speed candidates
// with the spectrum they came from beside the list. A dialog that is not tall shrinks to its
// widest row or heading. User-interface thread.
namespace k6120 {
class DataBuffer;
}

namespace widgets {

// The spectrum shown beside the speed list: made by the graphs, which the program registers; a
// visible child of the dialog over the rectangle that shows the buffer's spectrum curve only.
// Unset, the list stands alone.
using SpeedSpectrumViewFn = std::unique_ptr<gui::Window>(gui::Window& parent, k6120::DataBuffer& buffer,
                                                         const gui::Rect& rect);
utils::Hook<SpeedSpectrumViewFn>& SpeedSpectrumView();

class DlgSelect : public MyDialog {
public:
    explicit DlgSelect(std::wstring heading);
    ~DlgSelect() override;

    // The initial selection before DoModal; the chosen row afterwards.
    int GetChosenIndex() const { return m_chosen; }
    void SetChosenIndex(int index) { m_chosen = index; }
    void SetTall(bool tall) { m_tall = tall; }
    bool IsTall() const { return m_tall; }

    bool OnInitDialog() override;
    void OnOK() override { StoreChoice(); }
    bool PreTranslateMessage(gui::Msg& msg) override;
    gui::LRESULT WindowProc(const gui::Msg& msg) override;

    MySelectDlg& List() { return m_list; }
    MyStaticDisplay& HeadingLabel() { return m_headingLabel; }

protected:
    virtual void PrepareDialog() {}
    virtual void FillList() = 0;
    // Keeps the choice (the list's selection); nothing in the plain dialog.
    virtual void StoreChoice() {}

    std::unique_ptr<NotifyWndGuard> m_pendingNotice;

private:
    void SetKeys();
    void Place(int headingRight);

    std::wstring m_heading;
    bool m_tall = false;
    int m_chosen = 0;
    MyStaticDisplay m_headingLabel;
    MySelectDlg m_list;
};

template <class Iter, class ToStr>
class DlgSelectValue : public DlgSelect {
public:
    using Value = typename std::iterator_traits<Iter>::value_type;

    DlgSelectValue(Iter begin, Iter end, ToStr toStr, bool manualEntry, std::wstring heading)
        : DlgSelect(std::move(heading)), m_begin(begin), m_end(end), m_toStr(std::move(toStr)), m_manual(manualEntry)
    {
    }

    int ItemCount() const { return static_cast<int>(std::distance(m_begin, m_end)); }
    // The row past the last item was chosen.
    bool IsManualEntryChosen() const { return m_manual && GetChosenIndex() == ItemCount(); }
    // The chosen item; none for the manual entry row or a choice outside the items.
    std::optional<Value> GetChosenValue() const
    {
        const int index = GetChosenIndex();
        if (index < 0 || index >= ItemCount()) {
            return std::nullopt;
        }
        return *std::next(m_begin, index);
    }

protected:
    void FillList() override
    {
        for (Iter it = m_begin; it != m_end; ++it) {
            List().AddTextRow(m_toStr(*it), 0, true);
        }
        if (m_manual) {
            List().AddTextRow(texts::Common.ManualEntry, 0, true);
        }
    }
    void StoreChoice() override { SetChosenIndex(List().GetSelectedIndex()); }
    void SetManualEntry(bool manual) { m_manual = manual; }

private:
    Iter m_begin;
    Iter m_end;
    ToStr m_toStr;
    bool m_manual;
};

// Text functions of the shared instances.
struct BoolToStr {
    std::wstring operator()(bool value) const;
};
struct IntToStr {
    std::wstring operator()(int value) const;
};
struct ByteToStr {
    std::wstring operator()(unsigned char value) const;
};
struct UnitToStr {
    std::wstring operator()(const k6120::Unit& unit) const;
};
// A unit id of the unit table, without prefix.
struct UnitIdToStr {
    std::wstring operator()(int id) const;
};

// Speeds in Hz in the user's frequency unit (format choice set) or speed unit.
struct SpeedToStr {
    int digits = 3;
    std::uint8_t numberFlag = 1;       // handed to the number format (cut trailing zeros)
    std::uint8_t frequencyFormat = 0;  // 1: the frequency format, 0: the speed format
    std::wstring operator()(double hz) const;
};

extern template class DlgSelectValue<const bool*, BoolToStr>;
extern template class DlgSelectValue<const int*, IntToStr>;
extern template class DlgSelectValue<const unsigned char*, ByteToStr>;
extern template class DlgSelectValue<const k6120::Unit*, UnitToStr>;
extern template class DlgSelectValue<const int*, UnitIdToStr>;
extern template class DlgSelectValue<std::vector<double>::const_iterator, SpeedToStr>;

class DlgSelectSpeed : public DlgSelectValue<std::vector<double>::const_iterator, SpeedToStr> {
public:
    // The buffer's spectrum is shown beside the list; it must outlive the dialog's run.
    DlgSelectSpeed(std::vector<double>::const_iterator speedsBegin, std::vector<double>::const_iterator speedsEnd,
                   int digits, std::uint8_t numberFlag, std::uint8_t frequencyFormat, std::wstring heading,
                   k6120::DataBuffer* dataBuffer);
    ~DlgSelectSpeed() override;

    bool OnInitDialog() override;
    // The spectrum beside the list; none without a buffer or a registered view.
    gui::Window* Graph() { return m_graph.get(); }

private:
    k6120::DataBuffer* m_buffer;
    std::unique_ptr<gui::Window> m_graph;
};

}  // namespace widgets

#pragma once

#include "platform/gui/Controls.hpp"
#include "settings/ChannelGroupSettings.hpp"
#include "utils/Hook.hpp"
#include "widgets/CNotifyWnd.hpp"
#include "widgets/MyDialog.hpp"
#include "widgets/MyDisplay.hpp"
#include "widgets/MyListBox.hpp"
#include "widgets/MyStaticDisplay.hpp"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The find dialogs: a heading, a search field and a list below it that jumps to the first row
// beginning with the typed text (ignoring case) on every change, with a "does not exist" label
// while nothing matches. DlgFindBear searches the bearing catalogue, DlgFindFromSelect the rows of
// an existing list. DoModal answers 1 with a chosen row (its text is the result), 2 when cancelled.
// User-interface thread.
namespace widgets {

// The search field: our own edit field (multi-tap letters on the number keys) that tells its
// owner of every change of its text.
class FindSearchField : public MyDisplay {
public:
    std::function<void()> onChange;
    gui::LRESULT WindowProc(const gui::Msg& msg) override;
    // The multi-tap keys change the text here, before any message reaches the window.
    bool PreTranslateMessage(gui::Msg& msg) override;

private:
    void NotifyIfChanged(const std::wstring& before);
};

class DlgFind : public MyDialog {
public:
    static constexpr gui::UINT SEARCH_FIELD_ID = 50;
    static constexpr gui::UINT LIST_ID = 51;

    DlgFind();
    ~DlgFind() override;

    // The chosen row's text after DoModal answered 1.
    const std::wstring& GetResult() const { return m_result; }
    bool IsFound() const { return m_found; }
    void SetHeading(std::wstring heading) { m_heading = std::move(heading); }

    bool OnInitDialog() override;
    void OnDestroy() override;
    void OnFocus() override;
    bool PreTranslateMessage(gui::Msg& msg) override;
    gui::LRESULT WindowProc(const gui::Msg& msg) override;

    MyListBox& List() { return m_list; }
    FindSearchField& SearchField() { return m_search; }
    MyStaticDisplay& NotFoundLabel() { return m_notFound; }
    MyStaticDisplay& HeadingLabel() { return m_headingLabel; }

protected:
    // Before the window is made (a notice for a slow fill).
    virtual void PrepareDialog() {}
    virtual void FillList() = 0;
    virtual void PreselectItem() = 0;

    // Closes the pending notice and throws away the input that came meanwhile.
    void ClosePendingNotice() { m_pendingNotice.reset(); }

    std::unique_ptr<NotifyWndGuard> m_pendingNotice;

private:
    void OnSearchChanged();
    void ClearSearch();
    void SetKeys();
    void MoveSelection(bool down);
    void ChooseSelected();

    std::wstring m_heading;
    MyStaticDisplay m_headingLabel;
    MyStaticDisplay m_notFound;
    FindSearchField m_search;
    MyListBox m_list;
    bool m_found = true;
    std::wstring m_result;
};

// The bearing catalogue as the find dialog sees it: registered by the calculators at start.
class BearingCatalogue {
public:
    virtual ~BearingCatalogue() = default;
    // 0 when the catalogue was loaded, else its error code.
    virtual int ErrorCode() const = 0;
    // In catalogue order.
    virtual const std::vector<k6120::BearingRecord>& Records() const = 0;
    // The first record whose name equals the text ignoring case; null when none has it.
    virtual const k6120::BearingRecord* FindByName(std::wstring_view name) const = 0;
};

class DlgFindBear : public DlgFind {
public:
    explicit DlgFindBear(const k6120::BearingSelection& initialSelection);

    // With a loaded catalogue: the result looked up by name (kind 0 with its record, kind 2 with
    // an empty record when no record has the name), then the whole selection copied to `out`.
    // Without a catalogue `out` stays as it was.
    void GetBearing(k6120::BearingSelection& out);

    // The registered catalogue; null when none is registered or it cannot be made.
    static BearingCatalogue* GetDatabase();
    [[nodiscard]] static utils::HookRegistration SetDatabaseProvider(std::function<BearingCatalogue*()> provider);

protected:
    void PrepareDialog() override;
    void FillList() override;
    void PreselectItem() override;

private:
    k6120::BearingSelection m_selection;
    BearingCatalogue* m_catalogue = nullptr;
    bool m_loaded = false;
};

class DlgFindFromSelect : public DlgFind {
public:
    // The source list must outlive the dialog's run.
    explicit DlgFindFromSelect(const MyCellBox& sourceList);

protected:
    void FillList() override;
    void PreselectItem() override;

private:
    const MyCellBox& m_source;
};

}  // namespace widgets

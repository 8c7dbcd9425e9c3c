/*
 * Edits a zero-based channel number that is shown counting from 1, and an on/off flag for
 * recording a channel. Two channel parameters can be linked: after-change listeners then make one
 * follow the other, so that they stay distinct and within one group of channels. Validate applies
 * the same pair rules to values set on the side that holds the partner. Names come from lookup
 * tables, and a missing entry is raised as an error.
 */
#include "params/ParamDstChannel.hpp"

#include "params/ParamDstEnum.hpp"
#include "params/ParamValueTables.hpp"

#include <stdexcept>

namespace k6120 {

namespace {

// True while the error of a missing name is built: the error asks the parameter for its name,
// which must not throw the same error again.
thread_local bool buildingNameError = false;

std::wstring NameFromTable(const ParamNameMap& table, int key, bool english, const Param& asking)
{
    const auto found = table.find(key);
    if (found == table.end() || found->second == nullptr) {
        if (buildingNameError) {
            return {};
        }
        buildingNameError = true;
        try {
            Exceptions::UnknownConstrain error(asking);
            buildingNameError = false;
            throw error;
        } catch (...) {
            // The throw above lands here too. Clearing the flag also when the error's constructor
            // throws keeps later missing names from passing silently as empty text.
            buildingNameError = false;
            throw;
        }
    }
    return std::wstring(english ? found->second->English() : found->second->Text());
}

}  // namespace

// The parameter built with a partner registers both listeners, so the partner needs no pointer
// back. Without a partner it stands alone.
ParamDstChannel::ParamDstChannel(unsigned char* dst, ParamChannelSetup setup, std::shared_ptr<Param> group,
                                 std::shared_ptr<ParamDstTemplate<bool>> disabling,
                                 std::shared_ptr<ParamDstChannel> partner)
    : ParamDstTemplate<unsigned char>(dst),
      m_setup(setup),
      m_group(std::move(group)),
      m_disabling(std::move(disabling)),
      m_partner(std::move(partner))
{
    if (m_partner == nullptr) {
        return;
    }
    // The partner's listener reaches this parameter only while it lives (the partner may outlive
    // it); this parameter's own listener reaches the partner, which it holds.
    std::weak_ptr<int> alive = m_alive;
    // During construction weak_from_this() is still empty, so the listener carries a raw pointer
    // and tests the m_alive token before using it.
    ParamDstChannel* self = this;
    m_partner->AddAfterChange([alive, self](const unsigned char& newValue, const unsigned char& oldValue) {
        if (alive.expired()) {
            return true;
        }
        return self->PartnerChanged(newValue, oldValue);
    });
    std::weak_ptr<ParamDstChannel> weakPartner = m_partner;
    AddAfterChange([weakPartner](const unsigned char& newValue, const unsigned char& oldValue) {
        const auto partner = weakPartner.lock();
        return partner == nullptr || partner->PartnerChanged(newValue, oldValue);
    });
}

std::wstring ParamDstChannel::GetNameIn(bool english) const
{
    return NameFromTable(paramTables::ChannelRoleNames(), m_setup.role, english, *this);
}

std::wstring ParamDstChannel::GetShortLabel() const { return std::wstring(paramTexts::ShortLabelChannel); }

// Fixed words replace the base class's English name, so editing the name table leaves these keys
// unchanged.
std::wstring ParamDstChannel::GetStorageKey() const
{
    switch (m_setup.role) {
    case 1:
    case 3: return L"channel_1";
    case 2:
    case 4: return L"channel_2";
    default: return L"channel";
    }
}

void ParamDstChannel::Validate(const unsigned char& v) const
{
    // The limit is zero-based and inclusive; GetText turns it into the number the user sees.
    if (v > m_setup.highestChannel) {
        throw Exceptions::MustBeLessOrEq(*this, GetText(m_setup.highestChannel));
    }
    if (m_setup.keepApart == 0 || m_partner == nullptr) {
        return;
    }
    const unsigned d = m_partner->Get();
    if (v == d) {
        throw Exceptions::MustBeNotEq(*this, m_partner->GetName());
    }
    const unsigned n = m_setup.channelsPerGroup;
    if (n == 0) {
        return;
    }
    // The partner's group sets the range: with 4 channels per group and the partner on 5, first is
    // 4 and last is 7.
    const unsigned first = (d / n) * n;
    const unsigned last = first + n - 1;
    if (v < first) {
        throw Exceptions::MustBeGreaterOrEq(*this, GetText(static_cast<unsigned char>(first)));
    }
    if (v > last) {
        // A group may reach past a byte: 100 per group and partner 250 give last 299, which the
        // cast alone would wrap to 43.
        throw Exceptions::MustBeLessOrEq(*this, GetText(static_cast<unsigned char>(last > 255 ? 255 : last)));
    }
}

std::wstring ParamDstChannel::GetText(const unsigned char& v) const
{
    std::wstring text;
    if (m_group != nullptr && m_group->IsShown()) {
        text = m_group->GetValueText();
    }
    // The sum is made in unsigned int, so a stored 255 reads as 256. With group text "B", a stored
    // 2 reads "B3".
    return text + NumberToText(static_cast<unsigned int>(v) + 1u);
}

unsigned char ParamDstChannel::Parse(std::wstring_view text) const
{
    std::size_t start = 0;
    while (start < text.size() && (text[start] == L' ' || text[start] == L'\t')) {
        ++start;
    }
    // One capital letter is skipped without comparing it to the group, so "C3" gives 2 whichever
    // group is set.
    if (start < text.size() && text[start] >= L'A' && text[start] <= L'Z') {
        ++start;
    }
    std::int64_t n = 0;
    try {
        n = ParseStollText(text.substr(start));
    } catch (const std::exception&) {
        throw Exceptions::InvalidText(*this);
    }
    // This is just the span a byte can hold, 1 to 256 stored as 0 to 255; highestChannel is
    // checked later, when Set calls Validate.
    if (n < 1 || n > 256) {
        throw Exceptions::InvalidText(*this);
    }
    return static_cast<unsigned char>(n - 1);
}

// Runs after the other side has stored its new value, so the Set calls here validate against that
// value. They notify the other side in turn, which does nothing once the two differ and share a
// group. Set ignores what after-change listeners return.
bool ParamDstChannel::PartnerChanged(unsigned char newValue, unsigned char oldValue)
{
    const unsigned b = newValue;
    const unsigned c = Get();
    if (b == c) {
        // The two swap: with the other side on 2 and this one on 3, moving the other to 3 puts
        // this one on 2.
        Set(oldValue);
        return true;
    }
    const unsigned n = m_setup.channelsPerGroup;
    if (n == 0 || b / n == c / n) {
        return true;
    }
    const unsigned first = (b / n) * n;
    // Takes the first channel of the new group, or the second if the first is taken: with 4 per
    // group, a move to 6 gives 4, and a move to 4 gives 5.
    Set(static_cast<unsigned char>(b == first ? first + 1 : first));
    return true;
}

ParamDstRecordChannel::ParamDstRecordChannel(bool* dst, ParamRecordChannelSetup setup, std::shared_ptr<Param> group)
    : ParamDstBoolOnOff(dst), m_setup(setup), m_group(std::move(group))
{
}

std::wstring ParamDstRecordChannel::GetNameIn(bool english) const
{
    std::wstring name = NameFromTable(paramTables::RecordChannelKindNames(), m_setup.kind, english, *this);
    // The space belongs to the group text: group "B" and index 2 append " B3", while a hidden
    // group leaves the number directly after the kind's name.
    if (m_group != nullptr && m_group->IsShown()) {
        name += L" " + m_group->GetValueText();
    }
    if (m_setup.numberShown != 0) {
        name += NumberToText(static_cast<unsigned int>(m_setup.channelIndex) + 1u);
    }
    return name;
}

}  // namespace k6120

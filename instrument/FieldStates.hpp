#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// How the values of several channels compare, settings field by settings field, while one
// dialog edits them all: the instrument compares the channels (equal or differing), the dialog
// shows differing fields as mixed and marks the fields the user changes, and the instrument
// copies only the marked fields to every channel. Fields outside the set are ignored by every
// setter; a query about one answers as for a differing field.
class FieldStates {
public:
    enum State : std::int32_t { NOT_COMPARED = 0, EQUAL = 1, DIFFERENT = 2, CHANGED = 3 };

    // n fields, all not compared.
    void Resize(std::size_t n);
    // No fields; the storage is kept for the next Resize.
    void Reset();
    // No fields and no storage.
    void Free();

    // A difference makes the field 2 for good; equality makes a field not compared yet 1.
    void Compare(std::size_t field, bool equal);
    bool IsChanged(std::size_t field) const;
    // Out of range or different.
    bool IsMixed(std::size_t field) const;
    // In range and not different.
    bool IsCommon(std::size_t field) const;
    void Set(std::size_t field, std::int32_t state);
    void MarkChanged(std::size_t field);
    void MarkAllChanged();
    bool AnyChanged() const;

    std::size_t Count() const { return m_states.size(); }
    // The state of a field in range, else -1.
    std::int32_t Get(std::size_t field) const;

private:
    std::vector<std::int32_t> m_states;
};

#pragma once

#include <vector>

// Ending the objects a form or a field holds by plain pointer in a list.
namespace widgets {

// Deletes each object of the list, clearing its slot, then empties the list.
template <class T>
void DeleteOwnedPointers(std::vector<T*>& list)
{
    for (T*& item : list) {
        delete item;
        item = nullptr;
    }
    list.clear();
}

// Destroys each control's window, deletes the control and clears its slot (the slots stay).
template <class T>
void DestroyControls(std::vector<T*>& controls)
{
    for (T*& control : controls) {
        if (control != nullptr) {
            if (control->IsLive()) {
                control->DestroyWindow();
            }
            delete control;
            control = nullptr;
        }
    }
}

}  // namespace widgets

#pragma once

#include "widgets/MyDialog.hpp"
#include "widgets/MyStaticDisplay.hpp"

#include <string>

// The brightness dialog: a title and the brightness in percent; Up and Down change the display's
// brightness at once in steps of 10, Enter, Esc or Home close the dialog (DoModal answers that
// key's code; the brightness set stays). User-interface thread.
namespace widgets {

class MyDialogBrightness : public MyDialog {
public:
    MyDialogBrightness() = default;
    ~MyDialogBrightness() override;

    // The brightness last read, in percent.
    int GetValue() const { return m_value; }
    MyStaticDisplay& ValueDisplay() { return m_valueDisplay; }

    bool OnInitDialog() override;
    bool PreTranslateMessage(gui::Msg& msg) override;

private:
    void SetKeys();
    void ShowValue();

    MyStaticDisplay m_titleDisplay;
    MyStaticDisplay m_valueDisplay;
    int m_value = 0;
};

}  // namespace widgets

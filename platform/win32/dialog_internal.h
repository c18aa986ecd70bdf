// Pieces shared by the dialog files of the windowing layer; not for use outside platform/win32.
#pragma once

#include "platform/win32/internal.h"
#include "platform/win32/kelvarn_dialogs.h"
#include "platform/win32/win32_dialogs.h"

#include <string>
#include <vector>

namespace kelvarn::win32 {

// Class names of the dialog window and of the controls (Controls.cpp registers them).
constexpr const char kDialogClass[] = "#32770";
void EnsureDialogClasses();

// What a control is, from its class and style.
enum class ControlKind {
    None,
    PushButton,
    DefaultPushButton,
    CheckBox,
    GroupBox,
    Label,
    Picture,
    ComboBox
};
ControlKind KindOf(HWND hWnd);

// A choice in a drop-down list made by the user: sets the selection and notifies the parent.
constexpr UINT kListChoiceMessage = WM_APP + 0x3F01;

// The state a control keeps in the model, which its toolkit view shows.
struct ControlState {
    std::vector<std::string> items; // drop-down list entries
    int selection = CB_ERR;
    int check = BST_UNCHECKED;
    int bitmap = 0; // resource id of a picture
};
const ControlState* FindControlState(HWND control);

// A view that shows a control's own state besides the window's (text, bounds, enabled state).
class ControlView : public WindowBackend {
public:
    virtual void setItems(const std::vector<std::string>& items, int selection) {
        (void)items, (void)selection;
    }
    virtual void setCheck(int check) { (void)check; }
};

// GTK (GtkDialogs.cpp). ToolkitAvailable starts GTK on first use; false without a display.
// AttachToolkitView gives a dialog or control the widget that shows it (nothing when its parent
// has none).
bool ToolkitAvailable();
void AttachToolkitView(HWND hWnd);
void PumpToolkitEvents();

// The desktop's size: the first display's when GTK runs, else the model's (Dialogs.cpp).
void DesktopSize(int* width, int* height);
void ModelDesktopSize(int* width, int* height);

} // namespace kelvarn::win32

// Pieces shared by the dialog model's files (Dialogs.cpp, Controls.cpp); not for use outside
// platform/win32. The toolkit that shows the dialogs sees only dialog_view.h.
#pragma once

#include "platform/win32/dialog_view.h"
#include "platform/win32/internal.h"
#include "platform/win32/kelvarn_dialogs.h"
#include "platform/win32/win32_dialogs.h"

#include <memory>
#include <string>
#include <vector>

namespace kelvarn::win32 {

// Class names of the dialog window and of the controls (Controls.cpp registers them).
constexpr const char kDialogClass[] = "#32770";
void EnsureDialogClasses();

ControlKind KindOf(HWND hWnd);

// A choice in a drop-down list made by the user: sets the selection and notifies the parent.
constexpr UINT kListChoiceMessage = WM_APP + 0x3F01;

// The state a control keeps in the model, which its view shows.
struct ControlState {
    std::vector<std::string> items; // drop-down list entries
    int selection = CB_ERR;
    int check = BST_UNCHECKED;
    int bitmap = 0; // resource id of a picture
};
const ControlState* FindControlState(HWND control);

// The view that shows a dialog or control, or nullptr (no toolkit, or none for this window).
ControlView* ViewOf(HWND hWnd);

// The toolkit (DialogToolkit.cpp). StartToolkit starts it on the first call and says whether it
// runs; AttachView gives a dialog or control the view that shows it (nothing while no toolkit
// runs or when its parent has none); ToolkitDesktopSize is false while none runs or it cannot
// tell.
bool StartToolkit();
void AttachView(HWND hWnd);
bool ToolkitDesktopSize(int* width, int* height);

// Replaces the toolkit the dialogs are shown with; nullptr puts back the build's own. It starts on the next
// dialog that wants it; views made by the previous one are the caller's to have destroyed.
void SetDialogToolkit(std::unique_ptr<DialogToolkit> toolkit);

} // namespace kelvarn::win32

// The seam between the dialog model (Dialogs.cpp, Controls.cpp) and the toolkit that shows its
// dialogs (GTK, GtkDialogs.cpp; the page, WebDialogs.cpp). The model calls the toolkit and its views through these
// interfaces only and hands them all they show, so a view never reads the model; what the user
// does in a view comes back through DialogEvents, which the model implements by posting the
// messages a dialog procedure gets. Without a toolkit (no display) the model runs alone.
#pragma once

#include "platform/win32/window_backend.h"
#include "platform/win32/wintypes.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace kelvarn::win32 {

// What a control is, from its class and style; None for a dialog.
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

// The view of a dialog or control: the window's state, and a control's own.
class ControlView : public WindowBackend {
public:
    // A drop-down list's entries and its selected entry (-1: none).
    virtual void setItems(const std::vector<std::string>& items, int selection) {
        (void)items, (void)selection;
    }
    virtual void setCheck(bool checked) { (void)checked; }
};

// Everything a new view starts from; later changes come as calls on the view.
struct ViewSpec {
    HWND window = nullptr; // the window shown: the token its events carry, never looked up
    ControlKind kind = ControlKind::None;
    bool topLevel = false; // a dialog of its own on the screen, else inside its parent's view
    std::string text;      // caption, label or button text
    int x = 0, y = 0, width = 0, height = 0; // pixels, in the parent's client area or the screen
    bool enabled = true;
    bool sunken = false;                   // a picture in a sunken frame
    const unsigned char* bitmap = nullptr; // a picture's BMP file, kept alive by the model
    size_t bitmapSize = 0;
};

// The user's actions in a view, each naming the window it happened in.
class DialogEvents {
public:
    virtual void clicked(HWND control) = 0;           // a push button or check box
    virtual void chose(HWND comboBox, int index) = 0; // an entry of a drop-down list
    virtual void enter(HWND dialog) = 0;              // Enter in a dialog
    virtual void closeBox(HWND dialog) = 0;           // the caption's close box

protected:
    ~DialogEvents() = default;
};

class DialogToolkit {
public:
    virtual ~DialogToolkit() = default;
    // Called once, before anything else; false when nothing can be shown (no display).
    virtual bool start() = 0;
    // Turns the toolkit's waiting events into DialogEvents calls, without blocking.
    virtual void pump() = 0;
    // A view for spec's window, placed in parent's view (nullptr for a top-level dialog), or
    // nullptr when the toolkit shows no such window. The view reports to events, which outlives
    // it.
    virtual std::unique_ptr<ControlView> createView(const ViewSpec& spec, ControlView* parent,
                                                    DialogEvents& events) = 0;
    // The screen's size; false when the toolkit cannot tell.
    virtual bool desktopSize(int* width, int* height) = 0;
};

// The toolkit of the build, which the model makes on its first dialog: GTK on the desktop
// (GtkDialogs.cpp), the page's form in a browser (WebDialogs.cpp).
std::unique_ptr<DialogToolkit> CreateNativeToolkit();

} // namespace kelvarn::win32

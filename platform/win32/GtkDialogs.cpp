// The GTK toolkit of the dialogs: a GTK window for each dialog on the screen, a GtkFixed for
// each dialog inside another, and a widget for each control, all placed in pixels as the model
// says. It knows the model only through dialog_view.h: it shows what the model tells it and
// reports GTK's signals as DialogEvents; the model stays the one truth, and the widgets follow.
#include "platform/win32/dialog_view.h"

#include <gtk/gtk.h>

namespace kelvarn::win32 {
namespace {

// The program's 8-point dialog font, and controls as compact as its rows need.
constexpr const char kStyleSheet[] = R"(
* { font-family: "Liberation Sans", sans-serif; font-size: 8pt; }
button { padding: 0 6px; min-height: 0; min-width: 0; }
combobox button { padding: 0 4px; min-height: 0; }
checkbutton { padding: 0; }
frame > border { border-radius: 0; }
)";

// GTK is started once per process, whichever toolkit object asks.
bool startGtk() {
    static const bool started = [] {
        gtk_disable_setlocale(); // number formatting stays the C locale's
        if (!gtk_init_check(nullptr, nullptr)) {
            return false;
        }
        GtkCssProvider* css = gtk_css_provider_new();
        gtk_css_provider_load_from_data(css, kStyleSheet, -1, nullptr);
        gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        g_object_unref(css);
        return true;
    }();
    return started;
}

// A 24- or 32-bit uncompressed BMP as a pixbuf; nullptr for anything else or a file too short.
GdkPixbuf* decodeBitmap(const unsigned char* bmp, size_t size) {
    // 54 bytes are the 14-byte file header and the 40-byte info header; the fixed offsets read
    // below all lie inside them.
    if (!bmp || size < 54 || bmp[0] != 'B' || bmp[1] != 'M') {
        return nullptr;
    }
    // Reads a little-endian value byte by byte, so alignment and the host's byte order do not
    // matter: 36 00 00 00 gives 54.
    auto u32 = [&](size_t at) {
        return (uint32_t)bmp[at] | (uint32_t)bmp[at + 1] << 8 | (uint32_t)bmp[at + 2] << 16 |
               (uint32_t)bmp[at + 3] << 24;
    };
    uint32_t offset = u32(10);
    int32_t width = (int32_t)u32(18), height = (int32_t)u32(22);
    unsigned bits = bmp[28] | bmp[29] << 8;
    uint32_t compression = u32(30);
    // A positive height means that the bottom row is stored first, a negative one the top row: -32
    // gives 32 rows, top down.
    bool bottomUp = height > 0;
    int rows = height < 0 ? -height : height;
    if (width <= 0 || width > 16384 || rows == 0 || rows > 16384 || (bits != 24 && bits != 32) ||
        (compression != 0 && !(compression == 3 && bits == 32))) {
        return nullptr;
    }
    // Stored rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes and give
    // a pitch of 16.
    size_t pitch = ((size_t)width * (bits / 8) + 3) & ~(size_t)3;
    // Testing offset first keeps the subtraction from wrapping, and dividing avoids an overflow in
    // pitch * rows. Past this point every row lies inside the file.
    if (offset > size || (size - offset) / pitch < (size_t)rows) {
        return nullptr;
    }
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, rows);
    if (!pixbuf) {
        return nullptr;
    }
    guchar* out = gdk_pixbuf_get_pixels(pixbuf);
    // The pixbuf may pad its rows differently from the BMP, so each side steps by its own pitch.
    int outPitch = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < rows; ++y) {
        const unsigned char* src = bmp + offset + pitch * (size_t)(bottomUp ? rows - 1 - y : y);
        guchar* dst = out + (size_t)outPitch * y;
        for (int x = 0; x < width; ++x, src += bits / 8) {
            // A BMP stores blue, green, red and the pixbuf wants red, green, blue. The fourth byte
            // of a 32-bit pixel is skipped by the step of src.
            dst[3 * x + 0] = src[2];
            dst[3 * x + 1] = src[1];
            dst[3 * x + 2] = src[0];
        }
    }
    return pixbuf;
}

// The widget that shows one window of the model. Widgets are kept referenced so that a parent's
// destruction never leaves a dangling one.
class GtkView : public ControlView {
public:
    GtkView(const ViewSpec& spec, DialogEvents& events, GtkWidget* widget, GtkWidget* container)
        : window_(spec.window), events_(events), widget_(widget), container_(container) {
        g_object_ref_sink(widget_);
    }
    ~GtkView() override {
        gtk_widget_destroy(widget_);
        g_object_unref(widget_);
    }
    void show(bool visible) override {
        if (visible) {
            gtk_widget_show(widget_);
        } else {
            gtk_widget_hide(widget_);
        }
    }
    void setEnabled(bool enabled) override { gtk_widget_set_sensitive(widget_, enabled); }
    GtkWidget* container() const { return container_; }

protected:
    HWND window_; // the token of this view's events
    DialogEvents& events_;
    GtkWidget* widget_;
    GtkWidget* container_;  // where children go (a dialog's GtkFixed), else nullptr
    bool updating_ = false; // set while the model changes the widget: no signal is posted
};

class TopDialogView final : public GtkView {
public:
    TopDialogView(const ViewSpec& spec, DialogEvents& events, GtkWidget* window, GtkWidget* fixed)
        : GtkView(spec, events, window, fixed) {}
    void setText(const std::string& text) override {
        gtk_window_set_title(GTK_WINDOW(widget_), text.c_str());
    }
    void setBounds(int x, int y, int width, int height) override {
        gtk_widget_set_size_request(container_, width, height);
        gtk_window_resize(GTK_WINDOW(widget_), width, height);
        gtk_window_move(GTK_WINDOW(widget_), x, y);
    }
    void show(bool visible) override {
        if (visible) {
            gtk_widget_show(container_);
            gtk_widget_show(widget_);
        } else {
            gtk_widget_hide(widget_);
        }
    }
    static gboolean closeBox(GtkWidget*, GdkEvent*, gpointer self) {
        auto* view = static_cast<TopDialogView*>(self);
        view->events_.closeBox(view->window_);
        return TRUE; // the dialog decides whether it goes
    }
    static gboolean keyPress(GtkWidget*, GdkEventKey* event, gpointer self) {
        if (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter) {
            auto* view = static_cast<TopDialogView*>(self);
            view->events_.enter(view->window_);
            return TRUE;
        }
        return FALSE;
    }
};

// A widget inside a parent dialog's GtkFixed.
class ChildView : public GtkView {
public:
    ChildView(const ViewSpec& spec, DialogEvents& events, GtkWidget* widget, GtkWidget* parentFixed,
              GtkWidget* container = nullptr)
        : GtkView(spec, events, widget, container), parentFixed_(parentFixed) {}
    void setBounds(int x, int y, int width, int height) override {
        gtk_widget_set_size_request(widget_, width, height);
        gtk_fixed_move(GTK_FIXED(parentFixed_), widget_, x, y);
    }

protected:
    GtkWidget* parentFixed_;
};

class ButtonView final : public ChildView {
public:
    using ChildView::ChildView;
    void setText(const std::string& text) override {
        if (GTK_IS_FRAME(widget_)) {
            gtk_frame_set_label(GTK_FRAME(widget_), text.c_str());
        } else {
            gtk_button_set_label(GTK_BUTTON(widget_), text.c_str());
        }
    }
    void setCheck(bool checked) override {
        if (GTK_IS_TOGGLE_BUTTON(widget_)) {
            updating_ = true;
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget_), checked);
            updating_ = false;
        }
    }
    static void clicked(GtkWidget*, gpointer self) {
        auto* view = static_cast<ButtonView*>(self);
        if (!view->updating_) {
            view->events_.clicked(view->window_);
        }
    }
};

class ComboView final : public ChildView {
public:
    using ChildView::ChildView;
    void setItems(const std::vector<std::string>& items, int selection) override {
        updating_ = true;
        GtkComboBoxText* combo = GTK_COMBO_BOX_TEXT(widget_);
        gtk_combo_box_text_remove_all(combo);
        for (const std::string& item : items) {
            gtk_combo_box_text_append_text(combo, item.c_str());
        }
        gtk_combo_box_set_active(GTK_COMBO_BOX(widget_), selection);
        updating_ = false;
    }
    static void changed(GtkComboBox* combo, gpointer self) {
        auto* view = static_cast<ComboView*>(self);
        int active = gtk_combo_box_get_active(combo);
        if (!view->updating_ && active >= 0) {
            view->events_.chose(view->window_, active);
        }
    }
};

// Also the view of pictures, whose widget is an image or a frame; setText does nothing for those.
class LabelView final : public ChildView {
public:
    using ChildView::ChildView;
    void setText(const std::string& text) override {
        if (GTK_IS_LABEL(widget_)) {
            gtk_label_set_text(GTK_LABEL(widget_), text.c_str());
        }
    }
};

std::unique_ptr<GtkView> makeControl(const ViewSpec& spec, DialogEvents& events, GtkWidget* fixed) {
    GtkWidget* widget = nullptr;
    std::unique_ptr<GtkView> view;
    switch (spec.kind) {
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton: {
        widget = gtk_button_new_with_label(spec.text.c_str());
        auto v = std::make_unique<ButtonView>(spec, events, widget, fixed);
        g_signal_connect(widget, "clicked", G_CALLBACK(ButtonView::clicked), v.get());
        if (spec.kind == ControlKind::DefaultPushButton) {
            gtk_widget_set_can_default(widget, TRUE);
        }
        view = std::move(v);
        break;
    }
    case ControlKind::CheckBox: {
        widget = gtk_check_button_new_with_label(spec.text.c_str());
        auto v = std::make_unique<ButtonView>(spec, events, widget, fixed);
        g_signal_connect(widget, "clicked", G_CALLBACK(ButtonView::clicked), v.get());
        view = std::move(v);
        break;
    }
    case ControlKind::GroupBox:
        widget = gtk_frame_new(spec.text.c_str());
        view = std::make_unique<ButtonView>(spec, events, widget, fixed);
        break;
    case ControlKind::Label:
        widget = gtk_label_new(spec.text.c_str());
        gtk_label_set_xalign(GTK_LABEL(widget), 0.0f);
        view = std::make_unique<LabelView>(spec, events, widget, fixed);
        break;
    case ControlKind::Picture: {
        GdkPixbuf* pixbuf = decodeBitmap(spec.bitmap, spec.bitmapSize);
        GtkWidget* image = pixbuf ? gtk_image_new_from_pixbuf(pixbuf) : gtk_image_new();
        if (pixbuf) {
            g_object_unref(pixbuf);
        }
        if (spec.sunken) {
            widget = gtk_frame_new(nullptr);
            gtk_frame_set_shadow_type(GTK_FRAME(widget), GTK_SHADOW_IN);
            gtk_container_add(GTK_CONTAINER(widget), image);
            gtk_widget_show(image);
        } else {
            widget = image;
        }
        view = std::make_unique<LabelView>(spec, events, widget, fixed);
        break;
    }
    case ControlKind::ComboBox: {
        widget = gtk_combo_box_text_new();
        auto v = std::make_unique<ComboView>(spec, events, widget, fixed);
        g_signal_connect(widget, "changed", G_CALLBACK(ComboView::changed), v.get());
        view = std::move(v);
        break;
    }
    case ControlKind::None:
        return nullptr;
    }
    gtk_fixed_put(GTK_FIXED(fixed), widget, spec.x, spec.y);
    gtk_widget_set_size_request(widget, spec.width, spec.height);
    gtk_widget_set_sensitive(widget, spec.enabled);
    return view;
}

std::unique_ptr<ControlView> makeTopDialog(const ViewSpec& spec, DialogEvents& events) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), spec.text.c_str());
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_NONE);
    GtkWidget* fixed = gtk_fixed_new();
    gtk_widget_set_size_request(fixed, spec.width, spec.height);
    gtk_container_add(GTK_CONTAINER(window), fixed);
    gtk_window_move(GTK_WINDOW(window), spec.x, spec.y);
    auto view = std::make_unique<TopDialogView>(spec, events, window, fixed);
    g_signal_connect(window, "delete-event", G_CALLBACK(TopDialogView::closeBox), view.get());
    g_signal_connect(window, "key-press-event", G_CALLBACK(TopDialogView::keyPress), view.get());
    return view;
}

class GtkToolkit final : public DialogToolkit {
public:
    bool start() override { return startGtk(); }

    void pump() override {
        while (gtk_events_pending()) {
            gtk_main_iteration_do(FALSE);
        }
    }

    std::unique_ptr<ControlView> createView(const ViewSpec& spec, ControlView* parent,
                                            DialogEvents& events) override {
        if (spec.topLevel) {
            return makeTopDialog(spec, events);
        }
        auto* parentView = dynamic_cast<GtkView*>(parent);
        GtkWidget* parentFixed = parentView ? parentView->container() : nullptr;
        if (!parentFixed) {
            return nullptr;
        }
        if (spec.kind == ControlKind::None) {
            GtkWidget* fixed = gtk_fixed_new();
            gtk_fixed_put(GTK_FIXED(parentFixed), fixed, spec.x, spec.y);
            gtk_widget_set_size_request(fixed, spec.width, spec.height);
            return std::make_unique<ChildView>(spec, events, fixed, parentFixed, fixed);
        }
        return makeControl(spec, events, parentFixed);
    }

    bool desktopSize(int* width, int* height) override {
        GdkDisplay* display = gdk_display_get_default();
        GdkMonitor* monitor = display ? gdk_display_get_monitor(display, 0) : nullptr;
        if (!monitor) {
            return false;
        }
        GdkRectangle r;
        gdk_monitor_get_geometry(monitor, &r);
        *width = r.width;
        *height = r.height;
        return true;
    }
};

} // namespace

std::unique_ptr<DialogToolkit> CreateNativeToolkit() {
    return std::make_unique<GtkToolkit>();
}

} // namespace kelvarn::win32

// The functions of kelvarn_web.js, for the web flavours of the platform layer.
#pragma once

#include <cstddef>

extern "C" {
// Canvases of top-level windows, found by the window's number.
void kv_canvas_create(int id, int width, int height);
void kv_canvas_destroy(int id);
void kv_canvas_show(int id, int visible);
void kv_canvas_resize(int id, int width, int height);
void kv_canvas_cursor(int visible);
void kv_canvas_fullscreen(int id);
void kv_canvas_put(int id, const void* rgba, int width, int height);
void kv_set_title(const char* text);
void kv_screen_size(int* width, int* height);
void kv_viewport_size(int* width, int* height);
void kv_message(const char* caption, const char* text, int isError);

// Dialogs and controls, found by their window handle. kind: "dialog", "page", "button",
// "check", "group", "label", "picture", "list"; flags: 1 default button, 2 sunken picture.
void kv_dom_create(int handle, int parent, const char* kind, const char* text, int x, int y,
                   int width, int height, int flags);
void kv_dom_destroy(int handle);
void kv_dom_show(int handle, int visible);
void kv_dom_text(int handle, const char* text);
void kv_dom_bounds(int handle, int x, int y, int width, int height);
void kv_dom_enabled(int handle, int enabled);
void kv_dom_items(int handle, const char* joined, int selection);
void kv_dom_check(int handle, int checked);
void kv_dom_picture(int handle, const void* bmp, size_t size);

// Music through Web Audio, by stream number.
int kv_audio_available();
int kv_audio_running();
int kv_audio_decode(int id, const void* bytes, size_t size, const char* name);
void kv_audio_play(int id);
void kv_audio_stop(int id);
void kv_audio_close(int id);
void kv_audio_gain(int id, float gain);
int kv_audio_playing(int id);
}

#include "gui/backend/gtk/input_method.h"

#include <string>

#include "gui/backend/gtk/gtk_library.h"
#include "gui/backend/gtk/services.h"
#include "runtime/datatypes/char.h"
#include "runtime/datatypes/string.h"
#include "runtime/symbol.h"
#include "runtime/utf8.h"

namespace vyn::gtk_input_method {

using backend::View;
using gtk_library::lib;

namespace {

constexpr const char* CONTEXT = "vyn-input-method";

// The face the input method writes to: the one the last key was for.
int32_t target_slot = -1;
// While a key is being filtered, what the input method commits waits
// here: plain typing is let through as the key itself instead.
bool filtering = false;
std::string committed;
bool composing = false;

GtkIMContext* context_of(GtkWidget* window) {
	return static_cast<GtkIMContext*>(g_object_get_data(reinterpret_cast<GObject*>(window), CONTEXT));
}

// A window takes the keys of the faces it draws when no control has the
// focus (the console's window passes them on to the console).
bool writes_text(const View& v) {
	return v.type && (symbol::same_name(v.type, symbol::make("rich-text")) ||
		symbol::same_name(v.type, symbol::make("base")) || symbol::same_name(v.type, symbol::make("window")));
}

void send_text(const std::string& text) {
	View* v = views::of_slot(target_slot);
	const uint32_t key = gtk_backend::event_code("key");
	for (size_t i = 0; i < text.size() && v;) {
		uint32_t n = uint32_t(text.size() - i);
		int32_t cp = unicode::decode_utf8_checked(reinterpret_cast<const uint8_t*>(text.data() + i), &n);
		if (cp < 0 || n == 0) break;
		i += n;
		Cell c;
		char_::make_at(&c, uint32_t(cp));
		gtk_backend::send_event(key, *v, 0, nullptr, &c);
		v = views::of_slot(target_slot);  // a handler may have closed it
	}
}

void on_commit(GtkIMContext*, const gchar* text, gpointer) {
	if (filtering) committed += text;
	else send_text(text);
}

void on_preedit_changed(GtkIMContext* im, gpointer) {
	gchar* text = nullptr;
	lib.gtk_im_context_get_preedit_string(im, &text, nullptr, nullptr);
	std::string shown = text ? text : "";
	g_free(text);
	// Only a composition that is open, or opens, is news.
	if (shown.empty() && !composing) return;
	composing = !shown.empty();
	View* v = views::of_slot(target_slot);
	if (!v) return;
	Cell picked;
	string::load_at(&picked, shown);
	gtk_backend::send_event(gtk_backend::event_code("ime"), *v, 0, nullptr, nullptr, &picked);
}

}  // namespace

void attach(GtkWidget* window) {
	GtkIMContext* im = lib.gtk_im_multicontext_new();
	g_object_set_data_full(reinterpret_cast<GObject*>(window), CONTEXT, im, g_object_unref);
	gtk_backend::connect_signal(im, "commit", G_CALLBACK(on_commit));
	gtk_backend::connect_signal(im, "preedit-changed", G_CALLBACK(on_preedit_changed));
}

void focus(GtkWidget* window, bool in) {
	GtkIMContext* im = context_of(window);
	if (!im) return;
	if (in) lib.gtk_im_context_focus_in(im);
	else lib.gtk_im_context_focus_out(im);
}

bool filter(GtkWidget* window, const View& target, GdkEventKey* e) {
	GtkIMContext* im = context_of(window);
	if (!im || !writes_text(target)) return false;
	lib.gtk_im_context_set_client_window(im, lib.gtk_widget_get_window(window));
	target_slot = target.slot;
	bool was_composing = composing;
	filtering = true;
	committed.clear();
	bool taken = lib.gtk_im_context_filter_keypress(im, e);
	filtering = false;
	std::string text = std::move(committed);
	committed.clear();
	if (!taken) return false;
	// The key's own character handed straight back: plain typing.
	if (!was_composing && !composing && e->type == GDK_KEY_PRESS) {
		uint32_t own = lib.gdk_keyval_to_unicode(e->keyval);
		uint8_t bytes[4];
		std::string own_text(reinterpret_cast<char*>(bytes), own ? unicode::encode_utf8(own, bytes) : 0);
		if (text == own_text) return false;
	}
	if (!text.empty()) send_text(text);
	return true;
}

}  // namespace vyn::gtk_input_method

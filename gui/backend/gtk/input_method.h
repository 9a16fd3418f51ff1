// The input method of a window (GTK's own, or the one the desktop sets)
// for the faces that write text themselves: rich-text and base faces, and
// the window that takes their keys (the console's). Native text controls
// have their own.
//
// A key press goes to the input method first. Plain typing, which it
// hands straight back as the key's own character, goes on as key-down and
// key; a key it keeps for a composition makes no event; the composition
// shown meanwhile arrives as `ime` events (picked: its text, empty when it
// ends) and the text it commits as one `key` event a character.
#pragma once

#include <gtk/gtk.h>

#include "gui/backend/views.h"

namespace vyn::gtk_input_method {

// Gives the window an input method.
void attach(GtkWidget* window);
// The window gained or lost the focus.
void focus(GtkWidget* window, bool in);
// Offers the key event about the face to the window's input method; true
// when the input method took it (no key event follows).
bool filter(GtkWidget* window, const backend::View& target, GdkEventKey* e);

}  // namespace vyn::gtk_input_method

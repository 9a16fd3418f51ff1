// Faces and screens read back as pixels: a widget drawn afresh into an
// image at the display's scale, a part of the screen copied from the root
// window.
#pragma once

#include <gtk/gtk.h>

#include "gui/backend/backend.h"

namespace vyn::gtk_capture {

// The widget (a toplevel: its whole client area) as it draws itself.
bool widget(GtkWidget* w, backend::Pixels* out);
// The screen's rectangle, in logical units of `scale` device pixels.
bool screen(double x, double y, double w, double h, double scale, backend::Pixels* out);

}  // namespace vyn::gtk_capture

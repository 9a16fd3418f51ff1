#include "gui/backend/gtk/capture.h"

#include <algorithm>
#include <cmath>

#include "gui/backend/gtk/gtk_library.h"
#include "gui/draw/image_surface.h"

namespace vyn::gtk_capture {

using gtk_library::lib;

namespace {

// A device-pixel surface for a w x h logical rectangle, or null.
cairo_surface_t* new_surface(int w, int h, int scale) {
	if (w <= 0 || h <= 0 || int64_t(w) * scale > image_surface::MAX_SIDE ||
		int64_t(h) * scale > image_surface::MAX_SIDE)
		return nullptr;
	cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w * scale, h * scale);
	if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
		cairo_surface_destroy(s);
		return nullptr;
	}
	cairo_surface_set_device_scale(s, scale, scale);
	return s;
}

void take(cairo_surface_t* s, backend::Pixels* out) {
	cairo_surface_flush(s);
	out->width = uint32_t(cairo_image_surface_get_width(s));
	out->height = uint32_t(cairo_image_surface_get_height(s));
	out->argb.resize(size_t(out->width) * out->height);
	const unsigned char* data = cairo_image_surface_get_data(s);
	int stride = cairo_image_surface_get_stride(s);
	for (uint32_t y = 0; y < out->height; y++)
		image_surface::unpremultiply(reinterpret_cast<const uint32_t*>(data + size_t(y) * stride),
			out->argb.data() + size_t(y) * out->width, out->width);
	cairo_surface_destroy(s);
}

}  // namespace

bool widget(GtkWidget* w, backend::Pixels* out) {
	// The whole window is drawn, the way it paints itself on the display
	// (into a surface of the display's, so every pixel comes out as the
	// screen shows it), and the widget's rectangle is taken from it: a
	// control shows over its parent's background.
	GtkWidget* top = lib.gtk_widget_get_toplevel(w);
	GdkWindow* gw = lib.gtk_widget_get_window(top);
	if (!gw || !lib.gtk_widget_get_visible(w) || !lib.gtk_widget_is_toplevel(top)) return false;
	int x = 0, y = 0, width = lib.gdk_window_get_width(gw), height = lib.gdk_window_get_height(gw);
	if (w != top) {
		GtkAllocation a;
		lib.gtk_widget_get_allocation(w, &a);
		if (!lib.gtk_widget_translate_coordinates(w, top, 0, 0, &x, &y)) return false;
		width = a.width;
		height = a.height;
	}
	cairo_surface_t* s = new_surface(width, height, std::max(1, lib.gtk_widget_get_scale_factor(w)));
	if (!s) return false;
	cairo_surface_t* drawn = lib.gdk_window_create_similar_surface(gw, CAIRO_CONTENT_COLOR,
		lib.gdk_window_get_width(gw), lib.gdk_window_get_height(gw));
	cairo_t* cr = cairo_create(drawn);
	lib.gtk_widget_draw(top, cr);
	cairo_destroy(cr);
	cr = cairo_create(s);
	cairo_set_source_surface(cr, drawn, -x, -y);
	cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
	cairo_paint(cr);
	cairo_destroy(cr);
	cairo_surface_destroy(drawn);
	take(s, out);
	return true;
}

bool screen(double x, double y, double w, double h, double scale, backend::Pixels* out) {
	GdkWindow* root = lib.gdk_get_default_root_window();
	int factor = std::max(1, int(std::lround(scale)));
	cairo_surface_t* s = root ? new_surface(int(std::lround(w)), int(std::lround(h)), factor) : nullptr;
	if (!s) return false;
	cairo_t* cr = cairo_create(s);
	lib.gdk_cairo_set_source_window(cr, root, -x, -y);
	cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
	cairo_paint(cr);
	cairo_destroy(cr);
	take(s, out);
	return true;
}

}  // namespace vyn::gtk_capture

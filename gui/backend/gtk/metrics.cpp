#include "gui/backend/gtk/metrics.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "gui/backend/gtk/gtk_library.h"

namespace vyn::gtk_metrics {

using gtk_library::lib;

namespace {

// Room between a group box's frame and its faces.
constexpr int32_t GROUP_SPACING = 2;

// A label that no window holds: its Pango context is the screen's, with
// its resolution and font options, as every shown label's.
GtkWidget* measurer() {
	static GtkWidget* label = [] {
		GtkWidget* l = lib.gtk_label_new("");
		g_object_ref_sink(l);
		return l;
	}();
	return label;
}

int natural_width(GtkWidget* w) {
	int minimum = 0, natural = 0;
	lib.gtk_widget_get_preferred_width(w, &minimum, &natural);
	return std::max(minimum, natural);
}

int natural_height(GtkWidget* w) {
	int minimum = 0, natural = 0;
	lib.gtk_widget_get_preferred_height(w, &minimum, &natural);
	return std::max(minimum, natural);
}

// The indicator's room: the whole control less its caption.
backend::Paddings toggle(const char* type, GtkWidget* button) {
	g_object_ref_sink(button);
	// A hidden widget asks for no room at all.
	lib.gtk_widget_show(button);
	GtkWidget* caption = lib.gtk_bin_get_child(reinterpret_cast<GtkBin*>(button));
	backend::Paddings p{type};
	p.left = std::max(0, natural_width(button) - natural_width(caption));
	int extra = std::max(0, natural_height(button) - natural_height(caption));
	p.top = extra / 2;
	p.bottom = extra - p.top;
	g_object_unref(button);
	return p;
}

// The frame's border and caption around a child of a known size.
backend::Paddings group_box() {
	constexpr int SIDE = 100;
	GtkWidget* frame = lib.gtk_frame_new("X");
	g_object_ref_sink(frame);
	GtkWidget* child = lib.gtk_fixed_new();
	lib.gtk_widget_set_size_request(child, SIDE, SIDE);
	lib.gtk_container_add(reinterpret_cast<GtkContainer*>(frame), child);
	lib.gtk_widget_show(child);
	lib.gtk_widget_show(frame);
	int across = std::max(0, natural_width(frame) - SIDE), down = std::max(0, natural_height(frame) - SIDE);
	g_object_unref(frame);
	backend::Paddings p{"group-box"};
	p.left = across / 2 + GROUP_SPACING;
	p.right = across - across / 2 + GROUP_SPACING;
	// The caption sits on the top edge; the bottom edge is as thick as a side.
	p.bottom = across / 2 + GROUP_SPACING;
	p.top = std::max(0, down - across / 2) + GROUP_SPACING;
	return p;
}

}  // namespace

int32_t caption_room() {
	// A caption as wide as the frame asks for, beside an empty child.
	GtkWidget* frame = lib.gtk_frame_new("X");
	g_object_ref_sink(frame);
	lib.gtk_widget_show(frame);
	GtkWidget* label = lib.gtk_frame_get_label_widget(reinterpret_cast<GtkFrame*>(frame));
	int room = std::max(0, natural_width(frame) - natural_width(label));
	g_object_unref(frame);
	return room;
}

void use_font(const backend::Font& font) {
	std::string name = font.family + " " + std::to_string(int(std::lround(font.size)));
	g_object_set(lib.gtk_settings_get_default(), "gtk-font-name", name.c_str(), nullptr);
}

void text_size(const backend::Font& font, std::string_view utf8, double* width, double* height) {
	std::string text(utf8);
	PangoLayout* layout = lib.gtk_widget_create_pango_layout(measurer(), text.c_str());
	PangoFontDescription* desc = pango_font_description_new();
	pango_font_description_set_family(desc, font.family.c_str());
	pango_font_description_set_size(desc, int(std::lround(font.size * PANGO_SCALE)));
	if (font.bold) pango_font_description_set_weight(desc, PANGO_WEIGHT_BOLD);
	if (font.italic) pango_font_description_set_style(desc, PANGO_STYLE_ITALIC);
	pango_layout_set_font_description(layout, desc);
	pango_font_description_free(desc);
	// A label asks for its logical extents, whole pixels rounded up.
	PangoRectangle logical;
	pango_layout_get_extents(layout, nullptr, &logical);
	*width = std::ceil(double(logical.width) / PANGO_SCALE);
	*height = std::ceil(double(logical.height) / PANGO_SCALE);
	g_object_unref(layout);
}

std::vector<backend::Paddings> paddings() {
	return {toggle("check", lib.gtk_check_button_new_with_label("X")),
		toggle("radio", lib.gtk_radio_button_new_with_label_from_widget(nullptr, "X")), group_box()};
}

}  // namespace vyn::gtk_metrics

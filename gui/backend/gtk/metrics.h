// What the GTK theme and the fonts make of the faces' captions: the font
// the controls write in, text measured as a label lays it out, and the room
// a check box's or radio button's indicator and a group box's frame take
// around the caption.
#pragma once

#include <gtk/gtk.h>

#include <string_view>

#include "gui/backend/backend.h"

namespace vyn::gtk_metrics {

// The controls write in this font unless a face's font! says otherwise.
void use_font(const backend::Font& font);
// The text's size as a GTK label shows it in the font (logical pixels).
void text_size(const backend::Font& font, std::string_view utf8, double* width, double* height);
// The room around the caption of a check box, a radio button and a group
// box, as the theme draws them.
std::vector<backend::Paddings> paddings();
// The width a group box's frame adds to its caption's.
int32_t caption_room();

}  // namespace vyn::gtk_metrics

// Touch gestures of a window: two fingers that pinch, turn or move
// together, tap at once, or one that holds while another taps. Each
// becomes the event real input of that kind gets (`zoom`, `rotate`, `pan`,
// `two-tap`, `press-tap`) about the window's child face under the
// gesture's point, else the window.
//
// A two-finger gesture is a zoom, a turn or a move, whichever its fingers
// first do past a small threshold; it stays that until they lift. `picked`:
// a zoom's ratio to the previous zoom of the gesture (none for its first);
// a turn's angle since the gesture began, in whole degrees (clockwise as
// the screen shows it); for the others the distance between the two
// fingers in pixels. The start and end of a gesture make no event.
#pragma once

#include <gtk/gtk.h>

namespace vyn::gtk_gestures {

// Gives the window its gestures; they go with the window.
void attach(GtkWidget* window);

}  // namespace vyn::gtk_gestures

#include "gui/backend/gtk/gestures.h"

#include <cmath>
#include <utility>

#include "gui/backend/gtk/gtk_library.h"
#include "gui/backend/gtk/services.h"
#include "runtime/datatypes/percent.h"

namespace vyn::gtk_gestures {

using gtk_library::lib;

namespace {

// How far two fingers go before their gesture is a zoom, a turn or a move.
constexpr double ZOOM_FROM = 0.05;                // of the starting distance
constexpr double TURN_FROM = 5.0 * M_PI / 180.0;  // radians
constexpr double MOVE_FROM = 8.0;                 // pixels
// A tap lifts within this time; a press holds at least this long before
// the second finger comes (milliseconds).
constexpr guint32 TAP_WITHIN = 500;
constexpr guint32 PRESS_FROM = 300;

enum Kind { UNDECIDED, ZOOM, TURN, MOVE };

struct Touch {
	GdkEventSequence* sequence = nullptr;
	double x = 0, y = 0;  // on the screen
	guint32 time = 0;     // when it came down
};

struct Gestures {
	GtkWidget* window = nullptr;
	GtkGesture* zoom = nullptr;
	GtkGesture* rotate = nullptr;
	bool active = false;
	Kind kind = UNDECIDED;
	double last_scale = 0;  // 0: forgotten (a gesture began or ended)
	double start_x = 0, start_y = 0;  // the centre when the gesture began, on the screen
	Touch first, second;              // in the order the fingers came down
};

void release(gpointer data) {
	auto* g = static_cast<Gestures*>(data);
	g_object_unref(g->zoom);
	g_object_unref(g->rotate);
	delete g;
}

void send(Gestures* g, const char* type, double x, double y, const Cell* picked) {
	Cell offset;
	if (backend::View* v = gtk_backend::face_at(g->window, x, y, &offset))
		gtk_backend::send_event(gtk_backend::event_code(type), *v, 0, &offset, nullptr, picked);
}

void send_distance(Gestures* g, const char* type, double x, double y, double distance) {
	Cell picked;
	cell::make_integer(&picked, int32_t(std::lround(distance)));
	send(g, type, x, y, &picked);
}

double distance(const Touch& a, const Touch& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Where the gesture's two fingers are now.
bool touches(GtkGesture* gesture, Touch* first, Touch* second) {
	GList* sequences = lib.gtk_gesture_get_sequences(gesture);
	Touch found[2];
	int n = 0;
	for (GList* l = sequences; l && n < 2; l = l->next) {
		auto* s = static_cast<GdkEventSequence*>(l->data);
		const GdkEvent* e = lib.gtk_gesture_get_last_event(gesture, s);
		if (!e || !lib.gdk_event_get_root_coords(e, &found[n].x, &found[n].y)) continue;
		found[n].sequence = s;
		n++;
	}
	g_list_free(sequences);
	if (n < 2) return false;
	*first = found[0];
	*second = found[1];
	return true;
}

// The two fingers when the second came down: their times tell which came first.
void fingers_down(Gestures* g, GtkGesture* gesture) {
	if (!touches(gesture, &g->first, &g->second)) return;
	g->first.time = lib.gdk_event_get_time(lib.gtk_gesture_get_last_event(gesture, g->first.sequence));
	g->second.time = lib.gdk_event_get_time(lib.gtk_gesture_get_last_event(gesture, g->second.sequence));
	if (g->first.time > g->second.time) std::swap(g->first, g->second);
	g->active = true;
}

void centre(const Touch& a, const Touch& b, double* x, double* y) {
	*x = (a.x + b.x) / 2;
	*y = (a.y + b.y) / 2;
}

// The first move past its threshold decides what the gesture is.
bool is(Gestures* g, Kind kind, bool past) {
	if (g->active && g->kind == UNDECIDED && past) g->kind = kind;
	return g->active && g->kind == kind;
}

void on_begin(GtkGesture* gesture, GdkEventSequence*, gpointer data) {
	auto* g = static_cast<Gestures*>(data);
	g->active = false;
	g->kind = UNDECIDED;
	g->last_scale = 0;
	fingers_down(g, gesture);
	centre(g->first, g->second, &g->start_x, &g->start_y);
}

// Sends the event at the centre of the gesture's fingers now.
void send_at_centre(Gestures* g, GtkGesture* gesture, const char* type, const Cell* picked) {
	Touch a, b;
	double x = g->start_x, y = g->start_y;
	if (touches(gesture, &a, &b)) centre(a, b, &x, &y);
	send(g, type, x, y, picked);
}

void on_scale(GtkGestureZoom*, gdouble scale, gpointer data) {
	auto* g = static_cast<Gestures*>(data);
	if (!is(g, ZOOM, std::fabs(scale - 1.0) >= ZOOM_FROM)) return;
	Cell picked;
	if (g->last_scale > 0) percent::make_at(&picked, scale / g->last_scale);
	else cell::make_none(&picked);
	g->last_scale = scale;
	send_at_centre(g, g->zoom, "zoom", &picked);
}

void on_angle(GtkGestureRotate*, gdouble, gdouble delta, gpointer data) {
	auto* g = static_cast<Gestures*>(data);
	// A turn of a little less than a whole one is a small turn back.
	delta = std::remainder(delta, 2 * M_PI);
	if (!is(g, TURN, std::fabs(delta) >= TURN_FROM)) return;
	Cell picked;
	cell::make_integer(&picked, int32_t(std::lround(delta * 180.0 / M_PI)));
	send_at_centre(g, g->rotate, "rotate", &picked);
}

void on_update(GtkGesture* gesture, GdkEventSequence*, gpointer data) {
	auto* g = static_cast<Gestures*>(data);
	Touch a, b;
	double x = 0, y = 0;
	if (!touches(gesture, &a, &b)) return;
	centre(a, b, &x, &y);
	if (is(g, MOVE, std::hypot(x - g->start_x, y - g->start_y) >= MOVE_FROM)) send_distance(g, "pan", x, y, distance(a, b));
}

void on_cancel(GtkGesture*, GdkEventSequence*, gpointer data) { static_cast<Gestures*>(data)->active = false; }

// A finger lifts: two that came down together and lift soon are a tap;
// one that came down on a held finger and lifts soon is a press and tap.
void on_end(GtkGesture*, GdkEventSequence* sequence, gpointer data) {
	auto* g = static_cast<Gestures*>(data);
	bool undecided = g->active && g->kind == UNDECIDED;
	g->active = false;
	g->last_scale = 0;
	if (!undecided) return;
	guint32 now = lib.gtk_get_current_event_time();
	guint32 held = g->second.time - g->first.time;
	if (held >= PRESS_FROM) {
		if (sequence == g->second.sequence && now - g->second.time <= TAP_WITHIN)
			send_distance(g, "press-tap", g->first.x, g->first.y, distance(g->first, g->second));
	} else if (now - g->first.time <= TAP_WITHIN) {
		send_distance(g, "two-tap", g->start_x, g->start_y, distance(g->first, g->second));
	}
}

// Ahead of the faces' own handling: a control under the fingers must not
// keep the gesture from the window.
GtkGesture* first_in_line(GtkGesture* gesture) {
	lib.gtk_event_controller_set_propagation_phase(reinterpret_cast<GtkEventController*>(gesture), GTK_PHASE_CAPTURE);
	return gesture;
}

}  // namespace

void attach(GtkWidget* window) {
	auto* g = new Gestures;
	g->window = window;
	g->zoom = first_in_line(lib.gtk_gesture_zoom_new(window));
	g->rotate = first_in_line(lib.gtk_gesture_rotate_new(window));
	lib.gtk_widget_add_events(window, GDK_TOUCH_MASK);
	gtk_backend::connect_signal(g->zoom, "begin", G_CALLBACK(on_begin), g);
	gtk_backend::connect_signal(g->zoom, "update", G_CALLBACK(on_update), g);
	gtk_backend::connect_signal(g->zoom, "cancel", G_CALLBACK(on_cancel), g);
	gtk_backend::connect_signal(g->zoom, "end", G_CALLBACK(on_end), g);
	gtk_backend::connect_signal(g->zoom, "scale-changed", G_CALLBACK(on_scale), g);
	gtk_backend::connect_signal(g->rotate, "angle-changed", G_CALLBACK(on_angle), g);
	g_object_set_data_full(reinterpret_cast<GObject*>(window), "vyn-gestures", g, release);
}

}  // namespace vyn::gtk_gestures

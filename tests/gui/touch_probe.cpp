// Touches for the gesture test on a display without a touch device: loaded
// into vyn with LD_PRELOAD, it puts GDK touch events in GDK's queue, where
// the X server's touches would arrive. Each line written to the FIFO named
// by VYN_TOUCH_FIFO plays one two-finger gesture around the pointer:
// zoom, rotate, pan, two-tap or press-tap.
#include <gtk/gtk.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

int fifo = -1;
std::string pending;
guint32 now = 1000;  // the events' times, in milliseconds
int sequences = 0;

struct Finger {
	GdkEventSequence* sequence;
	double x, y;  // from the gesture's centre
};

struct Place {
	GdkWindow* window = nullptr;
	int x = 0, y = 0;          // the centre in the window
	int root_x = 0, root_y = 0;
};

void put(GdkEventType type, const Place& at, const Finger& f, guint32 after) {
	now += after;
	GdkEvent* e = gdk_event_new(type);
	e->touch.window = static_cast<GdkWindow*>(g_object_ref(at.window));
	e->touch.time = now;
	e->touch.x = at.x + f.x;
	e->touch.y = at.y + f.y;
	e->touch.x_root = at.root_x + f.x;
	e->touch.y_root = at.root_y + f.y;
	e->touch.sequence = f.sequence;
	GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
	gdk_event_set_device(e, pointer);
	gdk_event_set_source_device(e, pointer);
	gdk_event_put(e);
	gdk_event_free(e);
}

Finger finger(double x, double y) {
	return {reinterpret_cast<GdkEventSequence*>(static_cast<intptr_t>(++sequences)), x, y};
}

void both_down(const Place& at, const Finger& a, const Finger& b) {
	put(GDK_TOUCH_BEGIN, at, a, 10);
	put(GDK_TOUCH_BEGIN, at, b, 10);
}

void both_up(const Place& at, const Finger& a, const Finger& b) {
	put(GDK_TOUCH_END, at, b, 20);
	put(GDK_TOUCH_END, at, a, 10);
}

void play(const std::string& gesture, const Place& at) {
	if (gesture == "zoom") {
		// B moves out: the fingers 100, 110, 121, then 133.1 apart.
		Finger a = finger(-50, 0), b = finger(50, 0);
		both_down(at, a, b);
		for (double d : {110.0, 121.0, 133.1}) {
			b.x = a.x + d;
			put(GDK_TOUCH_UPDATE, at, b, 20);
		}
		both_up(at, a, b);
	} else if (gesture == "rotate") {
		// Both turn around the centre, 12 degrees a step, one after the other.
		Finger a = finger(-50, 0), b = finger(50, 0);
		both_down(at, a, b);
		for (int step = 1; step <= 3; step++) {
			double t = step * 12.0 * M_PI / 180.0;
			a.x = -50 * std::cos(t);
			a.y = -50 * std::sin(t);
			put(GDK_TOUCH_UPDATE, at, a, 20);
			b.x = 50 * std::cos(t);
			b.y = 50 * std::sin(t);
			put(GDK_TOUCH_UPDATE, at, b, 20);
		}
		both_up(at, a, b);
	} else if (gesture == "pan") {
		// Both move right, 2 pixels a finger at a time.
		Finger a = finger(-30, 0), b = finger(30, 0);
		both_down(at, a, b);
		for (int step = 0; step < 6; step++) {
			a.x += 2;
			put(GDK_TOUCH_UPDATE, at, a, 20);
			b.x += 2;
			put(GDK_TOUCH_UPDATE, at, b, 20);
		}
		both_up(at, a, b);
	} else if (gesture == "two-tap") {
		Finger a = finger(-30, 0), b = finger(30, 0);
		both_down(at, a, b);
		put(GDK_TOUCH_END, at, a, 80);
		put(GDK_TOUCH_END, at, b, 10);
	} else if (gesture == "press-tap") {
		// A holds at the centre; B taps 40 pixels right of it.
		Finger a = finger(0, 0), b = finger(40, 0);
		put(GDK_TOUCH_BEGIN, at, a, 10);
		put(GDK_TOUCH_BEGIN, at, b, 400);
		put(GDK_TOUCH_END, at, b, 100);
		put(GDK_TOUCH_END, at, a, 200);
	}
}

gboolean poll_fifo(gpointer) {
	if (!gdk_display_get_default()) return G_SOURCE_CONTINUE;
	char buffer[256];
	ssize_t n;
	while ((n = read(fifo, buffer, sizeof buffer)) > 0) pending.append(buffer, size_t(n));
	size_t end;
	while ((end = pending.find('\n')) != std::string::npos) {
		std::string gesture = pending.substr(0, end);
		pending.erase(0, end + 1);
		GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
		Place at;
		at.window = gdk_device_get_window_at_position(pointer, &at.x, &at.y);
		gdk_device_get_position(pointer, nullptr, &at.root_x, &at.root_y);
		if (at.window) play(gesture, at);
	}
	return G_SOURCE_CONTINUE;
}

__attribute__((constructor)) void start() {
	const char* path = std::getenv("VYN_TOUCH_FIFO");
	if (!path || (fifo = open(path, O_RDONLY | O_NONBLOCK)) < 0) return;
	g_timeout_add(50, poll_fifo, nullptr);
}

}  // namespace

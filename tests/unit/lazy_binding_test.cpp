#include <cairo.h>
#include <dlfcn.h>
#include <glib-object.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

namespace {

bool library_loaded(const char* soname) {
	void* handle = dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
	if (handle) dlclose(handle);
	return handle != nullptr;
}

// ctest runs each test in a process of its own: nothing has called libjpeg
// before, unless the whole binary runs in one process.
TEST(LazyBinding, ALibraryLoadsAtTheFirstCallOfOneOfItsFunctions) {
	if (library_loaded("libjpeg.so.62")) GTEST_SKIP() << "an earlier test in this process used libjpeg";
	jpeg_error_mgr errors{};
	EXPECT_EQ(jpeg_std_error(&errors), &errors);
	EXPECT_NE(errors.error_exit, nullptr);
	EXPECT_TRUE(library_loaded("libjpeg.so.62"));
	EXPECT_EQ(jpeg_std_error(&errors), &errors);  // bound: straight through
}

// The first call of a function goes through the binder: floating-point
// arguments in vector registers, an argument on the stack (the seventh) and
// a variadic call must all reach the function as the caller passed them.
TEST(LazyBinding, EveryKindOfArgumentPassesTheFirstCall) {
	cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
	cairo_t* cr = cairo_create(surface);
	cairo_set_source_rgba(cr, 0.0, 1.0, 0.0, 1.0);
	cairo_paint(cr);
	cairo_set_source_rgba(cr, 0.0, 0.0, 1.0, 1.0);
	cairo_rectangle(cr, 2.0, 0.0, 2.0, 4.0);
	cairo_fill(cr);
	cairo_surface_flush(surface);
	const unsigned char* data = cairo_image_surface_get_data(surface);
	int stride = cairo_image_surface_get_stride(surface);
	EXPECT_EQ(*reinterpret_cast<const uint32_t*>(data), 0xFF00FF00u);
	EXPECT_EQ(*reinterpret_cast<const uint32_t*>(data + stride + 12), 0xFF0000FFu);
	cairo_destroy(cr);
	cairo_surface_destroy(surface);

	GType type = g_type_register_static_simple(G_TYPE_OBJECT, "VynLazyBindingProbe", sizeof(GObjectClass),
		nullptr, sizeof(GObject), nullptr, GTypeFlags(0));
	ASSERT_NE(type, GType(0));
	EXPECT_TRUE(g_type_is_a(type, G_TYPE_OBJECT));
	GObject* object = static_cast<GObject*>(g_object_new(type, nullptr));
	ASSERT_NE(object, nullptr);
	g_object_set_data(object, "probe", object);
	EXPECT_EQ(g_object_get_data(object, "probe"), object);
	g_object_unref(object);
}

}  // namespace

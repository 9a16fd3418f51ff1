// The binding of the functions runtime/lazy_binding.S defines: the library
// opened once, the function looked up in it, its entry's target set.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <mutex>

#include "runtime/lazy_binding.h"

namespace vyn::lazy_binding {

namespace {

#define VYN_LAZY_SONAME(id, soname) soname,
constexpr const char* SONAMES[] = {VYN_LAZY_LIBRARIES(VYN_LAZY_SONAME)};
#undef VYN_LAZY_SONAME
constexpr size_t LIBRARY_COUNT = sizeof SONAMES / sizeof SONAMES[0];

void* handles[LIBRARY_COUNT];
std::mutex opening;

// A missing library or function is a broken installation, as when the
// system's loader cannot start a program: nothing can go on without it.
[[noreturn]] void cannot_bind(const char* what) {
	const char* why = dlerror();
	std::fprintf(stderr, "vyn: cannot load %s: %s\n", what, why ? why : "not found");
	std::fflush(stderr);
	_exit(127);
}

void* library(uint64_t id) {
	std::lock_guard<std::mutex> lock(opening);
	if (id >= LIBRARY_COUNT) cannot_bind("an unknown library");
	if (!handles[id]) {
		handles[id] = dlopen(SONAMES[id], RTLD_NOW | RTLD_GLOBAL);
		if (!handles[id]) cannot_bind(SONAMES[id]);
	}
	return handles[id];
}

}  // namespace

void load(uint64_t id) { library(id); }

// The layout of an entry in lazy_binding.S.
struct LazyEntry {
	void* target;
	const char* name;
	uint64_t library;
};

}  // namespace vyn::lazy_binding

// Binds an entry at the first call of its function, and answers the function.
// Two threads may bind one entry at once: both store the same address.
extern "C" void* vyn_lazy_bind(vyn::lazy_binding::LazyEntry* entry) {
	void* handle = vyn::lazy_binding::library(entry->library);
	void* function = dlsym(handle, entry->name);
	if (!function) vyn::lazy_binding::cannot_bind(entry->name);
	__atomic_store_n(&entry->target, function, __ATOMIC_RELEASE);
	return function;
}

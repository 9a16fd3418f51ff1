// Libraries bound at the first call of one of their functions (the list:
// runtime/lazy_functions.h). Each is loaded into the global scope, as a
// library the executable linked would be.
#pragma once

#include <cstdint>

#include "runtime/lazy_functions.h"

namespace vyn::lazy_binding {

// Loads a library of VYN_LAZY_LIBRARIES (a VYN_LAZY_ number) now. GTK finds
// the types of its dialogs by their names in the global scope: Pango's must
// be there before the first dialog, whatever has been called by then.
void load(uint64_t library);

}  // namespace vyn::lazy_binding

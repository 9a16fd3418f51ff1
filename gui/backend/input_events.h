// How input becomes an event: the parts of an event that the window
// system's input and a script's send-event make alike, so that an actor
// cannot tell a sent key or click from a real one.
#pragma once

#include <cstdint>

#include "runtime/cell.h"

namespace vyn::input_events {

// The key of a key-down or key-up for the character its key types: the
// key's own character, a letter in upper case.
uint32_t key_of_char(uint32_t c);

// The flags of a pointer event of the type code: the button that it
// presses is held, the one that it releases no longer is.
uint32_t pointer_flags(uint32_t code, uint32_t flags);

// A pointer position as events carry it: a point2D! (a pair! becomes one;
// anything else is left as it is).
void pointer_offset(Cell* offset);

// Dispatches a script-made event (event.h) as the window system's input
// of the same kind would be: keys and pointer events are translated, any
// other event goes as it was made. `out` takes awake's answer.
bool send_made(const Cell* event, Cell* out);

}  // namespace vyn::input_events

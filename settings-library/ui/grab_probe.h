// Whether another program on the X display holds a chord. X tells no client who holds a key
// grab, but it refuses a second one: the probe takes the same passive grabs on the root that
// the program's hot-key registration takes (the chord with its Caps Lock and Num Lock
// variants) on a connection of its own, and lets them go at once. A refusal means another
// client has the chord. The recorder asks only while `recordingHotkey` is set, when the
// program has let go of its own hot keys, so the program never counts as that other client.
#pragma once

#include <cstdint>

#include "ui/keyboard_layout.h"

namespace mirvex::lib {

// False without a display, or for a code the layout has no key for (nothing to collide with).
bool grabbed_elsewhere(const KeyboardLayout& layout, uint32_t code, uint32_t mods);

}  // namespace mirvex::lib

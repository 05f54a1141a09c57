// The two appearances the settings screens are drawn in: light and dark palettes of the
// Fusion style, which draws the same on every desktop (screenshots compare across machines).
#pragma once

#include <QPalette>
#include <QString>

namespace mirvex::lib {

struct Appearance {
  QString name;  // "light" or "dark": the screenshot files' suffix
  QPalette palette;
};

Appearance light_appearance();
Appearance dark_appearance();

}  // namespace mirvex::lib

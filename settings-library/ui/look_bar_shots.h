// The look editor's bar as PNG files, for looking at it: alone and with each of its pop-ups
// open under its button, light and dark, drawn off screen over a plain backdrop.
#pragma once

#include <QString>

class QStyle;

namespace mirvex::lib {

// Writes "look-bar-<name>-<appearance>.png" (name: "closed", then each pop-up: "panel",
// "content", "preview", "windows") into `dir`, editing the first shortcut's look, in `style`
// when given. Prints "wrote <file>" or "FAILED <file>" per file; returns the number of failures.
int shoot_look_bar(const QString& dir, QStyle* style);

}  // namespace mirvex::lib

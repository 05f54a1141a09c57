// The settings screens as PNG files, for looking at them: every pane, light and dark.
#pragma once

#include <QString>

namespace mirvex::lib {

// Writes "<pane>-<appearance>.png" for each pane in sidebar order and each appearance (light,
// then dark) into `dir`, which must exist. Prints "wrote <file>" or "FAILED <file>" per file.
// Returns the number of files that could not be written.
int shoot(const QString& dir);

}  // namespace mirvex::lib

// Screenshots of the panel with fixed demonstration data, for documentation and visual
// checks; no real windows are needed. Each file written is reported on standard output.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "app/panel.h"

class QWidget;

namespace mirvex::shots {

// The eight demonstration rows, with drawn icons and window images.
std::vector<PanelItem> rows();
// The demonstration rows repeated to `count`, each title numbered (for the panel benchmarks).
std::vector<PanelItem> numbered_rows(size_t count);

// The rows among `rows` that a search for `query` lists, in the order the switcher's search
// gives them (rows are matched as windows of their apps).
std::vector<PanelItem> search(const std::vector<PanelItem>& rows, const std::string& query);

// Renders `view` and its children into a PNG at `path` (written atomically) and prints
// "wrote <path>" or "FAILED <path>". Returns whether the file was written.
bool png(QWidget* view, const QString& path);

// Writes the off-screen panel images into `dir`: every style, size variant and theme, then
// each style with hints and search text. Returns the number of files that failed.
int panel(const QString& dir);

// Shows the real panel in a corner of the screen, for the Titles and AppIcons styles in the
// light and dark themes, and photographs it through the port's window capture into `dir`
// ("live-<style>-<theme>.png"), then clicks item 1 and hides it. Needs the installed port and
// the Qt event loop. Returns the number of files that failed.
int panel_live(const QString& dir);

}  // namespace mirvex::shots

// The AltTab import: AltTab's preferences domain when it is present in the preferences folder
// (a Mac user who copied it over), else a preferences file the user picks; the plan summed up
// in an alert, and applied in one write after the user confirms.
#pragma once

#include <QString>
#include <filesystem>
#include <functional>
#include <optional>

#include "core/alttab_import.h"

class QWidget;

namespace mirvex::lib {

class Store;

namespace AltTabImport {

// AltTab's domain file among our preferences (the first of its two identifiers present), or
// none. AltTab itself is a macOS application and never runs here.
std::optional<std::filesystem::path> domain_file();
// The plan of a domain file, or none when it cannot be read.
std::optional<mirvex::AltTabImport::Plan> read(const std::filesystem::path& file);
// The plan of the present domain, or none.
std::optional<mirvex::AltTabImport::Plan> read();

// The alert's informative text.
QString details(const mirvex::AltTabImport::Plan& plan);
// The line of the import page: "Brings over these shortcuts with their filters and the …".
QString summary(const mirvex::AltTabImport::Plan& plan);

// Writes the plan in one write and tells the program; false when it could not be written.
bool apply(Store& store, const mirvex::AltTabImport::Plan& plan);

struct Dialogs {
  // A preferences file the user picks when no domain is present; none when cancelled.
  std::function<std::optional<QString>(QWidget* parent)> choose;
  std::function<void(QWidget* parent, const QString& message, const QString& informative)> warn;
  // "Import" / "Cancel"; true on "Import".
  std::function<bool(QWidget* parent, const QString& message, const QString& informative)> confirm;
};
Dialogs qt_dialogs();

// The whole import. `domain`: AltTab's domain file when present. True when something was written.
bool run(QWidget* parent, Store& store, const Dialogs& dialogs, std::optional<std::filesystem::path> domain);
// With Qt's dialogs and the present domain.
bool run(QWidget* parent);

}  // namespace AltTabImport
}  // namespace mirvex::lib

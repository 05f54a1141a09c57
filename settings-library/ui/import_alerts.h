// The two alerts both importers show: a warning with its detail, and the question whether to
// import what was found ("Import" or "Cancel", Import the default).
#pragma once

class QString;
class QWidget;

namespace mirvex::lib {

void import_warning(QWidget* parent, const QString& message, const QString& informative);
// True when the user chose "Import".
bool import_confirmed(QWidget* parent, const QString& message, const QString& informative);

}  // namespace mirvex::lib

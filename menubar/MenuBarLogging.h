#pragma once

#include <QLoggingCategory>

namespace kestrova {

// The menu bar's diagnostic lines (status items made, menus built, opened and closed): debug messages,
// shown when debug logging of "kestrova.menubar" is on (the debug window's switch, or QT_LOGGING_RULES).
Q_DECLARE_LOGGING_CATEGORY(lcMenuBar)

} // namespace kestrova

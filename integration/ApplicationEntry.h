#pragma once

#include <QString>

namespace kestrova::ApplicationEntry {

// Desktops name an application and draw its icon from its launcher entry ($XDG_DATA_DIRS/applications)
// and its icon theme files. An installed build has both; a build run from its own folder has neither, so
// its first run puts them under $XDG_DATA_HOME: a scalable icon and a launcher entry of its own
// (<id>.build.desktop, named as the build in its folder, with Exec naming the running program). The entry
// never takes the installed entry's name, which a user entry would shadow: the applications menu keeps
// starting the installed program. An entry an earlier build wrote under that name, starting this very
// program, is removed. Files that are already there, the user's own or an installed copy, are left alone,
// and an installed program writes nothing, wherever it was installed. Answers false when a file had to be
// written and could not be.
bool installIfNeeded();
// The same for the program at `programFilePath`.
bool installIfNeeded(const QString &programFilePath);

// Whether the program at `programFilePath` is an installed one: its own launcher entry sits in the data
// folder of the prefix it was installed to (share/applications beside its bin folder).
bool isInstalledProgram(const QString &programFilePath);

QString launcherFilePath();
QString iconFilePath();

} // namespace kestrova::ApplicationEntry

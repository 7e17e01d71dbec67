#pragma once
// The freedesktop autostart entry that starts the program at login.
#include <QString>

// `program` as one argument of a desktop entry's Exec key, already escaped
// for the entry file: double-quoted, with the characters that are special
// inside quotes, field-code percent signs and the value escapes handled.
QString desktop_entry_exec_argument(const QString &program);

// The whole "lumidraw.desktop" text that launches `program` with no arguments.
QString autostart_desktop_entry(const QString &program);

// $XDG_CONFIG_HOME/autostart/lumidraw.desktop, with ~/.config when that
// variable is unset, empty or not an absolute path.
QString autostart_entry_path();

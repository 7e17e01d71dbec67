/*
 * Builds the text and the path of the autostart entry; writing the file is left to the caller. The
 * program path is escaped twice, first for the Exec quoting and then for the entry file, and the
 * order matters because the second pass must also double the backslashes added by the first.
 */
#include "platform/desktop_entry.h"

#include "config/constants.h"

#include <QDir>

QString desktop_entry_exec_argument(const QString &program)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : program) {
        // A dollar sign gets one backslash here and two after the second pass; a backslash in the
        // path ends up as four.
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        // A single percent sign would start a field code.
        if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    quoted += u'"';

    // The entry file's own escapes apply on top of the Exec quoting.
    QString escaped;
    for (const QChar c : quoted) {
        switch (c.unicode()) {
        case u'\\': escaped += QStringLiteral("\\\\"); break;
        case u'\n': escaped += QStringLiteral("\\n"); break;
        case u'\t': escaped += QStringLiteral("\\t"); break;
        case u'\r': escaped += QStringLiteral("\\r"); break;
        default: escaped += c;
        }
    }
    return escaped;
}

QString autostart_desktop_entry(const QString &program)
{
    // Both values go into one arg() call, so a percent sign in either is not taken for a
    // placeholder.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=%1\n"
                          "Exec=%2\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(QString::fromUtf8(APP_NAME), desktop_entry_exec_argument(program));
}

QString autostart_entry_path()
{
    QString config_home = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config_home.isEmpty() || !QDir::isAbsolutePath(config_home))
        config_home = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(config_home + QStringLiteral("/autostart/lumidraw.desktop"));
}

#include "config/constants.h"
#include "settings/settings_manager.h"
#include "utils/exceptions.h"
#include "utils/logger.h"

#include <QApplication>
#include <QElapsedTimer>

#include <memory>

Q_LOGGING_CATEGORY(lc_main, "app.main")

int main(int argc, char *argv[])
{
    configure_logging();
    QElapsedTimer startup_clock;
    startup_clock.start();

    std::unique_ptr<QApplication> owned_app;
    if (!QApplication::instance())
        owned_app = std::make_unique<QApplication>(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(APP_NAME));
    QApplication::setApplicationVersion(QString::fromUtf8(APP_VERSION));
    QApplication::setOrganizationName(QString::fromUtf8(ORG_NAME));

    qCInfo(lc_main, "Starting %s v%s", APP_NAME, APP_VERSION);
    try {
        get_settings_manager();
    } catch (const SettingsError &error) {
        log_exception(lc_main, QStringLiteral("Fatal error during Lumidraw startup."), error);
        return 1;
    } catch (const DatabaseError &error) {
        log_exception(lc_main, QStringLiteral("Fatal error during Lumidraw startup."), error);
        return 1;
    }
    QApplication::setQuitOnLastWindowClosed(false);

    return QApplication::exec();
}

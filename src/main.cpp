#include "config/constants.h"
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
    QApplication::setQuitOnLastWindowClosed(false);

    return QApplication::exec();
}

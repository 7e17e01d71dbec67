#include "config/constants.h"
#include "controller/app_controller.h"
#include "ui/styles.h"
#include "utils/logger.h"
#include "utils/paths.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>

#include <memory>

Q_LOGGING_CATEGORY(lc_main, "app.main")

namespace {

void _show_startup_failure()
{
    QString text = QStringLiteral("Something went wrong while starting Lumidraw.\n\n"
                                  "Please try again. If it keeps happening, reinstalling Lumidraw usually fixes it.");
    try {
        const QString log_path = QDir::toNativeSeparators(QDir(get_log_dir()).filePath(QStringLiteral("lumidraw.log")));
        text += QStringLiteral("\n\nDetails were saved to:\n") + log_path;
    } catch (...) {
        // The box still explains what to do without the log location.
    }
    QMessageBox::critical(nullptr, QStringLiteral("Lumidraw couldn't start"), text);
}

} // namespace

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

    // The single-instance check goes here.

    qCInfo(lc_main, "Starting %s v%s", APP_NAME, APP_VERSION);
    QApplication::setQuitOnLastWindowClosed(false);
    qApp->setStyleSheet(TOOLTIP_QSS);

    std::unique_ptr<AppController> controller;
    try {
        controller = std::make_unique<AppController>();
        controller->start();
    } catch (const std::exception &error) {
        // Whatever went wrong, the user gets the failure box rather than a silent exit.
        log_exception(lc_main, QStringLiteral("Fatal error during Lumidraw startup."), error);
        controller.reset();
        _show_startup_failure();
        return 1;
    }
    AppController *running = controller.get();
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, running, [running] { running->shutdown(); });
    qCInfo(lc_main, "Startup complete in %.2fs", startup_clock.nsecsElapsed() / 1e9);

    const int code = QApplication::exec();
    controller.reset();
    return code;
}

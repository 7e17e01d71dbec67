#include "config/constants.h"
#include "controller/app_controller.h"
#include "platform/instance_lock.h"
#include "system/single_instance.h"
#include "ui/styles.h"
#include "utils/logger.h"
#include "utils/paths.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <memory>

Q_LOGGING_CATEGORY(lc_main, "app.main")

namespace {

void _show_startup_failure()
{
    QString text = QStringLiteral("Something went wrong while starting Lumidraw.\n\n"
                                  "Please try again. If it keeps happening, reinstalling Lumidraw usually fixes it.");
    // Only a log that was really opened is worth pointing at.
    const QString log_path = log_file_path();
    if (!log_path.isEmpty())
        text += QStringLiteral("\n\nDetails were saved to:\n") + QDir::toNativeSeparators(log_path);
    QMessageBox::critical(nullptr, QStringLiteral("Lumidraw couldn't start"), text);
}

// Qt ends the process when no platform plugin could connect; say what it
// means in one line instead of its advice to reinstall.
[[noreturn]] void _no_display(const QString &)
{
    release_console(false);
    std::fputs("Lumidraw could not start: no display could be opened.\n", stderr);
    std::fflush(stderr);
    std::_Exit(1);
}

} // namespace

int main(int argc, char *argv[])
{
    configure_logging();
    QElapsedTimer startup_clock;
    startup_clock.start();

    std::unique_ptr<QApplication> owned_app;
    if (!QApplication::instance()) {
        hold_console();
        set_fatal_handler(_no_display);
        owned_app = std::make_unique<QApplication>(argc, argv);
        set_fatal_handler(nullptr);
        release_console(true);
    }
    QApplication::setApplicationName(QString::fromUtf8(APP_NAME));
    QApplication::setApplicationVersion(QString::fromUtf8(APP_VERSION));
    QApplication::setOrganizationName(QString::fromUtf8(ORG_NAME));
    // Lets the desktop match our windows to the installed launcher and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.lumidraw.Lumidraw"));

    // Single instance: a second copy hands over to the first and ends here,
    // before it shows any window.
    SingleInstance instance(default_instance_key(QString::fromUtf8(APP_NAME)));
    if (!instance.try_become_primary()) {
        qCInfo(lc_main, "%s is already running; asking it to come forward.", APP_NAME);
        allow_other_process_to_take_focus();
        instance.notify_primary();
        return 0;
    }

    qCInfo(lc_main, "Starting %s v%s", APP_NAME, APP_VERSION);
    QApplication::setQuitOnLastWindowClosed(false);
    qApp->setStyleSheet(TOOLTIP_QSS);

    std::unique_ptr<AppController> controller;
    // Single instance: a launch can arrive while the controller is being
    // built (fitting the toolbar processes events); it is shown anyway.
    AppController *recorded = nullptr;
    QObject::connect(&instance, &SingleInstance::activation_requested, &instance, [&recorded] {
        if (recorded)
            recorded->bring_to_front();
        else
            qCInfo(lc_main, "A second launch arrived during startup; the toolbar is about to appear anyway.");
    });

    try {
        controller = std::make_unique<AppController>();
        controller->start();
    } catch (const std::exception &error) {
        // Whatever went wrong, the user gets the failure box rather than a silent exit.
        log_exception(lc_main, QStringLiteral("Fatal error during Lumidraw startup."), error);
        controller.reset();
        _show_startup_failure();
        instance.release(); // single instance: the next launch may become primary
        return 1;
    }
    AppController *running = controller.get();
    recorded = running;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, running, [running] { running->shutdown(); });
    // Single instance: released only after shutdown has run.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &instance, [&instance] { instance.release(); });
    qCInfo(lc_main, "Startup complete in %.2fs", startup_clock.nsecsElapsed() / 1e9);

    const int code = QApplication::exec();
    recorded = nullptr;
    controller.reset();
    return code;
}

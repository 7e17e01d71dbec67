/*
 * Answers a second launch of the program: if either the overlay or the toolbar is hidden, both are
 * shown, then the toolbar is raised, activated and given focus before the toast appears against
 * its frame.
 */
#include "controller/app_controller.h"

#include "overlay/overlay_window.h"
#include "toolbar/toolbar_window.h"
#include "ui/toast.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lc_controller)

void AppController::bring_to_front()
{
    if (!(_overlay->isVisible() && _toolbar->isVisible())) {
        _overlay->show();
        _toolbar->show();
    }
    _toolbar->raise();
    _toolbar->activateWindow();
    _toolbar->setFocus(Qt::ActiveWindowFocusReason);
    _toast->show_message(QStringLiteral("Lumidraw is already running"), _toolbar->frameGeometry());
    qCInfo(lc_controller, "Brought the running copy to the front for a second launch.");
}

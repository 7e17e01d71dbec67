#include "platform/desktop_notifications.h"

DesktopNotifier::DesktopNotifier(QObject *parent) : QObject(parent) {}

DesktopNotifier::~DesktopNotifier() = default;

bool DesktopNotifier::available() const
{
    return false;
}

void DesktopNotifier::show(const QString &, const QString &, bool, int) {}

void DesktopNotifier::_on_action_invoked(uint, const QString &) {}

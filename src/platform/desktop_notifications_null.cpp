/*
 * Provides a notifier that reports itself unavailable and drops what it is asked to show, so
 * callers need no null check.
 */
#include "platform/desktop_notifications.h"

namespace platform {
namespace {

class NullDesktopNotifier final : public DesktopNotifier {
public:
    using DesktopNotifier::DesktopNotifier;
    bool available() const override { return false; }
    void show(const QString &, const QString &, bool, int) override {}
};

} // namespace

DesktopNotifier *make_desktop_notifier_null(QObject *parent)
{
    return new NullDesktopNotifier(parent);
}

} // namespace platform

/*
 * Paints the toolbar's button faces and handles the buttons that need more than a plain click.
 * Icons are either drawn on a transparent canvas or loaded from file and given corner badges by
 * _badged_icon, which the group and screen buttons call again whenever their state changes. The
 * active look of those buttons lives in the `groupActive` property, written through
 * _set_group_active so that the style follows. The menu button tells a click from a drag by
 * carrying the press position from press through move to release.
 */
#include "toolbar/toolbar_buttons.h"

#include "toolbar/flyout_rows.h"
#include "toolbar/tool_button.h"
#include "ui/styles.h"
#include "utils/paths.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace {

Q_LOGGING_CATEGORY(lc_toolbar_buttons, "app.toolbar.toolbar_buttons")

// Drawn icons are rendered at the screens' pixel ratio so they stay sharp at 200 %.
QPixmap blank_canvas()
{
    // Without an application object the ratio falls back to 1. Setting the ratio on the pixmap
    // lets the painters below keep working in BUTTON_SIZE units: at ratio 2 the canvas has twice
    // the pixels per side but the same coordinates.
    const qreal ratio = std::max<qreal>(1.0, qApp ? qApp->devicePixelRatio() : 1.0);
    QPixmap canvas(QSize(BUTTON_SIZE, BUTTON_SIZE) * ratio);
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(Qt::transparent);
    return canvas;
}

QString at_2x(const QString &path)
{
    const QFileInfo info(path);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral("@2x.") + info.suffix());
}

} // namespace

QIcon _make_dot_icon(const QString &color, int diameter)
{
    QPixmap canvas = blank_canvas();
    // Integer division: an odd difference places the dot half a unit towards the top left. A
    // diameter above BUTTON_SIZE makes the offset negative, and the canvas clips the dot.
    const int offset = (BUTTON_SIZE - diameter) / 2;
    const QColor fill(color);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(QRect(offset, offset, diameter, diameter));
    // A dark colour (black, navy) would vanish on the dark toolbar: a light
    // rim inside the dot keeps it visible without changing its size.
    if (_readable_text_on(fill) != QLatin1String(ICON_ACTIVE_COLOR)) {
        painter.setPen(QPen(QColor(QLatin1String(ICON_COLOR)), 1.0));
        painter.setBrush(Qt::NoBrush);
        // The pen is 1 wide and centred on its path, so moving the path in by 0.5 puts the rim's
        // outer edge exactly on the dot's edge.
        painter.drawEllipse(QRectF(offset, offset, diameter, diameter).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    painter.end();
    return QIcon(canvas);
}

QIcon _make_chevron_icon(bool pointing_up)
{
    QPixmap canvas = blank_canvas();
    // y grows downwards: a tip at 14 above ends at 20 points up, and the swapped values point
    // down.
    const int tip = pointing_up ? 14 : 20;
    const int ends = pointing_up ? 20 : 14;
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(QLatin1String(ICON_COLOR)), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF points[3] = {QPointF(12, ends), QPointF(17, tip), QPointF(22, ends)};
    painter.drawPolyline(points, 3);
    painter.end();
    return QIcon(canvas);
}

QPixmap _load_icon_pixmap(const QString &path)
{
    QPixmap pixmap;
    // A file that exists but cannot be decoded takes the same fallback as a missing one.
    if (QFileInfo::exists(path) && pixmap.load(path))
        return pixmap;
    qCWarning(lc_toolbar_buttons, "Missing icon at %s", qPrintable(path));
    QPixmap blank(BUTTON_SIZE, BUTTON_SIZE);
    blank.fill(Qt::transparent);
    return blank;
}

QPixmap _with_badge(const QPixmap &source, const QString &corner, const QString &color)
{
    QImage image(source.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const int width = image.width();
    const int height = image.height();
    // A 48 x 32 source gets a dot of 32 / 3 = 10 px; a 12 x 12 source would get 4, which is raised
    // to 5.
    const int diameter = std::max(5, std::min(width, height) / 3);
    // For the bottom right corner both flags stay false, so an unrecognised corner name ends up
    // there too.
    const bool left = corner == QLatin1String(BADGE_BOTTOM_LEFT) || corner == QLatin1String(BADGE_TOP_LEFT);
    const bool top = corner == QLatin1String(BADGE_TOP_LEFT) || corner == QLatin1String(BADGE_TOP_RIGHT);
    const int x = left ? 0 : width - diameter;
    const int y = top ? 0 : height - diameter;
    {
        QImage pixels = source.toImage();
        pixels.setDevicePixelRatio(1.0); // the badge is placed in the source's own pixels
        QPainter painter(&image);
        painter.drawImage(0, 0, pixels);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // An empty colour, the default argument, means BADGE_COLOR.
        painter.setBrush(QColor(color.isEmpty() ? QString::fromLatin1(BADGE_COLOR) : color));
        painter.drawEllipse(QRect(x, y, diameter, diameter));
    }
    QPixmap result = QPixmap::fromImage(image);
    // The compositing ran at ratio 1; putting the source's ratio back keeps a high-resolution icon
    // at its logical size instead of showing it enlarged.
    result.setDevicePixelRatio(source.devicePixelRatio());
    return result;
}

QIcon _badged_icon(const QString &icon_name, const std::vector<std::pair<QString, _Badge>> &badges)
{
    const QString path = icon_file_path(icon_name);
    // Badges are painted in list order, so of two in the same corner the later one covers the
    // earlier. The key only identifies an entry for its owner and plays no part in the drawing.
    auto composite = [&badges](QPixmap pixmap) {
        for (const auto &[key, badge] : badges)
            pixmap = _with_badge(pixmap, badge.corner, badge.color);
        return pixmap;
    };
    QIcon icon(composite(_load_icon_pixmap(path)));
    const QString hidpi_path = at_2x(path);
    QPixmap hidpi;
    // The @2x file is optional, so its absence is not logged; the icon then has the base pixmap
    // alone.
    if (QFileInfo::exists(hidpi_path) && hidpi.load(hidpi_path)) {
        // Set before compositing because _with_badge passes the source's ratio on to its result.
        // The badge is a third of the pixel size in either image, so it looks equally large in
        // both.
        hidpi.setDevicePixelRatio(2.0);
        icon.addPixmap(composite(hidpi));
    }
    return icon;
}

QIcon _make_screen_group_icon(const QString &mode, bool click_highlight)
{
    // Every mode other than black, the normal one included, shows the whiteboard face.
    const QString name = mode == QLatin1String(SCREEN_MODE_BLACK) ? QStringLiteral("blackscreen")
                                                                   : QStringLiteral("whiteboard");
    std::vector<std::pair<QString, _Badge>> badges;
    if (click_highlight)
        badges.push_back({QStringLiteral("click_highlight"),
                          {QString::fromLatin1(BADGE_BOTTOM_RIGHT), QString::fromLatin1(BADGE_COLOR)}});
    return _badged_icon(name, badges);
}

QString _screen_group_tooltip(const QString &mode, bool click_highlight)
{
    QString text;
    if (mode == QLatin1String(SCREEN_MODE_BLACK))
        text = QStringLiteral("Black Screen Mode (%1)").arg(QLatin1String(BLACK_SCREEN_SHORTCUT));
    else if (mode == QLatin1String(SCREEN_MODE_WHITEBOARD))
        text = QStringLiteral("Whiteboard Mode (%1)").arg(QLatin1String(WHITEBOARD_SHORTCUT));
    else
        text = QStringLiteral("Screen");
    // The highlight is independent of the mode: with neither screen mode on, the text becomes
    // "Screen — Click Highlight on".
    if (click_highlight)
        text += QStringLiteral(" — Click Highlight on");
    return text;
}

void _set_group_active(QToolButton *button, bool active)
{
    // A property that was never set reads as false, so asking for inactive on such a button
    // changes nothing.
    if (button->property("groupActive").toBool() == active)
        return;
    button->setProperty("groupActive", active);
    // Qt does not re-evaluate style sheet rules that select on a dynamic property when its value
    // changes; taking the style off and applying it again forces that.
    button->style()->unpolish(button);
    button->style()->polish(button);
    button->update();
}

// ---- _MenuButton -------------------------------------------------------------------

_MenuButton::_MenuButton(QWidget *parent) : QToolButton(parent)
{
    setFixedSize(BUTTON_SIZE, BUTTON_SIZE);
    setIconSize(QSize(BUTTON_ICON_SIZE, BUTTON_ICON_SIZE));
    setCursor(Qt::SizeAllCursor);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(QStringLiteral("Lumidraw menu — click for options, drag to move"));
    const QString logo = QDir(QDir(get_assets_dir()).filePath(QStringLiteral("images")))
                             .filePath(QStringLiteral("lumidraw.png"));
    const QIcon icon(logo);
    // A QIcon made from a missing or unreadable file need not be null, so the file and an actual
    // rendering are both checked before the icon is used.
    if (QFileInfo::exists(logo) && !icon.pixmap(QSize(BUTTON_ICON_SIZE, BUTTON_ICON_SIZE)).isNull())
        setIcon(icon);
}

QMenu *_MenuButton::build_menu()
{
    // Each call builds a new menu. The button is its parent, so a caller that does not delete it
    // leaves it alive until the button goes.
    auto *menu = new QMenu(this);
    menu->setStyleSheet(MENU_QSS);
    auto entry = [this, menu](const QString &text, void (_MenuButton::*signal)()) {
        connect(menu->addAction(text), &QAction::triggered, this, signal);
    };
    entry(QStringLiteral("About Lumidraw"), &_MenuButton::about_requested);
    entry(QStringLiteral("Open Recordings Folder"), &_MenuButton::open_recordings_folder_requested);
    entry(QStringLiteral("Open Screenshots Folder"), &_MenuButton::open_screenshots_folder_requested);
    entry(QStringLiteral("Open Settings Folder"), &_MenuButton::open_settings_folder_requested);
    menu->addSeparator();
    entry(QStringLiteral("Save Project..."), &_MenuButton::save_project_requested);
    entry(QStringLiteral("Open Project..."), &_MenuButton::open_project_requested);
    entry(QStringLiteral("Import..."), &_MenuButton::import_project_requested);
    entry(QStringLiteral("Export..."), &_MenuButton::export_requested);
    menu->addSeparator();
    entry(QStringLiteral("Close Toolbar"), &_MenuButton::close_requested);
    entry(QStringLiteral("Exit Lumidraw"), &_MenuButton::exit_requested);
    return menu;
}

void _MenuButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        _press_pos = event->globalPosition().toPoint();
        // Distance from the window's corner to the pointer, in global coordinates because local
        // ones would shift as the window moves. A press at (110, 60) on a window at (100, 40)
        // gives (10, 20); with the pointer at (150, 90) the window goes to (140, 70).
        _drag_anchor = *_press_pos - window()->pos();
        _dragging = false;
    }
    QToolButton::mousePressEvent(event);
}

void _MenuButton::mouseMoveEvent(QMouseEvent *event)
{
    if ((event->buttons() & Qt::LeftButton) && _press_pos) {
        const QPoint position = event->globalPosition().toPoint();
        // Once set, the flag holds until release, so a drag that returns to its starting point
        // still counts as a drag and opens no menu.
        if (!_dragging && (position - *_press_pos).manhattanLength() > QApplication::startDragDistance())
            _dragging = true;
        if (_dragging)
            window()->move(position - _drag_anchor);
    }
    QToolButton::mouseMoveEvent(event);
}

void _MenuButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && _press_pos) {
        if (_dragging) {
            const QPoint top_left = window()->pos();
            emit drag_finished(top_left.x(), top_left.y());
        } else {
            QMenu *menu = build_menu();
            emit menu_about_to_open(menu);
            // exec blocks in its own event loop until the menu closes, which is why
            // menu_about_to_open has to be emitted before it.
            menu->exec(mapToGlobal(QPoint(width() + 6, 0)));
            menu->deleteLater();
        }
        // Without a stored press position, later moves and releases are ignored until the next
        // left press.
        _press_pos.reset();
        _dragging = false;
    }
    QToolButton::mouseReleaseEvent(event);
}

// ---- _ToolGroupButton ----------------------------------------------------------------

_ToolGroupButton::_ToolGroupButton(ToolId represented_tool, const QString &tooltip, QWidget *parent)
    : QToolButton(parent), _represented_tool(represented_tool)
{
    setFixedSize(BUTTON_SIZE, BUTTON_SIZE);
    setIconSize(QSize(BUTTON_ICON_SIZE, BUTTON_ICON_SIZE));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(tooltip);
    // Gives the property a definite value from the start, since is_active and the style both read
    // it.
    setProperty("groupActive", false);
    _apply_icon();
}

void _ToolGroupButton::set_represented_tool(ToolId tool_id, const QString &tooltip)
{
    _represented_tool = tool_id;
    setToolTip(tooltip);
    // The badges belong to the slot and not to the tool, so they are composited again onto the new
    // tool's face.
    _apply_icon();
}

bool _ToolGroupButton::is_active() const
{
    // The property is the only record of the active state; no field could get out of step with it.
    return property("groupActive").toBool();
}

void _ToolGroupButton::set_active(bool active)
{
    _set_group_active(this, active);
}

void _ToolGroupButton::set_fill_indicator(bool enabled)
{
    _set_badge(QStringLiteral("fill"), enabled, BADGE_BOTTOM_RIGHT, BADGE_COLOR);
}

void _ToolGroupButton::set_timer_indicator(bool enabled)
{
    _set_badge(QStringLiteral("timer"), enabled, BADGE_BOTTOM_LEFT, TIMER_BADGE_COLOR);
}

void _ToolGroupButton::set_teleprompter_indicator(bool enabled)
{
    _set_badge(QStringLiteral("teleprompter"), enabled, BADGE_BOTTOM_RIGHT, BADGE_COLOR);
}

void _ToolGroupButton::set_recording_indicator(bool enabled)
{
    _set_badge(QStringLiteral("recording"), enabled, BADGE_TOP_RIGHT, RECORDING_BADGE_COLOR);
}

void _ToolGroupButton::_set_badge(const QString &key, bool enabled, const char *corner, const char *color)
{
    const _Badge badge{QString::fromLatin1(corner), QString::fromLatin1(color)};
    // The list holds at most one entry per key. Turning "timer" on adds it, repeating that returns
    // early, and turning it off erases it. The early returns matter because _apply_icon reads the
    // icon files again.
    auto it = std::find_if(_badges.begin(), _badges.end(), [&key](const auto &entry) { return entry.first == key; });
    if (enabled) {
        if (it != _badges.end() && it->second == badge)
            return;
        if (it != _badges.end())
            it->second = badge;
        else
            _badges.emplace_back(key, badge);
    } else {
        if (it == _badges.end())
            return;
        _badges.erase(it);
    }
    _apply_icon();
}

void _ToolGroupButton::_apply_icon()
{
    setIcon(_badged_icon(tool_icon_name(_represented_tool), _badges));
}

// ---- _ScreenGroupButton --------------------------------------------------------------

_ScreenGroupButton::_ScreenGroupButton(QWidget *parent) : QToolButton(parent)
{
    setFixedSize(BUTTON_SIZE, BUTTON_SIZE);
    setIconSize(QSize(BUTTON_ICON_SIZE, BUTTON_ICON_SIZE));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setProperty("groupActive", false);
    // Draws the default state, normal mode without highlight, so the button has a face before any
    // setter is called.
    _apply();
}

void _ScreenGroupButton::set_screen_mode(const QString &mode)
{
    _mode = mode;
    _apply();
}

void _ScreenGroupButton::set_click_highlight(bool enabled)
{
    _click_highlight = enabled;
    _apply();
}

void _ScreenGroupButton::_apply()
{
    // The active look, icon and tooltip are all derived afresh from the two fields, so the order
    // in which the setters are called does not matter. The highlight alone adds a badge but leaves
    // the button inactive.
    _set_group_active(this, _mode != QLatin1String(SCREEN_MODE_NORMAL));
    setIcon(_make_screen_group_icon(_mode, _click_highlight));
    setToolTip(_screen_group_tooltip(_mode, _click_highlight));
}

// Manual look-check: renders the toolbar in its states, each flyout and both
// pickers to PNG files in the folder given as the first argument (default
// "toolbar-shots"). Run it under a real X server and at QT_SCALE_FACTOR=2 to
// check the 200 % artwork. Not a test: it asserts nothing.
#include "config/constants.h"
#include "toolbar/color_picker.h"
#include "toolbar/size_picker.h"
#include "toolbar/toolbar_window.h"
#include "ui/styles.h"
#include "ui/toast.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTimer>

#include <cstdio>

namespace {

// Set once in main() before the first save(), which builds each file path from it.
QString out_dir;

void save(QWidget *widget, const QString &name)
{
    // Lets pending show, layout and paint events run first, so the grab sees the widget in its
    // settled state.
    QApplication::processEvents();
    const QPixmap shot = widget->grab();
    // On a mid-grey "desktop" so the translucent rim and rounded corners show.
    QPixmap canvas(shot.size() + QSize(24, 24) * shot.devicePixelRatio());
    // From here the painter works in logical units. At a ratio of 2, a 100x50 widget gives a
    // 200x100 shot on a 248x148 canvas, and the offset of 12 below leaves 24 device pixels on each
    // side.
    canvas.setDevicePixelRatio(shot.devicePixelRatio());
    canvas.fill(QColor(0x6a, 0x70, 0x78));
    QPainter painter(&canvas);
    painter.drawPixmap(12, 12, shot);
    // The painter must let go of the canvas before the pixmap is saved.
    painter.end();
    const QString path = QDir(out_dir).filePath(name + QStringLiteral(".png"));
    canvas.save(path);
    std::printf("%s\n", qPrintable(path));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    app.setStyleSheet(TOOLTIP_QSS);
    // The default is a relative path, so it lands under the current working directory.
    out_dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("toolbar-shots");
    // Creates missing parent folders too and accepts an existing one; saving a pixmap does not
    // create folders itself.
    QDir().mkpath(out_dir);

    // Keeps its default state throughout, so it also supplies the flyouts and pickers with nothing
    // switched on further down.
    ToolbarWindow plain;
    plain.move(40, 40);
    plain.show();
    plain.set_actions_enabled(true, false);
    save(&plain, QStringLiteral("toolbar_expanded"));

    // These options go in through the constructor, so they are set before the first show; only the
    // screen mode is switched afterwards. Designated initialisers must follow the declaration
    // order of ToolbarState.
    ToolbarWindow badges(ToolbarState{.tool = ToolId::RECTANGLE,
                                      .color = QStringLiteral("#00ff00"),
                                      .pen_size = 10,
                                      .ink_visible = false,
                                      .fill_enabled = true,
                                      .recent_colors = {QStringLiteral("#123456"), QStringLiteral("#abcdef")},
                                      .click_highlight_enabled = true,
                                      .timer_enabled = true,
                                      .teleprompter_enabled = true,
                                      .recording_enabled = true});
    badges.move(140, 40);
    badges.show();
    badges.toggle_screen_mode(QString::fromLatin1(SCREEN_MODE_WHITEBOARD));
    save(&badges, QStringLiteral("toolbar_all_badges"));

    ToolbarWindow presentation(ToolbarState{.tool = ToolId::LASER_POINTER});
    presentation.move(240, 40);
    presentation.show();
    presentation.set_fill_enabled(true);
    presentation.toggle_screen_mode(QString::fromLatin1(SCREEN_MODE_BLACK));
    save(&presentation, QStringLiteral("toolbar_presentation_black"));

    ToolbarWindow floor_scale(ToolbarState{.tool = ToolId::PEN});
    floor_scale.move(340, 40);
    floor_scale.show();
    // No toolbar fits a height of 0, so this pushes the scaling to its extreme. It comes before
    // the setters, which therefore act on a toolbar that is already scaled.
    floor_scale.fit_to_available_height(0);
    floor_scale.set_fill_enabled(true);
    floor_scale.set_timer_enabled(true);
    floor_scale.set_teleprompter_enabled(true);
    floor_scale.set_recording_enabled(true);
    floor_scale.set_click_highlight_enabled(true);
    save(&floor_scale, QStringLiteral("toolbar_floor_scale"));

    ToolbarWindow minimised;
    minimised.move(440, 40);
    minimised.show();
    minimised.set_minimized(true);
    save(&minimised, QStringLiteral("toolbar_minimised"));

    // Each popup is saved right after it is opened, because last_popup() is asked again for every
    // shot. The contents follow from the states set above: this window has the rectangle tool and
    // fill on.
    badges.open_shapes_flyout();
    save(badges.testing().last_popup(), QStringLiteral("flyout_shapes_active_fill_on"));
    plain.open_shapes_flyout();
    save(plain.testing().last_popup(), QStringLiteral("flyout_shapes_none"));
    presentation.open_tools_flyout();
    save(presentation.testing().last_popup(), QStringLiteral("flyout_tools_laser"));
    badges.open_tools_flyout();
    save(badges.testing().last_popup(), QStringLiteral("flyout_tools_all_on"));
    badges.open_screen_flyout();
    save(badges.testing().last_popup(), QStringLiteral("flyout_screen_whiteboard_click_on"));
    plain.open_screen_flyout();
    save(plain.testing().last_popup(), QStringLiteral("flyout_screen_normal"));
    // This window was given two recent colours, while the plain one below was given none.
    badges.open_color_picker();
    save(badges.testing().last_popup(), QStringLiteral("picker_color_recent"));
    plain.open_color_picker();
    save(plain.testing().last_popup(), QStringLiteral("picker_color"));
    plain.open_size_picker();
    save(plain.testing().last_popup(), QStringLiteral("picker_size"));
    // Closes the last picker so that it is not left open while the toasts are shown.
    plain.testing().last_popup()->close();

    Toast toast;
    toast.show_message(QStringLiteral("Screenshot saved to lumidraw_20261220_101500.png"),
                       plain.screenshot_toast_target());
    save(&toast, QStringLiteral("toast_success"));
    // The final false selects the failure look. The same toast object is reused, so this message
    // replaces the previous one.
    toast.show_message(QStringLiteral("Recording failed to start"), plain.presentation_toast_target(),
                       QString::fromLatin1(TOAST_PLACEMENT_BESIDE), false);
    save(&toast, QStringLiteral("toast_failure"));
    return 0;
}

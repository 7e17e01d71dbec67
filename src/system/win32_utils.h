#pragma once
// The program's direct calls into the windowing system and the desktop shell,
// as stateless free functions: the facade the rest of the program calls. The
// work is done by the platform layer (platform/window_shape.h for the window
// functions, platform/shell.h for autostart and the file manager), whose
// backend matches the running system: Win32 (window styles, the Run registry
// key, the shell and Explorer), X11/freedesktop (input shapes, the stacking
// order of the window manager's frames, the XDG autostart entry, xdg-open and
// the FileManager1 D-Bus service), or none. Every function but
// get_virtual_desktop_rect raises OverlayError on failure, with a message
// ending in the system's text; where the running Qt platform has no such
// facility (e.g. "offscreen"), the error says the facility is unavailable.
#include <QList>
#include <QRect>
#include <QString>
#include <QWindow>  // WId

// Lets mouse input pass through `window` (a top-level native handle from
// QWidget::winId) to whatever lies beneath it, or makes it take input again.
// The window keeps painting and is neither re-created nor re-mapped.
void set_click_through(WId window, bool enabled);

// Whether `lower` can be reached going down the stacking order from `upper`.
// Reads the order, never changes it.
bool is_window_above(WId upper, WId lower);

// The bounding rectangle of every screen Qt reports, in Qt's logical desktop
// coordinates (may start at negative x or y). Never fails.
QRect get_virtual_desktop_rect();

// The union of `screen_geometries`; (0, 0, 1920, 1080) with a WARNING when it
// is empty. get_virtual_desktop_rect applies it to Qt's screens.
QRect virtual_desktop_rect_from(const QList<QRect> &screen_geometries);

// Starts the running executable at login (enabled), or no longer (disabled;
// an entry that is already missing counts as removed).
void set_autostart(bool enabled);

// Opens `folder_path` with the desktop's file manager.
void open_in_explorer(const QString &folder_path);

// Opens the folder of `file_path` in the file manager with the file selected.
void select_in_explorer(const QString &file_path);

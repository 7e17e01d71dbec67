#pragma once
// Every Lumidraw dialog: a window of its own above the always-on-top overlay
// and toolbar (or it would open hidden beneath them), made active so that it
// takes the mouse and the keys, and dark like the toolbar.
#include <QString>
#include <QStringList>

class QWidget;

// Stays-on-top, the dialog style sheet; call before showing `dialog`.
void prepare_dialog(QWidget *dialog);

// A modal critical box with one OK button.
void show_error_box(const QString &title, const QString &text);

// A modal question with one button per entry of `buttons` (the first is the
// default); the index of the button pressed, or -1 when the box was closed.
int ask_choice(const QString &title, const QString &text, const QStringList &buttons);

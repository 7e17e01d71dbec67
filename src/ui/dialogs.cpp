/*
 * Builds each message box on the stack, passes it through prepare_dialog and runs it modally, so a
 * call returns only after the box has closed.
 */
#include "ui/dialogs.h"

#include "ui/styles.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

void prepare_dialog(QWidget *dialog)
{
    dialog->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    dialog->setStyleSheet(DIALOG_QSS);
    // Once shown: the window manager decides stacking among stay-on-top
    // windows by activation, so ask for it after the map.
    QTimer::singleShot(0, dialog, [dialog] {
        // The dialog is also the timer's context object, so the call is dropped if the dialog is
        // destroyed before the event loop gets to it.
        dialog->raise();
        dialog->activateWindow();
    });
}

void show_error_box(const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
    prepare_dialog(&box);
    box.exec();
}

int ask_choice(const QString &title, const QString &text, const QStringList &buttons)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton);
    std::vector<QPushButton *> pushed;
    // All buttons share one role, so only the pointers, kept in label order, can turn the click
    // into an index.
    for (const QString &label : buttons)
        pushed.push_back(box.addButton(label, QMessageBox::AcceptRole));
    if (!pushed.empty())
        box.setDefaultButton(pushed.front());
    prepare_dialog(&box);
    box.exec();
    for (std::size_t i = 0; i < pushed.size(); ++i)
        if (box.clickedButton() == pushed[i])
            return static_cast<int>(i);
    return -1;
}

/*
 * Runs the project commands: saving, opening, importing and exporting the canvas, the autostart
 * switch, and the recovery copy that autosave keeps. _connect_projects wires the toolbar and tray
 * signals to the handlers and creates the autosave, so it must precede _offer_recovery. The file
 * handlers share one path: ask for a file, do the work, report a ProjectFileError in a box, and
 * only on success remember the folder and notify the tray. Autosave stays disabled while an
 * earlier recovery copy exists, until _offer_recovery has dealt with it.
 */
#include "controller/app_controller.h"

#include "drawing/history.h"
#include "overlay/canvas_scene.h"
#include "overlay/overlay_window.h"
#include "project/autosave.h"
#include "project/export.h"
#include "project/project_file.h"
#include "settings/settings_manager.h"
#include "system/win32_utils.h"
#include "toolbar/toolbar_window.h"
#include "ui/tray_icon.h"
#include "ui/dialogs.h"
#include "utils/exceptions.h"
#include "utils/logger.h"
#include "utils/paths.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

Q_LOGGING_CATEGORY(lc_projects, "app.controller.app_controller")

namespace {

const QString PROJECT_FOLDER_KEY = QStringLiteral("project_folder");
const QString EXPORT_FOLDER_KEY = QStringLiteral("export_folder");
const QString AUTOSTART_KEY = QStringLiteral("autostart_with_windows");

// The wait cursor for the lifetime of the guard.
class BusyCursor {
public:
    // Qt keeps override cursors on a stack, so each push needs exactly one pop. The destructor
    // gives that even when an exception leaves the scope, and copying is deleted because a copy
    // would pop a second time.
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

// At 14:07:09 the name ends in "_140709" plus the extension; an empty extension gives the bare
// name. Names made within the same second are equal.
QString stamped_name(const QString &extension)
{
    return QStringLiteral("lumidraw_") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"))
           + extension;
}

// Qt's own dialog rather than the platform's: only it can be kept above the
// always-on-top overlay and toolbar.
QString ask_with_qt_dialog(bool save, const QString &title, const QString &start, const QString &filter,
                           QString *selected_filter)
{
    QFileDialog dialog(nullptr, title, start, filter);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // When saving, start is a full file path and its name is preselected; when opening, callers
    // pass only a folder, so there is nothing to select.
    if (save)
        dialog.selectFile(start);
    prepare_dialog(&dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    // Written only once a file was accepted; after a cancel the caller's string keeps its former
    // value.
    if (selected_filter)
        *selected_filter = dialog.selectedNameFilter();
    return dialog.selectedFiles().front();
}

QString folder_of(const QString &path)
{
    return QFileInfo(path).absolutePath();
}

} // namespace

void AppController::_connect_projects()
{
    // The handlers call the dialog through this member, so another function can take its place as
    // long as it returns an empty path for a cancel.
    _file_dialog = &ask_with_qt_dialog;
    ToolbarWindow *bar = _toolbar.get();
    connect(bar, &ToolbarWindow::menu_save_project_requested, this, &AppController::_on_save_project_requested);
    connect(bar, &ToolbarWindow::menu_open_project_requested, this, &AppController::_on_open_project_requested);
    connect(bar, &ToolbarWindow::menu_import_project_requested, this, &AppController::_on_import_project_requested);
    connect(bar, &ToolbarWindow::menu_export_requested, this, &AppController::_on_export_requested);
    if (_tray) {
        connect(_tray.get(), &TrayIcon::autostart_toggled, this, &AppController::_on_autostart_toggled);
        // Set only when there is a tray icon; left empty otherwise, in which case _notify_tray
        // just logs the title.
        _tray_notifier = [this](const QString &title, const QString &message) { _tray->notify(title, message); };
    }

    _autosave = std::make_unique<Autosave>(_overlay->scene(), QDir(get_app_data_dir()).filePath(RECOVERY_FILE_NAME),
                                           AUTOSAVE_DELAY_MS);
    // Until the question about an earlier session's copy is settled, that
    // copy must not be overwritten.
    _autosave->set_enabled(!QFile::exists(_autosave->path()));
    // Each change of the history asks for a save. Work that changes the canvas without a lasting
    // history entry has to call schedule() itself, as _load_into_canvas does.
    connect(_history, &HistoryManager::changed, _autosave.get(), &Autosave::schedule);
}

void AppController::_notify_tray(const QString &title, const QString &message)
{
    if (_tray_notifier)
        _tray_notifier(title, message);
    else
        qCDebug(lc_projects, "No tray icon; notification '%s' not shown.", qPrintable(title));
}

QString AppController::_default_project_folder() const
{
    return _settings.get_folder_setting(PROJECT_FOLDER_KEY, get_default_project_dir());
}

// The first entry of EXPORT_FORMATS found in the filter text wins, with case respected, so the
// format names must appear in the filter labels exactly as listed. An empty or unmatched filter
// gives PNG.
QString AppController::_export_format_from_filter(const QString &filter)
{
    for (const QString &format : EXPORT_FORMATS)
        if (filter.contains(format))
            return format;
    return QStringLiteral("PNG");
}

// For ".png", "plan.PNG" is returned untouched, "plan" becomes "plan.png", and "plan.jpg" is cut
// to 8 - 3 - 1 = 4 characters and becomes "plan.png". Only the part after the last dot counts as a
// suffix, so "plan.v2" also becomes "plan.png". The extension must include its dot.
QString AppController::_with_extension(const QString &path, const QString &extension)
{
    const QString suffix = QFileInfo(path).suffix();
    if (!suffix.isEmpty() && QStringLiteral(".") + suffix.toLower() == extension.toLower())
        return path;
    if (suffix.isEmpty())
        return path + extension;
    return path.left(path.size() - suffix.size() - 1) + extension;
}

void AppController::_on_save_project_requested()
{
    const QString start = QDir(_default_project_folder()).filePath(stamped_name(PROJECT_FILE_EXTENSION));
    QString chosen = _file_dialog(true, QStringLiteral("Save Project"), start, PROJECT_FILE_FILTER, nullptr);
    if (chosen.isEmpty()) {
        qCDebug(lc_projects, "Save Project cancelled by the user.");
        return;
    }
    const QString path = _with_extension(chosen, PROJECT_FILE_EXTENSION);
    try {
        // The guard lives inside the try block, so unwinding restores the normal cursor before the
        // catch shows its error box.
        BusyCursor busy;
        save_project(path, *_overlay->scene());
    } catch (const ProjectFileError &error) {
        log_exception(lc_projects, QStringLiteral("Failed to save project to %1.").arg(path), error);
        show_error_box(QStringLiteral("Save Project Failed"), QString::fromStdString(error.what()));
        return;
    }
    // Stored only after the file was written, so a failed save does not change where the next
    // dialog starts.
    _settings.set_setting(PROJECT_FOLDER_KEY, json_from(folder_of(path)));
    qCInfo(lc_projects, "Project saved: %s", qPrintable(path));
    _notify_tray(QStringLiteral("Project saved"), path);
}

// Common body of Open and Import: replace selects which of the two runs and which wording the
// errors use. It returns false once the user has been told of a ProjectFileError, so callers just
// stop; other exceptions pass through.
bool AppController::_load_into_canvas(bool replace, const QString &path)
{
    try {
        BusyCursor busy;
        if (replace)
            open_project(path, *_overlay->scene(), *_history);
        else
            import_project(path, *_overlay->scene(), *_history);
    } catch (const ProjectFileError &error) {
        log_exception(lc_projects,
                      (replace ? QStringLiteral("Failed to open project from %1.")
                               : QStringLiteral("Failed to import project from %1."))
                          .arg(path),
                      error);
        show_error_box(replace ? QStringLiteral("Open Project Failed") : QStringLiteral("Import Failed"),
                       QString::fromStdString(error.what()));
        return false;
    }
    // Opening forgets the history, which says nothing about the new canvas.
    _autosave->schedule();
    _settings.set_setting(PROJECT_FOLDER_KEY, json_from(folder_of(path)));
    return true;
}

void AppController::_on_open_project_requested()
{
    const QString path =
        _file_dialog(false, QStringLiteral("Open Project"), _default_project_folder(), PROJECT_FILE_FILTER, nullptr);
    if (path.isEmpty()) {
        qCDebug(lc_projects, "Open Project cancelled by the user.");
        return;
    }
    if (!_load_into_canvas(true, path))
        return;
    qCInfo(lc_projects, "Project opened: %s", qPrintable(path));
    _notify_tray(QStringLiteral("Project opened"), path);
}

void AppController::_on_import_project_requested()
{
    const QString path = _file_dialog(false, QStringLiteral("Import Project"), _default_project_folder(),
                                      PROJECT_FILE_FILTER, nullptr);
    if (path.isEmpty()) {
        qCDebug(lc_projects, "Import cancelled by the user.");
        return;
    }
    if (!_load_into_canvas(false, path))
        return;
    qCInfo(lc_projects, "Project imported: %s", qPrintable(path));
    _notify_tray(QStringLiteral("Project imported"), path);
}

void AppController::_on_export_requested()
{
    const QString folder = _settings.get_folder_setting(EXPORT_FOLDER_KEY, get_default_screenshot_dir());
    QString selected_filter;
    // The suggested name carries no extension because the format is known only after the user has
    // picked a filter.
    const QString chosen = _file_dialog(true, QStringLiteral("Export"), QDir(folder).filePath(stamped_name({})),
                                        EXPORT_FILE_FILTER, &selected_filter);
    if (chosen.isEmpty()) {
        qCDebug(lc_projects, "Export cancelled by the user.");
        return;
    }
    // The chosen filter decides the format, not the typed name: "plan.jpg" saved under the PNG
    // filter is written as PNG, and its extension is replaced to match.
    const QString format = _export_format_from_filter(selected_filter);
    const QString path = _with_extension(chosen, export_extension(format));
    try {
        if (format == QLatin1String("PDF"))
            export_pdf(*_overlay->scene(), path);
        else
            export_image(*_overlay->scene(), path, format);
    } catch (const ProjectFileError &error) {
        log_exception(lc_projects, QStringLiteral("Failed to export to %1.").arg(path), error);
        show_error_box(QStringLiteral("Export Failed"), QString::fromStdString(error.what()));
        return;
    }
    _settings.set_setting(EXPORT_FOLDER_KEY, json_from(folder_of(path)));
    qCInfo(lc_projects, "Exported: %s", qPrintable(path));
    _notify_tray(QStringLiteral("Exported"), path);
}

// The system entry is changed first and the setting is stored only if that worked, which keeps the
// stored value in step with the entry.
void AppController::_on_autostart_toggled(bool enabled)
{
    try {
        set_autostart(enabled);
    } catch (const OverlayError &error) {
        log_exception(lc_projects, QStringLiteral("Failed to update autostart setting."), error);
        // The entry was not changed: the check mark says so.
        if (_tray)
            _tray->set_autostart_checked(!enabled);
        return;
    }
    _settings.set_setting(AUTOSTART_KEY, enabled);
    qCInfo(lc_projects, "Autostart %s.", enabled ? "enabled" : "disabled");
}

// Settles what happens to a recovery copy found at startup. A missing, unreadable or empty copy is
// handled without a question; otherwise the user chooses. Each of these outcomes ends by enabling
// autosave, and a new branch must do the same or nothing would be autosaved for the rest of the
// session.
void AppController::_offer_recovery()
{
    const QString path = _autosave->path();
    if (!QFile::exists(path)) {
        _autosave->set_enabled(true);
        return;
    }
    int count = 0;
    QString saved_at;
    try {
        const ProjectData project = load_project(path);
        count = static_cast<int>(project.items.size());
        saved_at = project.created_at;
    } catch (const ProjectFileError &error) {
        log_exception(lc_projects, QStringLiteral("The recovery copy %1 cannot be read; it is set aside.").arg(path),
                      error);
        // QFile::rename refuses to overwrite, so an older set-aside file is removed first. Moving
        // the copy away also frees its path before autosave is enabled.
        QFile::remove(path + QStringLiteral(".unreadable"));
        QFile::rename(path, path + QStringLiteral(".unreadable"));
        _autosave->set_enabled(true);
        return;
    }
    // A readable copy without items has nothing to give back, so it is deleted and the user is not
    // asked.
    if (count == 0) {
        QFile::remove(path);
        _autosave->set_enabled(true);
        return;
    }
    qCWarning(lc_projects, "Found a recovery copy of %d annotation(s) from %s: Lumidraw did not exit cleanly.",
              count, qPrintable(saved_at));
    // A timestamp that does not parse gives an invalid QDateTime, and the text then leaves the
    // time out: "drawn before were kept" instead of "drawn before Monday 14:05 were kept".
    const QDateTime when = QDateTime::fromString(saved_at, Qt::ISODateWithMs).toLocalTime();
    const QString text =
        QStringLiteral("Lumidraw did not close properly last time. %1 annotation(s) drawn before%2 were kept.\n\n"
                       "Restore them onto the canvas?")
            .arg(count)
            .arg(when.isValid() ? QStringLiteral(" %1").arg(when.toString(QStringLiteral("dddd HH:mm"))) : QString());
    // The answer is compared as an index into the button list: 0 is Restore, and any other value
    // takes the branch that deletes the copy. Reordering the labels would swap the two.
    const int choice = ask_choice(QStringLiteral("Restore Annotations"), text,
                                  {QStringLiteral("Restore"), QStringLiteral("Discard")});
    bool restored = false;
    if (choice == 0) {
        try {
            // Uses import rather than open, as the toolbar's Import does. The copy is not deleted
            // on success; it stays on disk until autosave writes to the same path.
            import_project(path, *_overlay->scene(), *_history);
            restored = true;
            qCInfo(lc_projects, "Recovered annotations restored (%d item(s)).", count);
        } catch (const ProjectFileError &error) {
            log_exception(lc_projects, QStringLiteral("Failed to restore the recovery copy %1.").arg(path), error);
            show_error_box(QStringLiteral("Import Failed"), QString::fromStdString(error.what()));
            QFile::remove(path + QStringLiteral(".unreadable"));
            QFile::rename(path, path + QStringLiteral(".unreadable"));
        }
    } else {
        QFile::remove(path);
        qCInfo(lc_projects, "Recovered annotations discarded.");
    }
    // Enabled only now that the old copy has been restored, set aside or discarded. The import ran
    // while autosave was off, so a save of the restored items is requested afterwards, in this
    // order.
    _autosave->set_enabled(true);
    if (restored)
        _autosave->schedule();
}

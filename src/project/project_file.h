#pragma once
// Project files (".lumlog"): the annotations of a canvas as one line of
// ASCII JSON, saved, loaded, opened (replacing the canvas, not undoable) or
// imported (added on top, one undoable step).
//
// Guarantees: a save replaces the old file only once the new one is
// complete on disk (written beside it, then renamed over it), so a crash,
// a kill or a full disk never leaves a truncated project. A failed open or
// import changes nothing, because every item is built before the scene is
// touched. A file from someone else may ask for at most the bounds below;
// anything beyond is a ProjectFileError, never a crash or a hang.
#include "drawing/item_types.h"
#include "utils/json_text.h"

#include <QString>

#include <string_view>

#include <vector>

class CanvasScene;
class HistoryManager;

inline constexpr int FORMAT_VERSION = 1;
inline constexpr const char *PROJECT_FILE_EXTENSION = ".lumlog";
inline constexpr const char *PROJECT_FILE_FILTER = "Lumidraw Project (*.lumlog)";

inline constexpr qint64 MAX_PROJECT_FILE_BYTES = 256LL * 1024 * 1024;
inline constexpr int MAX_JSON_DEPTH = 64;
inline constexpr std::size_t MAX_PROJECT_ITEMS = 1'000'000;

struct ProjectData {
    Json items = Json::array(); // item records, bottom of the stacking order first
    double canvas_width = 0.0;
    double canvas_height = 0.0;
    int format_version = FORMAT_VERSION;
    QString app_version;        // APP_VERSION unless loaded from a file
    QString created_at;

    ProjectData();
};

// The document's members in their fixed order.
Json project_document(const ProjectData &project);
// The document's exact text form: one line, ", " and ": ", ASCII only.
std::string project_text(const ProjectData &project);

// Now, in UTC: 2025-03-14T09:30:05.123456+00:00 (no fraction when zero).
QString utc_timestamp_now();

// The scene's annotations, bottom first; chrome and unknown items left out.
std::vector<ItemPtr> _real_annotation_items(const CanvasScene &scene);
ProjectData project_data_from_scene(const CanvasScene &scene);

// Writes `project` to `path` atomically, creating the folder. Safe to call
// from any thread. Raises ProjectFileError.
void write_project_file(const QString &path, const ProjectData &project);

QString save_project(const QString &path, const CanvasScene &scene);
ProjectData load_project(const QString &path);
// load_project's checks on text already read; `path` names it in errors.
ProjectData parse_project(std::string_view text, const QString &path);
// All or nothing: the first bad record fails the batch with its error.
std::vector<ItemPtr> _build_items(const ProjectData &project);
ProjectData open_project(const QString &path, CanvasScene &scene, HistoryManager &history);
ProjectData import_project(const QString &path, CanvasScene &scene, HistoryManager &history);

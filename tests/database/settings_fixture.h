#pragma once
// What the screenshot and controller tests start from: a fresh temporary
// folder holding the per-user folders (LOCALAPPDATA and USERPROFILE point into
// it, so no test reaches the real home) and a settings database, with a
// settings manager opened over it when the test asks. A test class derives
// from it beside QObject and calls set_up() from init(), tear_down() from
// cleanup().
#include "database/db.h"
#include "settings/settings_manager.h"
#include "utils/paths.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>

class SettingsFixture {
protected:
    void set_up()
    {
        _dir = std::make_unique<QTemporaryDir>();
        qputenv("LOCALAPPDATA", _dir->filePath("local").toUtf8());
        qputenv("USERPROFILE", _dir->filePath("profile").toUtf8());
        QDir().mkpath(_dir->filePath("db"));
        _db = std::make_unique<Database>(_dir->filePath("db/lumidraw.db"));
    }
    // The manager goes before its database, the database before its folder.
    void tear_down()
    {
        _settings.reset();
        _db.reset();
        _dir.reset();
    }
    // A settings manager over the database, in place of the one before.
    SettingsManager &open_settings()
    {
        _settings = std::make_unique<SettingsManager>(*_db, get_settings_defaults_path());
        return *_settings;
    }

    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<Database> _db;
    std::unique_ptr<SettingsManager> _settings;
};

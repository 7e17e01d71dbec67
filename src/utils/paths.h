#pragma once
// Every per-user folder and every installed file the program uses. Functions
// documented as creating their folder create it with its parents on each
// call and throw std::filesystem::filesystem_error when that fails.
#include <QString>

QString get_app_data_dir();            // LOCALAPPDATA/Lumidraw, else ~/.lumidraw; created
QString get_log_dir();                 // app data/logs; created
QString get_database_path();           // app data/lumidraw.db
QString get_default_screenshot_dir();  // profile/Pictures/Lumidraw; created
QString get_default_recording_dir();   // profile/Documents/Lumidraw Recordings; created
QString get_recording_temp_dir();      // app data/recording-temp; created
QString get_default_project_dir();     // profile/Documents/Lumidraw Projects; created
QString get_assets_dir();              // installed "assets"
QString get_settings_defaults_path();  // installed "app/settings/defaults.json"

// The folder beneath which "assets" and "app/settings/defaults.json" are
// installed: beside the executable, else ../share/lumidraw from it.
QString get_install_base_dir();

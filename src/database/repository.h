#pragma once
// The only code that knows SQL: a JSON key/value store and the single row of
// remembered choices. Reads never fail towards the caller; writes throw
// DatabaseError.
#include "database/db.h"
#include "utils/json_text.h"

#include <QString>

#include <map>
#include <optional>

class SettingsRepository final {
public:
    explicit SettingsRepository(Database &database) : _database(database) {}

    // The decoded value, or `default_value` when the key is missing, the
    // read fails (logged with its trace) or the stored text is not JSON.
    Json get(const QString &key, const Json &default_value = nullptr) const;
    // Insert or replace, refreshing updated_at. Throws DatabaseError.
    void set(const QString &key, const Json &value);
    // The same inside a transaction the caller already holds.
    static void set_in(DatabaseCursor &cur, const QString &key, const Json &value);
    // Every readable key; rows that do not decode are skipped with a warning.
    // Throws DatabaseError.
    std::map<QString, Json> get_all() const;

private:
    Database &_database;
};

// The remembered choices; a null field means nothing is stored for it.
struct Preferences {
    std::optional<int> toolbar_x;
    std::optional<int> toolbar_y;
    std::optional<QString> selected_tool;
    std::optional<QString> color;
    std::optional<int> pen_size;

    bool operator==(const Preferences &) const = default;
};

// A partial change of the preferences row: only the named fields are
// written; naming a field with std::nullopt stores null.
//   PreferencesUpdate().toolbar_x(10).toolbar_y(20)
class PreferencesUpdate final {
public:
    PreferencesUpdate &toolbar_x(std::optional<int> value) { _toolbar_x = value; return *this; }
    PreferencesUpdate &toolbar_y(std::optional<int> value) { _toolbar_y = value; return *this; }
    PreferencesUpdate &selected_tool(std::optional<QString> value) { _selected_tool = std::move(value); return *this; }
    PreferencesUpdate &color(std::optional<QString> value) { _color = std::move(value); return *this; }
    PreferencesUpdate &pen_size(std::optional<int> value) { _pen_size = value; return *this; }

    bool empty() const { return !_toolbar_x && !_toolbar_y && !_selected_tool && !_color && !_pen_size; }
    // `current` with the named fields replaced.
    Preferences applied_to(const Preferences &current) const;
    // This update followed by `later`: the fields `later` names win.
    void merge(const PreferencesUpdate &later);

    bool operator==(const PreferencesUpdate &) const = default;

private:
    friend class PreferencesRepository;
    std::optional<std::optional<int>> _toolbar_x;
    std::optional<std::optional<int>> _toolbar_y;
    std::optional<std::optional<QString>> _selected_tool;
    std::optional<std::optional<QString>> _color;
    std::optional<std::optional<int>> _pen_size;
};

class PreferencesRepository final {
public:
    explicit PreferencesRepository(Database &database) : _database(database) {}

    // Row 1, or the all-null record when there is none or the read fails.
    Preferences get() const;
    // Writes only the named columns, in one statement that reads nothing
    // first, so the stored values of the other fields stay whatever happens.
    // Runs nothing when empty. Throws DatabaseError.
    void update(const PreferencesUpdate &fields);
    // The same inside a transaction the caller already holds.
    static void update_in(DatabaseCursor &cur, const PreferencesUpdate &fields);

private:
    Database &_database;
};

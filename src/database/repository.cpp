/*
 * Stores settings and preferences through SQL, running each statement inside a callback handed to
 * Database::cursor. A setting is encoded to JSON text when written and decoded when read, and text
 * that does not decode is logged and left out of the result. Preferences live in the row with id
 * 1, and a null column gives an empty field. A PreferencesUpdate collects named fields in memory,
 * can absorb a later update, and ends as one upsert. The static set_in and update_in hold the
 * write statements, so set and update share them with callers that already have a cursor.
 */
#include "database/repository.h"

#include "utils/exceptions.h"
#include "utils/logger.h"

#include <QSqlRecord>
#include <QStringList>

#include <limits>

namespace {

Q_LOGGING_CATEGORY(lc_repository, "app.database.repository")

QString quoted(const QString &text)
{
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// An INTEGER column edited by hand into text or an out-of-range number
// counts as not stored, so the caller's fallback applies.
std::optional<int> int_column(const QVariant &value, const char *column)
{
    // Null is the ordinary "nothing stored" state, so it returns without the warning that
    // unreadable values get.
    if (value.isNull())
        return std::nullopt;
    bool ok = false;
    // Reading through 64 bits lets the range check see the real number: 3000000000 converts with
    // ok true, exceeds the int maximum of 2147483647 and is rejected, where a direct cast would
    // have changed its value.
    const qlonglong number = value.toLongLong(&ok);
    if (!ok || number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) {
        qCWarning(lc_repository, "Ignoring unreadable preferences %s %s.", column, qPrintable(quoted(value.toString())));
        return std::nullopt;
    }
    return static_cast<int>(number);
}

std::optional<QString> text_column(const QVariant &value)
{
    if (value.isNull())
        return std::nullopt;
    return value.toString();
}

// An empty optional becomes a null QVariant that still carries T's type, so its placeholder is
// bound as SQL NULL and the value list keeps its length.
template <typename T>
QVariant bound(const std::optional<T> &value)
{
    if (!value)
        return QVariant(QMetaType::fromType<T>());
    return QVariant::fromValue(*value);
}

} // namespace

Json SettingsRepository::get(const QString &key, const Json &default_value) const
{
    // Filled inside the callback and decoded after it. It stays empty when no row matched, which
    // keeps a missing key (silent default) apart from a row with bad JSON (default plus a
    // warning).
    std::optional<QByteArray> text;
    try {
        _database.cursor([&](DatabaseCursor &cur) {
            QSqlQuery query = cur.execute(QStringLiteral("SELECT value FROM settings WHERE key = ?"), {key});
            if (query.next())
                text = query.value(0).toString().toUtf8();
        });
    } catch (const DatabaseError &error) {
        log_exception(lc_repository, QStringLiteral("Failed to read setting %1; returning default.").arg(quoted(key)), error);
        return default_value;
    }
    if (!text)
        return default_value;
    std::optional<Json> value = parse_json_text(std::string_view(text->constData(), static_cast<std::size_t>(text->size())));
    if (!value) {
        qCWarning(lc_repository, "Corrupt value for setting %s; returning default.", qPrintable(quoted(key)));
        return default_value;
    }
    return std::move(*value);
}

void SettingsRepository::set(const QString &key, const Json &value)
{
    _database.cursor([&](DatabaseCursor &cur) { set_in(cur, key, value); });
}

void SettingsRepository::set_in(DatabaseCursor &cur, const QString &key, const Json &value)
{
    const QString text = QString::fromStdString(to_json_text(value));
    // ON CONFLICT(key) relies on key being unique in the table. In the update branch, excluded is
    // the row that could not be inserted, so both the value and the timestamp come from this call.
    cur.execute(QStringLiteral("INSERT INTO settings (key, value, updated_at) VALUES (?, ?, datetime('now')) "
                               "ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at"),
                {key, text});
}

std::map<QString, Json> SettingsRepository::get_all() const
{
    std::map<QString, Json> all;
    _database.cursor([&](DatabaseCursor &cur) {
        QSqlQuery query = cur.execute(QStringLiteral("SELECT key, value FROM settings"));
        while (query.next()) {
            const QString key = query.value(0).toString();
            const QByteArray text = query.value(1).toString().toUtf8();
            std::optional<Json> value = parse_json_text(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
            if (!value) {
                qCWarning(lc_repository, "Skipping corrupt setting %s.", qPrintable(quoted(key)));
                continue;
            }
            all.emplace(key, std::move(*value));
        }
    });
    return all;
}

// Each field is an optional inside an optional: the outer one says whether the field is named, the
// inner one is the value. With a current pen_size of 4, naming pen_size with std::nullopt gives
// null, while an update that does not name it keeps 4.
Preferences PreferencesUpdate::applied_to(const Preferences &current) const
{
    Preferences result = current;
    if (_toolbar_x)
        result.toolbar_x = *_toolbar_x;
    if (_toolbar_y)
        result.toolbar_y = *_toolbar_y;
    if (_selected_tool)
        result.selected_tool = *_selected_tool;
    if (_color)
        result.color = *_color;
    if (_pen_size)
        result.pen_size = *_pen_size;
    return result;
}

// Copies the outer optional whole, so a null named in `later` also wins: pen_size(4) merged with
// pen_size(std::nullopt) still names the field and now stores null.
void PreferencesUpdate::merge(const PreferencesUpdate &later)
{
    if (later._toolbar_x)
        _toolbar_x = later._toolbar_x;
    if (later._toolbar_y)
        _toolbar_y = later._toolbar_y;
    if (later._selected_tool)
        _selected_tool = later._selected_tool;
    if (later._color)
        _color = later._color;
    if (later._pen_size)
        _pen_size = later._pen_size;
}

Preferences PreferencesRepository::get() const
{
    Preferences prefs;
    try {
        _database.cursor([&](DatabaseCursor &cur) {
            QSqlQuery query = cur.execute(QStringLiteral(
                "SELECT toolbar_x, toolbar_y, selected_tool, color, pen_size FROM preferences WHERE id = 1"));
            if (!query.next())
                return;
            prefs.toolbar_x = int_column(query.value(0), "toolbar_x");
            prefs.toolbar_y = int_column(query.value(1), "toolbar_y");
            prefs.selected_tool = text_column(query.value(2));
            prefs.color = text_column(query.value(3));
            prefs.pen_size = int_column(query.value(4), "pen_size");
        });
    } catch (const DatabaseError &error) {
        log_exception(lc_repository, QStringLiteral("Failed to read preferences; returning defaults."), error);
        // A fresh record is returned instead of prefs, so an error after some fields were filled
        // cannot hand out half a row.
        return Preferences{};
    }
    return prefs;
}

void PreferencesRepository::update(const PreferencesUpdate &fields)
{
    // Tested here as well as in update_in, so an empty update does not even open a cursor.
    if (fields.empty())
        return;
    _database.cursor([&](DatabaseCursor &cur) { update_in(cur, fields); });
}

void PreferencesRepository::update_in(DatabaseCursor &cur, const PreferencesUpdate &fields)
{
    // With no columns the statement would read "(id, , updated_at)", which is a syntax error.
    if (fields.empty())
        return;
    QStringList columns;
    QVariantList values;
    // Adds to both lists at once, so the nth placeholder matches the nth column. Names come from
    // the literals below and go into the SQL text; values are only bound.
    const auto name = [&](const char *column, QVariant value) {
        columns << QString::fromLatin1(column);
        values << std::move(value);
    };
    if (fields._toolbar_x)
        name("toolbar_x", bound(*fields._toolbar_x));
    if (fields._toolbar_y)
        name("toolbar_y", bound(*fields._toolbar_y));
    if (fields._selected_tool)
        name("selected_tool", bound(*fields._selected_tool));
    if (fields._color)
        name("color", bound(*fields._color));
    if (fields._pen_size)
        name("pen_size", bound(*fields._pen_size));
    QStringList updates;
    for (const QString &column : columns)
        updates << column + QStringLiteral(" = excluded.") + column;
    // For toolbar_x(10).pen_size(4), %1 is "toolbar_x, pen_size", %2 is "?, ?" and %3 is
    // "toolbar_x = excluded.toolbar_x, pen_size = excluded.pen_size", with 10 and 4 bound in that
    // order. Columns missing from %3 keep their stored values when the row exists.
    cur.execute(QStringLiteral("INSERT INTO preferences (id, %1, updated_at) VALUES (1, %2, datetime('now')) "
                               "ON CONFLICT(id) DO UPDATE SET %3, updated_at = excluded.updated_at")
                    .arg(columns.join(QStringLiteral(", ")),
                         QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")),
                         updates.join(QStringLiteral(", "))),
                values);
}

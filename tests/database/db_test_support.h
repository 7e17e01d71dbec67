#pragma once
// Helpers for tests that read a settings database directly.
#include "database/db.h"
#include "database/repository.h"

#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QtTest>

// The first column of the first row of `sql`, or an invalid value.
inline QVariant scalar(Database &db, const QString &sql, const QVariantList &bindings = {})
{
    QVariant value;
    db.cursor([&](DatabaseCursor &cur) {
        QSqlQuery q = cur.execute(sql, bindings);
        if (q.next())
            value = q.value(0);
    });
    return value;
}

namespace QTest {
template <>
inline char *toString(const Preferences &p)
{
    const auto i = [](const std::optional<int> &v) { return v ? QString::number(*v) : QString("null"); };
    const auto s = [](const std::optional<QString> &v) { return v ? "'" + *v + "'" : QString("null"); };
    return qstrdup(qPrintable(QString("(%1, %2, %3, %4, %5)")
                                  .arg(i(p.toolbar_x), i(p.toolbar_y), s(p.selected_tool), s(p.color), i(p.pen_size))));
}
} // namespace QTest

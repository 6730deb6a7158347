#pragma once

#include <QList>

namespace quillon::test {

/// The ids of rows (prompts or folders), in order: what order checks compare.
template<typename Row>
QList<qint64> idsOf(const QList<Row> &rows)
{
    QList<qint64> ids;
    ids.reserve(rows.size());
    for (const Row &row : rows)
        ids.append(row.id);
    return ids;
}

} // namespace quillon::test

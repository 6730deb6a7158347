#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QVariant>

namespace quillon::test {

/// The plain way to show a list: a copy of every row of another model, replaced whole with a
/// reset each time it is told to follow. What the palette's own model must look like on screen.
class ResetRowModel final : public QAbstractListModel
{
public:
    explicit ResetRowModel(const QAbstractItemModel &source) : m_source(source) {}

    void follow()
    {
        beginResetModel();
        m_rows.clear();
        const QHash<int, QByteArray> roles = m_source.roleNames();
        for (int row = 0; row < m_source.rowCount(); ++row) {
            QHash<int, QVariant> values;
            for (auto role = roles.cbegin(); role != roles.cend(); ++role)
                values.insert(role.key(), m_source.data(m_source.index(row, 0), role.key()));
            m_rows.append(values);
        }
        endResetModel();
    }

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override
    {
        return index.isValid() && index.row() < m_rows.size() ? m_rows.at(index.row()).value(role) : QVariant();
    }
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override { return m_source.roleNames(); }

private:
    const QAbstractItemModel &m_source;
    QList<QHash<int, QVariant>> m_rows;
};

} // namespace quillon::test

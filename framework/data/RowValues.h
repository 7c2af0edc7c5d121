#pragma once
#include <QSqlRecord>
#include <QVariant>
#include <memory>
#include <vector>

// One row of a result as a report's sinks take it: its values by column, in the order of the first row's
// record, which names and types them. A copy shares the values (one count of its own, no field of the
// driver's): a row goes from the reading thread to the layout's and is kept there without being copied.
class RowValues
{
public:
    RowValues() = default;
    explicit RowValues(std::vector<QVariant> values)
        : m_values(std::make_shared<const std::vector<QVariant>>(std::move(values)))
    {
    }
    // A record's values.
    static RowValues of(const QSqlRecord& record)
    {
        std::vector<QVariant> values;
        values.reserve(static_cast<size_t>(record.count()));
        for (int i = 0; i < record.count(); ++i)
            values.push_back(record.value(i));
        return RowValues(std::move(values));
    }
    // No such column: an invalid value, as a record gives.
    const QVariant& value(int column) const
    {
        static const QVariant none;
        return column >= 0 && column < count() ? (*m_values)[static_cast<size_t>(column)] : none;
    }
    bool isNull(int column) const { return value(column).isNull(); }
    int count() const { return m_values ? static_cast<int>(m_values->size()) : 0; }

private:
    std::shared_ptr<const std::vector<QVariant>> m_values;
};

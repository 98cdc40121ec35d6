#pragma once

#include <QLatin1String>
#include <QString>

#include <cstddef>
#include <optional>

// The text forms of an enumeration that screens set and read by name: one table of
// {value, "Raw"} rows, read both ways. A text that is in no row makes no value.
template <class E>
struct RawName
{
    E value;
    const char *raw;
};

template <class E, std::size_t N>
QString rawNameOf(const RawName<E> (&table)[N], E value)
{
    for (const RawName<E> &row : table)
        if (row.value == value)
            return QString::fromLatin1(row.raw);
    return {};
}

template <class E, std::size_t N>
std::optional<E> valueOfRawName(const RawName<E> (&table)[N], const QString &raw)
{
    for (const RawName<E> &row : table)
        if (raw == QLatin1String(row.raw))
            return row.value;
    return std::nullopt;
}

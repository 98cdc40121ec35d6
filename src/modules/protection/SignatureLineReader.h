#pragma once

#include "modules/protection/SignatureDatabase.h"
#include "modules/protection/SignatureDatabaseFiles.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QSet>
#include <QString>

// A digest database's lines, "digest:size:name", read and looked up among a check's files.
namespace SignatureDatabase {

bool isHex(char c);

// Splits a database's bytes into lines and looks each one up.
class LineReader
{
public:
    LineReader(const Lookup &lookup, LineKind kind, QHash<int, QString> &matches, QSet<int> &harmless)
        : m_lookup(lookup), m_kind(kind), m_matches(matches), m_harmless(harmless)
    {
    }

    // False once the database turned out damaged or too large: stop feeding it.
    bool feed(QByteArrayView bytes);

    // The last line, when the database does not end in a line break.
    void finish();

    bool damaged() const { return m_damaged; }
    qint64 lines() const { return m_lines; }

private:
    void line(QByteArrayView text);

    const Lookup &m_lookup;
    LineKind m_kind;
    QHash<int, QString> &m_matches;
    QSet<int> &m_harmless;
    QByteArray m_pending;
    qint64 m_total = 0;
    qint64 m_lines = 0;
    bool m_damaged = false;
};

// The lines read from a database, and how many of them were harmless-list lines.
struct LineCounts
{
    qint64 lines = 0;
    qint64 harmless = 0;

    void add(const LineReader &reader, LineKind kind)
    {
        lines += reader.lines();
        if (kind == LineKind::harmless)
            harmless += reader.lines();
    }
};

} // namespace SignatureDatabase

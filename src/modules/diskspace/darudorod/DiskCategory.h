#pragma once

#include "engine/ScanModels.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <optional>

// The file-type category Darud Orod colours an entry by: a folder is always a folder,
// anything else goes by the lower-cased extension of its last path component.
class DiskCategory
{
    Q_GADGET
public:
    enum Value { video, audio, images, archives, documents, code, apps, folders, other };
    Q_ENUM(Value)

    constexpr DiskCategory(Value v = other) : m_value(v) {}
    constexpr operator Value() const { return m_value; }
    constexpr Value value() const { return m_value; }

    // Every case in declaration order.
    static const QList<DiskCategory> &allCases();
    // Exactly the nine raw values; nothing for any other text.
    static std::optional<DiskCategory> fromRawValue(const QString &raw);

    static DiskCategory category(const DiskEntry &entry);
    // The category of a file by its name or path (the part after the last dot of the
    // last component; a name without one, or a dot file's, has no extension).
    static DiskCategory categoryOfFile(const QString &nameOrPath);
    // The lower-cased text after the last dot of the last path component; empty when
    // there is none, or when the only dot begins the name (".profile").
    static QString pathExtension(const QString &nameOrPath);

    QString rawValue() const;
    QColor color() const;
    // The category's visible name in the current language.
    QString title() const;

    // What an entry is drawn with: one of five blue-grey shades for a folder, chosen
    // by its name, the category's colour otherwise.
    static QColor color(const DiskEntry &entry);
    static int folderShadeIndex(const QString &name);
    static const std::array<QColor, 5> &folderShades();

    // djb2 of the UTF-8 bytes, wrapping in 64 bits; the empty text gives 5381.
    static quint64 stableHash(const QString &text);

private:
    Value m_value;
};

inline size_t qHash(DiskCategory c, size_t seed = 0) { return qHash(c.rawValue(), seed); }

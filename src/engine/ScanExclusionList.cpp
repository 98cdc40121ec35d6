#include "engine/ScanExclusionList.h"

#include "platform/UserDefaults.h"

namespace ScanExclusionList {

QStringList stored()
{
    return UserDefaults::standard().stringListValue(QString(defaultsKey)).value_or(QStringList());
}

bool isExcluded(const QString &path, const QStringList &exclusions)
{
    for (const QString &entry : exclusions) {
        // An empty entry excludes nothing (taken as a prefix it would exclude every path).
        if (entry.isEmpty())
            continue;
        const QStringView e = entry.endsWith(QLatin1Char('/')) ? QStringView(entry).chopped(1) : QStringView(entry);
        if (path == e)
            return true;
        // A single "/" leaves an empty prefix here: it excludes every absolute path.
        if (path.size() > e.size() && path.startsWith(e) && path.at(e.size()) == QLatin1Char('/'))
            return true;
    }
    return false;
}

} // namespace ScanExclusionList

/*
 * Judges the entries of a directory walk against the protected-path rules, resolving links only
 * for the root. judge() extends the parent's two lowercased forms by the entry's name and tags
 * folders whose children need judging too.
 */
#include "engine/ProtectionGuard.h"

#include "engine/ProtectedPaths.h"

#include <QByteArray>
#include <QFile>

ProtectionGuard::ProtectionGuard(const QString &root)
    : m_rules(ProtectedPathRules::current())
{
    const QString s = m_rules->standardize(root);
    if (s.isEmpty())
        return;
    Folder f{s.toLower(), FileSystem::resolveSymlinks(s).toLower()};
    if (needsLook(f)) {
        m_folders.push_back(std::move(f));
        // A tag is the index plus one, so the first folder gets 1 and 0 means nothing below needs
        // judging.
        m_rootTag = std::uint32_t(m_folders.size());
    }
}

ProtectionGuard::~ProtectionGuard() = default;

bool ProtectionGuard::judge(const DirectoryWalker::Entry &entry)
{
    if (entry.parentTag == 0)
        return false;
    std::lock_guard lock(m_mutex);
    const Folder &parent = m_folders[entry.parentTag - 1];
    const QString name = QFile::decodeName(QByteArray(entry.name.data(), qsizetype(entry.name.size()))).toLower();
    Folder f{join(parent.s, name), join(parent.r, name)};
    if (m_rules->isProtectedForms(f.s, f.r))
        return true;
    if (entry.kind == DirectoryWalker::Kind::directory && needsLook(f)) {
        m_folders.push_back(std::move(f));
        entry.childTag = std::uint32_t(m_folders.size());
    }
    return false;
}

QString ProtectionGuard::join(const QString &folder, const QString &name)
{
    // A second slash after "/" would give "//usr", which matches no entry.
    return folder == QLatin1String("/") ? folder + name : folder + QLatin1Char('/') + name;
}

bool ProtectionGuard::needsLook(const Folder &f) const
{
    // mayProtectBelow() only sees locations strictly below, so a folder that is itself protected
    // needs the first test.
    return m_rules->isProtectedForms(f.s, f.r) || m_rules->mayProtectBelow(f.s, f.r);
}

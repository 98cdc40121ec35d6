#pragma once

#include "platform/DirectoryWalker.h"

#include <QString>

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

class ProtectedPathRules;

// Judges the entries of a DirectoryWalker walk against the protected-path rule without
// resolving every path: a folder's resolved form is its parent's resolved form plus its
// name (links are never entered), and only the entries of folders that have a protected
// location below them, or are protected themselves, need a look at all.
//
// Use: build it for the walk's root, pass rootTag() as the walk's Options::rootTag, and
// call judge() on every entry; skip the entries it calls protected.
class ProtectionGuard
{
public:
    explicit ProtectionGuard(const QString &root);
    ~ProtectionGuard();
    ProtectionGuard(const ProtectionGuard &) = delete;
    ProtectionGuard &operator=(const ProtectionGuard &) = delete;

    // The tag of the root folder for the walk (0: nothing below it can be protected).
    std::uint32_t rootTag() const { return m_rootTag; }

    // For an entry: true when it is protected. For a folder that is not, sets the tag
    // its own entries will carry. Safe to call from several threads at once.
    bool judge(const DirectoryWalker::Entry &entry);

private:
    struct Folder
    {
        QString s; // as written, standardized, lower-case
        QString r; // links resolved, lower-case
    };

    static QString join(const QString &folder, const QString &name);
    bool needsLook(const Folder &f) const;

    std::shared_ptr<const ProtectedPathRules> m_rules;
    std::mutex m_mutex;
    std::deque<Folder> m_folders;
    std::uint32_t m_rootTag = 0;
};

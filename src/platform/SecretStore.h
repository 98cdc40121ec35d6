#pragma once

#include "platform/Service.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

// Generic passwords of the program, one per key (the account), under one fixed
// service name. The production backend is the desktop's Secret Service; when none
// is reachable a read gives nothing and a save leaves nothing behind.
class SecretStore
{
public:
    static constexpr const char *serviceName = "com.tarvelinstudio.brinmoor";

    virtual ~SecretStore() = default;
    virtual std::optional<QString> read(const QString &key) = 0;
    // Creates or replaces the item of the key; false when the keyring refused it or
    // could not be reached.
    virtual bool write(const QString &key, const QString &value) = 0;
    // What a removal did: the item went, there was none (also when no keyring
    // exists on the desktop at all, so none can ever have been stored), or it failed
    // with the keyring's reason (a locked keyring, a refused prompt, no answer).
    struct Removal
    {
        enum Outcome { removed, notThere, failed };
        Outcome outcome = removed;
        QString reason;
        bool done() const { return outcome != failed; }
    };
    virtual Removal remove(const QString &key) = 0;

    static SecretStore &shared() { return Service<SecretStore>::get(); }
};
BRINMOOR_DECLARE_SERVICE(SecretStore)

// Keeps secrets in memory only; what tests and a machine without a keyring use.
class MemorySecretStore : public SecretStore
{
public:
    std::optional<QString> read(const QString &key) override;
    bool write(const QString &key, const QString &value) override;
    Removal remove(const QString &key) override;
    int count() const { return int(m_items.size()); }
    QStringList keys() const { return m_items.keys(); }
    // Tests: every write fails (a locked or missing keyring).
    bool failWrites = false;
    // Tests: every removal fails with this reason (when not empty).
    QString failRemovals;

private:
    QHash<QString, QString> m_items;
};

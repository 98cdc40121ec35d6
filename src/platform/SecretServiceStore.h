#pragma once

#include "platform/SecretStore.h"

#include <QThread>

// Secret Service backend through QtKeychain. QtKeychain works asynchronously; its
// jobs run on a private worker thread with an event loop of its own, and each call
// waits for its job there, so the caller's thread never spins a nested loop that
// could re-enter the program's own code.
class SecretServiceStore : public SecretStore
{
public:
    SecretServiceStore();
    ~SecretServiceStore() override;

    std::optional<QString> read(const QString &key) override;
    bool write(const QString &key, const QString &value) override;
    Removal remove(const QString &key) override;

private:
    static QThread &worker();
};

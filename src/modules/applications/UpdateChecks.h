#pragma once

#include "modules/applications/AppUpdate.h"
#include "settings/LocalizedText.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

// The updates of other applications that the Applications screen lists: the checks run
// one after the other and what all found is published at once, sorted by name; opening
// one hands it to the software center or the web browser, and a message then says so.
// The view model owns it and passes its signals on as its own.
//
// Lives on the main thread; the checks are called here. A round of checks carries a
// generation: only the newest round is published.
class UpdateChecks : public QObject
{
    Q_OBJECT

public:
    using UpdateCheck = std::function<QFuture<QList<AppUpdate>>(const QList<InstalledApp> &)>;

    // The checks in the order they run.
    UpdateChecks(QList<UpdateCheck> checks, QObject *parent = nullptr);

    const QList<AppUpdate> &updates() const { return m_updates; }
    bool isChecking() const { return m_isCheckingUpdates; }
    // By update id: what opening it did, in the language in use (messagesChanged is
    // sent again after a change of language).
    QHash<QString, QString> messages() const;

    // A new round of checks of `apps`.
    void check(const QList<InstalledApp> &apps);
    void open(const AppUpdate &update);
    // The listed update with this id.
    void openID(const QString &id);

Q_SIGNALS:
    void updatesChanged();
    void messagesChanged();

private:
    // Awaits the first check, then the next, and publishes what all found.
    void runUpdateChecks(quint64 generation, const QList<InstalledApp> &apps, QList<UpdateCheck> checks,
                         QList<AppUpdate> found);

    QList<UpdateCheck> m_checks;
    QList<AppUpdate> m_updates;
    bool m_isCheckingUpdates = false;
    QHash<QString, LocalizedText> m_updateMessages;
    quint64 m_updatesGeneration = 0;
};

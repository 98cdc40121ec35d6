#pragma once

#include "platform/FolderEvents.h"

#include <QDir>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <memory>

// Folder events the test raises itself. Only folders that exist (and are not listed as
// refused) can be watched, as with the real source.
class FakeFolderEvents : public FolderEvents
{
public:
    struct State
    {
        QHash<QString, std::function<void()>> watched;
        QSet<QString> refused;
        int watchesMade = 0;
    };

    FakeFolderEvents() : m_state(std::make_shared<State>()) {}
    // The state stays reachable after the adapter is handed to Service<>::set.
    std::shared_ptr<State> state() const { return m_state; }

    std::unique_ptr<FolderWatch> watch(const QString &folder, std::function<void()> onChange) override
    {
        if (m_state->refused.contains(folder) || !QDir(folder).exists())
            return nullptr;
        ++m_state->watchesMade;
        m_state->watched.insert(folder, std::move(onChange));
        return std::make_unique<Watch>(folder, m_state);
    }

private:
    class Watch : public FolderWatch
    {
    public:
        Watch(const QString &folder, std::shared_ptr<State> state) : m_folder(folder), m_state(std::move(state)) {}
        ~Watch() override { m_state->watched.remove(m_folder); }
        QString folder() const override { return m_folder; }

    private:
        QString m_folder;
        std::shared_ptr<State> m_state;
    };

    std::shared_ptr<State> m_state;
};

// Raises a change in a watched folder; false when nobody watches it.
inline bool raiseFolderEvent(FakeFolderEvents::State &state, const QString &folder)
{
    const auto it = state.watched.constFind(folder);
    if (it == state.watched.constEnd())
        return false;
    it.value()();
    return true;
}

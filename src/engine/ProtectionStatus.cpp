/*
 * Keeps the current rule counts and the number of open findings in one lazily made object that C++
 * and QML share. A refresh runs the counter on a worker, and its continuation comes back through
 * the object's own thread into setRules, which signals only real changes.
 */
#include "engine/ProtectionStatus.h"

#include <QPointer>
#include <QtConcurrent>

namespace {

ProtectionStatus *sharedInstance = nullptr;

} // namespace

ProtectionStatus &ProtectionStatus::shared()
{
    if (!sharedInstance)
        sharedInstance = new ProtectionStatus();
    return *sharedInstance;
}

ProtectionStatus *ProtectionStatus::create(QQmlEngine *, QJSEngine *)
{
    ProtectionStatus *status = &shared();
    QQmlEngine::setObjectOwnership(status, QQmlEngine::CppOwnership);
    return status;
}

void ProtectionStatus::resetShared()
{
    delete sharedInstance;
    sharedInstance = nullptr;
}

void ProtectionStatus::setRuleCounter(RuleCounter counter)
{
    m_counter = std::move(counter);
}

void ProtectionStatus::refreshRules()
{
    if (!m_counter)
        return;
    // Two refreshes get 1 and 2; when 2 lands first, setRules raises the number to 3, so the late
    // 1 is dropped.
    const quint64 generation = ++m_generation;
    QPointer<ProtectionStatus> self(this);
    QtConcurrent::run(m_counter).then(this, [self, generation](Rules counted) {
        if (!self || generation != self->m_generation)
            return;
        counted.known = true;
        self->setRules(counted);
    });
}

void ProtectionStatus::setRules(const Rules &rules)
{
    // What was asked for before this arrived is older than it.
    ++m_generation;
    // Setting known before comparing makes even a first count of all zeros differ from the initial
    // state and be announced.
    Rules next = rules;
    next.known = true;
    if (next == m_rules)
        return;
    m_rules = next;
    Q_EMIT rulesChanged();
}

void ProtectionStatus::setOpenFindings(int count)
{
    count = std::max(count, 0);
    if (count == m_openFindings)
        return;
    m_openFindings = count;
    Q_EMIT findingsChanged();
}

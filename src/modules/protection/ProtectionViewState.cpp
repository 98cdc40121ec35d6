/*
 * Turns the view model's flat permission list into groups, an open page and a summary, and runs
 * the assistant's review and the revokes. A change of permissions leads to rebuild(), which sets
 * the groups first and then lets refreshDetail() look the open page up among them. A review sends
 * one group as text and maps the answer back to entries, which revokeSuggested() passes to
 * revokeEntry() one by one. The reset runs on a worker; its result is handled back on this
 * object's thread.
 */
#include "modules/protection/ProtectionViewState.h"

#include "assistant/AIRecommendation.h"
#include "assistant/AISettings.h"
#include "modules/protection/PrivacyViewModel.h"
#include "settings/Localization.h"
#include "settings/SystemServices.h"
#include "settings/Texts.h"
#include "ui/Theme.h"

#include <QSet>
#include <QtConcurrent>

// The last sentence is a contract with the code below: reviewData() ends each line with the same
// service|bundleID pair, and applyReview() looks for the 'REVOKE:' marker and splits at commas.
// Changing the format here means changing both.
const QString ProtectionViewState::systemPrompt = QStringLiteral(
    "You review the privacy permissions of apps on this computer. Recommend which permissions an app should lose when they are "
    "unnecessary or risky, being conservative: never recommend revoking read access to private files, Accessibility, or Input "
    "Monitoring for system utilities the user relies on. End with a line starting 'REVOKE:' followed by "
    "comma-separated pairs of service|bundleID using the exact values from the data.");

ProtectionViewState::Services ProtectionViewState::systemServices()
{
    Services services;
    services.revoke = [](const PermissionEntry &entry, QString *reason) {
        return AppPermissions::revokePermission(entry, reason);
    };
    // The leading :: is needed, as the plain name would find this class's own hasFullDiskAccess()
    // member.
    services.hasFullDiskAccess = [] { return ::hasFullDiskAccess(); };
    services.aiEnabled = [] { return AISettings::shared().aiEnabled(); };
    services.openFullDiskAccessSettings = [] { ::openFullDiskAccessSettings(); };
    services.hasPrivacySettings = [] { return ::canOpenFullDiskAccessSettings(); };
    return services;
}

ProtectionViewState::ProtectionViewState(QObject *parent)
    : ProtectionViewState(systemServices(), parent)
{
}

ProtectionViewState::ProtectionViewState(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_groups(new PermissionGroupListModel(this))
    , m_detailEntries(new PermissionEntryListModel(this))
    , m_engine(new AIRecommendation(systemPrompt, this))
{
    // The group colours follow the appearance.
    connect(&Theme::shared(), &Theme::appearanceChanged, this, &ProtectionViewState::rebuild);
    // The messages are rendered when read: a change of language shows them in the new one.
    connect(Texts::shared(), &Texts::languageChanged, this, [this] {
        // An empty message reads the same in every language, so only a shown one is announced.
        if (!m_aiMessage.isEmpty())
            emit aiMessageChanged();
        if (!m_revokeMessage.isEmpty())
            emit revokeMessageChanged();
    });
    // Comes last because it uses the services and both list models set up above.
    rebuild();
}

ProtectionViewState::~ProtectionViewState() = default;

void ProtectionViewState::setVm(PrivacyViewModel *vm)
{
    if (m_vm == vm)
        return;
    // Drops the old model's connections, or its later changes would still rebuild this page. m_vm
    // is a QPointer, so a model already destroyed reads null here.
    if (m_vm)
        disconnect(m_vm, nullptr, this, nullptr);
    m_vm = vm;
    if (m_vm) {
        connect(m_vm, &PrivacyViewModel::permissionsChanged, this, &ProtectionViewState::rebuild);
        // The summary also depends on whether a scan has loaded, and rebuild() emits the
        // permissionsChanged signal it is bound to.
        connect(m_vm, &PrivacyViewModel::hasLoadedPermissionsChanged, this, &ProtectionViewState::rebuild);
    }
    emit vmChanged();
    rebuild();
}

// Groups and the open page ------------------------------------------------------------

QList<PermissionGroup> ProtectionViewState::permissionGroups() const
{
    return m_groups->groups();
}

void ProtectionViewState::rebuild()
{
    // The answer is kept until the next rebuild, so the tiles and the summary judge by the same
    // value. A missing function counts as access granted.
    m_hasFullDiskAccess = m_services.hasFullDiskAccess ? m_services.hasFullDiskAccess() : true;
    m_groups->setGroups(PermissionGroups::build(m_vm ? m_vm->permissions() : QList<PermissionEntry>()));
    emit permissionsChanged();
    refreshDetail();
}

void ProtectionViewState::refreshDetail()
{
    // m_detail is a copy of the group, so it is looked up anew after each rebuild; otherwise the
    // page would keep showing the old entries.
    m_detail.reset();
    if (!m_selected.isEmpty()) {
        for (const PermissionGroup &group : m_groups->groups())
            if (group.raw == m_selected)
                m_detail = group;
    }
    // The page stays while its group exists; when the group is gone the overview shows,
    // and the page comes back by itself once such a group is built again.
    if (m_detail)
        m_detailEntries->setGroup(m_detail->title, m_detail->entries);
    else if (m_detailEntries->rowCount() > 0)
        m_detailEntries->setGroup(QString(), {});
    // Emitted even when the same group stays open, since its entries, and with them the summary,
    // may have changed.
    emit selectionChanged();
}

bool ProtectionViewState::showsTiles() const
{
    return m_hasFullDiskAccess && m_vm && m_vm->permissionCount() > 0;
}

QString ProtectionViewState::permissionsSummary() const
{
    if (!m_hasFullDiskAccess) // asks for the grant only where a pane can give it
        return localized(offersSettings() ? QStringLiteral("privacy.summary.fda")
                                          : QStringLiteral("privacy.summary.noAccess"));
    if (!m_vm || !m_vm->hasLoadedPermissions())
        return localized(QStringLiteral("privacy.summary.scan"));
    const QList<PermissionEntry> permissions = m_vm->permissions();
    if (permissions.isEmpty())
        return localized(QStringLiteral("privacy.summary.none"));
    // With five entries of which three are allowed, the text gets 3 and 5.
    const int allowed = int(std::count_if(permissions.begin(), permissions.end(),
                                          [](const PermissionEntry &e) { return e.allowed; }));
    return localized(QStringLiteral("privacy.summary.granted"), {allowed, int(permissions.size())});
}

void ProtectionViewState::setSelectedPermission(const QString &raw)
{
    if (m_selected == raw)
        return;
    m_selected = raw;
    refreshDetail();
}

QColor ProtectionViewState::detailColor() const
{
    return m_detail ? PermissionGroups::groupColor(m_detail->raw) : Theme::brandAccent();
}

QString ProtectionViewState::detailSummary() const
{
    if (!m_detail)
        return {};
    return localized(QStringLiteral("privacy.allowedSummary"),
                     {int(m_detail->allowedEntries().size()), PermissionGroups::appCountText(*m_detail)});
}

bool ProtectionViewState::detailHasOverrides() const
{
    return m_detail && std::any_of(m_detail->entries.begin(), m_detail->entries.end(),
                                   [](const PermissionEntry &e) { return e.isFlatpakOverride(); });
}

QString ProtectionViewState::detailPillTitle() const
{
    return m_detail ? localized(QStringLiteral("privacy.zelvie.pill"), {m_detail->title}) : QString();
}

void ProtectionViewState::back()
{
    // Leaves m_suggested alone, so suggestions already made can still be revoked from the
    // overview.
    setSelectedPermission(QString());
    setAiMessage({});
    setRevokeMessage({});
}

void ProtectionViewState::manage()
{
    grantAccess();
}

void ProtectionViewState::grantAccess()
{
    // Calling an empty std::function throws, hence the second check.
    if (offersSettings() && m_services.openFullDiskAccessSettings)
        m_services.openFullDiskAccessSettings();
}

// The review --------------------------------------------------------------------------

QString ProtectionViewState::reviewData(const QList<PermissionEntry> &entries)
{
    const QString dash = QStringLiteral(" \u2014 ");
    QStringList lines;
    for (const PermissionEntry &entry : entries) {
        const QString state = localized(entry.allowed ? QStringLiteral("zelvie.context.allowed")
                                                      : QStringLiteral("zelvie.context.denied"));
        // Only the state is translated. An entry with rawService "cam" and bundleID "org.a" ends
        // in "cam|org.a", which the answer has to repeat unchanged to be matched.
        lines.append(entry.app + dash + entry.service + dash + state + dash + entry.rawService + '|' + entry.bundleID);
    }
    return lines.join('\n');
}

// The result is drawn from `permissions` and keeps its order, so a pair the assistant made up
// matches nothing and a repeated pair counts once.
QList<PermissionEntry> ProtectionViewState::applyReview(const QString &answer, const QList<PermissionEntry> &permissions)
{
    auto trimBlanks = [](const QString &line) {
        qsizetype start = 0;
        qsizetype end = line.size();
        while (start < end && (line.at(start) == ' ' || line.at(start) == '\t'))
            ++start;
        while (end > start && (line.at(end - 1) == ' ' || line.at(end - 1) == '\t'))
            --end;
        return line.mid(start, end - start);
    };
    std::optional<QString> revokeLine;
    for (const QString &line : answer.split('\n')) {
        if (trimBlanks(line).toUpper().startsWith(QLatin1String("REVOKE:"))) {
            revokeLine = line;
            break;
        }
    }
    // Without a marker line the result is empty, and the caller then replaces earlier suggestions
    // with nothing.
    if (!revokeLine)
        return {};
    QString rest = *revokeLine;
    rest.remove(QStringLiteral("REVOKE:"), Qt::CaseInsensitive);
    // Drops Markdown emphasis: "REVOKE:** cam|org.a, mic|org.b" leaves the pairs "cam|org.a" and
    // "mic|org.b".
    rest.remove('*');
    QSet<QString> pairs;
    // Both sides of the comparison are lowercased, so case does not matter. A bare "REVOKE:"
    // yields one empty part, which cannot match because each key contains '|'.
    for (const QString &part : rest.split(','))
        pairs.insert(part.trimmed().toLower());

    QList<PermissionEntry> suggested;
    for (const PermissionEntry &entry : permissions)
        if (pairs.contains((entry.rawService + '|' + entry.bundleID).toLower()))
            suggested.append(entry);
    return suggested;
}

void ProtectionViewState::reviewSelected()
{
    if (m_detail)
        reviewPermissions(*m_detail);
}

void ProtectionViewState::reviewPermissions(const PermissionGroup &group)
{
    // A missing function counts as switched on.
    if (m_services.aiEnabled && !m_services.aiEnabled()) {
        setAiMessage(LocalizedText(QStringLiteral("privacy.zelvieOff")));
        return;
    }
    setAiMessage({});
    const QString scope = localized(QStringLiteral("privacy.scope.one"), {group.title});
    const QString instruction = localized(QStringLiteral("privacy.instruction"), {scope});
    // The answer may arrive after this object is gone; the callback then does nothing.
    QPointer<ProtectionViewState> self(this);
    // A failed request never calls back, so the earlier suggestions stay.
    m_engine->recommend(reviewData(group.entries), instruction, [self](const QString &answer) {
        // Matched against the permissions at the time of the answer, not the group that was sent,
        // so entries that have vanished meanwhile drop out.
        if (self)
            self->setSuggested(applyReview(answer, self->m_vm ? self->m_vm->permissions() : QList<PermissionEntry>()));
    });
}

void ProtectionViewState::setAiMessage(const LocalizedText &message)
{
    if (m_aiMessage == message)
        return;
    m_aiMessage = message;
    emit aiMessageChanged();
}

void ProtectionViewState::setSuggested(const QList<PermissionEntry> &entries)
{
    // The offer depends on the list and on m_revoking, so it is compared before and after. While
    // nothing is being revoked, going from two suggestions to three leaves it unchanged; going to
    // none withdraws it.
    const bool offered = offersRevokeAll();
    m_suggested = entries;
    emit suggestedRevokesChanged();
    if (offered != offersRevokeAll())
        emit offersRevokeAllChanged();
}

QString ProtectionViewState::revokeSuggestedText() const
{
    return localized(QStringLiteral("privacy.revokeSuggested"), {suggestedCount()});
}

QString ProtectionViewState::confirmRevokeTitle() const
{
    return localized(QStringLiteral("privacy.confirm.revokeTitle"), {suggestedCount()});
}

void ProtectionViewState::setConfirmRevokeAll(bool on)
{
    if (m_confirmRevokeAll == on)
        return;
    m_confirmRevokeAll = on;
    emit confirmRevokeAllChanged();
}

// Revoking ----------------------------------------------------------------------------

void ProtectionViewState::setRevoking(bool on)
{
    if (m_revoking == on)
        return;
    const bool offered = offersRevokeAll();
    m_revoking = on;
    emit revokingChanged();
    if (offered != offersRevokeAll())
        emit offersRevokeAllChanged();
}

QFuture<void> ProtectionViewState::revokeEntry(const PermissionEntry &entry)
{
    // The worker gets its own copies of the function and the entry, so it never touches this
    // object, which may be destroyed while the reset blocks.
    const auto reset = m_services.revoke;
    QPointer<ProtectionViewState> self(this);
    // Each revoke clears the previous one's reason, also between the steps of a revoke-all.
    setRevokeMessage({});
    return QtConcurrent::run([reset, entry] {
               QString reason;
               // A missing function counts as a failed reset with an empty reason.
               const bool revoked = reset ? reset(entry, &reason) : false;
               return std::make_pair(revoked, reason);
           })
        .then(this, [self, entry](const std::pair<bool, QString> &result) {
            if (!self)
                return;
            // A Linux permission that could not be taken back stays as it is, and the
            // page says why. A privacy database's reset is not looked at: the entry
            // reads denied until the next read of the databases shows the real state.
            if (!result.first && !entry.grants.isEmpty()) {
                self->setRevokeMessage(LocalizedText(QStringLiteral("privacy.revokeFailed"), {entry.app, result.second}));
                return;
            }
            // Read again here because the model may have been swapped or destroyed during the
            // reset.
            if (self->m_vm)
                self->m_vm->markRevoked(entry.bundleID, entry.rawService);
        });
}

void ProtectionViewState::setRevokeMessage(const LocalizedText &message)
{
    if (m_revokeMessage == message)
        return;
    m_revokeMessage = message;
    emit revokeMessageChanged();
}

void ProtectionViewState::revoke(const QString &entryId)
{
    if (!m_vm)
        return;
    const QUuid id = QUuid::fromString(entryId);
    for (const PermissionEntry &entry : m_vm->permissions()) {
        // An entry already denied is skipped, so a second press after the marking starts no new
        // reset.
        if (entry.id == id && entry.allowed) {
            revokeEntry(entry);
            return;
        }
    }
}

void ProtectionViewState::revokeSuggested()
{
    setConfirmRevokeAll(false);
    // A second chain must not start while one runs; the confirmation closes either way.
    if (m_revoking || m_suggested.isEmpty())
        return;
    setRevoking(true);
    // The queue is a copy, so a review answer arriving during the run does not change what is
    // revoked.
    revokeNext(m_suggested);
}

void ProtectionViewState::revokeNext(QList<PermissionEntry> queue)
{
    if (queue.isEmpty()) {
        // Cleared while m_revoking is still true; in the reverse order the revoke-all offer would
        // briefly come back for entries just handled.
        setSuggested({});
        setRevoking(false);
        emit revokeAllFinished();
        return;
    }
    const PermissionEntry entry = queue.takeFirst();
    QPointer<ProtectionViewState> self(this);
    // The next reset starts only when this one has ended and been handled, and a failed one does
    // not stop the rest. For two entries this runs three times, the last with an empty queue.
    revokeEntry(entry).then(this, [self, queue] {
        if (self)
            self->revokeNext(queue);
    });
}

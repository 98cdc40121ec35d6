#pragma once

#include "assistant/AIRecommendation.h"
#include "modules/protection/PermissionGroups.h"
#include "modules/protection/PrivacyViewModel.h"
#include "settings/LocalizedText.h"

#include <QColor>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>

#include <functional>

// What the Protection screen keeps beside its view model while it is shown: the
// permission page that is open, the assistant's review of a permission group with the
// revokes it suggests, the revoke-all confirmation, and the revokes themselves. The
// groups, their tiles and the open page's rows are rebuilt here whenever the view
// model's permissions change.
//
// A revoke resets the permission with the system's tool on a worker; when the reset has
// ended, whatever it returned, the entry is marked denied. A Linux permission (Flatpak,
// portal) is marked only when it was taken back; otherwise the page says why. Revoke-all runs its resets one
// after another in list order and is not offered again while they run.
class ProtectionViewState : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(PrivacyViewModel *vm READ vm WRITE setVm NOTIFY vmChanged)
    Q_PROPERTY(PermissionGroupListModel *groups READ groupList CONSTANT)
    Q_PROPERTY(bool hasFullDiskAccess READ hasFullDiskAccess NOTIFY permissionsChanged)
    Q_PROPERTY(bool showsTiles READ showsTiles NOTIFY permissionsChanged)
    Q_PROPERTY(QString permissionsSummary READ permissionsSummary NOTIFY permissionsChanged)
    Q_PROPERTY(QString selectedPermission READ selectedPermission WRITE setSelectedPermission NOTIFY selectionChanged)
    Q_PROPERTY(bool detailShown READ detailShown NOTIFY selectionChanged)
    Q_PROPERTY(QString detailTitle READ detailTitle NOTIFY selectionChanged)
    Q_PROPERTY(QString detailIcon READ detailIcon NOTIFY selectionChanged)
    Q_PROPERTY(QColor detailColor READ detailColor NOTIFY selectionChanged)
    Q_PROPERTY(QString detailExplanation READ detailExplanation NOTIFY selectionChanged)
    Q_PROPERTY(QString detailSummary READ detailSummary NOTIFY selectionChanged)
    Q_PROPERTY(QString detailPillTitle READ detailPillTitle NOTIFY selectionChanged)
    Q_PROPERTY(PermissionEntryListModel *detailEntries READ detailList CONSTANT)
    // The open page lists a Flatpak permission, which a revoke takes back by an override.
    Q_PROPERTY(bool detailHasOverrides READ detailHasOverrides NOTIFY selectionChanged)
    Q_PROPERTY(QString aiMessage READ aiMessage NOTIFY aiMessageChanged)
    // Why the last revoke of a Linux permission failed; "" otherwise.
    Q_PROPERTY(QString revokeMessage READ revokeMessage NOTIFY revokeMessageChanged)
    Q_PROPERTY(AIRecommendation *permEngine READ permEngine CONSTANT)
    Q_PROPERTY(int suggestedCount READ suggestedCount NOTIFY suggestedRevokesChanged)
    Q_PROPERTY(QString revokeSuggestedText READ revokeSuggestedText NOTIFY suggestedRevokesChanged)
    Q_PROPERTY(QString confirmRevokeTitle READ confirmRevokeTitle NOTIFY suggestedRevokesChanged)
    Q_PROPERTY(bool offersRevokeAll READ offersRevokeAll NOTIFY offersRevokeAllChanged)
    Q_PROPERTY(bool confirmRevokeAll READ confirmRevokeAll WRITE setConfirmRevokeAll NOTIFY confirmRevokeAllChanged)
    Q_PROPERTY(bool revoking READ revoking NOTIFY revokingChanged)
    // "Grant Access" and "Manage" are offered only where the system's privacy settings
    // pane exists to open.
    Q_PROPERTY(bool offersSettings READ offersSettings CONSTANT)

public:
    // The review's system prompt, as the assistant gets it.
    static const QString systemPrompt;

    struct Services
    {
        // Blocking: run on a worker. False, with the reason, when it failed.
        std::function<bool(const PermissionEntry &, QString *reason)> revoke;
        std::function<bool()> hasFullDiskAccess;
        std::function<bool()> aiEnabled;
        std::function<void()> openFullDiskAccessSettings;
        // Whether the system has the settings pane the two buttons lead to.
        std::function<bool()> hasPrivacySettings;
    };

    explicit ProtectionViewState(QObject *parent = nullptr);
    ProtectionViewState(Services services, QObject *parent = nullptr);
    ~ProtectionViewState() override;

    static Services systemServices();

    PrivacyViewModel *vm() const { return m_vm; }
    void setVm(PrivacyViewModel *vm);

    PermissionGroupListModel *groupList() const { return m_groups; }
    QList<PermissionGroup> permissionGroups() const;
    bool hasFullDiskAccess() const { return m_hasFullDiskAccess; }
    bool showsTiles() const;
    QString permissionsSummary() const;

    QString selectedPermission() const { return m_selected; }
    void setSelectedPermission(const QString &raw);
    bool detailShown() const { return m_detail.has_value(); }
    std::optional<PermissionGroup> detailGroup() const { return m_detail; }
    QString detailTitle() const { return m_detail ? m_detail->title : QString(); }
    QString detailIcon() const { return m_detail ? m_detail->icon : QString(); }
    QColor detailColor() const;
    QString detailExplanation() const { return m_detail ? m_detail->explanation : QString(); }
    QString detailSummary() const;
    QString detailPillTitle() const;
    PermissionEntryListModel *detailList() const { return m_detailEntries; }
    bool detailHasOverrides() const;

    // In the language in use, also after a change of language.
    QString aiMessage() const { return m_aiMessage.text(); }
    QString revokeMessage() const { return m_revokeMessage.text(); }
    AIRecommendation *permEngine() const { return m_engine; }
    QList<PermissionEntry> suggestedRevokes() const { return m_suggested; }
    int suggestedCount() const { return int(m_suggested.size()); }
    QString revokeSuggestedText() const;
    QString confirmRevokeTitle() const;
    bool offersRevokeAll() const { return !m_suggested.isEmpty() && !m_revoking; }
    bool confirmRevokeAll() const { return m_confirmRevokeAll; }
    void setConfirmRevokeAll(bool on);
    bool revoking() const { return m_revoking; }
    bool offersSettings() const { return m_services.hasPrivacySettings && m_services.hasPrivacySettings(); }

    // The data text of a review: one line per entry, "app — service — allowed|denied —
    // rawService|bundleID", joined by line feeds.
    static QString reviewData(const QList<PermissionEntry> &entries);
    // The entries of `permissions` that the answer's first "REVOKE:" line names.
    static QList<PermissionEntry> applyReview(const QString &answer, const QList<PermissionEntry> &permissions);

    // Opens a group's page.
    Q_INVOKABLE void openGroup(const QString &raw) { setSelectedPermission(raw); }
    // The page's back button: the overview again; the answer and suggestions stay.
    Q_INVOKABLE void back();
    // Asks the assistant about the open page's group.
    Q_INVOKABLE void reviewSelected();
    void reviewPermissions(const PermissionGroup &group);
    // One entry's Revoke button. The returned future ends once the entry is marked.
    Q_INVOKABLE void revoke(const QString &entryId);
    QFuture<void> revokeEntry(const PermissionEntry &entry);
    // The confirmation's "Revoke all suggested".
    Q_INVOKABLE void revokeSuggested();
    // Both open the system's privacy settings; nothing where there are none.
    Q_INVOKABLE void manage();
    Q_INVOKABLE void grantAccess();

Q_SIGNALS:
    void vmChanged();
    void permissionsChanged();
    void selectionChanged();
    void aiMessageChanged();
    void revokeMessageChanged();
    void suggestedRevokesChanged();
    void offersRevokeAllChanged();
    void confirmRevokeAllChanged();
    void revokingChanged();
    // Every revoke of a revoke-all has ended.
    void revokeAllFinished();

private:
    void rebuild();
    void refreshDetail();
    void setAiMessage(const LocalizedText &message);
    void setRevokeMessage(const LocalizedText &message);
    void setSuggested(const QList<PermissionEntry> &entries);
    void setRevoking(bool on);
    void revokeNext(QList<PermissionEntry> queue);

    Services m_services;
    QPointer<PrivacyViewModel> m_vm;
    PermissionGroupListModel *m_groups;
    PermissionEntryListModel *m_detailEntries;
    AIRecommendation *m_engine;
    bool m_hasFullDiskAccess = true;
    QString m_selected;
    std::optional<PermissionGroup> m_detail;
    LocalizedText m_aiMessage;
    LocalizedText m_revokeMessage;
    QList<PermissionEntry> m_suggested;
    bool m_confirmRevokeAll = false;
    bool m_revoking = false;
};

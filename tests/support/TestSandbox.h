#pragma once

#include <QString>
#include <QTemporaryDir>

// A throwaway home for a test process: HOME and the XDG folders point into a
// temporary folder before any store exists, so no test touches the real user's files
// (nor the portals' permission store of the session: an empty one stands in for it).
class TestSandbox
{
public:
    TestSandbox();
    ~TestSandbox();

    static TestSandbox *current();

    QString home() const { return m_home; }
    // A path below the sandbox home.
    QString path(const QString &relative) const;
    // Empties the home folder and forgets the shared stores (defaults, settings), so the
    // next test starts like a fresh installation. Test adapters stay as they are.
    void reset();
    // Puts the test doubles of the platform adapters in place (memory keychain,
    // recording sound player, fake login item, fake desktop, a system without a dock
    // or a privacy settings pane).
    static void installFakeServices();

private:
    QTemporaryDir m_root;
    QString m_home;
};

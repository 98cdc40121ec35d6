#include "TestSandbox.h"

#include "FakeServices.h"
#include "MemoryPermissionStore.h"
#include "platform/Clock.h"
#include "platform/Folders.h"
#include "platform/UserDefaults.h"
#include "modules/protection/SignatureDatabase.h"
#include "engine/ProtectionStatus.h"
#include "modules/protection/XProtect.h"
#include "assistant/AISettings.h"
#include "assistant/ZelvieContext.h"
#include "settings/AppSettings.h"

#include <QDir>

namespace {
TestSandbox *currentSandbox = nullptr;
}

TestSandbox::TestSandbox()
    : m_root(QDir::tempPath() + QStringLiteral("/brinmoor-test-XXXXXX"))
{
    m_home = QDir(m_root.path()).filePath(QStringLiteral("home"));
    QDir().mkpath(m_home);
    qputenv("HOME", m_home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (m_home + "/.config").toUtf8());
    qputenv("XDG_DATA_HOME", (m_home + "/.local/share").toUtf8());
    qputenv("XDG_CACHE_HOME", (m_home + "/.cache").toUtf8());
    qputenv("XDG_STATE_HOME", (m_home + "/.local/state").toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The portals' permission store of the session is never asked: a test that needs a
    // real one brings its own on a private bus.
    Service<PermissionStore>::set(std::make_unique<MemoryPermissionStore>());
    // The machine's malware databases and rule folders are never read by a test; a test
    // of them puts its own in place.
    SignatureDatabase::setFolder(m_root.path() + QStringLiteral("/no-malware-databases"));
    XProtect::setRuleFolders(QStringList());
    currentSandbox = this;
}

TestSandbox::~TestSandbox()
{
    AISettings::resetShared();
    AppSettings::resetShared();
    UserDefaults::resetStandard();
    currentSandbox = nullptr;
}

TestSandbox *TestSandbox::current() { return currentSandbox; }

QString TestSandbox::path(const QString &relative) const { return QDir(m_home).filePath(relative); }

void TestSandbox::reset()
{
    AISettings::resetShared();
    ProtectionStatus::resetShared();
    ZelvieContext::resetShared();
    AppSettings::resetShared();
    Clock::setSource({});
    // Writes still gathered for the end of the turn belong to the home going away.
    UserDefaults::standard().synchronize();
    QDir(m_home).removeRecursively();
    QDir().mkpath(m_home);
    UserDefaults::resetStandard();
}

void TestSandbox::installFakeServices()
{
    Service<SecretStore>::set(std::make_unique<MemorySecretStore>());
    Service<SoundPlayer>::set(std::make_unique<RecordingSoundPlayer>());
    Service<LoginItemService>::set(std::make_unique<FakeLoginItemService>());
    Service<DesktopServices>::set(std::make_unique<FakeDesktopServices>());
    Service<SystemFeatures>::set(std::make_unique<FakeSystemFeatures>());
}

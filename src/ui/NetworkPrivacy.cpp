/*
 * Mirrors a stored default into a property and turns QML values into optional texts for the
 * masking functions. Both a write from here and a change signalled by the defaults end in
 * `reload()`, which reads the store again and emits only on a difference. One instance serves C++
 * and QML.
 */
#include "ui/NetworkPrivacy.h"

#include "platform/MotionPreference.h"
#include "platform/UserDefaults.h"
#include "ui/AddressMask.h"

namespace {
const QString maskKey = QStringLiteral("app.privacyMaskNetwork");
NetworkPrivacy *sharedInstance = nullptr;

std::optional<QString> addressFrom(const QVariant &v)
{
    // Null and undefined become "no address", distinct from an empty string.
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return v.toString();
}
} // namespace

NetworkPrivacy &NetworkPrivacy::shared()
{
    if (!sharedInstance)
        sharedInstance = new NetworkPrivacy();
    return *sharedInstance;
}

NetworkPrivacy *NetworkPrivacy::create(QQmlEngine *, QJSEngine *)
{
    NetworkPrivacy *p = &shared();
    // Without this the QML engine would take ownership and could delete the object
    // `sharedInstance` still points to.
    QQmlEngine::setObjectOwnership(p, QQmlEngine::CppOwnership);
    return p;
}

void NetworkPrivacy::resetShared()
{
    delete sharedInstance;
    sharedInstance = nullptr;
}

NetworkPrivacy::NetworkPrivacy()
{
    reload();
    connect(&UserDefaults::standard(), &UserDefaults::changed, this, [this](const QString &key) {
        // An empty key counts as a change that may concern this setting.
        if (key.isEmpty() || key == maskKey)
            reload();
    });
    connect(&MotionPreference::shared(), &MotionPreference::reduceMotionChanged, this,
            &NetworkPrivacy::reduceMotionChanged);
}

void NetworkPrivacy::reload()
{
    const bool enabled = UserDefaults::standard().boolValue(maskKey).value_or(true);
    if (enabled == m_maskEnabled)
        return;
    m_maskEnabled = enabled;
    Q_EMIT maskEnabledChanged();
}

void NetworkPrivacy::setMaskEnabled(bool enabled)
{
    UserDefaults::standard().setBool(maskKey, enabled);
    // Should the write also trigger the `changed` handler, the later reload finds an equal value
    // and stays silent.
    reload();
}

bool NetworkPrivacy::reduceMotion() const
{
    return MotionPreference::shared().reduceMotion();
}

QString NetworkPrivacy::maskedText(const QVariant &address) const
{
    return maskedAddressText(addressFrom(address));
}

QString NetworkPrivacy::shownText(const QVariant &address, bool hidden) const
{
    return shownAddressText(addressFrom(address), hidden);
}

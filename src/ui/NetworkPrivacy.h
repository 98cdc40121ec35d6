#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QVariant>

// The masking of network addresses, for every address view at once: `maskEnabled`
// mirrors the user default "app.privacyMaskNetwork" (true when absent or not a
// Boolean) and follows every change of it, wherever it is made. `reduceMotion` is
// the desktop's wish for less motion.
class NetworkPrivacy : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool maskEnabled READ maskEnabled WRITE setMaskEnabled NOTIFY maskEnabledChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY reduceMotionChanged)

public:
    static NetworkPrivacy &shared();
    static NetworkPrivacy *create(QQmlEngine *, QJSEngine *);
    // Tests only: forget the single instance (after the defaults were reset).
    static void resetShared();

    bool maskEnabled() const { return m_maskEnabled; }
    void setMaskEnabled(bool enabled);
    bool reduceMotion() const;

    // `address` is a text, or null/undefined when there is none.
    Q_INVOKABLE QString maskedText(const QVariant &address) const;
    Q_INVOKABLE QString shownText(const QVariant &address, bool hidden) const;

Q_SIGNALS:
    void maskEnabledChanged();
    void reduceMotionChanged();

private:
    NetworkPrivacy();
    void reload();
    bool m_maskEnabled = true;
};

#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QVariantList>

// The text lookup as the screens use it: Texts.t("smart.title"), Texts.t("home.metric.used", [42]),
// Texts.bytes(n). `language` changes whenever "app.language" does, so a screen can
// rebuild its texts.
class Texts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString language READ language NOTIFY languageChanged)
    Q_PROPERTY(QString localeName READ localeName NOTIFY languageChanged)

public:
    static Texts *shared();
    static Texts *create(QQmlEngine *, QJSEngine *);

    QString language() const;
    QString localeName() const;

    Q_INVOKABLE QString t(const QString &key, const QVariantList &args = {}) const;
    Q_INVOKABLE QString bytes(double count) const;
    // A text a view model keeps as key and arguments (LocalizedText::toVariant()), in the
    // language in use; a binding that reads `language` with it follows a switch.
    Q_INVOKABLE QString render(const QVariant &text) const;
    // "—" for no date, else the date relative to now ("3 days ago"); `style` is
    // "numeric", "named" or "abbreviated".
    Q_INVOKABLE QString relativeDate(const QVariant &date, const QString &style = QStringLiteral("numeric")) const;
    // An abbreviated date without time; empty for no date.
    Q_INVOKABLE QString shortDate(const QVariant &date) const;
    // A file name or path on one line: each line break (LF, CR, CR LF) shows as "⏎", so
    // a name with a newline is shown whole instead of its first line only.
    Q_INVOKABLE static QString oneLine(const QString &text);

Q_SIGNALS:
    void languageChanged();

private:
    Texts();
    void watchDefaults();
    void refreshLanguage();
    QString m_language;
};

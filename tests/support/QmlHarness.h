#pragma once

#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QVariantMap>
#include <memory>

// Loads a QML component offscreen, records every QML warning or error, and saves what
// it shows as a PNG under $BRINMOOR_SCREENSHOTS (the build folder's "screenshots").
//
//   QmlHarness qml;
//   QQuickItem *card = qml.create("Card", {{"title", "Hello"}});
//   QVERIFY2(qml.clean(), qPrintable(qml.report()));
//   qml.screenshot(card, "card-dark");
class QmlHarness
{
public:
    QmlHarness();
    ~QmlHarness();

    QQmlEngine &engine() { return *m_engine; }

    // Creates a type of the Brinmoor module (or any "Module.Type") with initial
    // properties, inside a window of the given size. Null on failure (see report()).
    QQuickItem *create(const QString &typeName, const QVariantMap &properties = {}, QSize windowSize = QSize(800, 600));
    // Creates from QML source text (imports included by the caller).
    QQuickItem *createFromSource(const QByteArray &source, const QVariantMap &properties = {},
                                 QSize windowSize = QSize(800, 600));

    // No warning and no error so far.
    bool clean() const { return m_messages.isEmpty(); }
    QStringList messages() const { return m_messages; }
    QString report() const { return m_messages.join('\n'); }
    void clearMessages() { m_messages.clear(); }

    // Lets bindings, animations (they jump to their end) and rendering settle.
    void settle(int ms = 50);
    // Renders the item's window and saves it as <name>.png; returns the image.
    QImage screenshot(QQuickItem *item, const QString &name);
    static QString screenshotFolder();

    QQuickWindow *window() { return m_window.get(); }

    // The columns "theme" ("Light", "Dark") and "language" ("en", "de") of a screen's
    // test, one row each pair, tagged "light-en", "dark-de"…
    static void addThemeAndLanguageRows();
    // Puts the fetched theme and language in place (the language in "app.language").
    static void applyThemeAndLanguage(const QString &theme, const QString &language);

private:
    QQuickItem *place(QObject *object, QSize windowSize);

    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    QStringList m_messages;
    QStringList *m_previousMessages = nullptr;
};

/*
 * Loads QML components into an engine and window of its own and collects the problems they cause
 * in one message list. The list is fed by the engine's warnings signal, by component errors and by
 * a process-wide Qt message handler. create() turns a type name into a small source text,
 * createFromSource() instantiates it, and place() shows the result in a window and lets it settle.
 * Harnesses may overlap, but each restores the list that was active before it, so they must be
 * destroyed in reverse order of creation.
 */
#include "QmlHarness.h"

#include "app/Application.h"
#include "platform/UserDefaults.h"
#include "settings/AppSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickStyle>
#include <QTest>

namespace {

// Messages go to the newest harness; the handler below is installed once.
QStringList *activeMessages = nullptr;
QtMessageHandler originalHandler = nullptr;
bool handlerInstalled = false;

// QML reports some problems (bindings, type errors, missing properties) only through
// the message handler; those are caught here too.
void recordQmlMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The category test catches "qml" and its subcategories; the text tests catch messages from
    // other categories that name a QML position, such as "qrc:/test/Harness.qml:3:".
    const bool fromQml = (context.category && QByteArray(context.category).startsWith("qml"))
                         || message.contains(QLatin1String(".qml:")) || message.startsWith(QLatin1String("qrc:"));
    if (activeMessages && type != QtDebugMsg && type != QtInfoMsg && fromQml)
        activeMessages->append(message);
    if (originalHandler)
        originalHandler(type, context, message);
}

} // namespace

QmlHarness::QmlHarness()
{
    static bool styled = false;
    if (!styled) {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        styled = true;
    }
    m_engine = std::make_unique<QQmlEngine>();
    setupQmlEngine(*m_engine);
    // A warning that the engine also logs comes in through the handler too, so one problem may be
    // listed twice.
    QObject::connect(m_engine.get(), &QQmlEngine::warnings, m_engine.get(), [this](const QList<QQmlError> &warnings) {
        for (const QQmlError &w : warnings)
            m_messages.append(w.toString());
    });
    m_previousMessages = activeMessages;
    activeMessages = &m_messages;
    // Installing the handler again would return recordQmlMessage itself as the original, and it
    // would then call itself without end.
    if (!handlerInstalled) {
        originalHandler = qInstallMessageHandler(recordQmlMessage);
        handlerInstalled = true;
    }
}

QmlHarness::~QmlHarness()
{
    activeMessages = m_previousMessages;
    // The window may itself be a QML object, so it goes before the engine. Both go here in the
    // body, while m_messages, which the warnings connection appends to, still exists.
    m_window.reset();
    m_engine.reset();
}

QQuickItem *QmlHarness::create(const QString &typeName, const QVariantMap &properties, QSize windowSize)
{
    QString module = QStringLiteral("Brinmoor");
    QString type = typeName;
    // "QtQuick.Controls.Button" splits at the last dot into module "QtQuick.Controls" and type
    // "Button".
    const qsizetype dot = typeName.lastIndexOf('.');
    if (dot > 0) {
        module = typeName.left(dot);
        type = typeName.mid(dot + 1);
    }
    const QByteArray source = QStringLiteral("import QtQuick\nimport %1\n%2 {}\n").arg(module, type).toUtf8();
    return createFromSource(source, properties, windowSize);
}

QQuickItem *QmlHarness::createFromSource(const QByteArray &source, const QVariantMap &properties, QSize windowSize)
{
    QQmlComponent component(m_engine.get());
    component.setData(source, QUrl(QStringLiteral("qrc:/test/Harness.qml")));
    if (component.isError()) {
        for (const QQmlError &e : component.errors())
            m_messages.append(e.toString());
        return nullptr;
    }
    // The properties are set during creation, so required ones are satisfied.
    QObject *object = component.createWithInitialProperties(properties);
    if (!object) {
        for (const QQmlError &e : component.errors())
            m_messages.append(e.toString());
        return nullptr;
    }
    return place(object, windowSize);
}

QQuickItem *QmlHarness::place(QObject *object, QSize windowSize)
{
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item) {
        // A window type shows itself.
        if (auto *window = qobject_cast<QQuickWindow *>(object)) {
            // A harness holds one window, so a further create() destroys the one before.
            m_window.reset(window);
            window->show();
            settle();
            return window->contentItem();
        }
        m_messages.append(QStringLiteral("The component is not a visual item."));
        delete object;
        return nullptr;
    }
    m_window = std::make_unique<QQuickWindow>();
    m_window->resize(windowSize);
    m_window->setColor(Qt::transparent);
    item->setParentItem(m_window->contentItem());
    // With an implicit width of 120, no implicit height and an 800x600 window, an unsized item
    // becomes 120x600.
    if (item->width() <= 0 || item->height() <= 0) {
        item->setWidth(item->implicitWidth() > 0 ? item->implicitWidth() : windowSize.width());
        item->setHeight(item->implicitHeight() > 0 ? item->implicitHeight() : windowSize.height());
    }
    m_window->show();
    settle();
    return item;
}

void QmlHarness::settle(int ms)
{
    QCoreApplication::processEvents();
    QTest::qWait(ms);
}

QString QmlHarness::screenshotFolder()
{
    QString folder = qEnvironmentVariable("BRINMOOR_SCREENSHOTS");
    if (folder.isEmpty())
        folder = QDir::currentPath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    return folder;
}

QImage QmlHarness::screenshot(QQuickItem *item, const QString &name)
{
    if (!item || !item->window())
        return {};
    settle();
    QImage image = item->window()->grabWindow();
    const QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const qreal dpr = item->window()->effectiveDevicePixelRatio();
    // The grab is in device pixels: at a ratio of 2, a 100x50 item at (10, 20) is cut out as
    // 200x100 at (20, 40). An item wholly outside leaves the crop empty, and the full window is
    // saved.
    const QRect crop = QRectF(area.topLeft() * dpr, area.size() * dpr).toAlignedRect().intersected(image.rect());
    if (!crop.isEmpty())
        image = image.copy(crop);
    image.save(screenshotFolder() + '/' + name + QStringLiteral(".png"));
    return image;
}

void QmlHarness::addThemeAndLanguageRows()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("language");
    for (const char *theme : {"Light", "Dark"})
        for (const char *language : {"en", "de"})
            QTest::addRow("%s-%s", QString::fromLatin1(theme).toLower().toLatin1().constData(), language)
                << QString::fromLatin1(theme) << QString::fromLatin1(language);
}

void QmlHarness::applyThemeAndLanguage(const QString &theme, const QString &language)
{
    AppSettings::shared().setThemeRaw(theme);
    UserDefaults::standard().setString(QStringLiteral("app.language"), language);
}

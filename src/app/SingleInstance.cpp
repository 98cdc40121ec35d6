/*
 * Decides whether this process goes on or hands its command line to a copy already running, and
 * acts on requests from either side. start() parses and keeps the process's own request, then
 * makes the claim; applyOwnRequest() must wait until the main window can be shown. Command lines
 * from later starts arrive through the claim's signal and take the same parse() and apply() path.
 */
#include "app/SingleInstance.h"

#include "app/AppShell.h"
#include "navigation/AppRouter.h"
#include "platform/InstanceClaim.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace {

// The letters and digits of a name, in lower case: "Large & Old Files" -> "largeoldfiles".
QString folded(const QString &name)
{
    QString out;
    for (const QChar c : name)
        if (c.isLetterOrNumber())
            out += c.toLower();
    return out;
}

QString activationToken()
{
    // Wayland's activation token, else the X11 start-up notification's.
    const QString token = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    return token.isEmpty() ? qEnvironmentVariable("DESKTOP_STARTUP_ID") : token;
}

} // namespace

std::optional<Module> SingleInstance::moduleNamed(const QString &name)
{
    const QString wanted = folded(name);
    // A name made only of signs or spaces folds to nothing and names no module.
    if (wanted.isEmpty())
        return std::nullopt;
    // Both sides are folded before comparing, so "large-old-files" and "Large & Old Files" meet as
    // "largeoldfiles".
    for (Module m : Modules::allCases())
        if (folded(Modules::rawValue(m)) == wanted)
            return m;
    return std::nullopt;
}

SingleInstance::Request SingleInstance::parse(const QStringList &arguments)
{
    // The parser takes the first entry as the program's name and skips it, so one is put in front;
    // otherwise the first real argument would be lost. parse() reports errors by its return value,
    // whereas process() would end the program.
    QCommandLineParser parser;
    const QCommandLineOption module({QStringLiteral("m"), QStringLiteral("module")},
                                    QStringLiteral("Shows the module <name>."), QStringLiteral("name"));
    const QCommandLineOption settings(QStringLiteral("settings"), QStringLiteral("Opens the settings."));
    parser.addOptions({module, settings});
    // Unknown options and stray words are left alone: the window still comes forward.
    parser.parse(QStringList{QStringLiteral("brinmoor")} + arguments);
    Request request;
    request.settings = parser.isSet(settings);
    if (parser.isSet(module)) {
        const QString name = parser.value(module);
        request.module = moduleNamed(name);
        if (!request.module)
            request.unknownModule = name;
    }
    return request;
}

SingleInstance::SingleInstance(InstanceClaim *claim, QObject *parent)
    : QObject(parent)
    , m_claim(claim ? claim : new InstanceClaim())
{
    // Takes ownership of the claim, including one passed in by the caller, which must not delete
    // it.
    m_claim->setParent(this);
    // The token goes into the environment before apply(), so it is in place when the window comes
    // forward. The signal goes out last, once the request has been applied.
    connect(m_claim, &InstanceClaim::requested, this, [this](const QStringList &arguments, const QString &token) {
        if (!token.isEmpty())
            qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
        const Request request = parse(arguments);
        qInfo("single instance: another start handed over (%s); the main window comes forward",
              qPrintable(arguments.isEmpty() ? QStringLiteral("no arguments") : arguments.join(QLatin1Char(' '))));
        apply(request);
        Q_EMIT handedOver(arguments);
    });
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::start(const QStringList &arguments)
{
    m_own = parse(arguments);
    if (!m_own.unknownModule.isEmpty())
        qWarning("no module is named \"%s\"", qPrintable(m_own.unknownModule));
    const InstanceClaim::Outcome outcome = m_claim->claim(arguments, activationToken());
    qInfo("%s", qPrintable(m_claim->description()));
    // Just one outcome ends the process; any other, including a claim that couldn't be made, lets
    // it go on.
    return outcome != InstanceClaim::Outcome::handedOver;
}

void SingleInstance::applyOwnRequest()
{
    // A start without a module or settings request does nothing here, so this call alone doesn't
    // open the main window.
    if (m_own.module || m_own.settings)
        apply(m_own);
}

void SingleInstance::apply(const Request &request)
{
    // The window is opened first, even for an empty request or an unknown module name.
    AppShell::shared().openMainWindow();
    if (request.module)
        AppRouter::shared().setRequestedModule(request.module);
    if (request.settings)
        AppShell::shared().openSettings();
}

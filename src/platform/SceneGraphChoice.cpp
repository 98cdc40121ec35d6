#include "platform/SceneGraphChoice.h"

#include <QQuickWindow>
#include <QRegularExpression>
#include <QSGRendererInterface>

#include <QtGui/qtguiglobal.h>
#if QT_CONFIG(opengl)
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#endif

namespace {

// The variables through which Qt Quick takes a scene graph or graphics API from the user.
const char *const userChoiceVariables[] = {"QT_QUICK_BACKEND", "QMLSCENE_DEVICE", "QSG_RHI_BACKEND"};

} // namespace

bool SceneGraphChoice::isSoftwareRasterizer(const QString &renderer)
{
    // Mesa's llvmpipe and softpipe (also under zink), its old swrast ("Software
    // Rasterizer"), OpenSWR ("SWR (LLVM …)"), SwiftShader, and the software renderers of
    // other systems' drivers.
    static const QRegularExpression names(
        QStringLiteral("llvmpipe|softpipe|software rasterizer|\\bswr\\b|swiftshader|"
                       "software renderer|basic render driver|gdi generic"),
        QRegularExpression::CaseInsensitiveOption);
    return names.match(renderer).hasMatch();
}

SceneGraphChoice::Decision SceneGraphChoice::decide(const QProcessEnvironment &environment,
                                                    const RendererProbe &probe)
{
    for (const char *name : userChoiceVariables) {
        const QString variable = QString::fromLatin1(name);
        const QString value = environment.value(variable).trimmed();
        if (!value.isEmpty())
            return {Backend::QtDefault, value.left(40).toLower(), QStringLiteral("%1 is set").arg(variable)};
    }
    const std::optional<QString> renderer = probe ? probe() : std::nullopt;
    const QString software = QStringLiteral("software");
    if (!renderer)
        return {Backend::Software, software, QStringLiteral("no OpenGL context could be made")};
    if (renderer->trimmed().isEmpty())
        return {Backend::Software, software, QStringLiteral("the OpenGL context names no renderer")};
    const QString name = renderer->trimmed().left(120);
    if (isSoftwareRasterizer(name))
        return {Backend::Software, software, QStringLiteral("OpenGL renderer \"%1\" draws on the processor").arg(name)};
    return {Backend::QtDefault, QStringLiteral("opengl"), QStringLiteral("OpenGL renderer \"%1\"").arg(name)};
}

std::optional<QString> SceneGraphChoice::probeOpenGLRenderer()
{
#if QT_CONFIG(opengl)
    QOpenGLContext context;
    if (!context.create())
        return std::nullopt;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return std::nullopt;
    const GLubyte *name = context.functions()->glGetString(GL_RENDERER);
    const QString renderer = name ? QString::fromLatin1(reinterpret_cast<const char *>(name)) : QString();
    context.doneCurrent();
    return renderer;
#else
    return std::nullopt;
#endif
}

QString SceneGraphChoice::describe(const Decision &decision)
{
    return QStringLiteral("scene graph: %1 (%2)").arg(decision.name, decision.reason);
}

SceneGraphChoice::Decision SceneGraphChoice::applyAtStart()
{
    const Decision decision = decide(QProcessEnvironment::systemEnvironment(), &probeOpenGLRenderer);
    if (decision.backend == Backend::Software)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    qInfo("%s", qPrintable(describe(decision)));
    return decision;
}

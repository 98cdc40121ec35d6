/*
 * Gives QML stateless calls into the markdown, link and rate functions, through one shared object
 * that create hands to the engine.
 */
#include "ui/MarkdownStyler.h"

#include "platform/DesktopServices.h"
#include "ui/ByteRate.h"
#include "ui/MarkdownText.h"

#include <QUrl>

MarkdownStyler *MarkdownStyler::shared()
{
    static MarkdownStyler *instance = new MarkdownStyler();
    return instance;
}

MarkdownStyler *MarkdownStyler::create(QQmlEngine *, QJSEngine *)
{
    MarkdownStyler *s = shared();
    // Without this the engine could delete an object that shared() goes on returning.
    QJSEngine::setObjectOwnership(s, QJSEngine::CppOwnership);
    return s;
}

QString MarkdownStyler::answerHtml(const QString &raw, qreal lineSpacing, const QColor &linkColor) const
{
    return MarkdownText::styled(raw).toHtml(lineSpacing, linkColor);
}

QString MarkdownStyler::attributedHtml(const QString &raw) const
{
    return markdownAttributedString(raw).toHtml();
}

bool MarkdownStyler::openLink(const QString &link) const
{
    if (!isOpenableLink(link))
        return false;
    // Parsed in the same strict mode as in isOpenableLink, so the URL opened is the one checked.
    return DesktopServices::shared().openUrl(QUrl(link, QUrl::StrictMode));
}

QString MarkdownStyler::byteRate(double bytesPerSecond) const
{
    return formatByteRate(bytesPerSecond);
}

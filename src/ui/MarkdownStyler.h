#pragma once

#include <QColor>
#include <QObject>
#include <QQmlEngine>

// The markdown and rate texts for QML: `MarkdownStyler.answerHtml(raw)` is what the
// MarkdownText view shows, `MarkdownStyler.openLink(link)` opens a clicked link when it
// is http or https, `MarkdownStyler.byteRate(n)` is the rate text.
class MarkdownStyler : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static MarkdownStyler *shared();
    static MarkdownStyler *create(QQmlEngine *, QJSEngine *);

    // The answer view's styled text as escaped rich text, with `lineSpacing` extra
    // pixels between lines and links in `linkColor`.
    Q_INVOKABLE QString answerHtml(const QString &raw, qreal lineSpacing = 3, const QColor &linkColor = QColor()) const;
    // The plain flattening (no fence removal, no accent colours) as escaped rich text.
    Q_INVOKABLE QString attributedHtml(const QString &raw) const;
    // Opens http and https links with the desktop; anything else is refused.
    Q_INVOKABLE bool openLink(const QString &link) const;
    Q_INVOKABLE QString byteRate(double bytesPerSecond) const;

private:
    MarkdownStyler() = default;
};

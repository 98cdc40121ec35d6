#pragma once

#include <QImage>
#include <QQuickPaintedItem>

#include <atomic>
#include <memory>

// The picture of an application's icon: for a bundle, the icon file its Info.plist names
// ("CFBundleIconFile", an .icns in Contents/Resources), decoded off the main thread; for
// a desktop entry, the file or theme icon its "Icon" names; else the desktop theme's
// generic application icon. `ready` tells whether there is a picture; while it is false
// nothing is painted and the caller shows its placeholder.
class AppIconImage : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    Q_PROPERTY(int requestedEdge READ requestedEdge WRITE setRequestedEdge NOTIFY pathChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)

public:
    explicit AppIconImage(QQuickItem *parent = nullptr);
    ~AppIconImage() override;

    QString path() const { return m_path; }
    void setPath(const QString &path);
    int requestedEdge() const { return m_edge; }
    void setRequestedEdge(int edge);
    bool ready() const { return !m_image.isNull(); }

    void paint(QPainter *painter) override;

    // What a path's icon is: a decoded picture, or the name of a theme icon to look up on
    // the main thread. Blocking.
    struct Source
    {
        QImage image;
        QString themeName;
    };
    static Source loadSource(const QString &path, int edge);

Q_SIGNALS:
    void pathChanged();
    void readyChanged();

protected:
    void componentComplete() override;

private:
    void start();
    void setImage(const QImage &image);

    QString m_path;
    int m_edge = 64;
    QImage m_image;
    bool m_complete = false;
    quint64 m_generation = 0;
    std::shared_ptr<std::atomic_bool> m_alive;
};

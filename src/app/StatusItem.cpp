/*
 * Shows the tray icon with its menu and passes clicks and menu choices on as signals. create()
 * builds the tray and menu once; a title set earlier is just stored and drawn then, while a later
 * one redraws the icon at once. The picture is painted by renderIcon() for each size on offer,
 * with the appearance fixed at creation. retranslate() refills the menu and can be called again
 * after a language change.
 */
#include "app/StatusItem.h"

#include "app/PanelPlacement.h"
#include "settings/Localization.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QSvgRenderer>
#include <QSystemTrayIcon>

namespace {

const char *const kProductName = "Brinmoor";

void drawSvg(QPainter &p, const QString &resource, const QRectF &target)
{
    // A resource that is missing or can't be parsed draws nothing, leaving that part of the image
    // transparent.
    QSvgRenderer svg(resource);
    if (svg.isValid())
        svg.render(&p, target);
}

} // namespace

StatusItem::StatusItem(QObject *parent)
    : QObject(parent)
{
}

StatusItem::~StatusItem() = default;

bool StatusItem::trayAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

QString StatusItem::iconResource(Appearance appearance)
{
    const QString dark = QStringLiteral(":/brinmoor/app/assets/MenuBarIcon-Dark.svg");
    if (appearance == Appearance::dark)
        return dark;
    const QString light = QStringLiteral(":/brinmoor/app/assets/MenuBarIcon-Light.svg");
    // The dark drawing stands in when no light one is built into the resources.
    return QFile::exists(light) ? light : dark;
}

StatusItem::Appearance StatusItem::currentAppearance()
{
    const QColor window = QApplication::palette().color(QPalette::Window);
    return window.lightnessF() < 0.5 ? Appearance::dark : Appearance::light;
}

QImage StatusItem::renderIcon(Appearance appearance, const QString &title, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QString resource = iconResource(appearance);
    if (title.isEmpty()) {
        // A margin of 6 % on each side: at size 22 that is 1.32 pixels, leaving a drawing 19.36
        // wide.
        const qreal inset = size * 0.06;
        drawSvg(p, resource, QRectF(inset, inset, size - 2 * inset, size - 2 * inset));
        return image;
    }

    // A small icon on top, the figure below in as large a type as fits the width.
    const qreal iconSide = size * 0.42;
    drawSvg(p, resource, QRectF((size - iconSide) / 2.0, 0, iconSide, iconSide));
    const QRectF textBox(0, iconSide, size, size - iconSide);
    QFont font = QApplication::font();
    font.setWeight(QFont::DemiBold);
    font.setStyleHint(QFont::SansSerif);
    // At size 64 the icon takes 26.88 pixels and the text box the remaining 37.12, so the type
    // starts at 38.976, cut to 38.
    qreal pixelSize = textBox.height() * 1.05;
    font.setPixelSize(qMax(1, int(pixelSize)));
    // Shrinks the type in half-pixel steps until the title fits the width. Whole pixels are what
    // the font gets, so some steps change nothing. The loop gives up at 5 or just below, and a
    // very long title may then still be wider than the image.
    while (pixelSize > 5 && QFontMetricsF(font).horizontalAdvance(title) > size) {
        pixelSize -= 0.5;
        font.setPixelSize(int(pixelSize));
    }
    p.setFont(font);
    p.setPen(appearance == Appearance::dark ? QColor(0xff, 0xff, 0xff) : QColor(0x1d, 0x27, 0x33));
    p.drawText(textBox, Qt::AlignHCenter | Qt::AlignVCenter, title);
    return image;
}

void StatusItem::create()
{
    if (m_tray)
        return;
    // The icon follows the appearance at creation only.
    m_appearance = currentAppearance();
    m_tray = std::make_unique<QSystemTrayIcon>();
    connect(m_tray.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Only a plain click is passed on; the context menu is opened by the tray itself.
        if (reason == QSystemTrayIcon::Trigger)
            Q_EMIT clicked();
    });

    // The tray icon doesn't take ownership of its context menu, so the menu is held here. It must
    // exist before retranslate(), which does nothing without one.
    m_menu = std::make_unique<QMenu>();
    retranslate();
    m_tray->setContextMenu(m_menu.get());
    // The icon is set before show(), since a tray icon without a picture would have nothing to
    // display.
    rebuildIcon();
    // On X11 the icon is shown even without a tray yet: it appears when a tray starts.
    if (trayAvailable() || QGuiApplication::platformName() == QLatin1String("xcb"))
        m_tray->show();
}

void StatusItem::retranslate()
{
    if (!m_menu)
        return;
    // Clearing deletes the actions the menu owns along with their connections, so refilling it
    // never makes one choice signal twice.
    m_menu->clear();
    connect(m_menu->addAction(localized(QStringLiteral("mb.open"))), &QAction::triggered, this,
            &StatusItem::openMainWindowRequested);
    connect(m_menu->addAction(localized(QStringLiteral("palette.settings"))), &QAction::triggered, this,
            &StatusItem::settingsRequested);
    m_menu->addSeparator();
    connect(m_menu->addAction(localized(QStringLiteral("mb.quit"))), &QAction::triggered, this,
            &StatusItem::quitRequested);
}

void StatusItem::setTitle(const QString &title)
{
    // An unchanged title skips the redraw, but only once an icon has been built.
    if (title == m_title && !m_icon.isNull())
        return;
    m_title = title;
    if (m_tray)
        rebuildIcon();
}

QString StatusItem::toolTip() const
{
    const QString name = QString::fromLatin1(kProductName);
    return m_title.isEmpty() ? name : name + QStringLiteral(" · ") + m_title;
}

QRect StatusItem::geometry() const
{
    // Empty before create(); menuPanelFrame() treats such a rectangle as an unknown icon position.
    return m_tray ? m_tray->geometry() : QRect();
}

void StatusItem::rebuildIcon()
{
    QIcon icon;
    // The tray picks the size it shows; its own slot size goes first when it is known.
    QList<int> sizes = {16, 22, 24, 32, 48, 64};
    const QRect slot = geometry();
    // A slot 28 pixels high, for example, adds a seventh size, so the tray needn't scale a
    // neighbouring one.
    if (slot.isValid() && !sizes.contains(slot.height()))
        sizes.append(slot.height());
    for (int size : sizes)
        icon.addPixmap(QPixmap::fromImage(renderIcon(m_appearance, m_title, size)));
    m_icon = icon;
    // Needs the tray to exist: create() makes it first, and setTitle() checks for it.
    m_tray->setIcon(m_icon);
    m_tray->setToolTip(toolTip());
}

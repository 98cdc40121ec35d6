#pragma once

#include <QIcon>
#include <QImage>
#include <QObject>
#include <QRect>
#include <memory>

class QMenu;
class QSystemTrayIcon;

// The program's icon in the system tray. A tray shows no text beside its icons, so the
// title (a live figure such as "37%") is drawn into the icon itself and repeated in
// the tooltip; without a title the icon is the plain menu-bar icon.
class StatusItem : public QObject
{
    Q_OBJECT
public:
    enum class Appearance { light, dark };

    explicit StatusItem(QObject *parent = nullptr);
    ~StatusItem() override;

    // Whether the desktop has a tray to show the icon in.
    static bool trayAvailable();

    // Creates the tray icon (shown when the desktop has a tray).
    void create();
    bool exists() const { return m_tray != nullptr; }

    // Builds the right-click menu's texts anew (after a change of language).
    void retranslate();
    // The right-click menu, once created.
    QMenu *menu() const { return m_menu.get(); }

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    QString toolTip() const;
    Appearance appearance() const { return m_appearance; }
    QIcon icon() const { return m_icon; }
    // Where the icon sits on the screen; empty when the tray does not say.
    QRect geometry() const;

    // The menu-bar icon's resource for an appearance: dark menu bars get the light-on-
    // dark drawing. A missing resource falls back to the dark one.
    static QString iconResource(Appearance appearance);
    // The appearance of the desktop now (from the application palette).
    static Appearance currentAppearance();
    // One square icon image of `size` pixels: the menu-bar icon alone, or with a title
    // the figure in large digits under a small icon.
    static QImage renderIcon(Appearance appearance, const QString &title, int size);

Q_SIGNALS:
    // The icon was clicked (left button).
    void clicked();
    void openMainWindowRequested();
    void settingsRequested();
    void quitRequested();

private:
    void rebuildIcon();

    std::unique_ptr<QSystemTrayIcon> m_tray;
    std::unique_ptr<QMenu> m_menu;
    Appearance m_appearance = Appearance::light;
    QString m_title;
    QIcon m_icon;
};

#pragma once

#include "QmlHarness.h"
#include "QuickTree.h"
#include "TestSandbox.h"

#include "assistant/AISettingsWindowController.h"
#include "engine/ProgressTracker.h"
#include "engine/ScanExclusions.h"
#include "engine/TrashUndo.h"
#include "monitor/AlertCenter.h"
#include "settings/AppSettings.h"
#include "settingsui/BrinmoorUpdater.h"
#include "settingsui/SettingsViewModel.h"
#include "ui/NetworkPrivacy.h"

#include <QQuickItem>
#include <algorithm>
#include <QTest>

// The settings window's content loaded offscreen at its fixed 580 by 480 over a view
// model of its own, on a fresh home with every store it shows created anew.
//
//   SettingsScreen::freshHome();
//   SettingsScreen s;
//   QVERIFY2(s.load(), qPrintable(s.qml.report()));
//   s.select("data");
//   s.press("exportButton");
struct SettingsScreen
{
    SettingsViewModel vm; // outlives the view that binds it
    QmlHarness qml;
    QQuickItem *view = nullptr;

    SettingsScreen() = default;
    SettingsScreen(const SettingsScreen &) = delete;
    SettingsScreen &operator=(const SettingsScreen &) = delete;
    // The view goes before its engine, so no animation of it outlives the engine.
    ~SettingsScreen() { delete view; }

    // An empty home in English, the stores read back from nothing.
    static void freshHome()
    {
        AISettingsWindowController::shared().releaseWindow();
        TestSandbox::current()->reset();
        AlertCenter::resetShared();
        ScanExclusions::resetShared();
        NetworkPrivacy::resetShared();
        TrashUndo::resetShared();
        ProgressTracker::resetShared();
        BrinmoorUpdater::resetShared();
        AppSettings::shared().setLanguage(QStringLiteral("en"));
    }

    bool load()
    {
        view = qml.create(QStringLiteral("SettingsView"), {{QStringLiteral("vm"), QVariant::fromValue(&vm)}},
                          QSize(580, 480));
        qml.settle();
        return view && qml.clean();
    }
    void select(const QString &tab)
    {
        vm.setSelectedTab(tab);
        qml.settle();
    }
    // The first item of that name, shown or not.
    QQuickItem *item(const QString &name) const
    {
        QList<QQuickItem *> all;
        visualTree(view, all);
        for (QQuickItem *i : std::as_const(all))
            if (i->objectName() == name)
                return i;
        return nullptr;
    }
    QQuickItem *shown(const QString &name) const { return visibleNamed(view, name).value(0); }
    QQuickItem *inside(QQuickItem *parent, const QString &name) const
    {
        return parent ? visibleNamed(parent, name).value(0) : nullptr;
    }
    QString text(const QString &name) const
    {
        QQuickItem *i = item(name);
        return i ? i->property("text").toString() : QStringLiteral("<no %1>").arg(name);
    }
    // Clicks a shown, enabled button.
    bool press(const QString &name)
    {
        QQuickItem *button = shown(name);
        if (!button || !button->isEnabled())
            return false;
        QMetaObject::invokeMethod(button, "clicked");
        qml.settle();
        return true;
    }
    // The user flips a settings switch row.
    bool flip(QQuickItem *row)
    {
        QQuickItem *toggle = inside(row, QStringLiteral("switch"));
        if (!toggle || !row->isEnabled())
            return false;
        toggle->setProperty("checked", !toggle->property("checked").toBool());
        QMetaObject::invokeMethod(toggle, "toggled");
        qml.settle();
        return true;
    }
    bool flip(const QString &rowName) { return flip(shown(rowName)); }
    bool isOn(QQuickItem *row) const
    {
        QQuickItem *toggle = row ? visibleNamed(row, QStringLiteral("switch")).value(0) : nullptr;
        return toggle && toggle->property("checked").toBool();
    }
    bool isOn(const QString &rowName) const { return isOn(item(rowName)); }
    // Scrolls the open tab's form so the item stands at its top.
    void scrollTo(const QString &name)
    {
        QQuickItem *target = item(name);
        QQuickItem *page = item(QStringLiteral("page"));
        QQuickItem *form = page ? page->property("item").value<QQuickItem *>() : nullptr;
        if (!target || !form)
            return;
        const qreal y = target->mapToItem(form->property("contentItem").value<QQuickItem *>(), QPointF()).y();
        const qreal most = form->property("contentHeight").toReal() - form->height();
        form->setProperty("contentY", std::clamp(y - 8, 0.0, std::max(0.0, most)));
        qml.settle();
    }
    void screenshot(const QString &name) { qml.screenshot(view, name); }

    // The rows of a screenshot test: English and German, each light and dark.
    static void screenshotRows()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("theme");
        for (const char *language : {"en", "de"})
            for (const char *theme : {"Light", "Dark"})
                QTest::newRow(qPrintable(QStringLiteral("%1-%2").arg(language, QString(theme).toLower())))
                    << language << theme;
    }
    // Puts a row's language and appearance in place; the suffix of its screenshots.
    static QString useRow(const QString &language, const QString &theme)
    {
        AppSettings::shared().setLanguage(language);
        AppSettings::shared().setThemeRaw(theme);
        return language + QLatin1Char('-') + theme.toLower();
    }
};

#include "app/LaunchSequence.h"

#include "settings/AppSettings.h"

#include <QQmlApplicationEngine>

LaunchSequence::LaunchSequence(QQmlApplicationEngine &engine)
    : m_engine(engine)
{
}

void LaunchSequence::run()
{
    // The settings store is read once, at start.
    AppSettings::shared();
}

void LaunchSequence::shutdown()
{
}

/*
 * Drives a first-run sheet with three steps, numbered 0 to 2. The view calls appeared, then
 * advance and back; these move m_step through setStep, and advance stores the name on leaving step
 * 0 and marks onboarding as done on step 2. The texts are computed on each read from the shared
 * settings and the history log, so the class sends change signals whenever one of those sources
 * changes.
 */
#include "settingsui/OnboardingViewModel.h"

#include "assistant/AISettings.h"
#include "assistant/AISettingsWindowController.h"
#include "engine/HistoryLog.h"
#include "settings/AppSettings.h"
#include "settings/ByteCount.h"
#include "settings/Localization.h"
#include "settings/Texts.h"

OnboardingViewModel::OnboardingViewModel(QObject *parent)
    : QObject(parent)
{
    // The cost card follows the assistant switch, its prices and currency at once.
    AISettings &ai = AISettings::shared();
    connect(&ai, &AISettings::aiEnabledChanged, this, &OnboardingViewModel::costChanged);
    connect(&ai, &AISettings::pricesChanged, this, &OnboardingViewModel::costChanged);
    connect(&ai, &AISettings::currencyChanged, this, &OnboardingViewModel::costChanged);
    // The cost text quotes the size of the history log, so it is read again when history saving is
    // switched.
    connect(&AppSettings::shared(), &AppSettings::saveHistoryChanged, this, &OnboardingViewModel::costChanged);
    // The step number stays the same, but the button title depends on it and on the language, so
    // both signals are needed to refresh the texts. Passing this as context ends the connection
    // when the view model is destroyed.
    connect(Texts::shared(), &Texts::languageChanged, this, [this] {
        Q_EMIT stepChanged();
        Q_EMIT costChanged();
    });
}

void OnboardingViewModel::setName(const QString &name)
{
    if (m_name == name)
        return;
    m_name = name;
    Q_EMIT nameChanged();
}

// Works as a trigger: true opens the window and then falls back to false, with a signal for each
// change. If the value stayed true, the equality check would swallow the next request.
void OnboardingViewModel::setShowAISettings(bool show)
{
    if (m_showAISettings == show)
        return;
    m_showAISettings = show;
    Q_EMIT showAISettingsChanged();
    if (show) {
        AISettingsWindowController::shared().show();
        m_showAISettings = false;
        Q_EMIT showAISettingsChanged();
    }
}

QString OnboardingViewModel::primaryTitle() const
{
    return localized(m_step == 2 ? QStringLiteral("common.Finish") : QStringLiteral("common.Continue"));
}

QString OnboardingViewModel::historySize() const
{
    // Zero or a negative size skips the formatter and shows a plain "0 KB".
    const qint64 size = HistoryLog::fileSize();
    return size <= 0 ? QStringLiteral("0 KB") : byteCountText(size);
}

QString OnboardingViewModel::costBody() const
{
    return localized(QStringLiteral("onboarding.cost.body"), {historySize()});
}

QString OnboardingViewModel::costLine() const
{
    const AISettings &ai = AISettings::shared();
    if (!ai.aiEnabled())
        return localized(QStringLiteral("onboarding.cost.zelvieOff"));
    // The prices are per million, so the factors stand for 1,500 input and 400 output units per
    // answer. With prices of 3 and 15 that is 0.0045 + 0.006 = 0.0105.
    const double perAnswer = ai.inputPricePerMillion() * 0.0015 + ai.outputPricePerMillion() * 0.0004;
    return localized(QStringLiteral("onboarding.cost.zelvieLine"), {ai.currency(), perAnswer});
}

// Strips only spaces and tabs at both ends; inner blanks and other white space stay. For " a b "
// start becomes 1 and end 4, giving "a b". A name of blanks only gives an empty string, as start
// meets end.
QString OnboardingViewModel::trimmedName(const QString &name)
{
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype start = 0;
    qsizetype end = name.size();
    while (start < end && blank(name.at(start)))
        ++start;
    while (end > start && blank(name.at(end - 1)))
        --end;
    return name.mid(start, end - start);
}

void OnboardingViewModel::appeared()
{
    // Replaces whatever is in the field with the stored name, so it belongs at the start, before
    // the user types.
    setName(AppSettings::shared().userName());
    // The log may have grown since the sheet was built.
    Q_EMIT costChanged();
}

void OnboardingViewModel::advance()
{
    switch (m_step) {
    case 0:
        // Only the stored name is trimmed; m_name keeps what was typed. Going back and continuing
        // stores it again.
        AppSettings::shared().setUserName(trimmedName(m_name));
        setStep(1);
        break;
    case 1:
        setStep(2);
        break;
    default:
        // The flag is set before the sheet is asked to close, so code reacting to the signal
        // already finds onboarding completed.
        AppSettings::shared().setOnboarded(true);
        // The log writes the line only while the user keeps history.
        HistoryLog::append(QStringLiteral("onboarding"), 0, 0);
        Q_EMIT dismissRequested();
        break;
    }
}

void OnboardingViewModel::back()
{
    // On step 0 nothing happens, which keeps the step from going negative.
    if (m_step >= 1)
        setStep(m_step - 1);
}

// Does not check the range itself; advance and back pass only steps from 0 to 2.
void OnboardingViewModel::setStep(int step)
{
    if (m_step == step)
        return;
    m_step = step;
    Q_EMIT stepChanged();
}

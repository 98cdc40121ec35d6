#pragma once

#include "assistant/ChatRecords.h"
#include "navigation/Module.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QSet>
#include <optional>

#include "assistant/AIRecommendation.h"
class MainWindowModel;
class SmartScanViewModel;

// The main window's side of the assistant: keeps the shared page context in step with
// the selected module, opens and closes the answer panel, asks the window's own engine
// (or Smart Scan's own recommendation) and keeps one answer and one question per
// module for as long as the window lives.
class ZelvieWiring : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")

    Q_PROPERTY(QString answerText READ answerTextOrEmpty NOTIFY panelChanged)
    Q_PROPERTY(bool hasAnswer READ hasAnswer NOTIFY panelChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY panelChanged)
    Q_PROPERTY(QString statusText READ statusTextOrEmpty NOTIFY panelChanged)
    Q_PROPERTY(QString initialQuestion READ initialQuestionOrEmpty NOTIFY panelChanged)
    Q_PROPERTY(bool hasInitialQuestion READ hasInitialQuestion NOTIFY panelChanged)
    Q_PROPERTY(AIRecommendation *engine READ engine CONSTANT)

public:
    explicit ZelvieWiring(MainWindowModel *window);
    ~ZelvieWiring() override;

    AIRecommendation *engine() const { return m_engine; }

    // Rebuilds the shared context and prompt for the selected module.
    void refreshContext();
    // Closes the panel when it is shown; otherwise opens it and asks about the page.
    Q_INVOKABLE void toggle();
    // The panel's question about the selected module.
    Q_INVOKABLE void ask(const QString &question);
    // The panel's close button: answers and questions stay.
    Q_INVOKABLE void close();
    // New results of a module: forgets the page's answer and, with automatic
    // recommendations on, asks once per distinct context.
    Q_INVOKABLE void resultsChanged();

    std::optional<QString> answerText() const;
    QString answerTextOrEmpty() const { return answerText().value_or(QString()); }
    bool hasAnswer() const { return answerText().has_value(); }
    bool isLoading() const;
    std::optional<QString> statusText() const;
    QString statusTextOrEmpty() const { return statusText().value_or(QString()); }
    std::optional<QString> initialQuestion() const;
    QString initialQuestionOrEmpty() const { return initialQuestion().value_or(QString()); }
    bool hasInitialQuestion() const { return initialQuestion().has_value(); }
    // What the panel stores for a module (tests and the panel read it).
    std::optional<QString> storedAnswer(Module module) const;

    // The live status line of an on-device answer: tokens once counts are known, else
    // seconds; none with any other provider and when nothing runs.
    static std::optional<QString> liveStatus(bool loading, bool onDevice, double seconds,
                                             const std::optional<ChatUsage> &usage);

Q_SIGNALS:
    void panelChanged();

private Q_SLOTS:
    void onModuleResultsChanged();
    void onPageDataChanged();

private:
    SmartScanViewModel *smartScan() const;
    void watch(Module module);
    void askEngine(Module module, const QString &prompt);

    MainWindowModel *m_window;
    AIRecommendation *m_engine;
    QHash<Module, QString> m_answers;
    QHash<Module, QString> m_questions;
    QString m_lastAutoContext;
    QSet<QObject *> m_watched;
};

#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>

// The first-run sheet's state: the step (0 name, 1 history log, 2 assistant), the name
// as typed and the request to open the assistant settings. The switches are the
// settings stores' own; the sheet reads and writes them directly.
class OnboardingViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(int step READ step NOTIFY stepChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(bool showAISettings READ showAISettings WRITE setShowAISettings NOTIFY showAISettingsChanged)
    Q_PROPERTY(bool backShown READ backShown NOTIFY stepChanged)
    Q_PROPERTY(QString primaryTitle READ primaryTitle NOTIFY stepChanged)
    Q_PROPERTY(QString historySize READ historySize NOTIFY costChanged)
    Q_PROPERTY(QString costBody READ costBody NOTIFY costChanged)
    Q_PROPERTY(QString costLine READ costLine NOTIFY costChanged)

public:
    explicit OnboardingViewModel(QObject *parent = nullptr);

    int step() const { return m_step; }
    QString name() const { return m_name; }
    void setName(const QString &name);
    bool showAISettings() const { return m_showAISettings; }
    // True asks the assistant settings window controller to show its window, then the
    // request goes back to false, so every press opens or raises the window again.
    void setShowAISettings(bool show);
    bool backShown() const { return m_step >= 1; }
    QString primaryTitle() const;
    // The history log's size: "0 KB" when it is empty, missing or unreadable.
    QString historySize() const;
    QString costBody() const;
    // What one typical answer costs at the provider's prices, or that the assistant is off.
    QString costLine() const;

    // The sheet came on screen: the field shows the stored name for editing.
    Q_INVOKABLE void appeared();
    // Continue (steps 0 and 1) and Finish (step 2).
    Q_INVOKABLE void advance();
    Q_INVOKABLE void back();

    // The name without spaces and tabs at either end; line breaks stay.
    static QString trimmedName(const QString &name);

Q_SIGNALS:
    void stepChanged();
    void nameChanged();
    void showAISettingsChanged();
    void costChanged();
    // Finish: the sheet closes.
    void dismissRequested();

private:
    void setStep(int step);

    int m_step = 0;
    QString m_name;
    bool m_showAISettings = false;
};

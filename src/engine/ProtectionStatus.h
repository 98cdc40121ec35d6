#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>

#include <functional>

// What the malware protection stands at, kept once for every screen that shows it: the
// rules in use (the Privacy page and Settings › Scanning give this one count) and the
// findings of the last malware scan that are still open (the tray pop-up's shield,
// health and recommendation follow them until they are resolved). Lives on the main
// thread; the counting runs on a worker.
class ProtectionStatus : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(qint64 ruleCount READ ruleCount NOTIFY rulesChanged)
    Q_PROPERTY(bool rulesKnown READ rulesKnown NOTIFY rulesChanged)
    Q_PROPERTY(int openFindings READ openFindings NOTIFY findingsChanged)

public:
    // A rule file that lost rules, or could not be read.
    struct RuleFileProblem
    {
        QString path;
        qint64 skipped = 0; // its rules that could not be used
        QString error;      // the rule engine's own line for it, or why it was not read
        friend bool operator==(const RuleFileProblem &, const RuleFileProblem &) = default;
    };

    // What the rule files and the malware databases gave.
    struct Rules
    {
        qint64 rules = 0;         // rules of the rule files in use, whichever engine evaluates them
        qint64 ruleFiles = 0;     // rule files read from the rule folders
        qint64 skippedRules = 0;  // rules in them that could not be used (damaged or rejected)
        qint64 databaseLines = 0; // signature lines read from the malware databases
        QStringList unreadable;   // rule files and databases that could not be read whole
        QList<RuleFileProblem> problems; // the rule files among them, with what happened
        bool known = false;       // counted at least once
        friend bool operator==(const Rules &, const Rules &) = default;
    };

    static ProtectionStatus &shared();
    static ProtectionStatus *create(QQmlEngine *, QJSEngine *);
    // Tests: forget the shared instance.
    static void resetShared();

    // How the rules are counted: blocking, run on a worker. The protection module sets it.
    using RuleCounter = std::function<Rules()>;
    void setRuleCounter(RuleCounter counter);
    // Counts the rules again off the main thread; a count asked for later wins over an
    // earlier one that finishes after it.
    Q_INVOKABLE void refreshRules();
    // Counts that were read elsewhere (a scan reads every rule file and database anew).
    void setRules(const Rules &rules);
    const Rules &rules() const { return m_rules; }
    bool rulesKnown() const { return m_rules.known; }
    // The one count every screen shows: the rules in use and the databases' signatures.
    qint64 ruleCount() const { return m_rules.rules + m_rules.databaseLines; }

    // The last malware scan's findings that are still open (neither removed nor ignored).
    void setOpenFindings(int count);
    int openFindings() const { return m_openFindings; }

Q_SIGNALS:
    void rulesChanged();
    void findingsChanged();

private:
    ProtectionStatus() = default;
    RuleCounter m_counter;
    Rules m_rules;
    quint64 m_generation = 0;
    int m_openFindings = 0;
};

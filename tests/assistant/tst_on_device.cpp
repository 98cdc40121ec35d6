/*
 * Tests how a chat becomes an on-device answer and how the energy it costs is metered and booked.
 * init() installs a scripted model and points EnergyMeter's static sources at members of the test
 * class, so a test fills `idle` and `power.readings` before it starts a call or a meter. A call
 * opens a session on the fake model; the test usually drives that session from a zero timer, which
 * fires once waitFor() spins the event loop. The later tests run EnergyMeter alone against the
 * same sources. Bookings are read back from the shared AISettings.
 */
#include "FakeClock.h"
#include "FakeOnDeviceModel.h"
#include "FakeServices.h"
#include "TestMain.h"

#include "assistant/AISettings.h"
#include "assistant/EnergyMeter.h"
#include "assistant/OnDeviceAnswers.h"
#include "settings/Localization.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTextBoundaryFinder>
#include <cmath>

using Availability = OnDeviceModel::Availability;

namespace {

// Readings handed out one by one; nothing once they are used up.
struct ScriptedPower
{
    // Taken from the front. With an empty idle list the first entry goes to the baseline and the
    // rest to the samples.
    QList<std::optional<double>> readings;
    // Also counts requests that find the list empty, so a test can wait for the sampler or prove
    // that nothing was metered.
    int asked = 0;
    std::optional<double> next()
    {
        ++asked;
        // takeFirst() needs a non-empty list, hence the check before it.
        return readings.isEmpty() ? std::nullopt : readings.takeFirst();
    }
};

// The outcome of a call once it has finished.
std::optional<ChatOutcome> waitFor(ChatCall *call)
{
    // The connection is made after the call was created, so this must run before the event loop
    // turns again. A call that had already finished would be missed and the wait would end in
    // nullopt.
    std::optional<ChatOutcome> outcome;
    QObject::connect(call, &ChatCall::finished, [&outcome](const ChatOutcome &o) { outcome = o; });
    // Waiting processes events, which is what lets the zero timers of the tests run. Nothing
    // within five seconds gives nullopt, so callers test `outcome` before they look inside it.
    if (!QTest::qWaitFor([&] { return outcome.has_value(); }, 5000))
        return std::nullopt;
    return outcome;
}

// Counts grapheme clusters, the unit in which the prompt limit is expressed: "e" plus a combining
// accent is one here, while QString::size() says two. Empty text gives 0.
int characters(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int n = 0;
    // toNextBoundary() returns -1 once the end is passed, which ends the loop.
    while (finder.toNextBoundary() > 0)
        ++n;
    return n;
}

// `count` user-perceived characters, each of them several UTF-16 units.
QString wideCharacters(int count)
{
    // The three units take 2, 4 and 1 UTF-16 units, so three characters have a size() of 7. Code
    // that counted or cut by size() would miss the expected lengths.
    const QString units[] = {QStringLiteral("e\u0301"), QStringLiteral("\U0001F44D\U0001F3FD"), QStringLiteral("a")};
    QString text;
    for (int i = 0; i < count; ++i)
        text += units[i % 3];
    return text;
}

} // namespace

// Qt Test runs a slot once for each row of its _data slot, with init() and cleanup() around every
// row, so no script state carries over.
class TestOnDevice : public QObject
{
    Q_OBJECT

    FakeOnDeviceModel *model = nullptr;
    ScriptedPower power;
    QList<double> idle;

private Q_SLOTS:
    // The two sources capture `this` and read the members at the moment they are asked. That is
    // why a test can still assign `idle` and `power.readings` after this has run.
    void init()
    {
        TestSandbox::current()->reset();
        TestSandbox::installFakeServices();
        model = &installFakeOnDeviceModel();
        power = ScriptedPower{};
        idle.clear();
        EnergyMeter::setPowerSource([this] { return power.next(); });
        EnergyMeter::setIdleReadingsSource([this] { return idle; });
        // One millisecond lets the sampler take its turns during the short real waits of the
        // tests.
        EnergyMeter::setSampleIntervalMs(1);
        // The limit is static and timeLimit() lowers it, so it is set again for each row. At 45 s
        // it lies well beyond the 5 s of waitFor() and cannot end a call by accident.
        OnDeviceAnswers::setTimeLimitSeconds(45);
    }
    // The lambdas hold a pointer to this object and the sources are static, so they are dropped
    // before the object can go away.
    void cleanup()
    {
        EnergyMeter::setPowerSource({});
        EnergyMeter::setIdleReadingsSource({});
    }

    void promptFlattening_data()
    {
        QTest::addColumn<QList<ChatMessage>>("messages");
        QTest::addColumn<QString>("prompt");
        const QString label = QStringLiteral("User: ");
        // The limit covers the label too: 6 characters of "User: " plus 3994 make exactly 4000,
        // which passes uncut.
        const QString exact = wideCharacters(4000 - label.size());
        QTest::newRow("exactly 4000 characters, more UTF-16 units")
            << QList<ChatMessage>{ChatMessage::make("user", exact)} << label + exact;
        // One character more, 6 + 3995 = 4001, is the smallest prompt that gets cut.
        const QString over = wideCharacters(4001 - label.size());
        const QString joined = label + over;
        // The head keeps the label; cuts fall between characters, never inside one.
        QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, joined);
        // bounds[i] is the UTF-16 offset where character i starts. For 4001 characters the head
        // ends at bounds[2000] and the tail starts at bounds[2001], so just one character gives
        // way to the mark.
        QList<qsizetype> bounds{0};
        while (f.toNextBoundary() > 0)
            bounds << f.position();
        QTest::newRow("4001 characters in one message")
            << QList<ChatMessage>{ChatMessage::make("user", over)}
            << joined.left(bounds[2000]) + "\n\u2026\n" + joined.mid(bounds[4001 - 2000]);
        // Joined length: 6 + 3000 + 13 for the blank line and "Assistant: " + 1500 = 4519. Keeping
        // the last 4000 drops the first 519, which includes the "User: " label. All of it is
        // ASCII, so right() counts characters here.
        const QString first = QString(3000, 'a');
        const QString second = QString(1500, 'b');
        const QString both = "User: " + first + "\n\nAssistant: " + second;
        QTest::newRow("several messages keep the last 4000")
            << QList<ChatMessage>{ChatMessage::make("user", first), ChatMessage::make("assistant", second)}
            << both.right(4000);
        // Only the exact lower-case "assistant" gets the Assistant label; "system" and "Assistant"
        // become User. An empty message still contributes its label.
        QTest::newRow("roles") << QList<ChatMessage>{ChatMessage::make("system", "s"), ChatMessage::make("assistant", "a"),
                                                     ChatMessage::make("Assistant", "b"), ChatMessage::make("user", "")}
                               << "User: s\n\nAssistant: a\n\nUser: b\n\nUser: ";
        QTest::newRow("no messages") << QList<ChatMessage>{} << QString();
    }
    void promptFlattening()
    {
        QFETCH(QList<ChatMessage>, messages);
        QFETCH(QString, prompt);
        const QString flat = onDevicePrompt(messages);
        QCOMPARE(flat, prompt);
        // The longest result is 2000 + 3 + 2000, the 3 being newline, ellipsis, newline.
        QVERIFY(characters(flat) <= 4003);
    }

    void longSingleMessageIs4003Characters()
    {
        // 9006 characters with the label give the same length as 4001 do, because head and tail
        // have fixed sizes.
        const QString flat = onDevicePrompt({ChatMessage::make("user", wideCharacters(9000))});
        QCOMPARE(characters(flat), 4003);
        QVERIFY(flat.startsWith("User: "));
        QCOMPARE(flat.count(QStringLiteral("\n\u2026\n")), 1);
    }

    void oneShotAnswerIsMeteredAndTrimmed()
    {
        FakeClock clock;
        // The expected figures follow from these: baseline (10 + 12) / 2 = 11 W, average (15 + 17)
        // / 2 = 16 W, extra 5 W, and over 4 s that is 20 J. With an idle list set, both power
        // readings go to the samples.
        idle = {10.0, 12.0};
        power.readings = {15.0, 17.0};
        AISettings &settings = AISettings::shared();
        const QList<ChatMessage> chat{ChatMessage::make("user", "What is in /home/ada/.cache?")};
        ChatCall *call = onDeviceRespond(chat, "Be brief.");
        // The session exists as soon as onDeviceRespond() returns, before any event is processed.
        ScriptedLanguageSession *session = model->lastSession();
        QVERIFY(session);
        // The length rule is appended to the caller's instructions after a blank line.
        QCOMPARE(session->instructions, QStringLiteral("Be brief.\n\nKeep the answer under 120 words."));
        QCOMPARE(session->prompts, QStringList{"User: What is in /home/ada/.cache?"}); // on-device texts stay whole
        QCOMPARE(session->kinds, QStringList{"respond"});
        // The third request is the one that finds the list empty, so by then both readings have
        // been handled.
        QTRY_VERIFY(power.asked >= 3); // both samples taken
        // Time moves before the answer arrives, because the meter's duration is settled when the
        // call ends.
        clock.advanceMs(4000);
        // Deferred so that waitFor() is connected by the time the answer comes. With the session
        // as context, the timer does not fire into a deleted object.
        QTimer::singleShot(0, session, [session] { session->answer("  \n Clear it.\n "); });
        const auto outcome = waitFor(call);
        QVERIFY(outcome && outcome->ok());
        const ChatResult &r = outcome->result();
        QCOMPARE(r.text, QStringLiteral("Clear it."));
        QCOMPARE(r.usage, ChatUsage{});
        QVERIFY(r.energy);
        QCOMPARE(r.energy->baselineWatts, 11.0);
        QCOMPARE(r.energy->averageWatts, 16.0);
        QCOMPARE(r.energy->seconds, 4.0);
        QCOMPARE(settings.onDeviceAnswers(), 1);
        QCOMPARE(settings.onDeviceTotalJoules(), 20.0);
        QCOMPARE(settings.lastOnDeviceWatts(), 5.0);
        QCOMPARE(settings.lastOnDeviceEnergy(), QStringLiteral("≈ +5.0 W for 4.0 s · 20 J"));
        // A one-shot answer never counts tokens, so recording it adds nothing.
        settings.recordUsage(r.usage);
        QCOMPARE(settings.totalInputTokens() + settings.totalOutputTokens(), 0);
    }

    void timeLimit()
    {
        // 20 ms, and the session is given no answer, so the limit is what ends this call.
        OnDeviceAnswers::setTimeLimitSeconds(0.02);
        ChatCall *call = onDeviceRespond({ChatMessage::make("user", "long question")}, QString());
        // The session may be deleted by the time the call has finished. The guarded pointer then
        // reads null, which the check below accepts as stopped.
        QPointer<ScriptedLanguageSession> session = model->lastSession();
        const auto outcome = waitFor(call);
        QVERIFY(outcome && !outcome->ok());
        QCOMPARE(outcome->error().kind, ChatServiceError::onDeviceTimeout);
        QVERIFY(!session || session->cancelled);
        QCOMPARE(AISettings::shared().onDeviceAnswers(), 0); // a failed answer is not booked
        QVERIFY(AISettings::shared().lastOnDeviceEnergy().isNull());
    }

    void failedAnswers_data()
    {
        QTest::addColumn<QString>("answer"); // empty: the model fails instead
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("booked");
        // The blank answer was given (and metered) but is no answer.
        QTest::newRow("only white space") << " \n\t \n" << localized("ai.onDevice.empty") << 1;
        QTest::newRow("model error") << QString() << "The model crashed." << 0;
    }
    void failedAnswers()
    {
        QFETCH(QString, answer);
        QFETCH(QString, message);
        QFETCH(int, booked);
        ChatCall *call = onDeviceRespond({ChatMessage::make("user", "hi")}, QString());
        ScriptedLanguageSession *session = model->lastSession();
        QTimer::singleShot(0, session, [session, answer] {
            // White space is not an empty string, so that row goes through answer() and is
            // rejected only after trimming.
            if (answer.isEmpty())
                session->fail("The model crashed.");
            else
                session->answer(answer);
        });
        const auto outcome = waitFor(call);
        QVERIFY(outcome && !outcome->ok());
        QCOMPARE(outcome->error().kind, ChatServiceError::onDevice);
        QCOMPARE(outcome->error().message, message);
        QCOMPARE(AISettings::shared().onDeviceAnswers(), booked);
    }

    void unavailableModelIsNeverAsked_data()
    {
        QTest::addColumn<Availability>("availability");
        QTest::addColumn<QString>("key");
        QTest::newRow("system too old") << Availability::systemTooOld << "ai.onDevice.reason.os";
        QTest::newRow("not ready") << Availability::modelNotReady << "ai.onDevice.reason.notReady";
        QTest::newRow("unknown") << Availability::otherReason << "ai.onDevice.reason.unknown";
    }
    void unavailableModelIsNeverAsked()
    {
        QFETCH(Availability, availability);
        QFETCH(QString, key);
        model->state = availability;
        for (bool streamed : {false, true}) {
            // Both entry points must report the refusal through finished() after they have
            // returned, since waitFor() connects only then.
            ChatCall *call = streamed ? onDeviceStream({}, QString(), {}) : onDeviceRespond({}, QString());
            const auto outcome = waitFor(call);
            QVERIFY(outcome && !outcome->ok());
            QCOMPARE(outcome->error().kind, ChatServiceError::onDevice);
            QCOMPARE(outcome->error().message, localized(key));
            // message holds the bare reason; errorDescription() puts the prefix in front.
            QCOMPARE(outcome->error().errorDescription(), "On-device model unavailable: " + localized(key));
        }
        QVERIFY(model->sessions.isEmpty());
        // The idle list is empty here, so a started meter would have had to ask for a baseline.
        // Zero requests show that none was started.
        QCOMPARE(power.asked, 0); // nothing metered
    }

    void streamDeliversSnapshotsInOrder_data()
    {
        QTest::addColumn<bool>("reportsUsage");
        QTest::addColumn<ChatUsage>("finalUsage");
        QTest::newRow("usage not reported") << false << ChatUsage{};
        // The final usage is that of the last snapshot, not a sum: 9, rather than 1 + 4 + 9 = 14.
        QTest::newRow("usage reported") << true << ChatUsage{120, 30, 9};
    }
    void streamDeliversSnapshotsInOrder()
    {
        QFETCH(bool, reportsUsage);
        QFETCH(ChatUsage, finalUsage);
        QStringList texts;
        QList<ChatUsage> usages;
        ChatCall *call = onDeviceStream({ChatMessage::make("user", "hi")}, "sys",
                                        [&](const QString &text, const ChatUsage &usage) {
                                            texts << text;
                                            usages << usage;
                                        });
        ScriptedLanguageSession *session = model->lastSession();
        QCOMPARE(session->kinds, QStringList{"stream"});
        QTimer::singleShot(0, session, [session, reportsUsage] {
            auto usage = [reportsUsage](qint64 out) {
                return reportsUsage ? std::optional<LanguageModelUsage>(LanguageModelUsage{120, 30, out}) : std::nullopt;
            };
            session->snapshot("Sa", usage(1));
            session->snapshot("Safe to", usage(4));
            // Each snapshot carries the whole text so far, not a piece to append. The handler gets
            // it untouched; only the final result is trimmed.
            session->snapshot(" Safe to clean. \n", usage(9));
            session->endStream();
        });
        const auto outcome = waitFor(call);
        QVERIFY(outcome && outcome->ok());
        QCOMPARE(texts, (QStringList{"Sa", "Safe to", " Safe to clean. \n"}));
        QCOMPARE(usages.last(), finalUsage);
        // Without usage from the model the handler still gets a value with each snapshot, a
        // default one.
        if (!reportsUsage)
            QCOMPARE(usages, QList<ChatUsage>(3, ChatUsage{}));
        QCOMPARE(outcome->result().text, QStringLiteral("Safe to clean."));
        QCOMPARE(outcome->result().usage, finalUsage);
        QVERIFY(outcome->result().energy);
        QCOMPARE(AISettings::shared().onDeviceAnswers(), 1);
    }

    void streamErrorsKeepWhatWasShown_data()
    {
        QTest::addColumn<bool>("blank");
        QTest::newRow("error after a snapshot") << false;
        QTest::newRow("blank stream") << true;
    }
    void streamErrorsKeepWhatWasShown()
    {
        QFETCH(bool, blank);
        QStringList texts;
        ChatCall *call = onDeviceStream({}, QString(), [&](const QString &text, const ChatUsage &) { texts << text; });
        ScriptedLanguageSession *session = model->lastSession();
        QTimer::singleShot(0, session, [session, blank] {
            session->snapshot(blank ? " \n" : "Partial");
            if (blank)
                session->endStream();
            else
                session->fail("stream broke");
        });
        const auto outcome = waitFor(call);
        QVERIFY(outcome && !outcome->ok());
        QCOMPARE(outcome->error().kind, ChatServiceError::onDevice);
        QCOMPARE(outcome->error().message, blank ? localized("ai.onDevice.empty") : QStringLiteral("stream broke"));
        QCOMPARE(texts.size(), 1);
        // A blank stream books nothing, while the blank one-shot answer in failedAnswers() counts
        // as one.
        QCOMPARE(AISettings::shared().onDeviceAnswers(), 0);
    }

    void cancelStopsTheModelAndRecordsNothing()
    {
        ChatCall *call = onDeviceStream({}, QString(), {});
        QPointer<ScriptedLanguageSession> session = model->lastSession();
        std::optional<ChatOutcome> outcome;
        // Connected before cancel(), because the outcome is checked right after it without the
        // event loop running: finished() has to be emitted inside cancel().
        connect(call, &ChatCall::finished, this, [&](const ChatOutcome &o) { outcome = o; });
        call->cancel();
        QVERIFY(outcome && outcome->error().kind == ChatServiceError::cancelled);
        QVERIFY(!session || session->cancelled);
        QCOMPARE(AISettings::shared().onDeviceAnswers(), 0);
    }

    // The meter on its own.

    void readingValidity_data()
    {
        // The valid range excludes both ends: more than 0.5 and less than 400 watts.
        QTest::addColumn<double>("watts");
        QTest::addColumn<bool>("valid");
        QTest::newRow("0.5") << 0.5 << false;
        QTest::newRow("just above 0.5") << 0.51 << true;
        QTest::newRow("399.9") << 399.9 << true;
        QTest::newRow("400") << 400.0 << false;
        QTest::newRow("negative") << -3.0 << false;
        // Comparisons with NaN are false, so a check that only rejected values outside the range
        // would let it through.
        QTest::newRow("not a number") << std::nan("") << false;
    }
    void readingValidity()
    {
        QFETCH(double, watts);
        QFETCH(bool, valid);
        QCOMPARE(EnergyMeter::isValidReading(watts), valid);
    }

    void meterFallbacks_data()
    {
        // The baseline is the mean of the idle list, (4 + 6) / 2 = 5, else one direct reading,
        // else 0. The average comes from valid later readings, else it equals the baseline.
        QTest::addColumn<QList<double>>("idleList");
        QTest::addColumn<QList<std::optional<double>>>("readings"); // baseline (when no idle list), then after
        QTest::addColumn<double>("baseline");
        QTest::addColumn<double>("average");
        using R = QList<std::optional<double>>;
        QTest::newRow("idle list, one reading after") << QList<double>{4.0, 6.0} << R{9.0} << 5.0 << 9.0;
        QTest::newRow("direct baseline, reading after") << QList<double>{} << R{7.0, 8.0} << 7.0 << 8.0;
        // The invalid 400 is still used up as the baseline reading, so 8.0 remains for the
        // average.
        QTest::newRow("invalid baseline counts 0") << QList<double>{} << R{400.0, 8.0} << 0.0 << 8.0;
        QTest::newRow("no reading at all") << QList<double>{} << R{} << 0.0 << 0.0;
        QTest::newRow("nothing after: average is the baseline") << QList<double>{} << R{7.0, 0.5} << 7.0 << 7.0;
    }
    void meterFallbacks()
    {
        QFETCH(QList<double>, idleList);
        QFETCH(QList<std::optional<double>>, readings);
        QFETCH(double, baseline);
        QFETCH(double, average);
        FakeClock clock;
        idle = idleList;
        power.readings = readings;
        EnergyMeter meter;
        // No event is processed between start() and finish(), so the sampler gets no turn and the
        // average rests on the reading taken outside samples().
        meter.start();
        clock.advanceMs(2500);
        // The answer came before the sampler's first turn.
        const EnergyReport report = meter.finish();
        QVERIFY(meter.samples().isEmpty());
        QCOMPARE(report.baselineWatts, baseline);
        QCOMPARE(report.averageWatts, average);
        QCOMPARE(report.seconds, 2.5);
        QCOMPARE(AISettings::shared().onDeviceAnswers(), 1); // counted even without readings
    }

    void negativeExtraPower()
    {
        FakeClock clock;
        // 3 W against a baseline of 5 W gives -2 W. Over 10 s that would be -20 J, but the energy
        // is held at 0, so the total cannot shrink.
        idle = {5.0};
        power.readings = {3.0, 3.0};
        EnergyMeter meter;
        meter.start();
        // Waits for both readings; later requests return nothing and add no sample.
        QTRY_COMPARE(meter.samples().size(), 2);
        QVERIFY(meter.isRunning());
        clock.advance(10);
        meter.finish();
        QVERIFY(!meter.isRunning());
        AISettings &s = AISettings::shared();
        QCOMPARE(s.lastOnDeviceEnergy(), QStringLiteral("≈ -2.0 W for 10.0 s · 0 J"));
        QCOMPARE(s.lastOnDeviceWatts(), -2.0);
        QCOMPARE(s.onDeviceTotalJoules(), 0.0);
    }

    void abandonedMeterRecordsNothing()
    {
        // With no idle list the 10.0 becomes the baseline, which leaves 20.0 as the single sample
        // awaited below.
        power.readings = {10.0, 20.0};
        EnergyMeter meter;
        meter.start();
        QTRY_COMPARE(meter.samples().size(), 1);
        meter.abandon();
        QVERIFY(!meter.isRunning());
        QCOMPARE(AISettings::shared().onDeviceAnswers(), 0);
        QVERIFY(AISettings::shared().lastOnDeviceEnergy().isNull());
    }
};

// The moc include has to follow the class, because Q_OBJECT is used in a source file rather than a
// header.
BRINMOOR_TEST_MAIN(TestOnDevice)
#include "tst_on_device.moc"

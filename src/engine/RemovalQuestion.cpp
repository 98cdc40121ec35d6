/*
 * Turns a removal plan into the wording of a confirmation, reading the plan and changing nothing.
 * The body is put together from the plan's counts, its first names and the refusal reasons;
 * forView packs that text with the raw numbers for a screen. Refusal reasons are made as key and
 * arguments first and turned into plain text only where a string is needed.
 */
#include "engine/RemovalQuestion.h"

#include "settings/ByteCount.h"
#include "settings/Localization.h"

#include <QStringList>

namespace RemovalQuestion {

QString title(const RemovalPlan &plan)
{
    return localized(QStringLiteral("removal.question.title"), {plan.actionable()});
}

QString names(const RemovalPlan &plan)
{
    // With 7 acting steps, 3 names are joined and 7 - 3 = 4 is passed as the rest; with 3 or fewer
    // the joined names stand alone.
    const int acting = plan.actionable();
    const QStringList first = plan.firstNames(shownNames);
    if (first.isEmpty())
        return {};
    const QString joined = first.join(QStringLiteral(", "));
    if (acting <= first.size())
        return joined;
    return localized(QStringLiteral("removal.question.more"), {joined, acting - int(first.size())});
}

LocalizedText reasonText(const RemovalPlan::Step &step)
{
    switch (step.reason) {
    case RemovalPlan::Reason::protectedLocation:
        return LocalizedText(QStringLiteral("removal.reason.protectedLocation"));
    case RemovalPlan::Reason::otherNames:
        return LocalizedText(QStringLiteral("removal.reason.otherNames"));
    case RemovalPlan::Reason::programRunning:
        return LocalizedText(QStringLiteral("removal.reason.programRunning"), {step.program});
    case RemovalPlan::Reason::gone:
        return LocalizedText(QStringLiteral("removal.reason.gone"));
    // A step that was not refused has no reason and falls through to the empty text.
    case RemovalPlan::Reason::none:
        break;
    }
    return {};
}

QString reason(const RemovalPlan::Step &step) { return reasonText(step).text(); }

QString body(const RemovalPlan &plan)
{
    QStringList lines;
    // A kind without steps adds no line, so a plan that only trashes shows one count line.
    const auto line = [&](RemovalPlan::Action action, const char *key) {
        if (const int n = plan.count(action); n > 0)
            lines.append(localized(QString::fromLatin1(key), {n, byteCountText(plan.bytes(action))}));
    };
    line(RemovalPlan::Action::trash, "removal.question.trash");
    line(RemovalPlan::Action::deleteForGood, "removal.question.deleteForGood");
    line(RemovalPlan::Action::shred, "removal.question.shred");
    if (const QString shown = names(plan); !shown.isEmpty())
        lines.append(shown);
    if (plan.irreversible())
        lines.append(localized(QStringLiteral("removal.question.irreversible")));
    bool otherNames = false;
    // Refused steps are left out here: nothing of theirs is removed, and their own reason appears
    // in the kept list below.
    for (const RemovalPlan::Step &s : plan.steps())
        otherNames = otherNames || (s.action != RemovalPlan::Action::refused && s.keepsOtherNames);
    if (otherNames)
        lines.append(localized(QStringLiteral("removal.question.otherNames")));
    const QList<RemovalPlan::Step> kept = plan.refused();
    if (!kept.isEmpty()) {
        QStringList why;
        for (const RemovalPlan::Step &s : kept.mid(0, shownNames))
            why.append(s.name + QStringLiteral(" (") + reason(s) + QLatin1Char(')'));
        QString listed = why.join(QStringLiteral(", "));
        // Five refused items list three with their reasons and pass 5 - 3 = 2 as the rest, while
        // the line itself still gives the full 5.
        if (kept.size() > shownNames)
            listed = localized(QStringLiteral("removal.question.more"), {listed, int(kept.size()) - shownNames});
        lines.append(localized(QStringLiteral("removal.question.kept"), {int(kept.size()), listed}));
    }
    return lines.join(QLatin1Char('\n'));
}

QVariantMap forView(const RemovalPlan &plan)
{
    return {
        {QStringLiteral("title"), title(plan)},
        {QStringLiteral("body"), body(plan)},
        {QStringLiteral("names"), names(plan)},
        {QStringLiteral("count"), plan.actionable()},
        {QStringLiteral("bytes"), plan.freedBytes()},
        {QStringLiteral("irreversible"), plan.irreversible()},
        {QStringLiteral("refused"), plan.count(RemovalPlan::Action::refused)},
    };
}

} // namespace RemovalQuestion

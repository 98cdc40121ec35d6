#pragma once

#include "platform/FolderChooser.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QStringList>

// A folder chooser whose user is the test: each request is recorded, and the next
// scripted answer is given on the next turn of the event loop, as a real dialog would
// answer later. With no answers left the dialog counts as dismissed.
//
//   auto chooser = std::make_unique<ScriptedFolderChooser>();
//   chooser->answers.append({fixture.path("a"), fixture.path("b")});
//   Service<FolderChooser>::set(std::move(chooser));
//   ... view model asks ...
//   QTRY_COMPARE(viewModel.roots().size(), 2);
class ScriptedFolderChooser : public FolderChooser
{
public:
    void choose(const Request &request, QObject *context, Answer answer) override
    {
        requests.append(request);
        const QStringList paths = answers.isEmpty() ? QStringList() : answers.takeFirst();
        QPointer<QObject> guard(context);
        QMetaObject::invokeMethod(
            &m_anchor,
            [guard, answer, paths] {
                if (guard)
                    answer(paths);
            },
            Qt::QueuedConnection);
    }

    QList<Request> requests;
    QList<QStringList> answers;

private:
    QObject m_anchor;
};

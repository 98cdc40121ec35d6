#pragma once

#include <QByteArray>

// A module screen on the window's background colour, as the main window shows it, for a
// view model the test holds ("vm"). The screen is reachable as `screen` (id and object
// name); `extra` adds lines to the backdrop, such as properties that read the screen.
inline QByteArray screenOnBackdrop(const QByteArray &viewModelType, const QByteArray &viewType,
                                   const QByteArray &extra = {})
{
    return "import QtQuick\nimport Brinmoor\nRectangle {\n    id: root\n    required property " + viewModelType
           + " vm\n" + extra + "    color: Theme.windowColor\n    " + viewType
           + " { id: screen; objectName: \"screen\"; anchors.fill: parent; vm: root.vm }\n}\n";
}

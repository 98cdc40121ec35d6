import QtQuick
import Brinmoor

ScanProgressView {
    width: 500
    height: 260
    label: "Scanning for junk…"
    activity: QtObject {
        objectName: "activity"
        property var recent: []
    }
}

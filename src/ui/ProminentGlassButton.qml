import QtQuick
import Brinmoor

// A gradient button in its own `tint`, whatever the screen's module tint is; the
// screen's tint outside the button stays as it is.
GradientButton {
    id: control
    property color tint: Theme.brandAccent
    ModuleTint.color: control.tint
}

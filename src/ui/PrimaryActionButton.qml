import QtQuick
import Brinmoor

// The primary action of a screen (the liquid primary style).
LiquidPrimaryButton {
}

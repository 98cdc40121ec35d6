pragma Singleton
import QtQuick
import Brinmoor

// The detail panel's named colours ("accent", "green", …) in the current appearance;
// the view models name a colour, the views paint it.
QtObject {
    function color(name) {
        switch (name) {
        case "accent": return Theme.brandAccent
        case "indigo": return Theme.systemIndigo
        case "orange": return Theme.systemOrange
        case "green": return Theme.systemGreen
        case "red": return Theme.systemRed
        case "pink": return Theme.systemPink
        case "teal": return Theme.systemTeal
        case "purple": return Theme.systemPurple
        case "secondary": return Theme.textSecondary
        case "primary": return Theme.textPrimary
        }
        return Theme.withOpacity(Theme.textPrimary, 0.35)
    }
}

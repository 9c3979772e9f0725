import QtQuick
import Qt5Compat.GraphicalEffects

// The call window's elevation shadow.
RectangularGlow {
    glowRadius: 14
    spread: 0.05
    cornerRadius: 12 + glowRadius
    color: "#55000000"
}

import QtQuick
import Tavrel

// The page of "/auth": the sign-in form alone.
AuthView {
    property string screenName: "Auth"
    objectName: "authPage"
    // The form sits on the window's own background.
    readonly property color stripColor: Theme.style.scaffoldBackground
}

import QtQuick
import Tavrel

// The page of "/auth": the sign-in form alone.
AuthView {
    property string screenName: "Auth"
    objectName: "authPage"
}

import QtQuick
import Tavrel

// The page of "/auth": the sign-in form alone.
AuthView {
    objectName: "authPage"
}

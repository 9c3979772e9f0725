import QtQuick
import Tavrel

// The page of the calendar and mail branches: each has its own web view.
LkView {
    property string screenName: "Lk"
}

import QtQuick
import Tavrel

// The narrow information page: the channel's, else the direct-chat partner's.
Loader {
    id: page
    property string screenName: "InfoPage"
    property bool isChannel: false
    source: isChannel ? "ChannelInfoPage.qml" : "PrivateInfoPage.qml"
}

import QtQuick
import Tavrel

// The channel and its members as the narrow "channel_info" page.
Rectangle {
    id: root
    objectName: "channelInfoPage"
    color: Theme.style.scaffoldBackground
}

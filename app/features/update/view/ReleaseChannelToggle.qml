import QtQuick
import Tavrel

// The two channels, dev first; `channelChosen` with "dev" or "stable".
SegmentedButton {
    id: root
    property string channel: "dev"
    property string stableLabel: ""
    signal channelChosen(string channel)

    segments: ["Dev", stableLabel]
    currentIndex: channel === "stable" ? 1 : 0
    onActivated: index => root.channelChosen(index === 1 ? "stable" : "dev")
}

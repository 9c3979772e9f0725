import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Navigation
import Tavrel
import "../../info_panel/view"

// The frame around the shell's five branches: top bar (wide) or bottom bar and
// drawer (narrow), the sign-in screen while signed out, the profile panel.
Rectangle {
    id: appScaffold
    objectName: "scaffoldWithNestedNavigation"
    color: "#f4f5f8"

    // The my-activity screen's menu button opens the drawer; nothing else does.
    function openDrawer() { drawer.open() }

    NavigationScaffold {
        id: scaffold
        width: appScaffold.width
    }
    Component.onCompleted: scaffold.start()
    Component.onDestruction: scaffold.stop()

    AppMobileDrawer {
        id: drawer
        height: appScaffold.height
        interactive: false
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            // The content: a progress indicator until the first data is in.
            AppProgressIndicator {
                objectName: "scaffoldProgress"
                anchors.centerIn: parent
                visible: !scaffold.contentReady
            }

            ColumnLayout {
                id: callLayer
                anchors.fill: parent
                spacing: 4
                visible: scaffold.contentReady

                ScaffoldDesktopAppBar {
                    objectName: "scaffoldDesktopAppBar"
                    Layout.fillWidth: true
                    visible: !scaffold.narrow
                    currentIndex: scaffold.currentBranch
                    onBranchTapped: (index) => scaffold.goBranchTab(index)
                }
                // Keeps the content below the window strip.
                Item {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 40
                    visible: scaffold.narrow
                }

                RowLayout {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    spacing: 4

                    Item {
                        Layout.fillWidth: true
                        Layout.fillHeight: true

                        StackLayout {
                            id: branches
                            objectName: "branches"
                            anchors.fill: parent
                            visible: scaffold.authorized
                            currentIndex: scaffold.currentBranch
                            RouteStack { objectName: "branch0"; branch: 0 }
                            RouteStack { objectName: "branch1"; branch: 1 }
                            RouteStack { objectName: "branch2"; branch: 2 }
                            RouteStack { objectName: "branch3"; branch: 3 }
                            RouteStack { objectName: "branch4"; branch: 4 }
                        }
                        Loader {
                            objectName: "signIn"
                            anchors.fill: parent
                            active: !scaffold.authorized
                            source: "../../authentication/view/Auth.qml"
                        }
                    }

                    InfoPanel {
                        objectName: "profilePanel"
                        visible: scaffold.showProfilePanel
                        Layout.preferredWidth: 315
                        Layout.fillHeight: true
                        onCloseRequested: scaffold.closeProfilePanel()
                    }
                }
            }

            // The window strip, over the top of the content.
            DesktopAppBar {
                objectName: "desktopAppBar"
                anchors.top: parent.top
                anchors.left: parent.left
                anchors.right: parent.right
            }
        }

        AppBottomNavBar {
            objectName: "appBottomNavBar"
            Layout.fillWidth: true
            visible: scaffold.narrow
            currentIndex: scaffold.currentBranch
            onBranchTapped: (index) => scaffold.goBranchTab(index)
        }
    }
}

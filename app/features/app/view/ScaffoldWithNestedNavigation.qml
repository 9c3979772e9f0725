import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Navigation
import Tavrel
import "../../info_panel/view"

// The frame around the shell's five branches: top bar (wide) or bottom bar and
// drawer (narrow), the sign-in screen while signed out, the profile panel. It
// reaches up under the window strip, which the root view draws over it.
Rectangle {
    id: appScaffold
    objectName: "scaffoldWithNestedNavigation"
    color: Theme.scheme.background

    // The page takes the keys as a whole (the root stack gives them); while signed out
    // they go on to the sign-in form.
    onActiveFocusChanged: if (activeFocus && signInLoader.item) signInLoader.item.forceActiveFocus()

    // The my-activity screen's menu button opens the drawer; nothing else does.
    function openDrawer() { drawer.open() }

    // The add-organization dialog, compiled when first asked for; a link it returns is
    // added while the scaffold is shown.
    // `opener` takes the keys back when it closes (else what had them as it opened).
    function openAddOrganization(opener) {
        const dialog = Qt.createComponent("../../authentication/view/AddOrganizationDialog.qml").createObject(appScaffold)
        dialog.finished.connect(link => {
            if (link && scaffold.organizationList) scaffold.organizationList.add(link)
            dialog.destroy()
        })
        dialog.open()
        if (opener) dialog.focusBefore = opener
    }

    NavigationScaffold {
        id: scaffold
        width: appScaffold.width
    }

    // Signed in here (a further organization, or again): the keys the form had go to the
    // home (its chats) once it shows, unless the user has put them somewhere meanwhile.
    property bool signedOutHere: false
    Connections {
        target: scaffold
        function onAuthChanged() {
            if (!scaffold.authorized) {
                appScaffold.signedOutHere = true
            } else if (appScaffold.signedOutHere) {
                appScaffold.signedOutHere = false
                keysToHome.left = 200
                keysToHome.restart()
            }
        }
    }
    Timer {
        id: keysToHome
        property int left: 0
        interval: 50
        repeat: true
        triggeredOnStart: true
        onTriggered: {
            const now = appScaffold.Window.activeFocusItem
            const lost = !now || !now.visible || now === signInLoader || now === appScaffold.Window.contentItem
            const stack = branches.children[branches.currentIndex]
            const page = stack ? stack.currentItem : null
            const first = page && page.firstFocus !== undefined ? page.firstFocus : null
            if (lost && page && branches.visible && (first ? first.visible : page.visible)) {
                Accessibility.enterScope(page, first)
                stop()
            } else if (!lost || --left <= 0) {
                stop()
            }
        }
    }
    // The shell starts when first shown: it may have been built ahead, hidden.
    property bool started: false
    function startShown() {
        if (started || !visible) return
        started = true
        scaffold.start()
        // An update the script could not apply: the previous version runs again.
        const update = Holders.updateCubit
        if (update && update.takeInstallFailure() !== "")
            SnackBars.showError(appScaffold, t.updateView.installFailedRestarted)
    }
    Component.onCompleted: startShown()
    onVisibleChanged: startShown()
    Component.onDestruction: scaffold.stop()

    AppMobileDrawer {
        id: drawer
        height: appScaffold.height + 40
        organizations: scaffold.organizationList
        narrow: scaffold.narrow
        onAddOrganizationRequested: {
            // The keys go back to what opened the drawer, not to its hidden entry.
            const opener = drawer.focusBefore
            drawer.close()
            appScaffold.openAddOrganization(opener)
        }
        onServicesRequested: Router.pushNamed("/all-services")
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.topMargin: -40
        spacing: 0

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            // The bars show from the start: while the first data is not in, the user can
            // still go to another organization.
            ColumnLayout {
                id: callLayer
                anchors.fill: parent
                spacing: 4

                ScaffoldDesktopAppBar {
                    objectName: "scaffoldDesktopAppBar"
                    Layout.fillWidth: true
                    visible: !scaffold.narrow
                    currentIndex: scaffold.currentBranch
                    organizations: scaffold.organizationList
                    profile: scaffold.profileChip
                    infoPanel: scaffold.infoPanel
                    onBranchTapped: (index) => scaffold.goBranchTab(index)
                    onAddOrganizationRequested: appScaffold.openAddOrganization()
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

                        // The content: a progress indicator until the first data is in.
                        AppProgressIndicator {
                            objectName: "scaffoldProgress"
                            anchors.centerIn: parent
                            visible: !scaffold.contentReady
                        }

                        StackLayout {
                            id: branches
                            objectName: "branches"
                            anchors.fill: parent
                            visible: scaffold.contentReady && scaffold.authorized
                            currentIndex: scaffold.currentBranch
                            RouteStack { objectName: "branch0"; branch: 0 }
                            RouteStack { objectName: "branch1"; branch: 1 }
                            RouteStack { objectName: "branch2"; branch: 2 }
                            RouteStack { objectName: "branch3"; branch: 3 }
                            RouteStack { objectName: "branch4"; branch: 4 }
                        }
                        Loader {
                            id: signInLoader
                            objectName: "signIn"
                            anchors.fill: parent
                            active: !scaffold.authorized
                            visible: scaffold.contentReady
                            source: "ScaffoldSignIn.qml"
                            // The form takes the keys (its email field first).
                            onLoaded: item.forceActiveFocus()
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

            // The call window over the content while a call is active; the strip stays above it.
            Loader {
                id: callSlot
                objectName: "callSlot"
                anchors.fill: parent
                readonly property var call: Holders.callCubit
                active: call !== null && call.isCallActive
                source: "ScaffoldCallWindow.qml"
            }
        }

        AppBottomNavBar {
            objectName: "appBottomNavBar"
            Layout.fillWidth: true
            visible: scaffold.narrow
            currentIndex: scaffold.currentBranch
            profile: scaffold.profileChip
            onBranchTapped: (index) => {
                scaffold.goBranchTab(index)
                // The branch a tab brought up takes the keys on its page, as a page that opens does.
                Accessibility.enterPage(branches.children[index])
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import Tavrel
import Tavrel.Navigation

// The settings list: personal information, sound, language, theme, chat sorting,
// the log screens, sign-out and the application version with the update entry.
Rectangle {
    id: root
    objectName: "profileSettingsView"
    property ProfileViewState viewState
    property bool narrow: false
    property var profileCubit: Holders.profileCubit
    property var updateCubit: Holders.updateCubit
    signal closeRequested()
    signal personalInfoRequested()
    signal themeSettingsRequested()
    signal versionChooseRequested()
    signal chatSortingRequested()

    color: narrow ? Theme.style.scaffoldBackground : Theme.scheme.surface
    radius: narrow ? 0 : 12

    TavrelAppBar {
        id: bar
        width: parent.width
        color: root.color
        trailingSpace: !root.narrow ? 48 : 0
        centerTitle: root.narrow
        Text {
            width: Math.min(implicitWidth, bar.titleWidth)
            text: t.profileView.title
            elide: Text.ElideRight
            font: Theme.type.titleLarge
            color: Theme.scheme.onSurface
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
    }
    IconButton {
        objectName: "profileClose"
        visible: !root.narrow
        anchors.right: bar.right
        anchors.rightMargin: 8
        anchors.verticalCenter: bar.verticalCenter
        iconName: "close"
        toolTip: t.profileView.close
        onClicked: root.closeRequested()
    }

    component RowIcon: SvgIcon {
        width: 24
        height: 24
        color: Theme.iconColors.primary
    }

    Flickable {
        id: body
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentHeight: column.implicitHeight + 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            x: 8
            width: body.width - 16
            spacing: 2

            Column {
                objectName: "profileHeader"
                visible: root.narrow
                width: parent.width
                topPadding: 8
                bottomPadding: 16
                spacing: 8
                UserAvatar {
                    anchors.horizontalCenter: parent.horizontalCenter
                    size: 64
                    avatarUrl: root.profileCubit && root.profileCubit.hasUser ? root.profileCubit.avatarUrl : ""
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: root.profileCubit && root.profileCubit.hasUser ? root.profileCubit.fullName : ""
                    textFormat: Text.PlainText
                    font.family: Theme.fontFamily
                    font.pixelSize: 20
                    font.weight: Font.Medium
                    color: Theme.scheme.onSurface
                    elide: Text.ElideRight
                }
            }

            ListTile {
                objectName: "personalInfoRow"
                width: parent.width
                text: t.profileView.personalInformation
                leading: Component { RowIcon { name: "account_circle" } }
                trailing: root.narrow ? arrow : null
                onClicked: root.personalInfoRequested()
            }
            ListTile {
                objectName: "notificationSoundRow"
                // Its own controls take the keys.
                focusPolicy: Qt.NoFocus
                visible: root.viewState && root.viewState.prefsLoaded
                width: parent.width
                text: t.profileView.notificationSound
                hoverEnabled: false
                leading: Component {
                    IconButton {
                        objectName: "playSoundButton"
                        width: 24
                        height: 24
                        padding: 0
                        iconName: "volume_up"
                        iconColor: Theme.iconColors.primary
                        toolTip: t.profileView.playSound
                        onClicked: root.viewState.playSelected()
                    }
                }
                trailing: Component {
                    DropDown {
                        objectName: "soundDropDown"
                        width: 112
                        height: 40
                        leftPadding: 12
                        rightPadding: 40
                        label: t.profileView.notificationSound
                        textRole: "text"
                        valueRole: "value"
                        model: [{text: "Pop", value: "audio/pop.wav"}, {text: "Whoop", value: "audio/whoop.wav"}]
                        currentIndex: root.viewState.selectedSound === "audio/whoop.wav" ? 1 : 0
                        onActivated: root.viewState.handleSoundChanged(currentValue)
                    }
                }
            }
            ListTile {
                objectName: "languageRow"
                // Its own controls take the keys.
                focusPolicy: Qt.NoFocus
                width: parent.width
                text: t.profileView.language
                hoverEnabled: false
                leading: Component { RowIcon { name: "language" } }
                trailing: Component {
                    DropDown {
                        objectName: "languageDropDown"
                        width: 128
                        height: 40
                        leftPadding: 12
                        rightPadding: 40
                        label: t.profileView.language
                        textRole: "text"
                        valueRole: "value"
                        model: [{text: t.profileView.english, value: "en"}, {text: t.profileView.russian, value: "ru"}]
                        currentIndex: root.viewState && root.viewState.language === "ru" ? 1 : 0
                        onActivated: root.viewState.setLanguage(currentValue)
                    }
                }
            }
            ListTile {
                objectName: "themeSettingsRow"
                width: parent.width
                text: t.settings.themeSettings
                leading: Component { RowIcon { name: "palette" } }
                onClicked: root.themeSettingsRequested()
            }
            ListTile {
                objectName: "chatSortingRow"
                width: parent.width
                text: t.profileView.chatSorting
                subtitle: t.profileView.chatSortingSubtitle
                leading: Component { RowIcon { name: "sort" } }
                onClicked: root.chatSortingRequested()
            }
            ListTile {
                objectName: "logsRow"
                width: parent.width
                text: t.profileView.logs
                leading: Component { RowIcon { name: "list" } }
                onClicked: Router.push("/log-console")
            }
            ListTile {
                objectName: "connectionsRow"
                width: parent.width
                text: t.profileView.connections
                leading: Component { RowIcon { name: "list" } }
                onClicked: Router.push("/logs")
            }
            ListTile {
                id: logoutRow
                objectName: "logoutRow"
                width: parent.width
                text: t.profileView.logout
                leading: Component { RowIcon { name: "logout"; color: Theme.style.logoutRed } }
                titleColor: Theme.style.logoutRed
                onClicked: root.viewState.logout()
            }
            AppDivider {
                width: parent.width
            }

            ListTile {
                objectName: "appVersionRow"
                focusPolicy: Qt.NoFocus
                width: parent.width
                hoverEnabled: false
                text: t.profileView.appVersion
                subtitle: root.updateCubit ? root.updateCubit.currentVersion : ""
                leading: Component { RowIcon { name: "info" } }
            }
            Rectangle {
                objectName: "newVersionBox"
                visible: root.updateCubit !== null && root.updateCubit !== undefined && root.updateCubit.isNewUpdateAvailable
                x: 8
                width: parent.width - 16
                height: newVersionTexts.implicitHeight + 24
                radius: 12
                color: Theme.scheme.primaryContainer
                Column {
                    id: newVersionTexts
                    x: 16
                    y: 12
                    width: parent.width - 32
                    spacing: 2
                    Text {
                        width: parent.width
                        text: t.updateView.newVersionAvailable
                        font: Theme.type.titleSmall
                        color: Theme.scheme.onPrimaryContainer
                        elide: Text.ElideRight
                    }
                    Text {
                        width: parent.width
                        text: t.updateView.downloadNewVersion
                        font: Theme.type.bodySmall
                        color: Theme.scheme.onPrimaryContainer
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
            }
            Item { width: 1; height: 6 }
            Rectangle {
                x: 8
                width: parent.width - 16
                height: browse.implicitHeight
                radius: 12
                color: Theme.cardColors.background
                ListTile {
                    id: browse
                    objectName: "browseBuildsRow"
                    anchors.fill: parent
                    text: t.updateView.browseBuilds
                    subtitle: t.updateView.browseBuildsHint
                    trailing: arrow
                    onClicked: root.versionChooseRequested()
                }
            }
        }
    }

    Component {
        id: arrow
        SvgIcon {
            width: 24
            height: 24
            name: "arrow_right"
            color: Theme.iconColors.secondary
        }
    }
}

import QtQuick
import QtQuick.Controls
import Tavrel
import Tavrel.Navigation

// The own profile: data, status with its edit dialog, and the share link.
Rectangle {
    id: page
    objectName: "profilePersonalInfoPage"
    property string screenName: "ProfilePersonalInfoPage"
    // Route arguments: the narrow route pops the profile branch, with no close action.
    property bool hasBackAction: false
    property bool hasCloseAction: false
    // Set by the profile screen's own navigator; otherwise the route's actions.
    property var backAction: hasBackAction ? function () { Router.popProfileBranch() } : null
    property var closeAction: null
    property var profileCubit: Holders.profileCubit
    readonly property bool narrow: ScreenSize.isNarrow(Window.window ? Window.window.width : width)
    readonly property bool hasUser: profileCubit !== null && profileCubit !== undefined && profileCubit.hasUser

    color: narrow ? Theme.style.scaffoldBackground : Theme.scheme.surface
    radius: narrow ? 0 : 12
    // Escape goes back, as the page's back arrow does.
    Keys.onEscapePressed: event => {
        event.accepted = page.backAction !== null
        if (page.backAction)
            page.backAction()
    }

    function shareProfile(userId) {
        actions.shareProfile(userId)
        SnackBars.showMessage(page, t.profilePersonalInfo.linkCopied, Theme.scheme.primary, 2000)
    }
    function onEditStatusTap() {
        const dialog = editDialog.createObject(page, {
            statusText: page.profileCubit.statusText,
            emojiName: page.profileCubit.statusEmojiName,
            emojiCode: page.profileCubit.statusEmojiCode
        })
        dialog.saved.connect(function (text, emojiName, emojiCode) {
            actions.saveStatus(page, text, emojiName, emojiCode)
        })
        dialog.open()
    }

    ProfilePersonalInfoActions {
        id: actions
        profileCubit: page.profileCubit
    }
    Component {
        id: editDialog
        EditStatusDialog {
            onClosed: destroy()
        }
    }

    TavrelAppBar {
        id: bar
        width: parent.width
        color: page.color
        canGoBack: page.backAction !== null
        trailingSpace: page.narrow || page.closeAction !== null ? 48 : 0
        centerTitle: page.narrow
        onBackRequested: if (page.backAction) page.backAction()
        Text {
            objectName: "personalInfoTitle"
            width: Math.min(implicitWidth, bar.titleWidth)
            text: t.profilePersonalInfo.title
            // A long title in a narrow bar takes a smaller size before it is cut.
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 15
            elide: Text.ElideRight
            font: Theme.type.titleLarge
            color: Theme.scheme.onSurface
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
    }
    IconButton {
        objectName: "personalInfoClose"
        visible: !page.narrow && page.closeAction !== null
        anchors.right: bar.right
        anchors.rightMargin: 8
        anchors.verticalCenter: bar.verticalCenter
        iconName: "close"
        toolTip: t.profileView.close
        onClicked: if (page.closeAction) page.closeAction()
    }
    IconButton {
        objectName: "shareProfileTop"
        visible: page.narrow
        enabled: page.hasUser
        anchors.right: bar.right
        anchors.rightMargin: 8
        anchors.verticalCenter: bar.verticalCenter
        iconName: "link"
        toolTip: t.profilePersonalInfo.shareProfile
        onClicked: page.shareProfile(page.profileCubit.userId)
    }

    AppProgressIndicator {
        visible: !page.hasUser
        anchors.centerIn: parent
    }

    Flickable {
        id: body
        objectName: "personalInfoBody"
        visible: page.hasUser
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentHeight: column.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            x: 16
            y: 8
            width: body.width - 32
            spacing: 16

            Row {
                spacing: 12
                UserAvatar {
                    size: 56
                    avatarUrl: page.hasUser ? page.profileCubit.avatarUrl : ""
                    fallbackIcon: "account_circle"
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    width: column.width - 68
                    Text {
                        objectName: "personalInfoName"
                        width: parent.width
                        text: page.hasUser ? page.profileCubit.fullName : ""
                        textFormat: Text.PlainText
                        font: Theme.type.titleMedium
                        color: Theme.scheme.onSurface
                        elide: Text.ElideRight
                    }
                    Text {
                        text: t.profilePersonalInfo.online
                        font: Theme.type.bodyMedium
                        color: Theme.style.onlineText
                    }
                }
            }

            ListTile {
                objectName: "shareProfileEntry"
                visible: !page.narrow
                width: parent.width
                text: t.profilePersonalInfo.shareProfile
                leading: Component {
                    SvgIcon { width: 24; height: 24; name: "link"; color: Theme.iconColors.primary }
                }
                onClicked: page.shareProfile(page.profileCubit.userId)
            }
            AppDivider {
                visible: !page.narrow
                width: parent.width
            }

            ProfileInfoTile {
                objectName: "statusTile"
                width: parent.width
                label: t.profilePersonalInfo.status
                value: {
                    const text = page.hasUser ? page.profileCubit.statusText.trim() : ""
                    return text !== "" ? text : t.profilePersonalInfo.noStatusText
                }
                leading: Item {
                    width: 32
                    height: 24
                    StatusEmoji {
                        anchors.verticalCenter: parent.verticalCenter
                        emojiName: page.hasUser ? page.profileCubit.statusEmojiName : ""
                        emojiCode: page.hasUser ? page.profileCubit.statusEmojiCode : ""
                    }
                }
                trailing: IconButton {
                    objectName: "editStatusButton"
                    width: 36
                    height: 36
                    iconSize: 18
                    iconName: "edit_icon"
                    toolTip: t.profilePersonalInfo.editStatus
                    onClicked: page.onEditStatusTap()
                }
            }
            Repeater {
                model: [
                    {name: "emailTile", label: t.profilePersonalInfo.email, icon: "mail",
                     value: page.hasUser ? page.profileCubit.email : ""},
                    {name: "userIdTile", label: t.profilePersonalInfo.userId, icon: "alternate_email",
                     value: page.hasUser ? String(page.profileCubit.userId) : ""},
                    {name: "timeZoneTile", label: t.profilePersonalInfo.timeZone, icon: "schedule",
                     value: page.hasUser ? page.profileCubit.timezone : ""},
                    {name: "teamPositionTile", label: t.profilePersonalInfo.teamPosition, icon: "business_center",
                     value: page.hasUser ? page.profileCubit.jobTitle : "", optional: true},
                    {name: "managerTile", label: t.profilePersonalInfo.manager, icon: "handshake",
                     value: page.hasUser ? page.profileCubit.bossName : "", optional: true}
                ]
                ProfileInfoTile {
                    required property var modelData
                    objectName: modelData.name
                    // Position and manager are shown only when the profile has them.
                    visible: !modelData.optional || String(modelData.value).trim() !== ""
                    width: column.width
                    label: modelData.label
                    value: modelData.value
                    leading: Item {
                        width: 32
                        height: 24
                        SvgIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 22
                            height: 22
                            name: modelData.icon
                            color: Theme.iconColors.primary
                        }
                    }
                }
            }
        }
    }
}

import QtQuick
import QtQuick.Layouts
import Tavrel

// Every control style and shared component in the current theme, for review.
Rectangle {
    id: root
    objectName: "componentGallery"
    readonly property bool narrow: ScreenSize.isNarrow(width)
    readonly property real contentHeight: page.implicitHeight + 32
    // Opens the dialog, the overlay and a snack bar (for screenshots).
    function showPopups() {
        dialog.open()
        overlayLoader.active = true
        SnackBars.showError(root, t.gallery.snackBar)
    }
    function hidePopups() {
        dialog.close()
        if (overlayLoader.item)
            overlayLoader.item.close()
        snackBarHost.dismiss()
    }

    implicitWidth: 1280
    implicitHeight: 900
    color: Theme.style.scaffoldBackground

    Flickable {
        anchors.fill: parent
        contentHeight: page.implicitHeight + 32
        clip: true

        ColumnLayout {
            id: page
            x: root.narrow ? 12 : 24
            y: 16
            width: root.width - 2 * x
            spacing: 16

            AppBar {
                Layout.fillWidth: true
                title: t.gallery.title
                leading: IconButton { iconName: "menu"; toolTip: t.gallery.title }
                actions: [
                    IconButton { iconName: "search"; toolTip: t.gallery.icons },
                    IconButton { iconName: "more_vert"; toolTip: t.gallery.components }
                ]
            }

            GallerySection {
                Layout.fillWidth: true
                title: t.gallery.colors
                spacing: 10
                Repeater {
                    model: ["primary", "onPrimary", "primaryContainer", "onPrimaryContainer", "secondary",
                            "error", "surface", "onSurface", "surfaceContainer", "surfaceContainerHighest",
                            "background", "outline"]
                    delegate: GallerySwatch {
                        required property string modelData
                        name: modelData
                        swatch: Theme.scheme[modelData]
                    }
                }
                GallerySwatch { name: "text.secondary"; swatch: Theme.textColors.secondary }
                GallerySwatch { name: "text.tertiary"; swatch: Theme.textColors.tertiary }
                GallerySwatch { name: "icon.primary"; swatch: Theme.iconColors.primary }
                GallerySwatch { name: "icon.activeBg"; swatch: Theme.iconColors.activeBackground }
                GallerySwatch { name: "card.selected"; swatch: Theme.cardColors.selectedBackground }
                GallerySwatch { name: "notice.primary"; swatch: Theme.noticeColors.primary }
                GallerySwatch { name: "input fill"; swatch: Theme.style.inputFill }
            }

            GallerySection {
                Layout.fillWidth: true
                title: t.gallery.typography
                Column {
                    width: parent.width
                    spacing: 6
                    Repeater {
                        model: ["displaySmall", "headlineMedium", "headlineSmall", "titleLarge", "titleMedium",
                                "titleSmall", "bodyLarge", "bodyMedium", "bodySmall", "labelLarge", "labelMedium",
                                "labelSmall"]
                        delegate: Text {
                            required property string modelData
                            width: parent.width
                            text: modelData + " · Tavrel Монтсеррат 0123"
                            textFormat: Text.PlainText
                            font: Theme.type[modelData]
                            color: Theme.textColors.primary
                            elide: Text.ElideRight
                        }
                    }
                }
            }

            GallerySection {
                Layout.fillWidth: true
                title: t.gallery.buttons
                ElevatedButton { objectName: "galleryElevated"; text: t.gallery.elevated }
                ElevatedButton { text: t.gallery.elevated; pending: true }
                ElevatedButton { text: t.gallery.disabled; enabled: false }
                FilledButton { text: t.gallery.filled; iconName: "send" }
                FilledButton { text: t.gallery.filled; pending: true }
                OutlinedButton { text: t.gallery.outlined }
                OutlinedButton { text: t.gallery.disabled; enabled: false }
                TextButton { text: t.gallery.text }
                IconButton { iconName: "attach_file"; toolTip: "attach_file" }
                IconButton { iconName: "smile"; toolTip: "smile" }
                IconButton { iconName: "delete_icon"; toolTip: "delete_icon"; enabled: false }
                SegmentedButton { segments: [t.gallery.day, t.gallery.week, t.gallery.month]; currentIndex: 1 }
                AppSwitch { checked: true; Accessible.name: t.settings.darkMode }
                AppSwitch { checked: false; Accessible.name: t.settings.lightMode }
            }

            GallerySection {
                Layout.fillWidth: true
                title: t.gallery.inputs
                FilledTextField {
                    objectName: "galleryField"
                    width: root.narrow ? parent.width : 300
                    label: t.gallery.name
                }
                FilledTextField {
                    width: root.narrow ? parent.width : 300
                    label: t.gallery.email
                    text: "anna@example.com"
                }
                FilledTextField {
                    width: root.narrow ? parent.width : 300
                    label: t.gallery.email
                    text: "anna@"
                    errorText: t.gallery.invalidEmail
                }
                FilledTextField {
                    width: root.narrow ? parent.width : 300
                    hint: t.gallery.emailHint
                }
                DropDown {
                    width: root.narrow ? parent.width : 300
                    label: t.gallery.organization
                    model: ["Tavrel", "Korvane", "Example"]
                }
            }

            GallerySection {
                Layout.fillWidth: true
                title: t.gallery.lists
                Column {
                    width: root.narrow ? parent.width : 420
                    spacing: 4
                    ListTile {
                        width: parent.width
                        text: t.gallery.listTitle
                        subtitle: t.gallery.listSubtitle
                        leading: Component { UserAvatar { size: 40 } }
                        trailing: Component { UnreadBadge { count: 3 } }
                    }
                    ListTile {
                        width: parent.width
                        text: t.gallery.listTitle
                        subtitle: t.gallery.listSubtitle
                        selected: true
                        leading: Component { UserAvatar { size: 40; fallbackIcon: "group" } }
                        trailing: Component { UnreadBadge { count: 27; muted: true } }
                    }
                    AppDivider { width: parent.width }
                    ListTile {
                        width: parent.width
                        text: t.gallery.organization
                        leading: Component { SvgIcon { name: "business_center"; color: Theme.iconColors.primary } }
                    }
                }
                AppBar {
                    width: root.narrow ? parent.width : 420
                    title: t.gallery.listTitle
                    leading: IconButton { iconName: "arrow_left"; toolTip: t.gallery.cancel }
                    actions: [
                        IconButton { iconName: "call"; toolTip: "call" },
                        IconButton { iconName: "info"; toolTip: "info" }
                    ]
                }
            }

            GallerySection {
                Layout.fillWidth: true
                title: t.gallery.progress
                Column {
                    width: root.narrow ? parent.width : 300
                    spacing: 16
                    topPadding: 8
                    LinearProgress { width: parent.width; value: 0.6 }
                    LinearProgress { width: parent.width }
                }
                CircularProgress { value: 0.7 }
                CircularProgress { }
                AppProgressIndicator { }
                Row {
                    spacing: 12
                    height: 36
                    Badge { anchors.verticalCenter: parent.verticalCenter }
                    Badge { anchors.verticalCenter: parent.verticalCenter; label: "12" }
                    UnreadBadge { anchors.verticalCenter: parent.verticalCenter; count: 5 }
                    UnreadBadge { anchors.verticalCenter: parent.verticalCenter; count: 999 }
                    UnreadBadge { anchors.verticalCenter: parent.verticalCenter; count: 1000; muted: true }
                    UnreadBadge { anchors.verticalCenter: parent.verticalCenter; count: 0 }
                }
            }

            GallerySection {
                Layout.fillWidth: true
                title: t.gallery.messages
                color: Theme.style.scaffoldBackground
                border.width: 1
                border.color: Theme.style.divider
                Column {
                    width: root.narrow ? parent.width : 520
                    spacing: 8
                    Repeater {
                        model: [
                            { own: false, call: false, text: t.gallery.otherMessage, time: "10:42" },
                            { own: true, call: false, text: t.gallery.ownMessage, time: "10:43" },
                            { own: false, call: true, text: t.gallery.callMessage, time: "10:45" }
                        ]
                        delegate: Item {
                            required property var modelData
                            required property int index
                            width: parent.width
                            height: bubble.height
                            Rectangle {
                                anchors.fill: parent
                                visible: index === 1
                                color: Theme.messageColors.selection
                                radius: 8
                            }
                            Rectangle {
                                id: bubble
                                anchors.right: modelData.own ? parent.right : undefined
                                width: Math.min(parent.width * 0.8, bubbleText.implicitWidth + meta.implicitWidth + 40)
                                height: bubbleText.implicitHeight + 20
                                radius: 12
                                color: modelData.call ? Theme.messageColors.callBubble
                                     : modelData.own ? Theme.messageColors.ownBubble : Theme.messageColors.otherBubble
                                Text {
                                    id: bubbleText
                                    x: 12
                                    y: 10
                                    width: parent.width - meta.implicitWidth - 36
                                    text: modelData.text
                                    textFormat: Text.PlainText
                                    font: Theme.type.bodyMedium
                                    color: Theme.textColors.primary
                                    wrapMode: Text.Wrap
                                }
                                Text {
                                    id: meta
                                    anchors.right: parent.right
                                    anchors.rightMargin: 12
                                    anchors.bottom: parent.bottom
                                    anchors.bottomMargin: 8
                                    text: modelData.time
                                    textFormat: Text.PlainText
                                    font: Theme.type.labelSmall
                                    color: Theme.messageColors.meta
                                }
                            }
                        }
                    }
                }
            }

            GallerySection {
                Layout.fillWidth: true
                title: t.gallery.components
                UserAvatar { size: 48 }
                UserAvatar { size: 48; fallbackIcon: "group"; backgroundColor: Theme.iconColors.activeBackground; fallbackIconColor: Theme.iconColors.active }
                TapEffectIcon {
                    objectName: "galleryTapEffect"
                    padding: 8
                    accessibleName: "notif"
                    SvgIcon { name: "notif"; color: Theme.iconColors.primary }
                }
                ClickCursor {
                    SvgIcon { name: "open_in_new"; color: Theme.iconColors.primary }
                }
                KorvaneLogo { size: 56 }
                ProfileInfoTile {
                    width: root.narrow ? parent.width : 360
                    label: t.gallery.position
                    value: t.gallery.positionValue
                    leading: SvgIcon { name: "business_center"; color: Theme.iconColors.primary }
                    trailing: IconButton { iconName: "file_copy_icon"; toolTip: t.general.copy }
                }
            }

            GallerySection {
                Layout.fillWidth: true
                title: t.gallery.composer
                AttachmentTile {
                    fileName: "quarterly_report.pdf"
                    extension: "pdf"
                    size: 248000
                }
                AttachmentTile {
                    fileName: "notes.txt"
                    extension: "txt"
                    size: 999
                    isUploading: true
                    bytesSent: 80
                    bytesTotal: 200
                }
                AttachmentTile {
                    fileName: "photo.png"
                    isImage: true
                    isUploading: true
                }
                EditingAttachmentTile {
                    fileName: "plan.xlsx"
                    extension: "xlsx"
                }
                InputBanner {
                    width: root.narrow ? parent.width : 420
                }
            }

            GallerySection {
                Layout.fillWidth: true
                title: t.gallery.icons
                spacing: 6
                Repeater {
                    model: Assets.iconNames
                    delegate: Column {
                        required property string modelData
                        width: 96
                        spacing: 4
                        SvgIcon {
                            anchors.horizontalCenter: parent.horizontalCenter
                            name: modelData
                            color: modelData === "circle_selected_green" ? undefined : Theme.iconColors.active
                        }
                        Text {
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: modelData
                            textFormat: Text.PlainText
                            font.family: Theme.fontFamily
                            font.pixelSize: 10
                            color: Theme.textColors.secondary
                            elide: Text.ElideMiddle
                        }
                    }
                }
            }

            GallerySection {
                Layout.fillWidth: true
                title: t.gallery.popups
                FilledButton { text: t.gallery.dialogTitle; onClicked: dialog.open() }
                OutlinedButton { text: t.gallery.snackBar; onClicked: SnackBars.showError(root, t.gallery.snackBar) }
                TextButton { text: t.gallery.components; onClicked: overlayLoader.active = true }
            }
        }
    }

    AppDialog {
        id: dialog
        title: t.gallery.dialogTitle
        Text {
            width: Math.min(360, root.width - 96)
            text: t.gallery.dialogBody
            font: Theme.type.bodyMedium
            color: Theme.textColors.secondary
            wrapMode: Text.Wrap
        }
        actions: [
            TextButton { text: t.gallery.cancel; onClicked: dialog.close() },
            FilledButton { text: t.gallery.leave; onClicked: dialog.close() }
        ]
    }

    Loader {
        id: overlayLoader
        anchors.fill: parent
        active: false
        sourceComponent: AnimatedOverlay {
            rightOffset: 24
            topOffset: 88
            origin: Item.TopRight
            onClosed: overlayLoader.active = false
            Column {
                width: 220
                padding: 4
                ListTile { width: 212; text: t.gallery.listTitle; leading: Component { SvgIcon { name: "group"; color: Theme.iconColors.primary } } }
                ListTile { width: 212; text: t.general.copy; leading: Component { SvgIcon { name: "file_copy_icon"; color: Theme.iconColors.primary } } }
                ListTile { width: 212; text: t.gallery.leave; leading: Component { SvgIcon { name: "logout"; color: Theme.iconColors.primary } } }
            }
        }
    }

    SnackBarHost {
        id: snackBarHost
        anchors.fill: parent
    }
}

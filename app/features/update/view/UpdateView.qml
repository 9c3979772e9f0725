import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tavrel

// The version chooser and installer: the releases of a channel, the progress
// of an installation and the restart that applies it.
Rectangle {
    id: root
    objectName: "updateView"
    // UpdateCubit; the container's when none is given.
    property alias updateCubit: viewModel.updateCubit
    property bool canGoBack: false
    signal backRequested()
    readonly property alias model: viewModel

    color: Theme.scheme.surface
    // Escape goes back, as the page's back arrow does.
    Keys.onEscapePressed: event => {
        event.accepted = root.canGoBack
        if (root.canGoBack)
            root.backRequested()
    }

    UpdateViewModel { id: viewModel }

    AppBar {
        id: bar
        anchors.left: parent.left
        anchors.right: parent.right
        Accessible.name: t.updateView.chooseVersion
        leading: [
            IconButton {
                objectName: "updateBack"
                visible: root.canGoBack
                anchors.verticalCenter: parent.verticalCenter
                iconName: "arrow_left"
                iconColor: Theme.scheme.onSurface
                toolTip: t.appBar.back
                onClicked: root.backRequested()
            },
            Row {
                anchors.verticalCenter: parent.verticalCenter
                leftPadding: root.canGoBack ? 0 : 8
                spacing: 8
                Text {
                    objectName: "updateTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    text: t.updateView.chooseVersion
                    font: Theme.type.titleMedium
                    color: Theme.scheme.onSurface
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                CircularProgress {
                    objectName: "updateRefreshing"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: viewModel.refreshing
                    width: 16
                    height: 16
                    strokeWidth: 2
                }
            }
        ]
        actions: IconButton {
            objectName: "updateRefresh"
            anchors.verticalCenter: parent.verticalCenter
            iconName: "refresh"
            iconColor: Theme.scheme.primary
            toolTip: t.updateView.refresh
            onClicked: viewModel.refresh()
        }
    }

    Item {
        id: body
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.topMargin: 12
        anchors.bottomMargin: 12

        // The version list.
        CircularProgress {
            objectName: "updateSpinner"
            anchors.centerIn: parent
            visible: viewModel.body === "list" && viewModel.listState === "spinner"
        }
        ColumnLayout {
            id: versionList
            objectName: "updateVersionList"
            anchors.fill: parent
            visible: viewModel.body === "list" && viewModel.listState !== "spinner"
            spacing: 0

            ReleaseChannelToggle {
                objectName: "updateChannelToggle"
                channel: viewModel.channel
                stableLabel: t.updateView.stable
                onChannelChosen: channel => viewModel.channel = channel
            }
            Item { Layout.preferredHeight: 12; implicitWidth: 1 }
            UpdateErrorBanner {
                objectName: "updateErrorBanner"
                Layout.fillWidth: true
                visible: viewModel.installError !== ""
                text: viewModel.installError
            }
            Item { Layout.preferredHeight: 12; implicitWidth: 1; visible: viewModel.installError !== "" }
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                Text {
                    objectName: "updateListMessage"
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, parent.width)
                    visible: viewModel.listState === "message"
                    // A failed check: a sentence, not the network's own error.
                    text: viewModel.listMessage !== "" ? t.updateView.checkFailed : t.general.nothingHereYet
                    textFormat: Text.PlainText
                    font: Theme.type.bodyMedium
                    color: Theme.scheme.onSurface
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
                ListView {
                    id: releases
                    objectName: "updateReleases"
                    anchors.fill: parent
                    visible: viewModel.listState === "releases"
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: viewModel.releases
                    ScrollBar.vertical: ScrollBar {}
                    delegate: Column {
                        id: slot
                        required property int index
                        required property string version
                        required property string shortVersion
                        required property bool showsShortVersion
                        required property bool isLatest
                        width: ListView.view.width
                        AppDivider {
                            width: parent.width
                            visible: slot.index > 0
                        }
                        ReleaseTile {
                            objectName: "release_" + slot.index
                            width: parent.width
                            version: slot.version
                            shortVersion: slot.shortVersion
                            showsShortVersion: slot.showsShortVersion
                            isLatest: slot.isLatest
                            onClicked: viewModel.install(slot.index)
                        }
                    }
                }
            }
        }

        // Download and installation.
        ColumnLayout {
            objectName: "updateProgress"
            anchors.centerIn: parent
            width: Math.min(parent.width, 420)
            visible: viewModel.body === "progress"
            spacing: 0

            Text {
                objectName: "updateProgressTitle"
                Layout.fillWidth: true
                text: viewModel.downloading ? t.updateView.downloading : t.updateView.installing
                textFormat: Text.PlainText
                font: Theme.type.titleMedium
                color: Theme.scheme.onSurface
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            Text {
                objectName: "updateProgressVersion"
                Layout.fillWidth: true
                Layout.topMargin: 8
                visible: viewModel.selectedVersion !== ""
                text: viewModel.selectedVersion
                textFormat: Text.PlainText
                font: Theme.type.bodyLarge
                color: Theme.scheme.onSurface
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            LinearProgress {
                objectName: "updateProgressBar"
                Layout.fillWidth: true
                Layout.topMargin: 24
                visible: viewModel.downloading
                value: viewModel.progress
            }
            Text {
                objectName: "updateProgressText"
                Layout.fillWidth: true
                Layout.topMargin: 12
                visible: viewModel.downloading
                text: viewModel.totalSize === "" ? t.updateView.downloaded(viewModel.downloadedSize)
                                                 : viewModel.downloadedSize + " / " + viewModel.totalSize
                textFormat: Text.PlainText
                font: Theme.type.bodyMedium
                color: Theme.scheme.onSurfaceVariant
                horizontalAlignment: Text.AlignHCenter
            }
            CircularProgress {
                objectName: "updateInstalling"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 24
                visible: !viewModel.downloading
            }
        }

        // The restart that applies the installed update.
        ColumnLayout {
            objectName: "updateRestartPrompt"
            anchors.centerIn: parent
            width: Math.min(parent.width, 420)
            visible: viewModel.body === "restart"
            spacing: 0

            SvgIcon {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 48
                Layout.preferredHeight: 48
                name: "check_circle"
                color: Theme.scheme.primary
            }
            Text {
                Layout.fillWidth: true
                Layout.topMargin: 16
                text: t.updateView.installed
                font: Theme.type.titleMedium
                color: Theme.scheme.onSurface
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            Text {
                objectName: "updateReadyText"
                Layout.fillWidth: true
                Layout.topMargin: 8
                visible: viewModel.readyVersion !== ""
                text: t.updateView.versionReady(viewModel.readyVersion)
                textFormat: Text.PlainText
                font: Theme.type.bodyMedium
                color: Theme.scheme.onSurface
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            ElevatedButton {
                objectName: "updateRestart"
                Layout.fillWidth: true
                Layout.topMargin: 24
                text: t.updateWidget.restartToUpdate
                onClicked: viewModel.restart()
            }
        }
    }
}

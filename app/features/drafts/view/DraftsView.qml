import QtQuick
import QtQuick.Templates as T
import Tavrel
import Tavrel.Navigation

// The user's drafts as cards: open the conversation, edit the text, delete.
Rectangle {
    id: root
    objectName: "draftsView"
    property string screenName: "Drafts"
    // DraftsCubit; the application's own unless set.
    property QtObject draftsCubit: Holders.draftsCubit
    // Narrow windows (768 px and less) get compact cards.
    property real windowWidth: Window.width > 0 ? Window.width : width
    readonly property bool narrow: ScreenSize.isNarrow(windowWidth)
    readonly property alias viewState: viewState
    color: Theme.style.scaffoldBackground
    // The window strip above the page takes the bar's colour.
    readonly property color stripColor: bar.color

    DraftsViewState {
        id: viewState
    }

    TavrelAppBar {
        id: bar
        width: parent.width
        centerTitle: true
        canGoBack: Router.canPop
        onBackRequested: Router.pop()
        Row {
            spacing: 12
            Rectangle {
                objectName: "draftsMark"
                width: 30
                height: 30
                radius: 15
                color: Theme.style.draftsMark
                SvgIcon {
                    anchors.fill: parent
                    anchors.margins: 3
                    name: "pencil_filled"
                    color: "white"
                }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: t.drafts.title
                font: Theme.type.titleLarge
                color: Theme.scheme.onSurface
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }
    }

    Text {
        objectName: "draftsEmpty"
        visible: root.draftsCubit ? root.draftsCubit.isEmpty : true
        anchors.centerIn: parent
        text: t.drafts.empty
        font: Theme.type.bodyLarge
        color: Theme.textColors.secondary
    }

    ListView {
        id: list
        objectName: "draftsList"
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: root.narrow ? 16 : 24
        anchors.rightMargin: root.narrow ? 16 : 24
        topMargin: 16
        bottomMargin: 16
        spacing: 12
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: root.draftsCubit ? root.draftsCubit.drafts : null
        delegate: DraftCard {
            width: ListView.view.width
            compact: root.narrow
        }
    }

    function openEditDialog(draftId) {
        if (draftId < 0)
            return
        editDialog.draftId = draftId
        editField.text = root.draftsCubit.contentOf(draftId)
        editDialog.open()
        editField.forceActiveFocus()
    }

    // One draft: its text and what it is for, and its three actions.
    component DraftCard: Rectangle {
        id: card
        required property int index
        required property var draftId
        required property string content
        required property bool isStream
        required property string recipients
        required property string topic
        required property bool pending
        property bool compact: false
        objectName: "draftCard_" + index
        implicitHeight: cardRow.implicitHeight + 32
        radius: 12
        color: Theme.cardColors.background
        border.width: 1
        border.color: Theme.style.divider
        Accessible.role: Accessible.ListItem
        // Where the draft goes, then its text.
        Accessible.name: (card.topic !== "" ? card.recipients + " > " + card.topic : card.recipients) + ": " + card.content

        Row {
            id: cardRow
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 16

            Column {
                id: textColumn
                width: cardRow.width - buttons.width - cardRow.spacing
                spacing: 8
                Text {
                    objectName: "draftContent"
                    width: parent.width
                    text: card.content
                    textFormat: Text.PlainText
                    font: Theme.type.bodyMedium
                    color: Theme.textColors.primary
                    wrapMode: Text.Wrap
                    maximumLineCount: card.compact ? 8 : 12
                    elide: Text.ElideRight
                }
                Flow {
                    width: parent.width
                    spacing: 6
                    DraftMetaItem {
                        objectName: "draftKind"
                        iconName: card.isStream ? "all_chats" : "alternate_email"
                        text: card.isStream ? t.drafts.channels : t.drafts.directMessages
                    }
                    DraftMetaItem {
                        objectName: "draftRecipients"
                        iconName: card.isStream ? "all_chats" : "group"
                        text: viewState.namesRevision >= 0 ? viewState.recipientsOf(card.draftId, card.recipients) : ""
                    }
                    DraftMetaItem {
                        objectName: "draftTopic"
                        visible: card.topic !== ""
                        iconName: "sell"
                        text: card.topic
                    }
                }
            }

            Row {
                id: buttons
                spacing: 8
                y: card.compact ? 0 : Math.max(0, textColumn.height - height)
                IconButton {
                    objectName: "draftOpen"
                    iconName: "chat_bubble"
                    toolTip: t.drafts.open
                    onClicked: viewState.open(root, card.draftId)
                }
                IconButton {
                    objectName: "draftEdit"
                    iconName: "pencil_filled"
                    // White on dark cards; on light ones white would not show.
                    iconColor: Theme.dark ? "white" : Theme.iconColors.primary
                    toolTip: t.drafts.edit
                    enabled: !card.pending
                    onClicked: root.openEditDialog(card.draftId)
                }
                IconButton {
                    objectName: "draftDelete"
                    iconName: "delete_icon"
                    iconColor: Theme.scheme.error
                    toolTip: t.drafts.deleteDraft
                    enabled: !card.pending
                    onClicked: if (card.draftId >= 0) root.draftsCubit.remove(card.draftId)
                }
            }
        }
    }

    // One line of what a draft is for: an icon, 4 px, a text.
    component DraftMetaItem: Row {
        property string iconName
        property string text
        spacing: 4
        rightPadding: 6
        SvgIcon {
            width: 16
            height: 16
            anchors.verticalCenter: parent.verticalCenter
            name: parent.iconName
            color: Theme.iconColors.secondary
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: parent.text
            textFormat: Text.PlainText
            font: Theme.type.labelSmall
            color: Theme.textColors.secondary
        }
    }

    AppDialog {
        id: editDialog
        objectName: "editDraftDialog"
        property var draftId: -1
        title: t.drafts.edit
        width: Math.min(480, root.width - 48)
        onClosed: editField.text = ""

        Rectangle {
            width: editDialog.availableWidth
            height: editFlick.height
            radius: 8
            color: Theme.style.inputFill
            Flickable {
                id: editFlick
                width: parent.width
                readonly property real lineHeight: editMetrics.height
                height: Math.max(lineHeight * 3, Math.min(editField.implicitHeight, lineHeight * 6))
                        + editField.topPadding + editField.bottomPadding
                contentHeight: editField.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                T.TextArea.flickable: T.TextArea {
                    id: editField
                    objectName: "editDraftField"
                    padding: 12
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    selectByMouse: true
                    font: Theme.type.bodyLarge
                    color: Theme.scheme.onSurface
                    selectionColor: Theme.style.inputFocusedBorder
                    placeholderText: t.drafts.messageHint
                    placeholderTextColor: Theme.style.inputHint
                    background: null
                    Accessible.name: t.drafts.draftText
                    // Tab leaves the field for the dialog's buttons rather than typing a tab.
                    KeyNavigation.priority: KeyNavigation.BeforeItem
                    KeyNavigation.tab: editClose
                    Text {
                        x: editField.leftPadding
                        y: editField.topPadding
                        visible: editField.length === 0 && editField.preeditText === ""
                        text: editField.placeholderText
                        textFormat: Text.PlainText
                        font: editField.font
                        color: editField.placeholderTextColor
                    }
                }
            }
            FontMetrics {
                id: editMetrics
                font: editField.font
            }
        }

        actions: [
            TextButton {
                id: editClose
                objectName: "editDraftClose"
                text: t.drafts.close
                onClicked: editDialog.close()
            },
            TextButton {
                objectName: "editDraftSave"
                text: t.drafts.edit
                onClicked: {
                    const id = editDialog.draftId
                    const text = editField.text
                    editDialog.close()
                    root.draftsCubit.edit(id, text)
                }
            }
        ]
    }
}

import QtQuick
import QtQuick.Controls
import Tavrel

// The emoji picker: category bar, grid, search bar. Emits `emojiChosen`; with a
// `target` text field it also writes the emoji at the field's selection.
FocusScope {
    id: picker
    objectName: "emojiPicker"

    property alias keyboardHeight: pickerModel.keyboardHeight
    property alias limited: pickerModel.limited
    property alias allowedCodes: pickerModel.allowedCodes
    readonly property var config: pickerModel.config
    property real emojiSize: config.emojiSize
    property string noRecentsText: config.noRecentsText
    property Item target: null
    readonly property EmojiPickerModel model: pickerModel

    signal emojiChosen(string emoji, string code, string name)
    signal closeRequested()

    implicitWidth: config.columns * cellSize
    implicitHeight: config.height > 0 ? config.height : 300

    readonly property real cellSize: Math.max(emojiSize + 12, (width - 1) / config.columns)

    // The keys into the search field (the picker opened from the keyboard).
    function focusSearch() { search.forceActiveFocus(Qt.TabFocusReason) }

    function insertIntoTarget(emoji) {
        if (!target)
            return
        const start = Math.min(target.selectionStart, target.selectionEnd)
        const end = Math.max(target.selectionStart, target.selectionEnd)
        if (end > start)
            target.remove(start, end)
        target.insert(start, emoji)
        target.cursorPosition = start + emoji.length
    }

    EmojiPickerModel {
        id: pickerModel
        onChosen: function (emoji, code, name) {
            picker.insertIntoTarget(emoji)
            picker.emojiChosen(emoji, code, name)
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.scheme.surface
    }

    Column {
        anchors.fill: parent

        // Category bar.
        Item {
            id: categoryBar
            width: parent.width
            height: picker.config.categoryBarHeight

            Row {
                id: tabs
                anchors.fill: parent
                // The keys: the chosen tab is the Tab stop, Left and Right choose the next one.
                function choose(index) {
                    if (index < 0 || index >= pickerModel.categories.length)
                        return
                    // The keys move first: the tab they leave stops being a Tab stop.
                    const tab = tabRepeater.itemAt(index)
                    if (tab)
                        tab.forceActiveFocus(Qt.TabFocusReason)
                    search.text = ""
                    pickerModel.currentCategory = pickerModel.categories[index]
                }
                Repeater {
                    id: tabRepeater
                    model: pickerModel.categories
                    delegate: Item {
                        id: tab
                        required property string modelData
                        required property int index
                        readonly property bool selected: pickerModel.currentCategory === modelData
                        objectName: "emojiCategory_" + modelData
                        width: tabs.width / Math.max(1, pickerModel.categories.length)
                        height: tabs.height
                        Accessible.role: Accessible.PageTab
                        Accessible.name: modelData
                        Accessible.selected: selected
                        activeFocusOnTab: selected || (tab.index === 0 && pickerModel.currentCategory === "")
                        Keys.onLeftPressed: tabs.choose(tab.index - 1)
                        Keys.onRightPressed: tabs.choose(tab.index + 1)
                        Keys.onPressed: event => {
                            if (event.key !== Qt.Key_Space && event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
                                return
                            event.accepted = true
                            if (!event.isAutoRepeat)
                                tabs.choose(tab.index)
                        }
                        FocusRing {
                            objectName: "emojiCategoryFocusRing"
                            anchors.margins: 1
                            radius: 6
                            shown: tab.activeFocus
                        }
                        Image {
                            anchors.centerIn: parent
                            width: 22
                            height: 22
                            sourceSize: Qt.size(22, 22)
                            source: Assets.icon("emoji_" + tab.modelData,
                                                tab.selected ? Theme.scheme.primary : Theme.scheme.onSurface)
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: {
                                search.text = ""
                                pickerModel.currentCategory = tab.modelData
                            }
                        }
                    }
                }
            }
            Rectangle {
                id: indicator
                readonly property int current: Math.max(0, pickerModel.categories.indexOf(pickerModel.currentCategory))
                readonly property real tabWidth: categoryBar.width / Math.max(1, pickerModel.categories.length)
                y: parent.height - height
                x: current * tabWidth
                width: tabWidth
                height: 2
                color: Theme.scheme.primary
                visible: search.text.length === 0
                Behavior on x { NumberAnimation { duration: picker.config.indicatorAnimationMs } }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Qt.alpha(Theme.scheme.onSurface, 0.12)
            }
        }

        // Emoji grid.
        Item {
            width: parent.width
            height: parent.height - categoryBar.height - searchBar.height

            GridView {
                id: grid
                objectName: "emojiGrid"
                anchors.fill: parent
                clip: true
                focus: true
                model: pickerModel.emoji
                cellWidth: width / picker.config.columns
                cellHeight: picker.emojiSize + 12
                keyNavigationEnabled: true
                reuseItems: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                highlightFollowsCurrentItem: true
                // The keys' cell: a ring round it (a faint fill alone does not show).
                highlight: Item {
                    width: grid.cellWidth
                    height: grid.cellHeight
                    FocusRing {
                        objectName: "emojiFocusRing"
                        anchors.margins: 1
                        radius: 6
                        shown: grid.activeFocus
                    }
                }

                // The keys start on the first cell when none is current yet.
                onActiveFocusChanged: if (activeFocus && currentIndex < 0 && count > 0) currentIndex = 0
                Keys.onReturnPressed: pickerModel.choose(currentIndex)
                Keys.onEnterPressed: pickerModel.choose(currentIndex)
                Keys.onSpacePressed: event => { if (!event.isAutoRepeat) pickerModel.choose(currentIndex) }
                Keys.onEscapePressed: picker.closeRequested()
                // The menu key and Shift+F10 open the current emoji's skin tones, as a secondary click does.
                Keys.onPressed: event => {
                    if (event.key !== Qt.Key_Menu && !(event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier)))
                        return
                    event.accepted = true
                    if (currentItem)
                        tonePopup.openFor(currentItem)
                }

                delegate: Item {
                    id: cell
                    required property int index
                    required property string emoji
                    required property string name
                    required property var tones
                    width: grid.cellWidth
                    height: grid.cellHeight
                    Accessible.role: Accessible.Button
                    Accessible.name: name.replace(/_/g, " ")

                    Rectangle {
                        anchors.centerIn: parent
                        width: picker.emojiSize + 8
                        height: width
                        radius: 6
                        color: Qt.alpha(Theme.scheme.onSurface, 0.08)
                        visible: cellArea.containsMouse
                    }
                    Text {
                        anchors.centerIn: parent
                        text: cell.emoji
                        textFormat: Text.PlainText
                        font.family: "Noto Color Emoji"
                        font.pixelSize: picker.emojiSize
                        renderType: Text.NativeRendering
                    }
                    MouseArea {
                        id: cellArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        acceptedButtons: Qt.LeftButton | Qt.RightButton
                        onClicked: function (mouse) {
                            grid.currentIndex = cell.index
                            if (mouse.button === Qt.RightButton)
                                tonePopup.openFor(cell)
                            else
                                pickerModel.choose(cell.index)
                        }
                        onPressAndHold: tonePopup.openFor(cell)
                    }
                }
            }

            Label {
                objectName: "emojiNoRecents"
                anchors.centerIn: parent
                visible: pickerModel.showsEmptyRecents
                text: picker.noRecentsText
                textFormat: Text.PlainText
                font: Theme.type.labelLarge
                color: Theme.scheme.onSurface
            }
        }

        // Search bar.
        Item {
            id: searchBar
            width: parent.width
            height: 44
            Rectangle {
                width: parent.width
                height: 1
                color: Qt.alpha(Theme.scheme.onSurface, 0.12)
            }
            Image {
                id: searchIcon
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                width: 20
                height: 20
                sourceSize: Qt.size(20, 20)
                source: Assets.icon("search", Theme.scheme.onSurface)
            }
            TextField {
                id: search
                objectName: "emojiSearch"
                anchors.left: searchIcon.right
                anchors.right: parent.right
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                placeholderText: picker.config.searchHint
                Accessible.name: picker.config.searchHint
                color: Theme.scheme.onSurface
                placeholderTextColor: Theme.style.inputHint
                background: null
                onTextChanged: pickerModel.searchText = text
                Keys.onEscapePressed: {
                    if (text.length > 0)
                        text = ""
                    else
                        picker.closeRequested()
                }
                Keys.onDownPressed: grid.forceActiveFocus()
            }
        }
    }

    // Skin tones of one emoji.
    Popup {
        id: tonePopup
        objectName: "emojiTonePopup"
        property int row: -1
        property var tones: []
        property point anchorPoint
        function openFor(cell) {
            if (!picker.config.skinTones || cell.tones.length === 0)
                return
            row = cell.index
            tones = cell.tones
            anchorPoint = cell.mapToItem(picker, cell.width / 2, 0)
            open()
        }
        x: Math.max(0, Math.min(picker.width - width, anchorPoint.x - width / 2))
        y: Math.max(0, anchorPoint.y - height)
        padding: 4
        // The keys go to the first tone as the popup starts to show, stay among the
        // tones (arrows, Tab) and go back where they were when the popup closes.
        focus: true
        property Item focusBefore: null
        onAboutToShow: {
            focusBefore = picker.Window.activeFocusItem
            Accessibility.trapFocus(toneRow)
            const first = toneRepeater.itemAt(0)
            if (first)
                first.forceActiveFocus(Qt.TabFocusReason)
        }
        onClosed: {
            const target = focusBefore
            focusBefore = null
            Accessibility.giveFocusBack(picker.Window.window, target, toneRow)
        }
        function choose(index) {
            const row = tonePopup.row
            tonePopup.close()
            pickerModel.choose(row, index)
        }
        background: Rectangle {
            color: Theme.scheme.surface
            radius: 8
            border.color: Qt.alpha(Theme.scheme.onSurface, 0.12)
        }
        contentItem: Row {
            id: toneRow
            Accessible.role: Accessible.PopupMenu
            Keys.onLeftPressed: Accessibility.focusNextInside(toneRow, false)
            Keys.onRightPressed: Accessibility.focusNextInside(toneRow, true)
            Keys.onUpPressed: Accessibility.focusNextInside(toneRow, false)
            Keys.onDownPressed: Accessibility.focusNextInside(toneRow, true)
            Repeater {
                id: toneRepeater
                model: tonePopup.tones
                delegate: Item {
                    id: tone
                    required property string modelData
                    required property int index
                    objectName: "emojiTone_" + index
                    width: picker.emojiSize + 12
                    height: width
                    activeFocusOnTab: true
                    Accessible.role: Accessible.MenuItem
                    Accessible.name: modelData
                    Accessible.focusable: true
                    Accessible.onPressAction: tonePopup.choose(index)
                    Keys.onPressed: event => {
                        if (event.key !== Qt.Key_Space && event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
                            return
                        event.accepted = true
                        if (!event.isAutoRepeat)
                            tonePopup.choose(tone.index)
                    }
                    FocusRing {
                        objectName: "emojiToneFocusRing"
                        anchors.margins: 1
                        radius: 6
                        shown: tone.activeFocus
                    }
                    Text {
                        anchors.centerIn: parent
                        text: parent.modelData
                        textFormat: Text.PlainText
                        font.family: "Noto Color Emoji"
                        font.pixelSize: picker.emojiSize
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: tonePopup.choose(tone.index)
                    }
                }
            }
        }
    }
}

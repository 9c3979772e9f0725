import QtQuick
import QtQuick.Controls
import Tavrel

// Brightness mode and palette.
Rectangle {
    id: root
    objectName: "themeSettingsView"
    // ThemeCubit.
    property var themeCubit
    property bool narrow: false
    property bool canGoBack: false
    signal backRequested()

    // Escape goes back, as the page's back arrow does.
    Keys.onEscapePressed: event => {
        event.accepted = root.canGoBack
        if (root.canGoBack)
            root.backRequested()
    }

    readonly property bool dark: themeCubit ? themeCubit.isDark : true
    color: narrow ? Theme.style.scaffoldBackground : Theme.scheme.surface
    readonly property color stripColor: bar.color

    TavrelAppBar {
        id: bar
        width: parent.width
        canGoBack: root.canGoBack
        onBackRequested: root.backRequested()
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: t.settings.themeSettings
            font: Theme.type.titleLarge
            color: Theme.scheme.onSurface
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
    }

    ListView {
        id: list
        objectName: "themeSettingsList"
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        clip: true
        model: root.themeCubit ? root.themeCubit.palettes : []

        header: Column {
            readonly property Item modeRow: darkModeRow
            width: list.width
            Heading { text: t.settings.theme }
            ListTile {
                id: darkModeRow
                objectName: "darkModeRow"
                Keys.onDownPressed: { const first = list.itemAtIndex(0); if (first) first.forceActiveFocus(Qt.TabFocusReason) }
                width: parent.width
                text: root.dark ? t.settings.darkMode : t.settings.lightMode
                onClicked: if (root.themeCubit) root.themeCubit.chooseDark(!root.dark)
                leading: Component {
                    SvgIcon {
                        objectName: "darkModeIcon"
                        width: 24
                        height: 24
                        name: root.dark ? "dark_mode" : "light_mode"
                        color: Theme.scheme.onSurface
                    }
                }
                trailing: Component {
                    AppSwitch {
                        objectName: "darkModeSwitch"
                        // The row is the Tab stop; Space or Enter there toggles the mode.
                        focusPolicy: Qt.NoFocus
                        Accessible.name: t.settings.darkMode
                        checked: root.dark
                        onToggled: if (root.themeCubit) root.themeCubit.chooseDark(checked)
                        // Follows the state again after each toggle.
                        Binding on checked { value: root.dark; restoreMode: Binding.RestoreNone }
                    }
                }
            }
            AppDivider { width: parent.width }
            Heading { text: t.settings.palette }
        }

        delegate: ListTile {
            id: paletteRow
            required property var modelData
            required property int index
            objectName: "paletteRow_" + modelData.id
            width: ListView.view.width
            text: modelData.title
            readonly property bool chosen: root.themeCubit !== null && root.themeCubit !== undefined
                                           && root.themeCubit.selectedPaletteId === modelData.id
            // One palette of several: the chosen one is the checked one (for the screen reader too).
            checkable: true
            checked: chosen
            onToggled: checked = Qt.binding(() => paletteRow.chosen)
            Accessible.checkable: true
            Accessible.checked: chosen
            onClicked: if (root.themeCubit) root.themeCubit.choosePalette(modelData.id)
            // Up and Down walk the palettes; Up from the first goes to the mode row.
            function focusRow(item) {
                if (item) item.forceActiveFocus(Qt.TabFocusReason)
            }
            Keys.onUpPressed: focusRow(index > 0 ? list.itemAtIndex(index - 1) : list.headerItem.modeRow)
            Keys.onDownPressed: focusRow(list.itemAtIndex(index + 1))
            leading: Component {
                Row {
                    // The palette's primary, surface and on-surface colours in the current mode.
                    spacing: 6
                    Repeater {
                        model: root.themeCubit ? root.themeCubit.previewColors(paletteRow.modelData.id, root.dark) : []
                        delegate: Rectangle {
                            required property color modelData
                            width: 16
                            height: 16
                            radius: 8
                            color: modelData
                            border.width: 1
                            border.color: "#1F000000"
                        }
                    }
                }
            }
            trailing: Component {
                SvgIcon {
                    objectName: "paletteSelected"
                    visible: paletteRow.chosen
                    width: 24
                    height: 24
                    name: "check_circle"
                    color: Theme.scheme.primary
                }
            }
        }
    }

    component Heading: Text {
        textFormat: Text.PlainText
        leftPadding: 16
        topPadding: 16
        bottomPadding: 8
        font: Theme.type.titleMedium
        color: Theme.scheme.onSurface
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
}

import QtQuick
import Tavrel

// Shows and hides the composer's emoji area; acts on the press, not the click.
TapEffectIcon {
    id: root
    objectName: "toggleEmojiKeyboardButton"
    // EmojiKeyboardCubit: showEmojiKeyboard, keyboardHeight, setShowEmojiKeyboard, setHeight.
    property QtObject emojiKeyboard: null
    // The composer's field.
    property Item focusNode: null
    property bool narrow: false
    // The area shows only while the field is not focused (the composer hides it then):
    // focus given back to the field, as after a file dialog, shows the smile again.
    readonly property bool shown: emojiKeyboard !== null && emojiKeyboard.showEmojiKeyboard
                                  && !(focusNode !== null && focusNode.activeFocus)

    padding: 6
    accessibleName: shown ? t.input.keyboard : t.input.emoji

    Item {
        width: 24
        height: 24
        SvgIcon {
            anchors.fill: parent
            name: "keyboard"
            color: Theme.iconColors.primary
            opacity: root.shown ? 1 : 0
            scale: root.shown ? 1 : 0.8
            Behavior on opacity { NumberAnimation { duration: 200 } }
            Behavior on scale { NumberAnimation { duration: 200 } }
        }
        SvgIcon {
            anchors.fill: parent
            name: "smile"
            color: Theme.iconColors.primary
            opacity: root.shown ? 0 : 1
            scale: root.shown ? 0.8 : 1
            Behavior on opacity { NumberAnimation { duration: 200 } }
            Behavior on scale { NumberAnimation { duration: 200 } }
        }
    }

    onTapDown: toggle()

    function toggle() {
        if (!emojiKeyboard)
            return
        const wasShown = shown
        if (narrow) {
            if (wasShown) {
                if (focusNode)
                    focusNode.forceActiveFocus()
                emojiKeyboard.setShowEmojiKeyboard(false)
            } else {
                if (focusNode)
                    focusNode.focus = false
                if (emojiKeyboard.keyboardHeight === 0)
                    emojiKeyboard.setHeight()
                emojiKeyboard.setShowEmojiKeyboard(true)
            }
        } else {
            // A press outside the field takes its focus on the desktop.
            if (focusNode)
                focusNode.focus = false
            if (wasShown) {
                emojiKeyboard.setShowEmojiKeyboard(false, true)
            } else {
                emojiKeyboard.setHeight()
                emojiKeyboard.setShowEmojiKeyboard(true)
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import Tavrel
import Tavrel.Navigation

// The settings screen with a navigator of its own: the settings list, the
// personal information, the version choice and the theme settings.
Item {
    id: root
    objectName: "profileView"
    readonly property bool narrow: ScreenSize.isNarrow(Window.window ? Window.window.width : width)
    readonly property alias viewState: profileViewState
    readonly property alias navigator: pageStack
    signal closeRequested()

    ProfileViewState {
        id: profileViewState
    }

    // Page names of the navigator; any other name shows the settings list.
    function pageFor(name) {
        switch (name) {
        case "/personal-info": return personalInfoPage
        case "/version-choose": return versionPage
        case "/theme-settings": return themePage
        default: return settingsPage
        }
    }
    function pushPage(name) {
        if (pageStack)
            pageStack.push(pageFor(name), {pageName: name})
    }
    function popToSettings() {
        pageStack.pop(null)
    }
    function popPage() {
        if (pageStack.depth > 1)
            pageStack.pop()
    }
    // Each row's destination: the application's route in the narrow layouts, this navigator otherwise.
    function openPersonalInfo() {
        if (root.narrow) Router.push("/profile-info")
        else pushPage("/personal-info")
    }
    function openThemeSettings() {
        if (root.narrow) Router.push("/theme-settings")
        else pushPage("/theme-settings")
    }
    function openVersionChoose() {
        if (root.narrow) Router.push("/force-update")
        else pushPage("/version-choose")
    }

    // The navigator is clipped to the frame; its pages draw the rounded corners.
    // No shader mask: it draws nothing where the scene graph renders in software.
    Item {
        id: frame
        anchors.fill: parent
        clip: true

        StackView {
            id: pageStack
            objectName: "profileNavigator"
            anchors.fill: parent
            initialItem: settingsPage
            Component.onCompleted: Accessibility.followPages(pageStack)
        }
    }

    Component {
        id: settingsPage
        ProfileSettingsView {
            property string pageName: "/"
            viewState: root.viewState
            narrow: root.narrow
            onCloseRequested: root.closeRequested()
            onPersonalInfoRequested: root.openPersonalInfo()
            onThemeSettingsRequested: root.openThemeSettings()
            onVersionChooseRequested: root.openVersionChoose()
            onChatSortingRequested: sortingDialog.createObject(root).open()
        }
    }
    Component {
        id: personalInfoPage
        ProfilePersonalInfoPage {
            property string pageName: "/personal-info"
            backAction: function () { root.popPage() }
            closeAction: function () { root.closeRequested() }
        }
    }
    Component {
        id: versionPage
        UpdateView {
            property string pageName: "/version-choose"
            canGoBack: true
            onBackRequested: root.popPage()
        }
    }
    Component {
        id: themePage
        ThemeSettingsView {
            property string pageName: "/theme-settings"
            themeCubit: Holders.themeCubit
            narrow: root.narrow
            canGoBack: true
            onBackRequested: root.popPage()
        }
    }
    Component {
        id: sortingDialog
        ChatSortingDialog {
            viewState: root.viewState
            onClosed: destroy()
        }
    }
}

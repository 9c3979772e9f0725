import QtQuick
import QtQuick.Controls
import Tavrel
import Tavrel.Navigation

// The page of "/log-console".
LogConsoleView {
    id: page
    property string screenName: "LogConsole"
    objectName: "logConsolePage"
    canGoBack: Router.canPop
    onBackRequested: Router.pop()
    // The keys leave the page below; Escape leaves the console wherever they are
    // (the page covers the window), also while it still slides in.
    focus: true
    StackView.onActivated: Accessibility.keysIfLost(page)
    Shortcut {
        sequences: [StandardKey.Cancel]
        enabled: page.canGoBack && page.visible && (page.StackView.status === StackView.Active
                                                    || page.StackView.status === StackView.Activating)
        onActivated: page.backRequested()
    }
}

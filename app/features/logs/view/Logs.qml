import QtQuick
import QtQuick.Controls
import Tavrel
import Tavrel.Navigation

// The page of "/logs".
LogsView {
    id: page
    property string screenName: "Logs"
    objectName: "logsPage"
    canGoBack: Router.canPop
    onBackRequested: Router.pop()
    // Escape leaves the page wherever the keys are (the page covers the window),
    // also while it still slides in; an open share sheet takes Escape first.
    focus: true
    StackView.onActivated: Accessibility.keysIfLost(page)
    Shortcut {
        sequences: [StandardKey.Cancel]
        enabled: page.canGoBack && page.visible && !page.model.shareSheetOpen
                 && (page.StackView.status === StackView.Active || page.StackView.status === StackView.Activating)
        onActivated: page.backRequested()
    }
}

import QtQuick
import Tavrel
import Tavrel.Navigation

// The page of "/logs".
LogsView {
    property string screenName: "Logs"
    objectName: "logsPage"
    canGoBack: Router.canPop
    onBackRequested: Router.pop()
}

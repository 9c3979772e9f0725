import QtQuick
import Tavrel
import Tavrel.Navigation

// The page of "/log-console".
LogConsoleView {
    property string screenName: "LogConsole"
    objectName: "logConsolePage"
    canGoBack: Router.canPop
    onBackRequested: Router.pop()
}

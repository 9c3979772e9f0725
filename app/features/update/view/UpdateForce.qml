import QtQuick
import Tavrel
import Tavrel.Navigation

// The page of "/force-update": the update screen alone.
UpdateView {
    property string screenName: "UpdateForce"
    objectName: "updateForcePage"
    canGoBack: Router.canPop
    onBackRequested: Router.pop()
}

import QtQuick
import Tavrel

// The profile branch's page and the profile view of the info panel. Closing
// closes the info panel; `closeRequested` tells the host as well.
ProfileView {
    property string screenName: "Profile"
    property var infoPanelCubit: Holders.infoPanelCubit
    onCloseRequested: if (infoPanelCubit) infoPanelCubit.closePanel()
}

import QtQuick
import Tavrel
import "../../call/view"

// The call window over the scaffold's content; loaded by address with the first call.
DraggableResizableCallModal {
    id: callWindow
    readonly property var call: Holders.callCubit
    // Below the window strip.
    safeInsets: Qt.rect(0, 40, 0, 0)
    meetUrl: call.meetUrl
    minimized: call.isMinimized
    fullscreen: call.isFullscreen
    hasDockRect: call.hasDockRect
    dockRect: call.dockRect
    onCloseRequested: call.closeCall()
    onMinimizeRequested: call.minimizeCall()
    onRestoreRequested: call.restoreCall()
    onToggleFullscreenRequested: call.toggleFullscreen()
    onExternalLinkRequested: url => Utils.launchUrlSafely(callWindow, url)
}

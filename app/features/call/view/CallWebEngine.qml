import QtQuick
import QtWebEngine
import Tavrel

// The web engine of the call web view: camera and microphone only for the
// meeting origins, main-frame navigations elsewhere and new windows leave
// through `externalLinkRequested`. Its address is set once, by the owner.
WebEngineView {
    objectName: "callWebEngineView"
    property CallWebPolicy policy
    signal externalLinkRequested(url url)

    settings.playbackRequiresUserGesture: false
    settings.fullScreenSupportEnabled: false

    function kind(feature) {
        switch (feature) {
        case WebEngineView.MediaVideoCapture: return "camera"
        case WebEngineView.MediaAudioCapture: return "microphone"
        case WebEngineView.MediaAudioVideoCapture: return "cameraAndMicrophone"
        default: return "other"
        }
    }
    onFeaturePermissionRequested: (securityOrigin, feature) => {
        grantFeaturePermission(securityOrigin, feature, policy !== null && policy.grants(securityOrigin, kind(feature)))
    }
    onNavigationRequested: request => {
        if (request.isMainFrame && (policy === null || !policy.isMeetingAddress(request.url))) {
            request.reject()
            externalLinkRequested(request.url)
        }
    }
    // New windows never open here.
    onNewWindowRequested: request => externalLinkRequested(request.requestedUrl)
}

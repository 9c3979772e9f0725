import QtQuick
import QtWebEngine
import Tavrel

// The personal-account web view: no permissions granted; the organization's
// meeting links are stopped here and opened as calls.
WebEngineView {
    id: view
    objectName: "lkWebEngineView"
    property LkViewModel model

    onNavigationRequested: function (request) {
        if (request.isMainFrame && model && model.handleNavigation(request.url, view))
            request.reject()
    }
    onFeaturePermissionRequested: function (securityOrigin, feature) {
        grantFeaturePermission(securityOrigin, feature, false)
    }
}

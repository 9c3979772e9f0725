import QtQuick
import Tavrel

// The service catalogue with its own state holder, loaded at once and closed with the page.
KorvaneServicesView {
    property string screenName: "KorvaneServices"
    model: servicesModel

    KorvaneServicesViewModel {
        id: servicesModel
    }
}

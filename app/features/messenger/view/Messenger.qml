import QtQuick

// The messenger branch's page: the home screen and nothing else.
MessengerView {
    objectName: "messenger"
    property string screenName: "Messenger"
}

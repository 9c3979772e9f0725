import QtQuick
import Tavrel

// The "/drafts" page.
DraftsView {
    objectName: "draftsPage"
}

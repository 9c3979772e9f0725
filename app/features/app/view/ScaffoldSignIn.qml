import QtQuick
import Tavrel
import Tavrel.Navigation
import "../../authentication/view"

// The sign-in screen while signed out; the scaffold loads it by address, so a
// signed-in start never compiles it.
Auth {
    auth: Holders.authCubit
    organizations: Holders.organizationsCubit
    onNavigateRequested: route => Router.go(route)
    onPushRequested: route => Router.pushNamed(route)
}

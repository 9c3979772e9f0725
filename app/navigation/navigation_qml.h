#pragma once

// Makes the router, the application's holders and the scaffold's state known
// to QML as `import Tavrel.Navigation`. Safe to call more than once.
void registerNavigationQmlTypes();

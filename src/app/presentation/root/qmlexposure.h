#pragma once

class QQmlEngine;

namespace quillon {

class AppContainer;
class AppShell;

/// Makes the container's and the shell's objects reachable from this engine's QML as singletons
/// of the Quillon module (Theme, Toast, CommandPalette, AppRoot, Shell), registers the module's
/// C++ types once and the icon images.
/// Each engine gets the objects it was given, so tests can run several apps one after another.
void exposeToQml(QQmlEngine &engine, AppContainer &container, AppShell &shell);

} // namespace quillon

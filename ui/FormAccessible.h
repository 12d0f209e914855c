#pragma once

class QAccessibleInterface;
class QObject;
class QString;

// What a screen reader sees of the main window: a frame (a top-level window with a title),
// not an anonymous pane, which is what a plain QWidget window would be.
namespace FormAccessible {

// Makes Qt describe every TForm1 as a frame; safe to call any number of times.
void registerFactory();

} // namespace FormAccessible

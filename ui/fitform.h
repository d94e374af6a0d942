#pragma once
// Adjusts a window designed at 96 pixels per inch to the screen.
#include <QString>

class QWidget;

namespace vek {

// Call in a window's creation handler, after it was resized to its designed outer size (the
// stored size: client area, a 4-pixel frame per side when sizeable or dialog, a 19-pixel caption).
// Afterwards the window's size is its client area scaled to the screen; the window system adds
// the real frame. Size limits other than "none" are converted the same way.
// Border style: a frameless window counts as neither sizeable nor dialog and has no caption bar;
// a window without system menu and with an empty caption has no caption bar.
void FitToScreen(QWidget* form);
// The same for a given pixel density (the screen's logical dots per inch otherwise).
void FitToScreen(QWidget* form, int dpi);

// Centres a top-level window on its screen's available area (frame included once shown).
void CenterOnScreen(QWidget* form);

// At least as wide as the window's title needs beside the caption bar's icon and buttons, so
// that a window manager does not cut it ("Import …ta Logs"). Call after setting the title.
void WidenToTitle(QWidget* window);
// The width WidenToTitle keeps at least for a title.
int TitleWidth(const QString& title);

// Logical dots per inch of the screen the widget is on (96 without a screen).
int ScreenDpi(const QWidget* widget);

}  // namespace vek

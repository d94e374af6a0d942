#pragma once
// Pictures the program draws itself: the monitoring module and an ID tag on a key ring for the
// main window's tool buttons, and the small images of the info window.
#include <QPixmap>

namespace vek {

QPixmap ModulePicture(int size = 250);
QPixmap IdTagPicture(int size = 250);

}  // namespace vek

#pragma once
// The data memory image of the simulated module: the built-in one and images loaded from files.
#include "sim/device.h"

#include <QByteArray>
#include <QString>

namespace vek::sim {

constexpr int kUploadHeaderSize = 84;

// Minutes since 2000-01-01 00:00, as session start records count them.
quint32 MinutesSince2000(const QDate& date, const QTime& time);

// An image from a file: 8192 bytes as they are, or a data log file of 84 + 8192 bytes whose
// upload header is dropped. False with a message for anything else.
bool ImageFromFileBytes(const QByteArray& file, QByteArray& image, QString& error);
bool LoadImageFile(const QString& path, QByteArray& image, QString& error);

// Puts an image into the module; the module then runs the firmware its status block names.
void AdoptImage(SimState& state, const QByteArray& image);

}  // namespace vek::sim

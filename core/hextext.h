#pragma once
// Bytes as the exchange log and the channel show them.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace vek {

// "$" and two upper-case hex digits per byte, no separator.
QString BytesToHexText(const QByteArray& bytes);
QString BytesToHexText(const quint8* bytes, int count);

}  // namespace vek

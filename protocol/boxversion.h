#pragma once
// The interface box's firmware version: box request 'V' without payload; the answer carries
// the version in positions 6, 7 and 8 of the answer frame. No exchange log is written for it.
#include <QString>
#include <QtGlobal>

namespace vek {

class Channel;

inline constexpr const char* kBoxVersionErrorMessage = "Error reading Version";

// "1.23" for 1, 2, 3; "2.100" for 2, 10, 0: major "." minor followed by build, in decimal.
QString BoxVersionText(quint8 major, quint8 minor, quint8 build);

struct BoxVersionResult {
    bool attempted = false;  // false: box not ready, nothing was sent and nothing is shown
    bool ok = false;
    QString version;  // "1.23" when ok
    QString message;  // "Version: 1.23", or "Error reading Version"; empty when not attempted
};

// Sends 'V' on the channel; does nothing (attempted = false) while its `box ready` is false.
// Only the channel's own "USB IN --> " line is logged.
BoxVersionResult ReadBoxVersion(Channel& channel);

}  // namespace vek

#pragma once
// The shape of each module command's answer: where the exchange finds the payload in the answer
// frame, and what makes the answer a success. One row per command code; the exchange knows no
// command numbers of its own.
#include <QtGlobal>
#include <optional>

namespace vek {

enum class AnswerKind {
    Data,             // answer data from position 4 up to the CRC field
    DataMemoryPages,  // two leading bytes, the pages, then their CRC-16 (high byte first)
    Acknowledge,      // three bytes; accepted when the third is the acknowledgement
};

struct CommandShape {
    AnswerKind kind = AnswerKind::Data;
    int payloadFirst = 0;   // frame position of the payload's first byte
    int payloadTail = 0;    // bytes after the payload up to the frame's end (length follows L)
    int payloadLength = 0;  // a fixed payload length; 0 when it follows the frame's length
    // Data memory pages: the CRC-16 covers the frame from this position to the payload's end and
    // sits in the two bytes after it.
    int crcFirst = 0;
    // Acknowledge: the position of the acknowledgement byte and its accepting value.
    int ackPosition = 0;
    quint8 ackValue = 0;
};

// Every answer ends with the two-byte CRC field and DLE ETX.
constexpr int kAnswerTrailerSize = 4;
constexpr int kAnswerDataFirst = 4;
constexpr quint8 kAcknowledge = 0x06;

constexpr CommandShape kDataAnswer{
    AnswerKind::Data, kAnswerDataFirst, kAnswerTrailerSize, 0, 0, 0, 0};
constexpr CommandShape kDataMemoryAnswer{AnswerKind::DataMemoryPages,
                                         kAnswerDataFirst + 2,
                                         2 + kAnswerTrailerSize,
                                         0,
                                         kAnswerDataFirst,
                                         0,
                                         0};
constexpr CommandShape kAcknowledgeAnswer{AnswerKind::Acknowledge, kAnswerDataFirst, 0, 3, 0,
                                          kAnswerDataFirst + 2,    kAcknowledge};

// The shape of a command code's answer; none for a code that is no module command (0 and codes
// above 0x0F), whose answer carries no payload.
std::optional<CommandShape> ModuleCommandShape(quint8 code);

}  // namespace vek

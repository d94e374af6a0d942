#include "codec/commandshape.h"

#include "codec/codec.h"

namespace vek {

std::optional<CommandShape> ModuleCommandShape(quint8 code)
{
    // No default: a command added to VekCommand without its shape is a compiler warning.
    switch (VekCommand(code)) {
    case CmdReadInstrumentData:
    case CmdReadRadioModule: return kDataAnswer;
    case CmdReadDataMemory: return kDataMemoryAnswer;
    case CmdSetTemperatureAlarm:
    case CmdSetCylinderType:
    case CmdSetRegulatorLocation:
    case CmdSelfTest:
    case CmdSetDate:
    case CmdSetTime:
    case CmdResetInstrument:
    case CmdClearLogData:
    case CmdStartCalibration:
    case CmdSetTimeRemaining:
    case CmdSetTagMemory: return kAcknowledgeAnswer;
    }
    // Code 3 is sent by no flow, but the module answers it as the commands around it.
    if (code == 0x03)
        return kAcknowledgeAnswer;
    return std::nullopt;
}

}  // namespace vek

/*
 * Turns one request frame into the answer frame of the box or the module. AnswerRequest checks
 * size, kind, length and check byte in that order and answers a failed check with an error frame
 * in the box's name; a good frame goes on to ModuleAnswer or BoxAnswer. These read the shared
 * SimState, or change it for a command or a tag write, and build bare content that AnswerFrame
 * wraps. DoubleDle is a separate last step for the caller, because the frames here still hold
 * single DLE bytes.
 */
#include "sim/answers.h"

#include "codec/codec.h"
#include "protocol/frame.h"

namespace vek::sim {

namespace {

constexpr qint64 kMsPerDay = 24LL * 60 * 60 * 1000;

// Guards BcdToInt: 0x59 passes, while 0x5A fails because its low digit would be 10.
bool IsBcd(quint8 byte)
{
    return (byte >> 4) <= 9 && (byte & 0x0F) <= 9;
}

// A module that has just been flashed or had its image replaced still answers with a full memory.
void NormalizeImage(SimState& state)
{
    // Padding or cutting to the full size here is what lets Execute write at fixed offsets, even
    // when the state came with an empty image.
    if (state.image.size() != kDataMemoryImageSize)
        state.image = state.image.leftJustified(kDataMemoryImageSize, char(0xFF), true);
    // The status block carries the firmware the module runs.
    state.image[kOffsetFirmwareMajor] = char(state.fwMajor);
    state.image[kOffsetFirmwareMinor] = char(state.fwMinor);
}

QByteArray TagBytes(const SimState& state)
{
    return state.tag.leftJustified(kTagPayloadSize, '\0', true);
}

QByteArray InstrumentDataContent(const SimState& state)
{
    // An unset clock reports 01.01.2000 00:00, so the BCD fields are built from a real date and
    // time.
    const QDate date = state.date.isValid() ? state.date : QDate(2000, 1, 1);
    const QTime time = state.time.isValid() ? state.time : QTime(0, 0);
    InstrumentIdentity id;
    id.address = state.instrumentId;
    id.hour = IntToBcd(time.hour());
    id.minute = IntToBcd(time.minute());
    id.day = IntToBcd(date.day());
    id.month = IntToBcd(date.month());
    // The remainder of a negative number is negative, so 100 is added before the second remainder:
    // 2005 gives 5, and 1999 gives -1, then 99.
    id.year = IntToBcd(((date.year() - 2000) % 100 + 100) % 100);
    id.serial = state.serial;
    id.firmwareMajor = state.fwMajor;
    id.firmwareMinor = state.fwMinor;
    id.type = state.type;
    return EncodeInstrumentData(id);
}

QByteArray RadioModuleContent(const SimState& state)
{
    return EncodeRadioModuleData(RadioModule{state.radioSerial, state.radioFwMajor,
                                             state.radioFwMinor, state.preferredBaseId});
}

QByteArray DataMemoryContent(SimState& state, const SimFaults& faults, quint8 start, quint8 count)
{
    NormalizeImage(state);
    QByteArray out;
    out.append(char(start));
    out.append(char(count));
    QByteArray pages = ReadPages(state.image, start, count);
    // The page is dropped after the count byte was stored and before the CRC is taken: the answer
    // claims the requested count, yet its checksum matches the shorter data.
    if (faults.shortDataMemory)
        pages.chop(kDataMemoryPageSize);
    out.append(pages);
    quint16 crc = Crc16(out, 0, int(out.size()) - 1);
    if (faults.corruptCrc)
        crc ^= 0xFFFF;
    out.append(char(crc >> 8));
    out.append(char(crc & 0xFF));
    return out;
}

// Carries out a command of codes 3..14; false when the module refuses it.
bool Execute(SimState& state, quint8 cmd, quint8 p1, quint8 p2, quint8 p3)
{
    NormalizeImage(state);
    switch (cmd) {
    case CmdSetTemperatureAlarm: state.image[kOffsetTemperatureAlarm] = char(p1); return true;
    case CmdSetCylinderType: state.image[kOffsetCylinderType] = char(p1); return true;
    case CmdSetRegulatorLocation: state.image[kOffsetRegulatorLocation] = char(p1); return true;
    case CmdSetTimeRemaining: state.image[kOffsetTimeRemaining] = char(p1); return true;
    case CmdSetTagMemory: state.image[kOffsetTagMemory] = char(p1); return true;
    case CmdSetDate: {
        // All three bytes are checked before the clock is touched, so a refused date leaves it as
        // it was. 0x14 0x06 0x05 means 14 June 2005; 0x31 0x04 0x05 is good BCD but fails at
        // isValid.
        if (!IsBcd(p1) || !IsBcd(p2) || !IsBcd(p3))
            return false;
        const QDate date(2000 + BcdToInt(p3), BcdToInt(p2), BcdToInt(p1));
        if (!date.isValid())
            return false;
        state.date = date;
        state.image[kOffsetClockSetting] = char(p1);
        state.image[kOffsetClockSetting + 1] = char(p2);
        state.image[kOffsetClockSetting + 2] = char(p3);
        return true;
    }
    case CmdSetTime: {
        if (!IsBcd(p1) || !IsBcd(p2) || BcdToInt(p1) > 23 || BcdToInt(p2) > 59)
            return false;
        state.time = QTime(BcdToInt(p1), BcdToInt(p2), 0);
        state.image[kOffsetClockSetting + 3] = char(p1);
        state.image[kOffsetClockSetting + 4] = char(p2);
        return true;
    }
    // Only the log area is blanked; the status block in front of it survives. The replacement is
    // as long as the part it replaces, so the image keeps its size.
    case CmdClearLogData:
        state.image.replace(kStatusBlockSize, kDataMemoryImageSize - kStatusBlockSize,
                            QByteArray(kDataMemoryImageSize - kStatusBlockSize, char(0xFF)));
        return true;
    case CmdResetInstrument: return p1 == 1;  // the key against a reset by a stray message
    case CmdSelfTest:
    case CmdStartCalibration: return true;
    default: return false;  // 3 and anything unknown
    }
}

Answer ModuleAnswer(SimState& state, const SimFaults& faults, const QByteArray& request)
{
    // Comes before the address check, so an absent module yields NO DATA for a wrong address too.
    // The box speaks here, which gives the shorter turnaround.
    if (faults.noData || faults.moduleUnplugged)
        return {NoDataFrame(), Responder::Box};
    const auto at = [&](int i) { return quint8(request.at(kFrameDataAt + i)); };
    const quint8 addr = at(0), cmd = at(1), p1 = at(2), p2 = at(3), p3 = at(4);
    // Address 0 reaches the module whatever its id; any other must match.
    if (addr != 0 && addr != state.instrumentId)
        return {ErrorFrame(kErrorAddress), Responder::Module};
    switch (cmd) {
    case CmdReadInstrumentData:
        return {AnswerFrame(kFrameKindModule, InstrumentDataContent(state)), Responder::Module};
    case CmdReadRadioModule:
        return {AnswerFrame(kFrameKindModule, RadioModuleContent(state)), Responder::Module};
    case CmdReadDataMemory:
        return {AnswerFrame(kFrameKindModule, DataMemoryContent(state, faults, p1, p2)),
                Responder::Module};
    default: break;
    }
    // The reads above have already returned, so negativeAck touches only the commands. The short
    // circuit keeps Execute from running then, and a code it doesn't know ends as NAK as well.
    const bool accepted = !faults.negativeAck && Execute(state, cmd, p1, p2, p3);
    QByteArray content;
    content.append(char(state.instrumentId));
    content.append(char(cmd));
    content.append(char(accepted ? kAck : kNak));
    return {AnswerFrame(kFrameKindModule, content), Responder::Module};
}

Answer BoxAnswer(SimState& state, const SimFaults& faults, const QByteArray& request)
{
    const quint8 len = quint8(request.at(kFrameLengthAt));
    const char letter = request.at(kFrameBoxLetterAt);
    // The length byte counts the letter too, hence len - 1; AnswerRequest has made sure that len
    // is at least 1.
    const QByteArray payload = request.mid(kFrameBoxLetterAt + 1, len - 1);
    QByteArray content;
    content.append(letter);
    switch (letter) {
    case 'V':
        content.append(char(kBoxStatusOk));
        content.append(char(state.boxFwMajor));
        content.append(char(state.boxFwMinor));
        content.append(char(state.boxFwBuild));
        break;
    case 'R':
        content.append(char(kBoxStatusOk));
        content.append(char(kTagPayloadSize));
        content.append(TagBytes(state));
        break;
    case 'W':
        if (payload.isEmpty() || payload.size() > kTagPayloadSize) {
            content.append(char(kBoxStatusBadTagLength));
            content.append('\0');
        } else if (faults.tagKeepsTail) {
            // Writing ABC over N:MILLER ANNA leaves ABCILLER ANNA; the tag stays at its full size.
            state.tag = payload + TagBytes(state).mid(payload.size());
            content.append(char(kBoxStatusOk));
            content.append(char(payload.size()));
        } else {
            // The box writes the whole tag: a short text leaves nothing of the old one behind.
            state.tag = payload.leftJustified(kTagPayloadSize, '\0', true);
            content.append(char(kBoxStatusOk));
            content.append(char(payload.size()));
        }
        break;
    default: content.append(char(kBoxStatusUnknownCommand)); break;
    }
    return {AnswerFrame(kFrameKindBox, content), Responder::Box};
}

}  // namespace

QByteArray AnswerFrame(quint8 kind, const QByteArray& content)
{
    QByteArray out;
    out.reserve(kFrameHeadLength + content.size() + kFrameTailLength);
    out.append(char(DLE));
    out.append(char(STX));
    out.append(char(kind));
    // The length wraps for long answers: the whole memory makes 2 + 8192 + 2 = 8196 content bytes,
    // and the byte sent is 4. A receiver can't find the end of such a frame by this byte alone.
    out.append(char(content.size() & 0xFF));
    out.append(content);
    out.append(2, '\0');
    out.append(char(DLE));
    out.append(char(ETX));
    return out;
}

QByteArray ErrorFrame(quint8 code)
{
    return AnswerFrame(kFrameKindError, QByteArray(1, char(code)));
}

QByteArray DoubleDle(const QByteArray& frame)
{
    if (frame.size() < 4)
        return frame;
    QByteArray out;
    out.reserve(frame.size() + frame.size() / 8);
    out.append(frame.left(2));
    // Only the inside is doubled, so a lone DLE followed by ETX can mark nothing but the end.
    // Content 10 03 travels as 10 10 03.
    for (qsizetype i = 2; i < frame.size() - 2; ++i) {
        out.append(frame.at(i));
        if (quint8(frame.at(i)) == DLE)
            out.append(char(DLE));
    }
    out.append(frame.right(2));
    return out;
}

QByteArray ReadPages(const QByteArray& image, int start, int count)
{
    int pages = count == 0 ? 1 : count;
    if (start == 0 && count == 255)
        pages = kDataMemoryPageCount;
    // Start 250 with count 10 stops at page 256 and gives six pages; a start at or past the end
    // gives no bytes.
    const int end = qMin(start + pages, kDataMemoryPageCount);
    if (start >= end)
        return {};
    return image
        .mid(qsizetype(start) * kDataMemoryPageSize, qsizetype(end - start) * kDataMemoryPageSize)
        .leftJustified(qsizetype(end - start) * kDataMemoryPageSize, char(0xFF), true);
}

void AdvanceClock(SimState& state, qint64 ms)
{
    if (ms <= 0 || !state.date.isValid() || !state.time.isValid())
        return;
    // 23:59:59.500 plus 1000 ms makes 86400500: one day to add and 500 ms left as the new time.
    // Several days at once work the same way.
    const qint64 total = state.time.msecsSinceStartOfDay() + ms;
    state.date = state.date.addDays(total / kMsPerDay);
    state.time = QTime::fromMSecsSinceStartOfDay(int(total % kMsPerDay));
}

Answer AnswerRequest(SimState& state, const SimFaults& faults, const QByteArray& request,
                     bool lengthConsistent)
{
    if (request.size() < kFrameHeadLength + kFrameTailLength)
        return {ErrorFrame(kErrorLength), Responder::Box};
    const quint8 kind = quint8(request.at(kFrameKindAt));
    const quint8 len = quint8(request.at(kFrameLengthAt));
    if (kind == kFrameKindModule) {
        if (!lengthConsistent || len != kModuleRequestDataLength)
            return {ErrorFrame(kErrorLength), Responder::Box};
        const auto at = [&](int i) { return quint8(request.at(kFrameDataAt + i)); };
        // Checked after the length, which guarantees that the byte behind the five message bytes
        // is there.
        if (at(kModuleMessageLength) != CheckByte(at(0), at(1), at(2), at(3), at(4)))
            return {ErrorFrame(kErrorCheckByte), Responder::Box};
        return ModuleAnswer(state, faults, request);
    }
    if (kind == kFrameKindBox) {
        if (!lengthConsistent || len < 1)
            return {ErrorFrame(kErrorLength), Responder::Box};
        return BoxAnswer(state, faults, request);
    }
    return {ErrorFrame(kErrorLength), Responder::Box};
}

}  // namespace vek::sim

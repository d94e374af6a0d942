// Frame extraction over arbitrary received bytes, and the request builders over arbitrary data.
#include "fuzz/fuzzsupport.h"
#include "protocol/frame.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray received(reinterpret_cast<const char*>(data), qsizetype(size));
    const vek::ExtractedFrame extracted = vek::ExtractFrame(received);
    const QByteArray& f = extracted.frame;

    // Extraction only drops bytes, and never writes past the frame buffer.
    VEK_FUZZ_CHECK(f.size() <= received.size());
    VEK_FUZZ_CHECK(f.size() <= vek::kFrameBufferSize);
    // An accepted answer starts where its DLE STX was found.
    if (extracted.accepted) {
        VEK_FUZZ_CHECK(f.size() >= 2);
        VEK_FUZZ_CHECK(quint8(f[0]) == vek::DLE && quint8(f[1]) == vek::STX);
    }
    VEK_FUZZ_CHECK(vek::BytesToHexText(f).size() == 3 * f.size());

    // The CRC over any range of the frame, including ranges that reach past its end.
    const int first = size > 0 ? int(data[0] % 16) : 0;
    vek::Crc16(f, first, int(f.size()) + 3);
    VEK_FUZZ_CHECK(vek::Crc16(f, 5, 4) == 0xFFFF);

    // Requests are built from whatever the caller holds; the payload is cut to 51 bytes.
    const quint8 letter = size > 0 ? data[0] : 0;
    const QByteArray box = vek::BuildBoxRequest(letter, received);
    VEK_FUZZ_CHECK(box.size() == 9 + qMin<qsizetype>(received.size(), vek::kMaxBoxPayload));
    if (size >= 5) {
        const QByteArray module =
            vek::BuildModuleRequest(data[0], data[1], data[2], data[3], data[4]);
        VEK_FUZZ_CHECK(module.size() == vek::kModuleRequestLength);
    }
    return 0;
}

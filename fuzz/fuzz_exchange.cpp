// Both exchanges over an interface box that answers with arbitrary bytes, and the decoders that
// read the answers (instrument data, radio module data, settings page, tag content).
//
// Input: byte 0 picks the request (module command 1..15, or a box request 'R' / 'V'), the rest
// is what the box sends back. A virtual clock keeps each run free of waiting.
#include "fuzz/fuzzsupport.h"
#include "codec/codec.h"
#include "link/backend.h"
#include "link/channel.h"
#include "link/clock.h"
#include "protocol/exchange.h"
#include "protocol/frame.h"
#include "tagwriter/tagcontent.h"

#include <cstdint>

namespace {

// Answers every write once with the given bytes, within the next read call.
class AnswerBackend : public vek::LinkBackend {
public:
    AnswerBackend(vek::VirtualClock& clock, QByteArray answer)
        : clock_(clock), answer_(std::move(answer))
    {
    }
    QString name() const override { return QStringLiteral("Fuzz"); }
    bool open(int, int, int, const QString&) override { return open_ = true; }
    bool isOpen() const override { return open_; }
    void close() override { open_ = false; }
    int write(const QByteArray& bytes) override
    {
        pending_ = answer_;
        return int(bytes.size());
    }
    int readWithin(QByteArray& out, int maxBytes, int waitMs) override
    {
        if (pending_.isEmpty()) {
            clock_.advance(waitMs);
            return 0;
        }
        const QByteArray chunk = pending_.left(maxBytes);
        pending_.remove(0, chunk.size());
        out.append(chunk);
        return int(chunk.size());
    }

private:
    vek::VirtualClock& clock_;
    QByteArray answer_;
    QByteArray pending_;
    bool open_ = false;
};

void CheckRecord(const vek::ExchangeRecord& rec)
{
    VEK_FUZZ_CHECK(rec.sent);
    VEK_FUZZ_CHECK(!rec.ok || rec.received);
    VEK_FUZZ_CHECK(rec.inLength == rec.inFrame.size());
    VEK_FUZZ_CHECK(rec.payloadLength >= 0);
    VEK_FUZZ_CHECK(rec.payloadLength == rec.payload.size());
    VEK_FUZZ_CHECK(rec.payloadText.size() == 3 * rec.payload.size());
    VEK_FUZZ_CHECK(rec.inText.size() == 3 * rec.inFrame.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const quint8 pick = data[0];
    const QByteArray answer(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    vek::VirtualClock clock;
    vek::Channel channel(std::make_unique<AnswerBackend>(clock, answer), &clock);
    channel.setEventPump({});
    VEK_FUZZ_CHECK(channel.loadDriver());
    VEK_FUZZ_CHECK(channel.openBox(2048, 2048, 9600, QString::fromLatin1(vek::kBoxDescription)));

    vek::ExchangeRecord rec;
    if (pick < 0x80) {
        rec.command = quint8(1 + pick % 15);
        rec.param1 = pick;
        vek::SendVekRequest(channel, rec);
        CheckRecord(rec);
        // Commands take three answer bytes, except from the NO DATA answer, which has none.
        const bool noData = rec.inText == QLatin1String("$10$02$13$00$10$03");
        if (rec.command >= 3 && rec.command <= 14)
            VEK_FUZZ_CHECK(rec.payloadLength == (noData ? 0 : 3));
        if (noData)
            VEK_FUZZ_CHECK(!rec.ok && rec.received);
        if (rec.command == 1)
            vek::DecodeInstrumentData(rec.payload);
        else if (rec.command == 15)
            vek::DecodeRadioModuleData(rec.payload);
        else if (rec.command == 2)
            vek::DecodeSettingsPage(rec.payload);
    } else {
        rec.command = (pick & 1) ? 'R' : 'V';
        rec.dataLength = pick & 0x3F;  // also more than the 51 bytes a request may carry
        rec.data = answer.left(60);
        const bool ok = vek::SendBoxRequest(channel, rec);
        VEK_FUZZ_CHECK(ok == rec.ok);
        CheckRecord(rec);
        VEK_FUZZ_CHECK(rec.outFrame.size() == 9 + qMin(rec.dataLength, vek::kMaxBoxPayload));
        if (rec.command == 'R')
            vek::DecodeTagContent(rec.payload);
    }
    return 0;
}

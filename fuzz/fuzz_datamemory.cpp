// The data memory decoder over arbitrary file contents: upload header, status block, record walk,
// sessions with their texts, and the hex view, as the viewer and `veklink-cli decode` use them.
#include "fuzz/fuzzsupport.h"
#include "datalog/datamemory.h"
#include "datalog/hexview.h"
#include "datalog/sessions.h"

#include <QDate>
#include <QLocale>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray file(reinterpret_cast<const char*>(data), qsizetype(size));
    const vek::DataMemoryContent content = vek::LoadDataMemory(file);
    VEK_FUZZ_CHECK(content.dataStart == 0 || content.dataStart == vek::kUploadHeaderSize);
    VEK_FUZZ_CHECK(content.statusOk == content.error.isEmpty());

    const QStringList hex = vek::HexViewLines(file, content.dataStart);
    VEK_FUZZ_CHECK(hex.size() <= qMax<qsizetype>(0, (file.size() - content.dataStart) / 16));
    if (!content.statusOk)
        return 0;
    // The record log on demand: a line per logged record, a separator before each start.
    VEK_FUZZ_CHECK(vek::RecordLogLines(content.walk).size() >= content.walk.records.size());

    const QList<vek::Session>& sessions = content.walk.sessions;
    const vek::UploadHeader& h = content.header;
    vek::MakeHeaderSummary(h.present, h.serial, h.uploadDate, h.uploadTime,
                           content.status.cumulativePressurizations, content.status.cumulativeTime,
                           !sessions.isEmpty(), content.firstNameTag);
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    const QList<vek::SessionRow> rows =
        vek::SessionListRows(sessions, content.oldFirmware, QDate(2026, 12, 14), locale);
    VEK_FUZZ_CHECK(rows.size() == sessions.size());
    vek::SessionTableRows(sessions);
    for (const vek::Session& session : sessions)
        vek::SessionTitle(session, content.oldFirmware, QDate(2026, 12, 14), locale);
    for (const vek::Session& session : sessions)
        for (const vek::MinuteSample& sample : session.samples)
            VEK_FUZZ_CHECK(session.sampleTime(sample).isValid());
    return 0;
}

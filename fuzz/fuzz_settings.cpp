// The settings file reader over arbitrary file contents.
#include "fuzz/fuzzsupport.h"
#include "core/settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The reader takes a path, as the programs give it one.
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("veklink.ini"));
    {
        QFile file(path);
        VEK_FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        VEK_FUZZ_CHECK(file.write(reinterpret_cast<const char*>(data), qint64(size))
                       == qint64(size));
    }
    const vek::VekSettings s = vek::LoadSettings(path);
    VEK_FUZZ_CHECK(s.readPageCount >= 0);
    VEK_FUZZ_CHECK(s.serviceIntervalDays > 0);
    // A replaced value is said once, and only what the file holds.
    for (qsizetype i = 0; i < s.notices.size(); ++i) {
        VEK_FUZZ_CHECK(!s.notices[i].text.isEmpty());
        for (qsizetype j = i + 1; j < s.notices.size(); ++j)
            VEK_FUZZ_CHECK(s.notices[i].key != s.notices[j].key);
    }
    // The raw lookup agrees with the typed one.
    const QString debug = vek::ReadIniValue(path, QStringLiteral("settings"),
                                            QStringLiteral("DEBUG"), QStringLiteral("False"));
    VEK_FUZZ_CHECK(s.debug
                   == (debug.toUpper() == QLatin1String("TRUE") || debug == QLatin1String("1")));
    return 0;
}

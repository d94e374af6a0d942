#pragma once
// The pieces of a data memory download: the block plan of a paged read and the dump file's
// path; the upload header and the data log file name come with the file layout.
#include "codec/datalogfile.h"  // the data memory file layout the download writes

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace vek {

struct PageBlock {
    int start = 0;
    int count = 0;
    bool operator==(const PageBlock&) const = default;
};

// Page count as the download uses it: 0 one request, 1..255 per request; above 255 gives 255
// (limited set when so). Negative values never get here: the settings file turns them into 7.
int DownloadPageCount(int setting, bool* limited = nullptr);
// Blocks of P pages from page 0, then the final block that ends on page 255 (P = 1..255).
QList<PageBlock> PagedDownloadPlan(int pagesPerRequest);
// "StartPage:0  Pagecount:7  AnzRead:,0,1,2,3,4,5,6"
QString PageReadLogLine(int start, int count);
// "StartPage:0  Pagecount:7  short answer: 192 of 224 bytes"
QString ShortAnswerLogLine(int start, int count, int bytes);

// "<Work>/eeprom.dump"
QString EepromDumpPath(const Folders& folders);

// Whether a download can save its file: into pathOverride (and its ".incomplete" name) when
// given, else into the folders' "DataLog". False with a message naming the path; checked before
// the first request, so that no download is thrown away at its end.
bool CheckDataLogPlace(const Folders& folders, const QString& pathOverride, QString* error);

}  // namespace vek

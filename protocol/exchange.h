#pragma once
// Exchanges: one request and its answer, on the shared message record, and the exchange log.
#include "core/log.h"

#include <QByteArray>
#include <QString>

namespace vek {

class Channel;

struct ExchangeRecord {
    // request
    quint8 address = 0, command = 0, param1 = 0, param2 = 0, param3 = 0;
    QByteArray data;  // box request payload, at most 51 bytes
    int dataLength = 0;
    // result
    QByteArray outFrame;
    QString outText;
    QByteArray inFrame;
    int inLength = 0;
    QString inText;
    QByteArray payload;
    int payloadLength = 0;
    QString payloadText;
    bool sent = false, received = false, ok = false;
};

void SendVekRequest(Channel& channel, ExchangeRecord& rec);
bool SendBoxRequest(Channel& channel, ExchangeRecord& rec);
// "OUT ", "IN  ", "PL  " lines and an empty line, to the sink (the channel's log).
void LogExchange(const LogSink& log, const ExchangeRecord& rec);

}  // namespace vek

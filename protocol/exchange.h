#pragma once
// Exchanges: one request and its answer, on the shared message record, and the exchange log.
#include "core/log.h"

#include <QByteArray>
#include <QString>

namespace vek {

class Channel;

struct ExchangeRecord {
    // request
    quint8 Addr = 0, Cmd = 0, Par1 = 0, Par2 = 0, Par3 = 0;
    QByteArray Data;  // box request payload, at most 51 bytes
    int DataLen = 0;
    // result
    QByteArray OutFrame;
    QString OutText;
    QByteArray InFrame;
    int InLen = 0;
    QString InText;
    QByteArray Payload;
    int PayloadLen = 0;
    QString PayloadText;
    bool Sent = false, Received = false, Ok = false;
};

void SendVekRequest(Channel& channel, ExchangeRecord& rec);
bool SendBoxRequest(Channel& channel, ExchangeRecord& rec);
// "OUT ", "IN  ", "PL  " lines and an empty line, to the sink (the channel's log).
void LogExchange(const LogSink& log, const ExchangeRecord& rec);

}  // namespace vek

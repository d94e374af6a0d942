#pragma once
// What the box and the module answer to one request frame: the content of every answer, built
// from the devices' state, before it goes on the line. The line itself (timing, doubling, faults
// of the wire) is the business of SimBox.
#include "sim/device.h"

#include <QByteArray>

namespace vek::sim {

// DLE STX kind len content 00 00 DLE ETX, with len the content size (low 8 bits); not doubled.
QByteArray AnswerFrame(quint8 kind, const QByteArray& content);
QByteArray ErrorFrame(quint8 code);
// The frame as it travels: every 0x10 between the DLE STX head and the DLE ETX tail doubled.
QByteArray DoubleDle(const QByteArray& frame);

// Who answered decides the turnaround on a paced line.
enum class Responder { None, Box, Module };

struct Answer {
    QByteArray frame;  // empty: no answer
    Responder from = Responder::None;
};

// The answer to one request frame as cut from the line (DLE STX ... DLE ETX). lengthConsistent
// tells whether the frame ended where its length byte says. Commands change the state.
Answer AnswerRequest(SimState& state, const SimFaults& faults, const QByteArray& request,
                     bool lengthConsistent);

// Pages of a page read: count 0 reads one page, start 0 with count 255 the whole memory,
// otherwise count pages from start, cut at the end of the memory.
QByteArray ReadPages(const QByteArray& image, int start, int count);

// Advances the module clock by ms milliseconds (date and time carry over midnight).
void AdvanceClock(SimState& state, qint64 ms);

}  // namespace vek::sim

/*
 * Collects an optional upload header, a 64-byte status block and a run of records in three
 * separate byte arrays, which bytes() joins in that order and save() writes to disk. The record
 * methods append in the order of the calls, while header and status setters overwrite and may come
 * at any point. The building methods return the fixture itself, so a test can chain them.
 */
#pragma once
// Builds data memory files record by record for the viewer and command-line tests.
#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>

namespace vek::test {

class DataMemoryFixture {
public:
    DataMemoryFixture()
    {
        // Until a header is set the result is a bare memory image that starts with this block.
        status_ = QByteArray(64, '\0');
        setFirmware(0x04, 0x00);
    }

    // The 84-byte upload header: marker "-1-", date, time and serial slots.
    DataMemoryFixture& header(const QByteArray& date = "05.03.2010",
                              const QByteArray& time = "14:30", const QByteArray& serial = "123456")
    {
        // Four slots of 21 bytes make the 84.
        header_ = slot("-1-") + slot(date) + slot(time) + slot(serial);
        return *this;
    }
    DataMemoryFixture& rawHeader(const QByteArray& bytes)
    {
        header_ = bytes;
        return *this;
    }
    DataMemoryFixture& setFirmware(quint8 majorByte, quint8 minorByte)
    {
        status_[30] = char(majorByte);
        status_[31] = char(minorByte);
        return *this;
    }
    DataMemoryFixture& setTotals(quint32 minutes, quint16 pressurizations)
    {
        // Both totals are stored high byte first: 18734 minutes become 00 49 2E. Bits above the
        // 24th are dropped.
        status_[6] = char(minutes >> 16);
        status_[7] = char(minutes >> 8);
        status_[8] = char(minutes);
        status_[19] = char(pressurizations >> 8);
        status_[20] = char(pressurizations);
        return *this;
    }
    DataMemoryFixture& statusByte(int offset, quint8 value)
    {
        // The offset must lie within the 64 bytes; whichever setter runs last decides a byte.
        status_[offset] = char(value);
        return *this;
    }

    DataMemoryFixture& start(quint32 minutes)
    {
        // The worked example below, 0x51A9CF, gives the record 01 51 A9 CF.
        return rec({0x01, char(minutes >> 16), char(minutes >> 8), char(minutes)});
    }
    DataMemoryFixture& start(const QDateTime& at)
    {
        // Both times are labelled UTC, so the date and time count as written and no time zone or
        // daylight saving shifts them. Seconds within the minute are dropped.
        const QDateTime epoch(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC);
        return start(quint32(epoch.secsTo(QDateTime(at.date(), at.time(), Qt::UTC)) / 60));
    }
    // flagBits: bits 7 to 1 of byte 2 (radio lost, evacuation confirmed ... motion).
    DataMemoryFixture& minute(int counter, quint8 rawTemp = 23, quint8 flagBits = 0, int psi = 3000)
    {
        // Counter 128 wraps to 0, and 127 gives the kind byte 0xFF, the value of erased memory.
        return kindMinute(quint8(0x80 | (counter & 0x7F)), rawTemp, flagBits, psi);
    }
    DataMemoryFixture& kindMinute(quint8 kind, quint8 rawTemp = 23, quint8 flagBits = 0,
                                  int psi = 3000)
    {
        // Pressure is kept in steps of 10 psi in nine bits, so 5110 is the highest that fits. 3000
        // gives 300, or 0x12C: bit 0 of byte 2 is set and byte 3 is 0x2C.
        const int p = psi / 10;
        return rec(
            {char(kind), char(rawTemp), char((flagBits & 0xFE) | ((p >> 8) & 1)), char(p & 0xFF)});
    }
    DataMemoryFixture& minutes(int from, int to)
    {
        // Both ends are included; from greater than to adds nothing.
        for (int c = from; c <= to; ++c)
            minute(c);
        return *this;
    }
    // 18 name bytes (padded with spaces) and the trailing byte.
    DataMemoryFixture& nameTag(const QByteArray& name, quint8 last = 0x00)
    {
        QByteArray r(1, 0x03);
        // Longer names are cut to 18 bytes, which keeps the record at 20.
        r += name.leftJustified(18, ' ', true);
        r += char(last);
        return rec(r);
    }
    DataMemoryFixture& positionTag(
        const QByteArray& seven = QByteArray("\x10\x20\x30\x40\x50\x60\x70", 7))
    {
        return rec(QByteArray(1, 0x04) + seven.leftJustified(7, '\0', true));
    }
    DataMemoryFixture& baseStation(quint32 info = 0x0A0B0C)
    {
        return rec({0x02, char(info >> 16), char(info >> 8), char(info)});
    }
    DataMemoryFixture& error(quint32 code = 0x000001)
    {
        return rec({0x11, char(code >> 16), char(code >> 8), char(code)});
    }
    DataMemoryFixture& calibration(
        const QByteArray& seven = QByteArray("\x01\x02\x03\x04\x05\x06\x07", 7))
    {
        return rec(QByteArray(1, 0x12) + seven.leftJustified(7, '\0', true));
    }
    DataMemoryFixture& other(quint8 kind) { return rec({char(kind), 0x11, 0x22, 0x33}); }
    DataMemoryFixture& rec(const QByteArray& bytes)
    {
        // Nothing is checked here, so a test can also add incomplete or unknown records.
        records_ += bytes;
        return *this;
    }
    DataMemoryFixture& rec(std::initializer_list<char> bytes)
    {
        // The explicit length keeps zero bytes, which would end a plain C string.
        return rec(QByteArray(bytes.begin(), int(bytes.size())));
    }

    QByteArray bytes() const { return header_ + status_ + records_; }
    // A header that is not empty is taken to be 84 bytes long, whereas nextPosition counts the
    // real sizes.
    int dataStart() const { return header_.isEmpty() ? 0 : 84; }
    // File position of the next record to be added.
    int nextPosition() const { return int(header_.size() + status_.size() + records_.size()); }

    bool save(const QString& path) const
    {
        QFile f(path);
        // A partial write counts as a failure.
        return f.open(QIODevice::WriteOnly) && f.write(bytes()) == bytes().size();
    }

    static QByteArray slot(const QByteArray& text)
    {
        // A length byte, the text and zeros up to 21 bytes: "-1-" becomes 03 2D 31 2D and 17
        // zeros. Text beyond 20 bytes is cut, though the length byte still counts it.
        QByteArray s(1, char(text.size()));
        s += text;
        return s.leftJustified(21, '\0', true);
    }

private:
    QByteArray header_;
    QByteArray status_;
    QByteArray records_;
};

// The worked example: 5 March 2010, 14:07 is 0x51A9CF minutes after 2000-01-01.
constexpr quint32 kMarch5th2010At1407 = 0x51A9CF;

}  // namespace vek::test

// The workshop's printouts read back as text (pdftotext, as a search or a reader sees them): the
// certificate holds every check, its result and value, the record's id and fingerprint on one
// page; the due list puts each item under its station, with page numbers over pages.
#include "history/historyprint.h"

#include <QCryptographicHash>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace vek;

namespace {

// Builds certificates and due lists as PDF bytes, turns them back into text with the external
// poppler tools and searches that text for what a reader must find. The fixed service record and
// register entry made here feed the certificate tests, while the due list tests make their own
// items. The fingerprint test works on the record alone, without a PDF. Each PDF passes through
// one helper that writes it to a new file in a shared temporary folder, so the folder and the
// tools are checked before the first test runs.
ServiceRecord AnnualService()
{
    ServiceRecord r;
    // The certificate must print this id as "Record 17", yet it must stay out of the canonical
    // text and so out of the fingerprint.
    r.id = 17;
    r.key = QStringLiteral("4b1d6c2e-service");
    r.serial = QStringLiteral("20345");
    r.date = QDate(2026, 11, 3);
    r.technician = QStringLiteral("Anna Miller");
    r.kind = ServiceKind::Annual;
    // The checks cover the cases that print differently: one without a value, which appears as "-"
    // on paper and as null in the canonical text, and one that failed. The fingerprint test holds
    // these names and values letter for letter, so an edit here needs the same edit there.
    r.checks = {
        {QStringLiteral("Visual inspection"), true, QString()},
        {QStringLiteral("Pressure reading against a reference gauge"), true,
         QStringLiteral("298 bar at 300 bar")},
        {QStringLiteral("Alarm test"), false, QStringLiteral("82 dB")},
        {QStringLiteral("Battery"), true, QStringLiteral("3.1 V")},
    };
    r.pass = false;
    r.remarks = QStringLiteral("Alarm sounder weak; replaced and retested next week.");
    r.nextDue = QDate(2027, 11, 3);
    // Login, host and time of recording do not appear in the canonical text that the fingerprint
    // test expects.
    r.login = QStringLiteral("amiller");
    r.host = QStringLiteral("bench-2");
    r.recordedUtc = QDateTime(QDate(2026, 11, 3), QTime(9, 40), Qt::UTC);
    return r;
}

// Carries the same serial as the service record. The set and station that the certificate test
// looks for come only from this entry, as the record holds neither.
RegisterEntry Bench07()
{
    RegisterEntry e;
    e.serial = QStringLiteral("20345");
    e.set = QStringLiteral("BA-07");
    e.station = QStringLiteral("Central");
    e.vehicle = QStringLiteral("HLF 20");
    e.cylinderSerial = QStringLiteral("CY-99812");
    e.cylinderKind = CylinderKind::Composite;
    e.cylinderMade = YearMonth{2019, 4};
    e.cylinderTested = YearMonth{2024, 4};
    e.freeAirLitres = 1800;
    return e;
}

}  // namespace

class HistoryPrintTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Numbers the PDF files, so that each call of the helper writes a new one and the earlier ones
    // stay in the folder until the test object goes.
    int counter_ = 0;

    // The PDF's text in reading order with its layout kept; the page count beside it.
    QString textOf(const QByteArray& pdf, int* pages = nullptr)
    {
        const QString path = dir_.filePath(QStringLiteral("print%1.pdf").arg(++counter_));
        QFile f(path);
        // A failed write returns empty text and leaves the page count as the caller set it, so the
        // caller's search for text fails.
        if (!f.open(QIODevice::WriteOnly) || f.write(pdf) != pdf.size())
            return {};
        // Closing flushes the buffered bytes; pdftotext opens the file by its path and could
        // otherwise read a cut PDF.
        f.close();
        QProcess p;
        p.start(QStringLiteral("pdftotext"),
                {QStringLiteral("-layout"), path, QStringLiteral("-")});
        p.waitForFinished(30000);
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        if (pages) {
            QProcess info;
            info.start(QStringLiteral("pdfinfo"), {path});
            info.waitForFinished(30000);
            // The page count is taken from the "Pages:" line of pdfinfo. Without that line it
            // becomes -1, which no test accepts as a count.
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                    .match(QString::fromUtf8(info.readAllStandardOutput()));
            *pages = m.hasMatch() ? m.captured(1).toInt() : -1;
        }
        return text;
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips the whole class, the fingerprint test too, although that
        // one needs neither tool.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
            QSKIP("pdftotext and pdfinfo (Debian package poppler-utils) read the PDFs back");
        QVERIFY(dir_.isValid());
    }

    void certificateHoldsTheRecord_data()
    {
        QTest::addColumn<int>("extraChecks");  // more checks than usual must still fit one page
        QTest::addColumn<QString>("paper");
        QTest::newRow("usual, A4") << 0 << "A4";
        QTest::newRow("usual, Letter") << 0 << "Letter";
        // The record brings 4 checks of its own, so 36 more make forty.
        QTest::newRow("forty checks") << 36 << "A4";
    }

    // Prints the record with its register entry, then walks through the text once for the checks
    // and searches it freely for the other fields.
    void certificateHoldsTheRecord()
    {
        QFETCH(int, extraChecks);
        QFETCH(QString, paper);
        ServiceRecord r = AnnualService();
        for (int i = 0; i < extraChecks; ++i)
            r.checks.append({QStringLiteral("Extra check %1").arg(i + 1), true,
                             QStringLiteral("%1 bar").arg(200 + i)});
        CertificateOptions options;
        options.paper = PrintPaper(paper);
        int pages = 0;
        const QString text = textOf(CertificatePdf(r, Bench07(), options), &pages);
        QCOMPARE(pages, 1);
        // Each check on its line with its result and value, in the record's order.
        qsizetype at = 0;
        for (const ServiceCheck& c : r.checks) {
            // Names and values are escaped because they may hold pattern characters, such as the
            // dot in "3.1 V". For the alarm check the pattern reads "Alarm test", space, "FAIL",
            // space, "82 dB". The space demanded after the name also keeps "Extra check 1" from
            // matching "Extra check 10".
            const QRegularExpression line(
                QRegularExpression::escape(c.name) + QStringLiteral("\\s+")
                + (c.pass ? QStringLiteral("pass") : QStringLiteral("FAIL"))
                + QStringLiteral("\\s+")
                + QRegularExpression::escape(c.value.isEmpty() ? QStringLiteral("-") : c.value));
            // Each search starts where the previous match ended, so a check printed out of order
            // is not found, even if it stands further up the page.
            const QRegularExpressionMatch m = line.match(text, at);
            QVERIFY2(m.hasMatch(), qPrintable(c.name + QStringLiteral(" in:\n") + text));
            at = m.capturedEnd();
        }
        for (const QString& expected :
             {QStringLiteral("Service Certificate"), QStringLiteral("FAILED"),
              QStringLiteral("20345"), QStringLiteral("BA-07"), QStringLiteral("Central"),
              QStringLiteral("2026-11-03"), QStringLiteral("Anna Miller"),
              QStringLiteral("Next due"), QStringLiteral("2027-11-03"),
              QStringLiteral("Alarm sounder weak"), QStringLiteral("Signature of the technician"),
              QStringLiteral("Record 17"), QStringLiteral("fingerprint ") + ServiceFingerprint(r)})
            QVERIFY2(text.contains(expected),
                     qPrintable(expected + QStringLiteral(" in:\n") + text));
        // A pattern and not a plain search, since the kept layout may put any number of spaces
        // between the label and the result.
        QVERIFY(text.contains(QRegularExpression(QStringLiteral("Overall result:\\s+FAIL"))));
    }

    // The fingerprint is SHA-256 over a fixed text of the record: anyone can check it again, and
    // it changes with every field of the content but never with the database's id.
    void fingerprintFollowsTheContent()
    {
        const ServiceRecord r = AnnualService();
        const QByteArray json = ServiceCanonicalJson(r);
        // Compared byte by byte: the order of the keys, the lack of spaces and null for an empty
        // value are all part of the format. Any change to them gives the same record another
        // fingerprint, which would no longer match the one on a certificate already printed.
        QCOMPARE(json,
                 QByteArray("{\"key\":\"4b1d6c2e-service\",\"serial\":\"20345\",\"date\":"
                            "\"2026-11-03\",\"technician\":\"Anna Miller\",\"kind\":\"annual\","
                            "\"result\":\"fail\",\"checks\":[{\"name\":\"Visual inspection\","
                            "\"result\":\"pass\",\"value\":null},{\"name\":\"Pressure reading "
                            "against a reference gauge\",\"result\":\"pass\",\"value\":\"298 bar "
                            "at 300 bar\"},{\"name\":\"Alarm test\",\"result\":\"fail\",\"value\":"
                            "\"82 dB\"},{\"name\":\"Battery\",\"result\":\"pass\",\"value\":"
                            "\"3.1 V\"}],\"remarks\":\"Alarm sounder weak; replaced and retested "
                            "next week.\",\"nextDue\":\"2027-11-03\",\"corrects\":null}"));
        // The first 16 hexadecimal digits are kept, which is 8 of the digest's 32 bytes.
        QCOMPARE(ServiceFingerprint(r),
                 QString::fromLatin1(
                     QCryptographicHash::hash(json, QCryptographicHash::Sha256).toHex().left(16)));

        // Each entry names a field and changes only that field. Swapping two checks leaves their
        // contents alone, so it shows that their order counts as well.
        const QList<std::pair<const char*, std::function<void(ServiceRecord&)>>> changes = {
            {"check value",
             [](ServiceRecord& x) { x.checks[1].value = QStringLiteral("297 bar"); }},
            {"check result", [](ServiceRecord& x) { x.checks[0].pass = false; }},
            {"check order", [](ServiceRecord& x) { x.checks.swapItemsAt(0, 1); }},
            {"date", [](ServiceRecord& x) { x.date = x.date.addDays(-1); }},
            {"technician", [](ServiceRecord& x) { x.technician += u'.'; }},
            {"remarks", [](ServiceRecord& x) { x.remarks.clear(); }},
            {"result", [](ServiceRecord& x) { x.pass = true; }},
            {"next due", [](ServiceRecord& x) { x.nextDue = x.nextDue.addDays(1); }},
            {"correction", [](ServiceRecord& x) { x.corrects = QStringLiteral("k0"); }},
            {"quote in a name", [](ServiceRecord& x) { x.checks[0].name += u'"'; }},
        };
        for (const auto& [what, change] : changes) {
            // A fresh copy for each change, so that the changes don't add up and one field's
            // effect can't hide that another has none.
            ServiceRecord x = r;
            change(x);
            QVERIFY2(ServiceFingerprint(x) != ServiceFingerprint(r), what);
        }
        ServiceRecord copied = r;
        copied.id = 4711;
        QCOMPARE(ServiceFingerprint(copied), ServiceFingerprint(r));
    }

    // Enough items for three pages: each station's items under its heading in the list's order,
    // a station going on over a page headed again, the pages numbered.
    void dueListGroupsByStation()
    {
        // Deliberately not in alphabetical order, and with an empty name for items without a
        // station, so that the order of the headings can't come from the input by chance.
        const QStringList stations = {QStringLiteral("Westside"), QStringLiteral("Central"),
                                      QString(), QStringLiteral("North")};
        QList<DueItem> items;
        for (int i = 0; i < 110; ++i) {
            DueItem it;
            it.serial = QString::number(30000 + i);
            it.set = QStringLiteral("BA-%1").arg(i, 3, 10, QLatin1Char('0'));
            // Stations take turns, so neighbouring items never share one and the printout has to
            // do the grouping. Of the 110 items, Westside and Central get 28 each, the empty
            // station and North 27 each.
            it.station = stations[i % stations.size()];
            it.what = i % 5 == 0 ? DueWhat::CylinderTest : DueWhat::Service;
            it.status = i % 3 == 0 ? DueStatus::Overdue : DueStatus::Due;
            // Every seventh item, starting with the first, keeps a null due date and gets the
            // reason that goes with it, so the list must cope with items without a date.
            if (i % 7 != 0)
                it.due = QDate(2026, 12, 1).addDays(i);
            it.reason = i % 7 == 0 ? QStringLiteral("no service on record")
                                   : QStringLiteral("last service %1")
                                         .arg(QDate(2025, 12, 1).addDays(i).toString(Qt::ISODate));
            items.append(it);
        }
        DueListOptions options;
        // The due dates run to 20 March 2027, well past the 30 days counted from this day. All
        // items are still expected below, so the printout must show what it is given and not
        // filter by date itself.
        options.today = QDate(2027, 1, 4);
        options.withinDays = 30;
        int pages = 0;
        const QString text = textOf(DueListPdf(items, options), &pages);
        QVERIFY2(pages >= 3, qPrintable(text));
        for (int n = 1; n <= pages; ++n)
            QVERIFY2(text.contains(QStringLiteral("Page %1 of %2").arg(n).arg(pages)),
                     qPrintable(QString::number(n)));
        QVERIFY(text.contains(QStringLiteral("(continued)")));

        // Which station heads each item, as a reader goes down the pages.
        const QRegularExpression heading(
            QStringLiteral("^\\s*(Station (\\S+)|No station registered)( \\(continued\\))?\\s*$"));
        // An item printed above the first heading is filed under "?", so it is missing from its
        // own station and the comparison below fails.
        QString current = QStringLiteral("?");
        QStringList headingsSeen;
        QHash<QString, QStringList> underStation;
        for (const QString& line : text.split(u'\n')) {
            const QRegularExpressionMatch h = heading.match(line);
            if (h.hasMatch()) {
                current = h.captured(2);
                // Repeated headings still set the current station but aren't noted, so the list
                // holds each station once, however many pages it covers.
                if (h.captured(3).isEmpty())
                    headingsSeen << (current.isEmpty() ? QStringLiteral("-") : current);
                continue;
            }
            // Matches a set such as BA-007 followed by a serial from 30000 up; other lines of the
            // page are passed over.
            const QRegularExpressionMatch item =
                QRegularExpression(QStringLiteral("^\\s*BA-\\d+\\s+(3\\d{4})\\s")).match(line);
            if (item.hasMatch())
                underStation[current] << item.captured(1);
        }
        // Named stations come in alphabetical order, and the items without one come last.
        QCOMPARE(headingsSeen, (QStringList{QStringLiteral("Central"), QStringLiteral("North"),
                                            QStringLiteral("Westside"), QStringLiteral("-")}));
        // Comparing whole lists finds an item that is lost, printed twice, put under the wrong
        // station or moved out of the order in which it was given.
        for (const QString& station : stations) {
            QStringList expected;
            for (const DueItem& it : items)
                if (it.station == station)
                    expected << it.serial;
            QCOMPARE(underStation.value(station), expected);
        }
        QVERIFY(text.contains(QStringLiteral("OVERDUE")));
        QVERIFY(text.contains(QStringLiteral("no service on record")));
    }

    // The longest reasons the due rules write, whole on the line: a cut reason hides what to do.
    void dueListShowsTheWholeReason_data()
    {
        QTest::addColumn<QPageSize::PageSizeId>("paper");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("set");
        // Two papers with two reasons each make four rows. Letter is wider but shorter than A4, so
        // both are tried.
        for (const auto& [name, paper] :
             {std::pair{"A4", QPageSize::A4}, std::pair{"Letter", QPageSize::Letter}}) {
            QTest::addRow("%s, no test on record", name)
                << paper << QStringLiteral("hoop-wrapped cylinder made 2012-01, no test on record")
                << QStringLiteral("BA-07");
            QTest::addRow("%s, life", name)
                << paper << QStringLiteral("hoop-wrapped cylinder made 2012-01, life 15 years")
                << QStringLiteral("BA-102");
        }
    }
    // Prints a single item and looks for its texts unbroken; a reason cut short or wrapped onto a
    // second line would not be found.
    void dueListShowsTheWholeReason()
    {
        QFETCH(QPageSize::PageSizeId, paper);
        QFETCH(QString, reason);
        QFETCH(QString, set);
        DueItem it;
        it.serial = QStringLiteral("20345");
        it.set = set;
        it.station = QStringLiteral("North");
        it.what = DueWhat::CylinderLife;
        it.status = DueStatus::Overdue;
        // Fits the row about the cylinder's life: made in January 2012 plus 15 years gives January
        // 2027, three days before the day set as today.
        it.due = QDate(2027, 1, 1);
        it.reason = reason;
        DueListOptions options;
        options.paper = paper;
        options.today = QDate(2027, 1, 4);
        int pages = 0;
        const QString text = textOf(DueListPdf({it}, options), &pages);
        QVERIFY2(text.contains(reason), qPrintable(text));
        // The space after the set shows that the whole name was printed and is set apart from the
        // next column.
        QVERIFY2(text.contains(set + u' '), qPrintable(text));
    }

    // A list without items must still give one page with a sentence on it, and the number of days
    // in that sentence comes from the options.
    void emptyDueListSaysSo()
    {
        DueListOptions options;
        options.today = QDate(2027, 1, 4);
        options.withinDays = 14;
        int pages = 0;
        const QString text = textOf(DueListPdf({}, options), &pages);
        QCOMPARE(pages, 1);
        QVERIFY2(
            text.contains(QStringLiteral("Nothing is due within 14 days and nothing is overdue.")),
            qPrintable(text));
    }
};

// Laying out text for a PDF needs Qt's fonts, which are there only while a QGuiApplication exists,
// so it is made before the tests and outlives them.
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    HistoryPrintTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_historyprint.moc"

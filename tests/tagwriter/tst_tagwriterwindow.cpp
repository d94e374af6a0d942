// The tag writer window driven by clicks and keys against the simulated box on a virtual
// clock: what it shows after reads and writes, what it sends, its messages and the state it is
// in while a message is up, and its return to idle on every path.
#include "link/backend.h"
#include "protocol/frame.h"
#include "shell/mainwindow.h"
#include "tagwriter/tagwriterwindow.h"
#include "tests/support/simrig.h"
#include "tests/tagwriter/tagbytes.h"
#include "ui/labellededit.h"
#include "ui/controls.h"
#include "ui/msgdialog.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QtTest>

using namespace vek;
using vek::test::BasePayload;
using vek::test::SimRig;
using vek::test::Tag;

namespace {

// Expected when the length of a base station entry is wrong: seven digits give this text, while
// eight characters with a value out of range give another one.
const QString kDigitsText = QStringLiteral("6791: The Base-ID must consist of eight numbers.");

// Stands in for the main window and writes down what the tag writer tells its host, in call order,
// so that a test can compare whole sequences afterwards.
class FakeHost : public ToolHost {
public:
    int accessLevel() const override { return 0; }
    void toolBusyChanged(bool busy) override { busyChanges << busy; }
    void reportOutcome(const QString& text) override { outcomes << text; }
    // Hands out the member by reference. WindowRig assigns its recording handler to that member
    // before it builds the window.
    const Messages& toolMessages() const override { return messages; }
    Messages messages;
    // One finished action leaves {true, false}. A second pair would mean that the host saw the
    // window go idle between two steps.
    QList<bool> busyChanges;
    QStringList outcomes;
};

// What the window looked like at one moment.
struct Snapshot {
    // Stays empty in the snapshots taken while an answer is awaited, since no message is up then.
    QString message;
    bool waitVisible = false;
    QString waitText;
    bool readEnabled = false;
    bool writeEnabled = false;
    bool busy = false;
};

// Reads the widgets themselves rather than any recorded state. isVisible() is true only when the
// parents are shown as well, so the form has to be shown before the wait panel can count as
// visible.
Snapshot Take(const TagWriterWindow& form, const QString& message = QString())
{
    Snapshot s;
    s.message = message;
    s.waitVisible = form.waitPanel->isVisible();
    s.waitText = form.waitLabel()->text();
    s.readEnabled = form.readTagButton->isEnabled();
    s.writeEnabled = form.writeTagButton->isEnabled();
    s.busy = form.isBusy();
    return s;
}

// The window on the simulated box, with every message answered OK and recorded together with
// the window's state at that moment, and the state recorded while each answer is awaited.
struct WindowRig {
    // The form holds a pointer to host and works on the channel inside sim, so both are declared
    // before it and outlive it.
    SimRig sim;
    FakeHost host;
    std::unique_ptr<TagWriterWindow> form;
    QList<Snapshot> messages;
    QList<DialogKind> kinds;
    // Runs in step with messages and kinds: entry i of each list belongs to the same message.
    QList<int> exchangesLoggedAtMessage;  // "OUT" lines already in the log when each message shows
    // Filled from the channel's event pump through SimRig::onRead, so one request usually leaves
    // several equal entries. Tests compare the content or the changes, not the number.
    QList<Snapshot> waits;                // one per read call of an answer

    // The tag, the box's readiness and the message handler are set before the window is built, so
    // it starts from that state. The recording of waits is hooked in last, when the form exists.
    explicit WindowRig(const QByteArray& tag = Tag("N:OLD"), bool boxReady = true)
    {
        // Pads short contents such as "N:" with zeros to 30 bytes. Contents that already have 30
        // bytes pass through unchanged.
        sim.state().tag = Tag(tag);
        sim.channel->setBoxReady(boxReady);
        // The handler dereferences form, which is still null while the window's constructor runs,
        // so it counts on no message being raised from there.
        host.messages = Messages([this](const MessageDialogRequest& r) {
            messages << Take(*form, r.text);
            kinds << r.kind;
            // Counts the log lines that begin with "OUT ", which tells whether a message came
            // before or after its exchange was logged.
            exchangesLoggedAtMessage << int(sim.log.filter(QRegularExpression("^OUT ")).size());
            return DialogResult::Ok;
        });
        form = std::make_unique<TagWriterWindow>(&host, *sim.channel);
        form->show();
        // There is just one onRead slot. A test that assigns its own function, or calls
        // SimRig::failAfter, replaces this recording and waits stops growing.
        sim.onRead = [this] { waits << Take(*form); };
    }
    // Destroys the window before any member goes. Left to member order, the lists declared after
    // form would die first, while the handlers that append to them could still be called.
    ~WindowRig() { form.reset(); }

    QStringList messageTexts() const
    {
        QStringList t;
        for (const Snapshot& s : messages)
            t << s.message;
        return t;
    }
    void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    void type(const QString& keys) { QTest::keyClicks(form->tagDataEdit, keys); }
    TagKind kind() const { return form->checkedKind(); }
    QString text() const { return form->tagDataEdit->text(); }
    EditType style() const { return form->tagDataEdit->editType(); }

    // The window is idle: buttons enabled, not busy, wait panel down, every busy change undone.
    void verifyIdle()
    {
        // A QVERIFY that fails here returns from this helper only: the test is marked as failed,
        // but the calling slot runs on. The button checks also need a rig whose box is ready,
        // because without a box the buttons stay disabled.
        QVERIFY(form->readTagButton->isEnabled());
        QVERIFY(form->writeTagButton->isEnabled());
        QVERIFY(!form->isBusy());
        QVERIFY(!form->waitPanel->isVisible());
        QVERIFY(!form->waitAnimation()->isActive());
        // An empty list is accepted because a window on which nothing was clicked is idle too.
        QVERIFY(host.busyChanges.isEmpty() || !host.busyChanges.last());
    }
};

// The library loads, but the box is not there: the main window starts without a box.
class NoBox : public LinkBackend {
public:
    QString name() const override { return QStringLiteral("NoBox"); }
    // Refuses every open, so a main window given this backend has no link of its own and the tests
    // can hand the tag writer the simulated channel instead.
    bool open(int, int, int, const QString&) override { return false; }
    bool isOpen() const override { return false; }
    void close() override {}
    int write(const QByteArray&) override { return 0; }
    int readWithin(QByteArray&, int, int) override { return 0; }
};

}  // namespace

// Lets TagKind be stored in a QVariant, which the columns of the test tables need. The macro has
// to stand outside any namespace and before the first use of the type as a column.
Q_DECLARE_METATYPE(vek::TagKind)

class TestTagWriterWindow : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls the slot ending in _data first and then runs the slot of the same name once
    // for each row.
    void opensIdleWithNameAndEmptyField_data()
    {
        QTest::addColumn<bool>("boxReady");
        QTest::newRow("box ready") << true;
        QTest::newRow("no box") << false;
    }
    void opensIdleWithNameAndEmptyField()
    {
        QFETCH(bool, boxReady);
        WindowRig rig(Tag("N:OLD"), boxReady);
        QCOMPARE(rig.form->windowTitle(), QStringLiteral("Tag Writer"));
        QVERIFY(rig.form->nameChoice->isChecked());
        QCOMPARE(rig.text(), QString());
        QCOMPARE(rig.style(), EditType::Normal);
        // A tag has 30 bytes and the prefix "N:" or "P:" takes two of them, which leaves 28 for
        // the text.
        QCOMPARE(rig.form->tagDataEdit->maxLength(), 28);
        // The digit mask is already in place while the style is Normal, yet letters can be typed
        // then. It takes effect when the style turns Numeric, as
        // switchingKindClearsAndStylesTheField shows.
        QCOMPARE(rig.form->tagDataEdit->editStyle().keyMask, QStringLiteral("99999999"));
        QVERIFY(!rig.form->waitPanel->isVisible());
        QVERIFY(!rig.form->isBusy());
        // Both buttons follow the box's readiness, so in the "no box" row they are expected to be
        // disabled.
        QCOMPARE(rig.form->readTagButton->isEnabled(), boxReady);
        QCOMPARE(rig.form->writeTagButton->isEnabled(), boxReady);
        // Nothing is asked of the box until a button is pressed.
        QVERIFY(rig.sim.requests().isEmpty());
    }

    // Compares captions and relative positions, not pixel values, so another font or style may
    // move the widgets as long as their arrangement stays the same.
    void layoutFollowsTheDesign()
    {
        WindowRig rig;
        TagWriterWindow& f = *rig.form;
        // The widgets sit in different group boxes and their own geometry is relative to the
        // parent. Mapping them to the form gives rectangles that can be compared with each other.
        auto inForm = [&f](QWidget* w) { return QRect(w->mapTo(&f, QPoint(0, 0)), w->size()); };
        const QRect data = inForm(f.dataGroup), type = inForm(f.kindGroup);
        const QRect functions = inForm(f.functionsGroup), field = inForm(f.tagDataEdit);
        const QRect label = inForm(f.tagDataEdit->captionLabel());
        const QRect read = inForm(f.readTagButton), line = inForm(f.separatorLine),
                    write = inForm(f.writeTagButton);
        QCOMPARE(f.dataGroup->title(), QStringLiteral("Data"));
        QCOMPARE(f.kindGroup->title(), QStringLiteral("Type"));
        QCOMPARE(f.functionsGroup->title(), QStringLiteral("Functions"));
        QCOMPARE(f.tagDataEdit->captionLabel()->caption(), QStringLiteral("Tag Data"));
        QCOMPARE(f.readTagButton->caption(), QStringLiteral("Read Tag"));
        QCOMPARE(f.writeTagButton->caption(), QStringLiteral("Write Tag"));
        // "Data" on the left, "Functions" on the right, side by side.
        QVERIFY(data.right() < functions.left());
        // Two vertical ranges overlap when each begins above the end of the other. The boxes may
        // therefore differ in height and still count as side by side.
        QVERIFY(data.top() < functions.bottom() && functions.top() < data.bottom());
        // "Type" and the field inside "Data", the label to the left of the field.
        QVERIFY(data.contains(type) && data.contains(field) && data.contains(label));
        QVERIFY(label.right() < field.left() && label.top() == field.top());
        QVERIFY(type.bottom() < field.top());
        // Read above the line above Write, all inside "Functions".
        QVERIFY(functions.contains(read) && functions.contains(line) && functions.contains(write));
        QVERIFY(read.bottom() < line.top() && line.bottom() < write.top());
        // Everything inside the window; the three radio buttons top to bottom in "Type".
        QVERIFY(f.rect().contains(data) && f.rect().contains(functions));
        QVERIFY(type.contains(inForm(f.nameChoice)) && type.contains(inForm(f.teamChoice))
                && type.contains(inForm(f.baseStationChoice)));
        // y() is relative to the parent, so these comparisons hold for radio buttons that share
        // one parent.
        QVERIFY(f.nameChoice->y() < f.teamChoice->y()
                && f.teamChoice->y() < f.baseStationChoice->y());
        QCOMPARE(f.nameChoice->text(), QStringLiteral("Name"));
        QCOMPARE(f.teamChoice->text(), QStringLiteral("Team / Truck"));
        QCOMPARE(f.baseStationChoice->text(), QStringLiteral("Base station"));
    }

    void readShowsWhatTheTagHolds_data()
    {
        QTest::addColumn<QByteArray>("tag");
        QTest::addColumn<TagKind>("kind");
        QTest::addColumn<QString>("shown");
        // Carried as an int because, unlike TagKind, EditType is not declared as a metatype here.
        QTest::addColumn<int>("style");
        // The spaces that fill the tag are not part of the name, so the field is expected to be
        // empty and not to hold 28 spaces.
        QTest::newRow("name then spaces")
            << Tag("N:" + QByteArray(28, ' ')) << TagKind::Name << "" << int(EditType::Normal);
        QTest::newRow("name") << Tag("N:MILLER ANNA") << TagKind::Name << "MILLER ANNA"
                              << int(EditType::Normal);
        QTest::newRow("team") << Tag("P:T12") << TagKind::Team << "T12" << int(EditType::Normal);
        // Without a known prefix the content counts as a name. The spaces at both ends go and the
        // one between the words stays.
        QTest::newRow("no prefix")
            << Tag("  HELLO WORLD ") << TagKind::Name << "HELLO WORLD" << int(EditType::Normal);
        // All 30 bytes are text, two more than may be typed. The read has to show them whole and
        // not cut them at 28.
        QTest::newRow("no prefix, 30 characters")
            << QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123") << TagKind::Name
            << "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123" << int(EditType::Normal);
        QTest::newRow("empty tag") << Tag("") << TagKind::Name << "" << int(EditType::Normal);
        // BasePayload puts the bytes 01 20 00 00 01 after "B:", and the number 1 is shown padded
        // with zeros to eight digits.
        QTest::newRow("base 1") << BasePayload(0, 0, 1) << TagKind::Base << "00000001"
                                << int(EditType::Numeric);
        // FF FF FF is 16777215, the largest number that three bytes can hold.
        QTest::newRow("base max") << BasePayload(0xFF, 0xFF, 0xFF) << TagKind::Base << "16777215"
                                  << int(EditType::Numeric);
        // 0x20 is also the space character and 0 the padding byte, so trimming the payload like
        // text would damage the number. 0x20 * 65536 is 2097152, shown with a leading zero.
        QTest::newRow("base, bytes of 0x20 and 0") << BasePayload(0x20, 0x00, 0x00) << TagKind::Base
                                                   << "02097152" << int(EditType::Numeric);
    }
    void readShowsWhatTheTagHolds()
    {
        QFETCH(QByteArray, tag);
        QFETCH(TagKind, kind);
        QFETCH(QString, shown);
        QFETCH(int, style);
        WindowRig rig(tag);
        // Start away from the tag's kind, with a text, so the read has to change both.
        rig.click(rig.form->teamChoice);
        rig.type(QStringLiteral("typed"));
        rig.click(rig.form->readTagButton);
        // Exactly one request, with an empty payload: selecting a kind and typing beforehand sent
        // nothing.
        QCOMPARE(rig.sim.requests(), QList<QByteArray>{BuildBoxRequest('R', {})});
        QCOMPARE(rig.kind(), kind);
        QCOMPARE(rig.text(), shown);
        QCOMPARE(int(rig.style()), style);
        QVERIFY(rig.messages.isEmpty());
        // Without this check the loop below would pass on an empty list and prove nothing.
        QVERIFY(!rig.waits.isEmpty());
        for (const Snapshot& s : rig.waits) {
            QVERIFY(s.waitVisible && s.busy && !s.readEnabled && !s.writeEnabled);
            QCOMPARE(s.waitText, QStringLiteral("Reading Data..."));
        }
        QCOMPARE(rig.host.busyChanges, (QList<bool>{true, false}));
        rig.verifyIdle();
    }

    void writeSendsThenShowsTheTagAsRead_data()
    {
        // Holds the object name of a radio button, which the test looks up with findChild.
        QTest::addColumn<QString>("radio");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<TagKind>("kind");
        QTest::addColumn<QString>("shown");
        QTest::newRow("team, three letters")
            << "teamChoice"
            << "T12" << QByteArray("P:T12") << TagKind::Team << "T12";
        QTest::newRow("name as typed")
            << "nameChoice"
            << "anna b" << QByteArray("N:anna b") << TagKind::Name << "anna b";
        // The longest text that can be written: two bytes of prefix and 28 characters fill the 30
        // bytes exactly.
        QTest::newRow("name, 28 characters") << "nameChoice" << QString(28, QLatin1Char('x'))
                                             << QByteArray("N:") + QByteArray(28, 'x')
                                             << TagKind::Name << QString(28, QLatin1Char('x'));
        QTest::newRow("base 00000001")
            << "baseStationChoice"
            << "00000001" << BasePayload(0, 0, 1) << TagKind::Base << "00000001";
        QTest::newRow("base 16777215")
            << "baseStationChoice"
            << "16777215" << BasePayload(0xFF, 0xFF, 0xFF) << TagKind::Base << "16777215";
    }
    // Follows a write from the entry to the read-back. What the window shows at the end comes from
    // the second request, so kind and text also prove that the tag was read again.
    void writeSendsThenShowsTheTagAsRead()
    {
        QFETCH(QString, radio);
        QFETCH(QString, typed);
        QFETCH(QByteArray, payload);
        QFETCH(TagKind, kind);
        QFETCH(QString, shown);
        WindowRig rig(Tag("N:OLD"));
        // The kind is chosen before typing because changing it clears the field.
        rig.click(rig.form->findChild<QAbstractButton*>(radio));
        rig.type(typed);
        // Makes sure that the field took the keys unchanged, so a wrong payload below cannot come
        // from the input mask or the length limit.
        QCOMPARE(rig.text(), typed);
        rig.click(rig.form->writeTagButton);

        const QList<QByteArray> sent = rig.sim.requests();
        QCOMPARE(sent,
                 (QList<QByteArray>{BuildBoxRequest('W', payload), BuildBoxRequest('R', {})}));
        // The box stores the payload filled up with zeros to 30 bytes. A base station payload
        // already has 30, so Tag leaves it as it is.
        QCOMPARE(rig.sim.state().tag, Tag(payload));
        QCOMPARE(rig.kind(), kind);
        QCOMPARE(rig.text(), shown);
        QVERIFY(rig.messages.isEmpty());
        // "Writing Data..." while the write is under way, "Reading Data..." during the read-back;
        // busy throughout, and only one busy period for the host.
        QStringList waitTexts;
        for (const Snapshot& s : rig.waits) {
            QVERIFY(s.waitVisible && s.busy && !s.readEnabled && !s.writeEnabled);
            // Keeps a text only when it differs from the one before. Many waits shrink to the
            // sequence of changes, and a return from reading to writing would show up as a third
            // entry.
            if (waitTexts.isEmpty() || waitTexts.last() != s.waitText)
                waitTexts << s.waitText;
        }
        QCOMPARE(waitTexts, (QStringList{QStringLiteral("Writing Data..."),
                                         QStringLiteral("Reading Data...")}));
        // The write and its read-back form one busy period. A gap between them would appear as
        // {true, false, true, false}.
        QCOMPARE(rig.host.busyChanges, (QList<bool>{true, false}));
        rig.verifyIdle();
    }

    void switchingKindClearsAndStylesTheField()
    {
        WindowRig rig;
        rig.type(QStringLiteral("Miller"));
        // Clicking the kind that is already checked keeps the text.
        rig.click(rig.form->nameChoice);
        QCOMPARE(rig.text(), QStringLiteral("Miller"));
        rig.click(rig.form->teamChoice);
        QCOMPARE(rig.text(), QString());
        QCOMPARE(rig.style(), EditType::Normal);
        rig.type(QStringLiteral("Truck 7"));
        QCOMPARE(rig.text(), QStringLiteral("Truck 7"));

        rig.click(rig.form->baseStationChoice);
        QCOMPARE(rig.text(), QString());
        QCOMPARE(rig.style(), EditType::Numeric);
        rig.type(QStringLiteral("abc"));
        // In the numeric style the field takes none of the letters, so it stays empty.
        QCOMPARE(rig.text(), QString());
        rig.type(QStringLiteral("123456789"));
        // The ninth digit is dropped and the first eight stay.
        QCOMPARE(rig.text(), QStringLiteral("12345678"));

        rig.click(rig.form->nameChoice);
        QCOMPARE(rig.text(), QString());
        QCOMPARE(rig.style(), EditType::Normal);
        rig.type(QString(30, QLatin1Char('y')));
        // Of 30 characters typed, 28 stay: back on a name, the limit is no longer the eight digits
        // of a base station.
        QCOMPARE(rig.text(), QString(28, QLatin1Char('y')));
        // Enter and Escape change nothing.
        QTest::keyClick(rig.form->tagDataEdit, Qt::Key_Return);
        QTest::keyClick(rig.form->tagDataEdit, Qt::Key_Escape);
        QCOMPARE(rig.text(), QString(28, QLatin1Char('y')));
        // Covers the whole test: neither a change of kind nor the Enter key has sent anything to
        // the box.
        QVERIFY(rig.sim.requests().isEmpty());
    }

    void refusedWritesSendNothing_data()
    {
        QTest::addColumn<QString>("radio");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty name") << "nameChoice"
                                    << ""
                                    << "No data to write.";
        QTest::newRow("empty base") << "baseStationChoice"
                                    << ""
                                    << "No data to write.";
        QTest::newRow("seven digits") << "baseStationChoice"
                                      << "1234567" << kDigitsText;
        // Eight characters that three bytes cannot hold.
        QTest::newRow("above 16777215") << "baseStationChoice"
                                        << "16777216"
                                        << "The Base-ID must lie between 00000000 and 16777215.";
        // The entry has eight characters, so it passes the check of the length and is refused for
        // its negative value. The numeric field has to let the minus sign through for this row to
        // work.
        QTest::newRow("minus sign") << "baseStationChoice"
                                    << "-1234567"
                                    << "The Base-ID must lie between 00000000 and 16777215.";
    }
    void refusedWritesSendNothing()
    {
        QFETCH(QString, radio);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        WindowRig rig;
        rig.click(rig.form->findChild<QAbstractButton*>(radio));
        rig.type(typed);
        // The field accepts each of these entries as typed, so the refusal below is the work of
        // the write itself.
        QCOMPARE(rig.text(), typed);
        rig.click(rig.form->writeTagButton);
        QVERIFY(rig.sim.requests().isEmpty());
        QCOMPARE(rig.messageTexts(), QStringList{message});
        // Refused before the wait panel goes up; the buttons are already disabled.
        const Snapshot& at = rig.messages.first();
        QVERIFY(!at.waitVisible && at.busy && !at.readEnabled && !at.writeEnabled);
        // The entry stays for correcting it.
        QCOMPARE(rig.text(), typed);
        // The host is told of a busy period even though nothing was sent, and of its end, so a
        // refusal leaves nothing disabled.
        QCOMPARE(rig.host.busyChanges, (QList<bool>{true, false}));
        rig.verifyIdle();
    }

    void failedRequestsAreReportedOnceAndEndIdle_data()
    {
        QTest::addColumn<bool>("write");
        QTest::addColumn<bool>("unplugged");
        QTest::addColumn<QStringList>("messages");
        // Lists the wait text at each message, not at each request. In "write unanswered" the
        // read-back succeeds without a message, so its "Reading Data..." does not appear here.
        QTest::addColumn<QStringList>("waitTexts");
        QTest::addColumn<QString>("shown");
        QTest::newRow("read, box unplugged") << false << true << QStringList{"Error reading TAG."}
                                             << QStringList{"Reading Data..."} << "";
        // Unplugging lasts, so the write and the read-back after it both fail, and each gets its
        // own message.
        QTest::newRow("write, box unplugged")
            << true << true << QStringList{"Error writing TAG.", "Error reading TAG."}
            << QStringList{"Writing Data...", "Reading Data..."} << "";
        // The write gets no answer; the read-back shows what the tag still holds.
        QTest::newRow("write unanswered") << true << false << QStringList{"Error writing TAG."}
                                          << QStringList{"Writing Data..."} << "OLD";
    }
    void failedRequestsAreReportedOnceAndEndIdle()
    {
        QFETCH(bool, write);
        QFETCH(bool, unplugged);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, waitTexts);
        QFETCH(QString, shown);
        WindowRig rig(Tag("N:OLD"));
        // Start from a base station entry so the failed read has to reset kind and style.
        rig.click(rig.form->baseStationChoice);
        // Eight digits within the range, so the write is not refused for its content and does
        // reach the box.
        rig.type(QStringLiteral("00000042"));
        // An unplugged box fails every request of the row. A count of 1 is used up by the write,
        // and the read-back then gets its answer.
        if (unplugged)
            rig.sim.box().faults().boxUnplugged = true;
        else
            rig.sim.box().faults().failNextRequests = 1;
        rig.click(write ? rig.form->writeTagButton : rig.form->readTagButton);

        QCOMPARE(rig.messageTexts(), messages);
        // Each message is shown while the wait panel of its request is still up, and before
        // that request's exchange is logged.
        for (int i = 0; i < rig.messages.size(); ++i) {
            const Snapshot& at = rig.messages[i];
            QVERIFY(at.waitVisible && at.busy && !at.readEnabled && !at.writeEnabled);
            QCOMPARE(at.waitText, waitTexts[i]);
            // With the box unplugged during a write, the first message finds no "OUT" line and the
            // second finds one, that of the write.
            QCOMPARE(rig.exchangesLoggedAtMessage[i], i);
        }
        // After a failed read the window falls back to an empty name. In "write unanswered" the
        // same kind comes from the tag, which still holds "N:OLD".
        QCOMPARE(rig.kind(), TagKind::Name);
        QCOMPARE(rig.style(), EditType::Normal);
        QCOMPARE(rig.text(), shown);
        QCOMPARE(rig.host.busyChanges, (QList<bool>{true, false}));
        rig.verifyIdle();
    }

    void theLimitIsShownAsTyped_data()
    {
        QTest::addColumn<QByteArray>("tag");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("over");
        QTest::newRow("empty name") << QByteArray("N:") << QString() << "0/28" << false;
        QTest::newRow("name typed") << QByteArray("N:") << "Anna"
                                    << "4/28" << false;
        // 0x123456 is 1193046, shown as "01193046": eight characters against the limit of eight
        // that a base station has.
        QTest::newRow("base station")
            << BasePayload(0x12, 0x34, 0x56) << QString() << "8/8" << false;
        // A tag without prefix, read whole: longer than a new text may be.
        QTest::newRow("read too long")
            << QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123") << QString() << "30/28" << true;
    }

    void theLimitIsShownAsTyped()
    {
        QFETCH(QByteArray, tag);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(bool, over);
        WindowRig rig(tag);
        // Reading first lets the tag set the kind and the text, and with them the limit that the
        // label shows.
        rig.click(rig.form->readTagButton);
        if (!typed.isEmpty()) {
            // Moves the cursor to the end without selecting, so that the keys are added to the
            // text that was read and do not replace it.
            rig.form->tagDataEdit->end(false);
            rig.type(typed);
        }
        QCOMPARE(rig.form->tagLimitLabel->text(), shown);
        // The style sheet names a colour just for a text over the limit, so its presence stands
        // for the warning.
        QCOMPARE(rig.form->tagLimitLabel->styleSheet().contains(QLatin1String("color")), over);
    }

    void wearersAreOfferedForANameOnly()
    {
        WindowRig rig(Tag("N:"));
        // The first text is the name, the next two appear in brackets behind it in the popup, and
        // the last goes into the field. Where the last is empty, as for "Bernd Lang", the name is
        // used instead.
        rig.form->setWearers({{"Anna Berg", "W-1", "North", "Anna Berg"},
                              {"Ben Okafor", "W-2", "South", "B. OKAFOR"},
                              {"Bernd Lang", "W-3", "", ""}});
        QCompleter* completer = rig.form->wearerCompleter();
        QCOMPARE(rig.form->tagDataEdit->completer(), completer);
        // Found by any part of the name; the popup says who is who; the field gets the tag text.
        completer->setCompletionPrefix(QStringLiteral("be"));
        // "be" is found in Berg, Ben and Bernd, whatever the case of the letters.
        QCOMPARE(completer->completionCount(), 3);
        completer->setCompletionPrefix(QStringLiteral("oka"));
        QCOMPARE(completer->completionCount(), 1);
        // The index gives the line shown in the popup, while currentCompletion() gives what the
        // field would receive. The two differ on purpose for this wearer.
        QCOMPARE(completer->currentIndex().data().toString(),
                 QStringLiteral("Ben Okafor (W-2, South)"));
        QCOMPARE(completer->currentCompletion(), QStringLiteral("B. OKAFOR"));
        completer->setCompletionPrefix(QStringLiteral("lang"));
        QCOMPARE(completer->currentCompletion(), QStringLiteral("Bernd Lang"));
        // Typed into the field, the popup shows each wearer whole, however narrow the field.
        rig.form->setWearers({{"Maximilian Mueller-Luedenscheidt", "W-104", "Central", ""}});
        rig.form->tagDataEdit->setFocus();
        // Typed as key presses because a line edit opens its completer's popup in answer to typing
        // and not to setText().
        QTest::keyClicks(rig.form->tagDataEdit, QStringLiteral("maxi"));
        QAbstractItemView* popup = completer->popup();
        // Waits with the event loop running, since the popup need not be up as soon as the last
        // key is handled.
        QTRY_VERIFY(popup->isVisible());
        const QString shown = QStringLiteral("Maximilian Mueller-Luedenscheidt (W-104, Central)");
        QCOMPARE(popup->model()->index(0, 0).data().toString(), shown);
        QVERIFY2(popup->viewport()->width() > popup->fontMetrics().horizontalAdvance(shown),
                 qPrintable(QString::number(popup->viewport()->width())));
        // The popup is closed and the field emptied first, so that the clicks on the radio buttons
        // below meet no open popup.
        popup->hide();
        rig.form->tagDataEdit->clear();
        // A team or a base station is no wearer.
        rig.click(rig.form->teamChoice);
        QVERIFY(!rig.form->tagDataEdit->completer());
        rig.click(rig.form->baseStationChoice);
        QVERIFY(!rig.form->tagDataEdit->completer());
        rig.click(rig.form->nameChoice);
        // Compares pointers: going back to a name attaches the same completer again, with its
        // wearers, and not a new one.
        QCOMPARE(rig.form->tagDataEdit->completer(), completer);
    }

    void leavingTheFieldKeepsTheLimitAt28()
    {
        // A tag without prefix may fill all 30 bytes: shown whole, and not cut when the field
        // is left; a shorter text brings the limit back to 28.
        WindowRig rig(QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"));
        rig.click(rig.form->readTagButton);
        QCOMPARE(rig.text(), QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"));
        // Called directly in place of moving the focus away, so the test does not depend on window
        // activation.
        rig.form->tagDataExited();
        QCOMPARE(rig.text(), QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"));
        // With 30 characters in the field there is no room for another, so the key changes
        // nothing.
        rig.type(QStringLiteral("4"));
        QCOMPARE(rig.text().size(), 30);
        // Writing it back is refused: prefix and text no longer fit the tag.
        rig.click(rig.form->writeTagButton);
        QCOMPARE(rig.messageTexts(),
                 QStringList{"The text must not be longer than 28 characters."});
        // The one request is the read at the start. The refused write added none.
        QCOMPARE(rig.sim.requests().size(), 1);
        rig.form->tagDataEdit->setText(QStringLiteral("short"));
        rig.form->tagDataExited();
        QCOMPARE(rig.form->tagDataEdit->maxLength(), 28);
    }

    void dockedInTheMainWindowDisablesItsMenusWhileBusy()
    {
        // Declared before the main window, so the channel that the tag writer uses is still there
        // when the window and its tools are destroyed.
        SimRig sim;
        sim.state().tag = Tag("P:T12");
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("veklink.ini"));
        {
            // The inner block closes the file, which flushes it to disk before the main window
            // reads its settings.
            QFile f(ini);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[Settings]\nDebug=1\n");
        }
        MessageRecorder
            startMessages;  // "Interface Box not found!" from the main window's own link
        MainWindowOptions options(Folders::at(dir.path()));
        options.messages = startMessages.messages();
        options.iniPath = ini;
        options.backendFactory = [] { return std::make_unique<NoBox>(); };
        // The tag writer talks to the simulated box instead, logging where the window's own
        // channel does.
        options.tools.tagWriter = [&sim](ToolHost& host, Channel& channel,
                                         const VekSettings&) -> ToolWindow* {
            // Replaces the log function that SimRig installed, so from here on the lines go to the
            // main window's log and no longer to sim.log.
            sim.channel->setLog(channel.log());
            return new TagWriterWindow(&host, *sim.channel);
        };
        MainWindow main(options);
        main.show();
        main.tagWriterClicked();
        // The cast yields null if another kind of window was opened, hence the check before form
        // is used.
        auto* form = qobject_cast<TagWriterWindow*>(main.tagWriterTool());
        QVERIFY(form);
        QCOMPARE(form->parentWidget(), main.dockPanel);
        QVERIFY(form->isVisible());
        QVERIFY(form->readTagButton->isEnabled());

        QList<bool> menusAtWait;
        sim.onRead = [&] {
            // True when at least one of the three menus is enabled. A list without a true
            // therefore proves that all three were disabled at every read call.
            menusAtWait << (main.fileMenu->menuAction()->isEnabled()
                            || main.optionsMenu->menuAction()->isEnabled()
                            || main.helpMenu->menuAction()->isEnabled());
        };
        QTest::mouseClick(form->readTagButton, Qt::LeftButton);
        QVERIFY(!menusAtWait.isEmpty());
        QVERIFY(!menusAtWait.contains(true));
        QVERIFY(main.fileMenu->menuAction()->isEnabled());
        QVERIFY(main.optionsMenu->menuAction()->isEnabled());
        QVERIFY(main.helpMenu->menuAction()->isEnabled());
        QVERIFY(form->teamChoice->isChecked());
        QCOMPARE(form->tagDataEdit->text(), QStringLiteral("T12"));
        // The exchange log went to the log panel.
        const QStringList lines = main.logView->lines();
        // The line is built from the same request bytes that the box receives, so the check holds
        // the log to the request as sent.
        QVERIFY(lines.contains(QStringLiteral("OUT TRUE : ")
                               + BytesToHexText(BuildBoxRequest('R', {}))));
    }

    // The tag took only part of the write: the window shows what it holds and says so, as a
    // warning; the status bar follows every read and write, failed ones too.
    void otherContentAfterWriteIsWarned()
    {
        WindowRig rig(Tag("N:EVE!!"));
        // The tag keeps what lies behind the new text: "N:EVE" overwrites the first five bytes of
        // "N:EVE!!" and the "!!" stays. The read-back then differs from what was written.
        rig.sim.box().faults().tagKeepsTail = true;
        rig.type(QStringLiteral("EVE"));
        rig.click(rig.form->writeTagButton);
        QCOMPARE(
            rig.messageTexts(),
            QStringList{QStringLiteral("The tag holds Name \"EVE!!\" instead of Name \"EVE\".")});
        QCOMPARE(rig.kinds, QList<DialogKind>{DialogKind::Warning});
        QCOMPARE(rig.text(), QStringLiteral("EVE!!"));
        // A write reports one outcome for both of its requests. The read-back does not add a line
        // of its own.
        QCOMPARE(rig.host.outcomes,
                 QStringList{QStringLiteral("Write Tag: the tag holds other content")});
        rig.verifyIdle();

        rig.click(rig.form->readTagButton);
        // Set after a read that succeeded, so the list below holds one good outcome followed by
        // one failed one.
        rig.sim.box().faults().noAnswer = true;
        rig.click(rig.form->readTagButton);
        // mid(1) leaves out the outcome of the write, which was compared above.
        QCOMPARE(rig.host.outcomes.mid(1),
                 (QStringList{QStringLiteral("Read Tag: Name: EVE!!"),
                              QStringLiteral("Read Tag failed: Error reading TAG.")}));
        rig.verifyIdle();
    }

    // Closing the program during a read asks; Yes stops it without "Error reading TAG." and the
    // program closes. A write is waited for.
    void closingTheProgramDuringARead_data()
    {
        QTest::addColumn<bool>("write");
        QTest::addColumn<QString>("message");
        QTest::newRow("read") << false << "Read Tag is running. Stop it and close?";
        QTest::newRow("write") << true << "VekLink closes when Write Tag has finished.";
    }
    void closingTheProgramDuringARead()
    {
        QFETCH(bool, write);
        QFETCH(QString, message);
        SimRig sim;
        sim.state().tag = Tag("P:T12");
        QTemporaryDir dir;
        MessageRecorder messages;
        MainWindowOptions options(Folders::at(dir.path()));
        options.messages = messages.messages();
        options.iniPath = dir.filePath(QStringLiteral("veklink.ini"));
        options.backendFactory = [] { return std::make_unique<NoBox>(); };
        options.tools.tagWriter = [&sim](ToolHost& host, Channel&,
                                         const VekSettings&) -> ToolWindow* {
            return new TagWriterWindow(&host, *sim.channel);
        };
        MainWindow main(options);
        main.show();
        main.tagWriterClicked();
        auto* form = qobject_cast<TagWriterWindow*>(main.tagWriterTool());
        QVERIFY(form);
        // Drops what the main window reported while starting without a box, so the comparison
        // below sees just the message raised by closing.
        messages.clear();
        // onRead runs before every read call of an answer, and this flag limits the test to one
        // attempt at closing.
        bool asked = false;
        sim.onRead = [&] {
            if (asked)
                return;
            asked = true;
            // Queued before close(), because the message is raised and answered inside that call.
            messages.queueAnswer(DialogResult::Yes);
            // Runs in the middle of the request, from the channel's event pump, while the mouse
            // click further down has not yet returned.
            main.close();
        };
        // The window opens with the kind Name selected, so the text can be typed without a click.
        // An empty field would be refused before any request.
        if (write)
            QTest::keyClicks(form->tagDataEdit, QStringLiteral("NEW"));
        QTest::mouseClick(write ? form->writeTagButton : form->readTagButton, Qt::LeftButton);
        QVERIFY(asked);
        QCOMPARE(messages.texts(), QStringList{message});
        // Shutting down may finish in a later turn of the event loop, so the check is repeated for
        // a while instead of being made once.
        QTRY_VERIFY(main.isShutDown());
        // A write ran to its end, read-back included.
        QCOMPARE(sim.requests().size(), write ? 2 : 1);
    }

    // Saves pictures of the idle and the waiting window for looking at. It checks that files are
    // there, not what they show.
    void render()
    {
        // The environment variable chooses the folder. Without it the pictures go into a fixed
        // folder below the system's temporary directory.
        const QString path =
            qEnvironmentVariable("VEK_TAGWRITER_RENDER_DIR",
                                 QDir::temp().filePath(QStringLiteral("veklink-tagwriter-render")));
        QVERIFY(QDir().mkpath(path));
        WindowRig rig(Tag("N:MILLER ANNA"));
        rig.click(rig.form->readTagButton);
        QVERIFY(rig.form->grab().save(QDir(path).filePath(QStringLiteral("tagwriter-idle.png"))));
        // The wait panel as it stands while a request is under way.
        rig.sim.onRead = [&] {
            // Runs at each read call and overwrites the same file, so the picture of the last one
            // stays. It takes the place of WindowRig's own recording, which this test does not
            // use.
            rig.form->grab().save(QDir(path).filePath(QStringLiteral("tagwriter-wait.png")));
        };
        rig.click(rig.form->readTagButton);
        QVERIFY(QFile::exists(QDir(path).filePath(QStringLiteral("tagwriter-wait.png"))));
        qInfo("rendered to %s", qPrintable(path));
    }
};

// Supplies main() with the application object that widgets need. The moc output is included below
// it because the class with Q_OBJECT is defined in a .cpp file and not in a header.
QTEST_MAIN(TestTagWriterWindow)
#include "tst_tagwriterwindow.moc"

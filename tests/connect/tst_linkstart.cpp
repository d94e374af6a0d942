// Link start-up and shutdown, the choice of backend, and finding the box's serial port.
#include "connect/factory.h"
#include "connect/linkchoices.h"
#include "connect/startup.h"
#include "connect/sim_backend.h"
#include "link/channel.h"
#include "link/d2xx_backend.h"
#include "link/serial_backend.h"
#include "tests/support/script_backend.h"

#include <QtTest>

using namespace vek;
using namespace vek::test;

// Qt Test feeds each row filled in by a slot ending in _data to the slot of the same name without
// that ending. The class keeps no members, so no test depends on what another one left behind.
class TestLinkStart : public QObject {
    Q_OBJECT
private slots:
    void startUp_data();
    void startUp();
    void startUpWithoutBackend();
    void shutdownClosesThenUnloads();
    void createBackend_data();
    void createBackend();
    void openLinkOnOneChannel();
    void usbProductOfTty();
    void resolveLinkChoice_data();
    void resolveLinkChoice();
    void serialFailureText_data();
    void serialFailureText();
    void libraryMissingMessage();
    void rememberedChoice();
};

void TestLinkStart::startUp_data()
{
    QTest::addColumn<bool>("loadOk");
    QTest::addColumn<bool>("openOk");
    QTest::addColumn<bool>("boxReady");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("events");

    // The event text includes the description, so a start-up that asked for a different device
    // would fail the comparison too.
    const QString open = QStringLiteral("open:") + kBoxDescription;
    QTest::newRow("library and box")
        << true << true << true << QStringList{} << QStringList{"load", open};
    // openOk is true here, so the failure can come from the load alone. The event list ends at
    // "load": after a failed load no open may be tried.
    QTest::newRow("no library") << false << true << false
                                << QStringList{"Error loading FTD2XX.DLL!\rInstall FTDI's D2XX "
                                               "library or use --link serial."}
                                << QStringList{"load"};
    QTest::newRow("library, no box")
        << true << false << false << QStringList{"Interface Box not found!"}
        << QStringList{"load", open};
}

void TestLinkStart::startUp()
{
    QFETCH(bool, loadOk);
    QFETCH(bool, openOk);
    QFETCH(bool, boxReady);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, events);

    VirtualClock clock;
    QStringList seen;
    // The backend is handed pointers to the clock and the event list. Both are declared before the
    // channel that owns the backend, so they are destroyed after it.
    auto backend = std::make_unique<ScriptBackend>(&clock, &seen);
    backend->loadOk = loadOk;
    backend->openOk = openOk;
    Channel channel(std::move(backend), &clock);
    // Starts the flag at the opposite of the expected value. If true is expected it begins as
    // false, so a start-up that forgot to set it would fail in every row.
    channel.setBoxReady(!boxReady);

    const LinkStartResult result = LinkStartUp(channel);
    QCOMPARE(result.boxReady, boxReady);
    QCOMPARE(channel.boxReady(), boxReady);
    QCOMPARE(result.messages, messages);
    QCOMPARE(seen, events);
}

// A channel with no backend ends in the same message as a box that was not found, and neither
// start-up nor shutdown may crash on it.
void TestLinkStart::startUpWithoutBackend()
{
    Channel channel(nullptr);
    const LinkStartResult result = LinkStartUp(channel);
    QVERIFY(!result.boxReady);
    QCOMPARE(result.messages, QStringList{"Interface Box not found!"});
    LinkShutdown(channel);  // harmless
}

void TestLinkStart::shutdownClosesThenUnloads()
{
    VirtualClock clock;
    QStringList seen;
    Channel channel(std::make_unique<ScriptBackend>(&clock, &seen), &clock);
    QVERIFY(LinkStartUp(channel).boxReady);
    // Drops the start-up events so that the comparisons below see the shutdown calls alone.
    seen.clear();
    LinkShutdown(channel);
    // The order matters: the device has to be closed while the library that closes it is still
    // loaded.
    QCOMPARE(seen, (QStringList{"close", "unload"}));
    QVERIFY(!channel.isOpen());
    QVERIFY(!channel.openBox(2048, 2048, 9600, kBoxDescription));  // unloaded: no open tried
    // The list is unchanged, which shows that the channel refused the open itself and did not pass
    // it on to the backend.
    QCOMPARE(seen, (QStringList{"close", "unload"}));
    // Writing to a closed channel reports zero bytes written.
    QCOMPARE(channel.write("x"), 0);
}

// Every form a user may write, through the one table of drivers: the typed choice, its text as
// the settings file keeps it, and the backend it makes.
void TestLinkStart::createBackend_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("text");  // empty: refused
    QTest::addColumn<QString>("name");  // the backend's name

    QTest::newRow("D2XX") << "D2XX"
                          << "D2XX"
                          << "D2XX";
    QTest::newRow("d2xx") << "d2xx"
                          << "D2XX"
                          << "D2XX";
    QTest::newRow("Serial") << "Serial"
                            << "Serial"
                            << "Serial";
    // Blanks around the choice are dropped and the driver's word is brought to its one spelling,
    // whatever case was typed.
    QTest::newRow("SERIAL, blanks around") << " SERIAL "
                                           << "Serial"
                                           << "Serial";
    // Just the driver's word is respelled. What follows the colon is kept letter for letter,
    // because paths are case-sensitive on Linux: "serial:/dev/pts/7" becomes "Serial:/dev/pts/7".
    QTest::newRow("serial with a path") << "serial:/dev/pts/7"
                                        << "Serial:/dev/pts/7"
                                        << "Serial:/dev/pts/7";
    QTest::newRow("port name kept as given") << "Serial:ttyUSB0"
                                             << "Serial:ttyUSB0"
                                             << "Serial:ttyUSB0";
    QTest::newRow("Windows port") << "SERIAL:COM3"
                                  << "Serial:COM3"
                                  << "Serial:COM3";
    QTest::newRow("Simulator") << "Simulator"
                               << "Simulator"
                               << "Simulator";
    // The short form is accepted as input but not kept: the text written back is the full word.
    QTest::newRow("sim") << "sim"
                         << "Simulator"
                         << "Simulator";
    QTest::newRow("SIM") << "SIM"
                         << "Simulator"
                         << "Simulator";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
    QTest::newRow("blanks") << "  "
                            << ""
                            << "";
    // A colon announces a port, so an empty one is refused and not read as plain "Serial", which
    // is a valid choice of its own.
    QTest::newRow("serial without port") << "serial:"
                                         << ""
                                         << "";
    QTest::newRow("unknown") << "usb"
                             << ""
                             << "";
    // A port after a driver that takes none is an error; it is not silently ignored.
    QTest::newRow("d2xx with a port") << "d2xx:COM1"
                                      << ""
                                      << "";
    QTest::newRow("sim with a port") << "sim:1"
                                     << ""
                                     << "";
}

void TestLinkStart::createBackend()
{
    QFETCH(QString, choice);
    QFETCH(QString, text);
    QFETCH(QString, name);
    QString error;
    const std::optional<LinkChoice> parsed = ParseLinkChoice(choice, &error);
    // An empty text column marks a row that must be refused, and then there is no choice to look
    // at further.
    if (text.isEmpty()) {
        QVERIFY(!parsed);
        // For the rows "empty" and "blanks" the trimmed choice is an empty string, which every
        // string contains. There the next check is the one that tests the message.
        QVERIFY2(error.contains(choice.trimmed()), qPrintable(error));
        QVERIFY2(
            error.contains(QStringLiteral("Serial:PORT")) || error.contains(QStringLiteral("port")),
            qPrintable(error));
        return;
    }
    QVERIFY2(parsed, qPrintable(error));
    QCOMPARE(parsed->text(), text);
    QVERIFY(ParseLinkChoice(parsed->text()) == parsed);  // the kept text reads back the same
    const auto backend = CreateLinkBackend(*parsed);
    QVERIFY(backend);
    QCOMPARE(backend->name(), name);
}

// Both programs open their link through OpenLink; the window connects again on the same channel.
void TestLinkStart::openLinkOnOneChannel()
{
    VirtualClock clock;
    QStringList seen;
    // The channel begins without a backend and receives one from each OpenLink call.
    Channel channel(nullptr, &clock);

    auto first = std::make_unique<ScriptBackend>(&clock, &seen);
    // The backend handed in is the one that gets opened, so the platform's default choice can be
    // named here without its hardware being present.
    const LinkStartResult opened = OpenLink(channel, DefaultLinkChoice(), std::move(first));
    QVERIFY(opened.boxReady);
    QVERIFY(channel.boxReady());
    QVERIFY(channel.isOpen());

    // Again: the first backend is closed and unloaded before the second one opens.
    seen.clear();
    auto second = std::make_unique<ScriptBackend>(&clock, &seen);
    // The second open fails on purpose: a ready flag left over from the first connection would
    // then be noticed.
    second->openOk = false;
    const LinkStartResult again = OpenLink(channel, DefaultLinkChoice(), std::move(second));
    QVERIFY(!again.boxReady);
    QVERIFY(!channel.boxReady());
    // Both backends write into the same list, which makes the order between them visible. The
    // first two entries come from the old backend, the last two from the new one.
    QCOMPARE(seen,
             (QStringList{QStringLiteral("close"), QStringLiteral("unload"), QStringLiteral("load"),
                          QStringLiteral("open:") + QString::fromLatin1(kBoxDescription)}));

    // Shutting down after a failed open has to work as well and must leave the box not ready.
    LinkShutdown(channel);
    QVERIFY(!channel.boxReady());
}

// A sysfs tree as the kernel lays it out for two USB-serial adapters and a built-in port.
void TestLinkStart::usbProductOfTty()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path();
    // Builds one adapter. For "1-2" and "ttyUSB1" the port's folder is usb1/1-2/1-2:1.0/ttyUSB1
    // and the product file lies two levels higher, in usb1/1-2. The class entry reaches the port's
    // folder through its "device" link, so a lookup has to resolve that link before it can climb
    // to the product.
    auto makeDevice = [&](const QString& usbDevice, const QString& tty, const QByteArray& product) {
        const QString iface =
            root + "/devices/pci0000:00/usb1/" + usbDevice + "/" + usbDevice + ":1.0";
        QVERIFY(QDir().mkpath(iface + "/" + tty));
        if (!product.isNull()) {
            QFile f(root + "/devices/pci0000:00/usb1/" + usbDevice + "/product");
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(product);
        }
        QVERIFY(QDir().mkpath(root + "/class/tty/" + tty));
        QVERIFY(QFile::link(iface + "/" + tty, root + "/class/tty/" + tty + "/device"));
    };
    makeDevice("1-1", "ttyUSB0", "FT232R USB UART\n");
    makeDevice("1-2", "ttyUSB1", QByteArray(kBoxDescription) + "\n");
    // This text must not pass for the box's description: the last check below has this port in its
    // list and expects no match.
    makeDevice("1-3", "ttyUSB2", "vek(r) tx reader / id tag writer\n");
    // The built-in port gets a "device" link like the others, but no folder above it holds a
    // product file, so its answer must be empty.
    QVERIFY(QDir().mkpath(root + "/devices/platform/serial8250/tty/ttyS0"));
    QVERIFY(QDir().mkpath(root + "/class/tty/ttyS0"));
    QVERIFY(QFile::link(root + "/devices/platform/serial8250/tty/ttyS0",
                        root + "/class/tty/ttyS0/device"));

    // The product file ends in a newline, which must not be part of the answer. Left in, it would
    // spoil the comparison with the box's description.
    QCOMPARE(UsbProductOfTty(root, "ttyUSB0"), QString("FT232R USB UART"));
    QCOMPARE(UsbProductOfTty(root, "ttyUSB1"), QString(kBoxDescription));
    QCOMPARE(UsbProductOfTty(root, "ttyS0"), QString());
    // A port with no entry in the tree gives the same empty answer as one that is not on USB.
    QCOMPARE(UsbProductOfTty(root, "ttyUSB9"), QString());
    // The box stands last, so the search has to pass over a port without a product and two with
    // other products.
    const QStringList ports{"ttyS0", "ttyUSB0", "ttyUSB2", "ttyUSB1"};
    QCOMPARE(FindPortByUsbProduct(kBoxDescription, ports, root), QString("ttyUSB1"));
    QCOMPARE(FindPortByUsbProduct(kBoxDescription, {"ttyUSB0", "ttyUSB2"}, root), QString());
}

// Both programs: --link, else the settings file's Link key, else the pick of "Interface Box…",
// else the platform's default.
void TestLinkStart::resolveLinkChoice_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<QString>("expected");  // empty: refused
    QTest::addColumn<QString>("note");      // a word of the log note, or empty
    QTest::newRow("nothing named") << ""
                                   << ""
                                   << "" << DefaultLinkChoice().text() << "";
    QTest::newRow("remembered") << ""
                                << ""
                                << "Serial:/dev/ttyUSB1"
                                << "Serial:/dev/ttyUSB1"
                                << "";
    QTest::newRow("key over remembered") << ""
                                         << "D2XX"
                                         << "Serial:/dev/ttyUSB1"
                                         << "D2XX"
                                         << "";
    QTest::newRow("argument over all") << "sim"
                                       << "D2XX"
                                       << "Serial"
                                       << "Simulator"
                                       << "";
    // A key of nothing but blanks counts as not set, so the remembered pick is used.
    QTest::newRow("blank key") << ""
                               << "  "
                               << "Simulator"
                               << "Simulator"
                               << "";
    // A key that names no link is refused outright. It does not fall through to the remembered
    // pick, although that one is valid here.
    QTest::newRow("key naming no link") << ""
                                        << "usb3"
                                        << "Simulator"
                                        << ""
                                        << "";
    // A valid argument settles the choice, so the bad key is not held against it.
    QTest::newRow("argument over a bad key") << "sim"
                                             << "usb3"
                                             << ""
                                             << "Simulator"
                                             << "";
    // A bad remembered pick is treated more mildly than a bad key: the default is taken and a note
    // quotes the text that was passed over.
    QTest::newRow("remembered naming no link")
        << ""
        << ""
        << "carrier-pigeon" << DefaultLinkChoice().text() << "carrier-pigeon";
}

void TestLinkStart::resolveLinkChoice()
{
    QFETCH(QString, argument);
    QFETCH(QString, key);
    QFETCH(QString, remembered);
    QFETCH(QString, expected);
    QFETCH(QString, note);
    QString refused;
    QStringList notes;
    // An empty argument column stands for an option that was not given. It is passed as no choice
    // at all, because parsing the empty text would be a refusal.
    const std::optional<LinkChoice> choice =
        ResolveLinkChoice(argument.isEmpty() ? std::nullopt : ParseLinkChoice(argument), key,
                          QStringLiteral("/etc/veklink.ini"), remembered, &refused, &notes);
    if (expected.isEmpty()) {
        QVERIFY(!choice);
        // The refusal has to name both the settings file and the offending value, so the user
        // knows where to look.
        QVERIFY2(refused.contains(QStringLiteral("/etc/veklink.ini")) && refused.contains(key),
                 qPrintable(refused));
    } else {
        QVERIFY(choice);
        QCOMPARE(choice->text(), expected);
        QVERIFY(refused.isEmpty());
    }
    // Every string contains an empty note, so the first half proves nothing for rows without one.
    // The second half covers them: notes may exist exactly when the row expects one.
    QCOMPARE(notes.join(u' ').contains(note) && notes.isEmpty() == note.isEmpty(), true);
#ifdef Q_OS_LINUX
    QCOMPARE(DefaultLinkChoice().text(), QString("Serial"));
#else
    QCOMPARE(DefaultLinkChoice().text(), QString("D2XX"));
#endif
}

// The cause of a port that would not open, as far as the facts tell it. The permission case
// cannot be met for real when the tests run as root, so it is told here.
void TestLinkStart::serialFailureText_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("mayOpen");
    QTest::addColumn<QString>("group");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("expected");
    // The error codes travel through the table as plain int, and the test casts them back to
    // SerialOpenError before the call.
    const int notFound = int(SerialOpenError::NotFound);
    const int permission = int(SerialOpenError::PermissionRefused);
    const int other = int(SerialOpenError::Other);
    // The group stands twice in this text, and a single arg() call replaces both places marked %1.
    const QString refused =
        "You may not open the serial port /dev/ttyUSB0: it belongs to the group %1.\r"
        "Add your user to that group with\r    sudo usermod -aG %1 $USER\r"
        "then log out and in again.";
    const QString noGroup =
        "You may not open the serial port /dev/ttyUSB0: its mode is %1 (owner root, group %2), "
        "so no group may open it.\rInstall VekLink's udev rule (60-veklink.rules), which gives "
        "the box's port to the group dialout, and plug the box in again.";
    QTest::newRow("missing")
        << false << true << "" << 0660 << notFound
        << "The serial port /dev/ttyUSB0 does not exist. Is the interface box plugged in?";
    // The port was there when the facts were gathered but gone at the open. The error of the open
    // is the later news and decides the message.
    QTest::newRow("gone between look and open")
        << true << true << "dialout" << 0660 << notFound
        << "The serial port /dev/ttyUSB0 does not exist. Is the interface box plugged in?";
    QTest::newRow("permission, dialout")
        << true << false << "dialout" << 0660 << permission << refused.arg("dialout");
    QTest::newRow("permission, uucp")
        << true << false << "uucp" << 0660 << permission << refused.arg("uucp");
    // The advice follows the mode bits, not the group's name: 0660 lets the group read and write,
    // so joining it would help even if it is root.
    QTest::newRow("permission, group root may open")
        << true << false << "root" << 0660 << permission << refused.arg("root");
    QTest::newRow("permission, no group may open")
        << true << false << "root" << 0600 << permission << noGroup.arg("0600", "root");
    // The group needs both read and write. Of the group bits 0060, mode 0640 has just 0040, so
    // joining the group would not help and the other message is due.
    QTest::newRow("permission, group may only read")
        << true << false << "dialout" << 0640 << permission << noGroup.arg("0640", "dialout");
    // The facts say the user may open the port, yet the open was refused. That combination is
    // reported as a port held by another program.
    QTest::newRow("in use") << true << true << "dialout" << 0660 << permission
                            << "The serial port /dev/ttyUSB0 is in use by another program.";
    // An error with no explanation of its own passes on the system's text.
    QTest::newRow("other")
        << true << true << "dialout" << 0660 << other
        << "The serial port /dev/ttyUSB0 could not be opened: Input/output error";
}

void TestLinkStart::serialFailureText()
{
    QFETCH(bool, exists);
    QFETCH(bool, mayOpen);
    QFETCH(QString, group);
    QFETCH(int, mode);
    QFETCH(int, error);
    QFETCH(QString, expected);
    SerialPortFacts facts;
    facts.exists = exists;
    facts.mayOpen = mayOpen;
    facts.group = group;
    // The owner is the same in every row because the message about the mode spells it out as root.
    facts.owner = QStringLiteral("root");
    facts.mode = mode;
    QCOMPARE(
        SerialOpenFailureText("/dev/ttyUSB0", facts, SerialOpenError(error), "Input/output error"),
        expected);
}

void TestLinkStart::libraryMissingMessage()
{
    // Takes the part before the first carriage return, which is the first line of the message. The
    // advice on the following lines is left unchecked here.
    QCOMPARE(LibraryMissingMessage("libftd2xx.so").section(u'\r', 0, 0),
             QString("Error loading libftd2xx.so!"));
    QCOMPARE(LibraryMissingMessage("FTD2XX.DLL").section(u'\r', 0, 0),
             QString("Error loading FTD2XX.DLL!"));
    // The backend can tell its library's file name without having loaded the library.
    D2xxBackend d2xx;
#if defined(Q_OS_WIN)
    QCOMPARE(d2xx.libraryFileName(), QString("FTD2XX.DLL"));
#elif defined(Q_OS_LINUX)
    QCOMPARE(d2xx.libraryFileName(), QString("libftd2xx.so"));
#endif
}

// The pick of "Interface Box…" lives in the configuration root of the run's folders and is read
// back as the choice below --link and the Link key.
void TestLinkStart::rememberedChoice()
{
    QTemporaryDir dir;
    const Folders folders = Folders::at(dir.path());
    // With nothing remembered yet the answer is an empty string, which ranks below every other
    // source of a choice.
    QCOMPARE(RememberedLinkChoice(folders), QString());
    QVERIFY(RememberedLinkPath(folders).startsWith(folders.config + u'/'));
    QString error;
    // The blanks around the pick are there to be dropped: the text read back has none.
    QVERIFY2(RememberLinkChoice(folders, " Serial:/dev/ttyUSB1 ", &error), qPrintable(error));
    QCOMPARE(RememberedLinkChoice(folders), QString("Serial:/dev/ttyUSB1"));
    // The start-up of both programs takes it when neither --link nor the Link key names one.
    const QString ini = dir.filePath(QStringLiteral("veklink.ini"));
    // The second argument is false for a settings file at its default place, which may be missing
    // without complaint. With true, as further down, a missing file is an error.
    Startup start = ReadStartup(ini, false, std::nullopt, folders);
    QVERIFY(start.link);
    QCOMPARE(start.link->text(), QString("Serial:/dev/ttyUSB1"));
    QCOMPARE(start.iniPath, ini);
    QVERIFY(start.settingsError.isEmpty());  // the default file may be missing
    // The choice given as an argument wins over the remembered one, and it is still returned
    // although the settings file is reported as missing.
    start = ReadStartup(ini, true, LinkChoice{LinkKind::Simulator, QString()}, folders);
    QCOMPARE(start.link->text(), QString("Simulator"));
    QVERIFY(start.settingsError.contains(QStringLiteral("does not exist")));
    // The remembered file has to go first, because the next step puts a folder at the same path.
    QVERIFY(QFile::remove(RememberedLinkPath(folders)));

    // Something that is no small regular file is not waited for, and not taken.
    QVERIFY(QDir().mkpath(RememberedLinkPath(folders)));
    QString problem;
    QCOMPARE(RememberedLinkChoice(folders, &problem), QString());
    QVERIFY2(problem.contains(QStringLiteral("folder")), qPrintable(problem));
    // The problem with the remembered pick does not stop the start-up; it arrives there as a note.
    QVERIFY(!ReadStartup(ini, false, std::nullopt, folders).notes.isEmpty());
    QVERIFY(QDir().rmdir(RememberedLinkPath(folders)));

    // What can be picked: the search by description first, the simulator last.
    const QList<LinkOffer> offers = AvailableLinks();
    // Just the two ends of the list are fixed. Whatever lies between them must at least be a
    // choice that ParseLinkChoice accepts.
    QVERIFY(offers.size() >= 2);
    QCOMPARE(offers.first().choice, QString("Serial"));
    QCOMPARE(offers.last().choice, QString("Simulator"));
    for (const LinkOffer& offer : offers)
        QVERIFY2(ParseLinkChoice(offer.choice), qPrintable(offer.choice));
}

QTEST_GUILESS_MAIN(TestLinkStart)
#include "tst_linkstart.moc"

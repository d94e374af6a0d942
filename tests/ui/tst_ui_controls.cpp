// Behaviour of the controls the windows rely on: list selection signals, buttons, wait panel.
#include <QtTest>

#include <QApplication>

#include "ui/controls.h"

using namespace vek;

class TestControls : public QObject {
    Q_OBJECT
private slots:
    void listSelectionReportsLostAndGainedRow()
    {
        QWidget window;
        auto* list = new ListView(&window);
        list->setGeometry(0, 0, 300, 200);
        list->addColumn(QStringLiteral("Session"), 150);
        list->setColumnHeadersVisible(false);
        // The data is ten times the row number, so a mix-up of row and data shows in the checks.
        // Three rows also leave the lower part of the 200 pixel high list empty for the click
        // further down.
        for (int i = 0; i < 3; ++i)
            list->addItem(QStringLiteral("Session %1").arg(i), {}, i * 10);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QList<QPair<int, bool>> seen;
        connect(list, &ListView::itemSelected, this, [&](int row, bool on) {
            seen.append({row, on});
        });

        // Item views take the mouse on their viewport, and visualItemRect() is in viewport
        // coordinates as well.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->topLevelItem(1)).center());
        // Nothing was selected before, so only a gain is reported, without a loss for row -1.
        QCOMPARE(seen, (QList<QPair<int, bool>>{{1, true}}));
        QCOMPARE(list->selectedRow(), 1);
        QCOMPARE(list->itemData(1).toInt(), 10);

        seen.clear();
        list->setSelectedRow(2);
        // Selecting from code reports just like a click, and the loss of the old row comes before
        // the gain of the new one.
        QCOMPARE(seen, (QList<QPair<int, bool>>{{1, false}, {2, true}}));

        // A click into the empty part clears the selection.
        seen.clear();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(50, 190));
        QCOMPARE(seen, (QList<QPair<int, bool>>{{2, false}}));
        QCOMPARE(list->selectedRow(), -1);

        // Starts at -2 because -1 already stands for "no row".
        int doubleClicked = -2;
        connect(list, &ListView::rowDoubleClicked, this, [&](int row) { doubleClicked = row; });
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                           list->visualItemRect(list->topLevelItem(0)).center());
        QCOMPARE(doubleClicked, 0);
        QCOMPARE(list->caption(0), QStringLiteral("Session 0"));
    }

    void buttonAcceleratorAndPicture()
    {
        QWidget window;
        auto* button = new Button(QStringLiteral("&Read Tag"), &window);
        button->setGeometry(10, 10, 120, 25);
        QPixmap photo(250, 250);
        photo.fill(Qt::darkBlue);
        auto* picture = new Button(&window);
        picture->setPicture(photo);
        picture->setGeometry(10, 50, 255, 255);
        window.resize(300, 320);
        window.show();
        QApplication::setActiveWindow(&window);
        // The shortcut that the & in the caption sets up, Alt+R, works only in an active window.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        int clicks = 0, pictureClicks = 0;
        connect(button, &QAbstractButton::clicked, this, [&] { ++clicks; });
        connect(picture, &QAbstractButton::clicked, this, [&] { ++pictureClicks; });
        QTest::keyClick(&window, Qt::Key_R, Qt::AltModifier);
        QCOMPARE(clicks, 1);
        QTest::mouseClick(picture, Qt::LeftButton);
        QCOMPARE(pictureClicks, 1);
        // The picture fills the button without a caption drawn over it.
        const QImage img = picture->grab().toImage();
        QCOMPARE(QColor(img.pixel(128, 128)), QColor(Qt::darkBlue));
        // A disabled button ignores the click, so the count stays at 1.
        picture->setEnabled(false);
        QTest::mouseClick(picture, Qt::LeftButton);
        QCOMPARE(pictureClicks, 1);
    }

    void waitPanel()
    {
        QWidget window;
        window.resize(620, 409);
        auto* wait = new WaitPanel(&window);
        wait->centerInParent(QSize(300, 120));
        // The panel is larger than asked for by the shadow, 6 to the right and 8 down: 300 + 6 and
        // 120 + 8.
        QCOMPARE(wait->size(), QSize(306, 128));
        // The position is worked out from the size without the shadow: (620 - 300) / 2 = 160 and
        // (409 - 120) / 2 = 144, rounded down.
        QCOMPARE(wait->pos(), QPoint(160, 144));
        window.show();
        QVERIFY(!wait->isVisible());  // hidden until asked
        // This widget is created later and covers the same area, so it lies on top. childAt()
        // returns the topmost widget, so the check below holds only if showing the panel also
        // raises it.
        auto* other = new QWidget(&window);
        other->setGeometry(wait->geometry());
        other->show();
        ShowWait(wait, QStringLiteral("Reading Data..."), true);
        QVERIFY(wait->isVisible());
        QCOMPARE(wait->label()->text(), QStringLiteral("Reading Data..."));
        QVERIFY(wait->label()->font().bold());
        QCOMPARE(window.childAt(wait->geometry().center()),
                 static_cast<QWidget*>(wait->animation()));
        QVERIFY(wait->animation()->isActive());
        ShowWait(wait, QStringLiteral("Reading Data..."), false);
        QVERIFY(!wait->isVisible());
        QVERIFY(!wait->animation()->isActive());
        // Hiding also sets the animation back to its first frame, so the next wait starts from the
        // beginning.
        QCOMPARE(wait->animation()->frame(), 0);
    }
};

QTEST_MAIN(TestControls)
#include "tst_ui_controls.moc"

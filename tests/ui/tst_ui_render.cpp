// Renders the dialog of each kind and every control family to PNG files for looking at them.
#include <QtTest>

#include <QApplication>
#include <QDir>

#include "ui/labellededit.h"
#include "ui/colors.h"
#include "ui/controls.h"
#include "ui/msgdialog.h"

using namespace vek;

// The pictures are meant for the eye: the tests mostly check that they could be made and saved,
// and a few checks on pixels and positions cover what can be measured.
class TestRender : public QObject {
    Q_OBJECT
private:
    // Set in initTestCase(), before the first picture is saved.
    QDir dir_;
    // Not a slot, so the test runner does not take it for a test. A failed check returns only from
    // here: the test counts as failed, but the caller goes on to its next picture.
    void save(QWidget* w, const QString& name)
    {
        const QImage image = w->grab().toImage();
        QVERIFY(!image.isNull());
        QVERIFY(image.save(dir_.filePath(name + QStringLiteral(".png"))));
    }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // The environment variable picks the folder; otherwise it is a fixed one below the temp
        // directory. A folder that already exists is fine, and pictures of the same name are
        // overwritten.
        const QString path = qEnvironmentVariable(
            "VEK_UI_RENDER_DIR", QDir::temp().filePath(QStringLiteral("veklink-ui-render")));
        QVERIFY(QDir().mkpath(path));
        dir_ = QDir(path);
        qInfo("rendering to %s", qPrintable(path));
    }

    void dialogs()
    {
        // Kind and buttons are plain numbers so that values without a named constant can be tried
        // too: kind 9 with no buttons set, and 0x3FF with all ten low bits set. The long text is
        // 25 characters repeated 40 times, 1000 in all, to show how the dialog copes with length.
        struct Case {
            const char* name;
            QString text;
            int kind;
            int buttons;
        } cases[] = {
            {"dialog-warning", "Invalid date format.", 0, 4},
            {"dialog-error", "Communication Error.", 1, 4},
            {"dialog-information", "No data to write.", 2, 4},
            {"dialog-confirmation", "Load new Data?", 3, 3},
            {"dialog-yesno-info", "Load new Data?", 2, 3},
            {"dialog-other-kind", "Kind 9 & no icon\rsecond line", 9, 0},
            {"dialog-all-buttons", "Every button", 2, 0x3FF},
            {"dialog-long", QString("Interface Box not found! ").repeated(40), 1, 4},
        };
        for (const Case& c : cases) {
            MessageDialog dlg(c.text, DialogKind(c.kind), DialogButtons::fromInt(c.buttons));
            // Shown with show() and not run as a modal dialog, so the loop continues and can take
            // the picture. The dialog goes away at the end of each pass.
            dlg.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dlg));
            save(&dlg, QString::fromLatin1(c.name));
        }
    }

    void edits()
    {
        QWidget w;
        // The white set in the palette below is painted only with this switched on.
        w.setAutoFillBackground(true);
        QPalette pal = w.palette();
        pal.setColor(QPalette::Window, Qt::white);
        w.setPalette(pal);
        w.resize(460, 230);
        // Builds one row of the left column. The fields are 19 high and placed 25 apart, and w
        // owns them.
        auto make = [&](const QString& caption, EditType type, int y, const QString& text) {
            auto* e = new LabelledEdit(&w);
            e->captionLabel()->setLabelWidth(110);
            e->setLabelCaption(caption);
            e->setEditType(type);
            e->setGeometry(130, y, 121, 19);
            e->setText(text);
            return e;
        };
        // Kept in a variable because this field gets the focus later, so that the picture shows
        // one field in its focus colour.
        LabelledEdit* focused =
            make(QStringLiteral("Date"), EditType::Date, 10, QStringLiteral("15.03.2024"));
        make(QStringLiteral("Time"), EditType::Time, 35, QStringLiteral("23:45:00"));
        LabelledEdit* temp =
            make(QStringLiteral("Temperature"), EditType::Numeric, 60, QStringLiteral("160"));
        temp->setKeyMask(QStringLiteral("999"));
        LabelledEdit* disabled =
            make(QStringLiteral("Instr. ID"), EditType::Normal, 85, QStringLiteral("12345"));
        disabled->setEnabled(false);
        LabelledEdit* pwd =
            make(QStringLiteral("Password"), EditType::Normal, 110, QStringLiteral("SECRET"));
        pwd->setPasswordChar(u'#');
        auto* above = new LabelledEdit(&w);
        above->setLabelPosition(LabelPosition::Above);
        above->setLabelCaption(QStringLiteral("Label above"));
        // Starting at y 40 leaves room above for the label, which is as high as the field: 40 - 19
        // = 21.
        above->setGeometry(300, 40, 140, 19);
        auto* below = new LabelledEdit(&w);
        below->setLabelPosition(LabelPosition::Below);
        below->setLabelSpacing(2);
        below->setLabelCaption(QStringLiteral("Label below"));
        below->setGeometry(300, 90, 140, 19);
        auto* right = new LabelledEdit(&w);
        right->setLabelPosition(LabelPosition::Right);
        right->setLabelSpacing(4);
        right->setLabelCaption(QStringLiteral("Right"));
        // With the spacing of 4 the label begins at 130 + 121 + 4 = 255.
        right->setGeometry(130, 150, 121, 19);
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // The focus is set only once the window is active, and the pending events are handled
        // before the picture is taken.
        focused->setFocus();
        QApplication::processEvents();
        save(&w, QStringLiteral("edits"));

        // The calendar is a window of its own and does not appear in the picture of w, so it is
        // saved separately and then closed with Escape.
        QTest::keyClick(focused, Qt::Key_F4);
        QVERIFY(focused->dropDownWidget());
        save(focused->dropDownWidget(), QStringLiteral("edit-calendar"));
        QTest::keyClick(focused->dropDownWidget(), Qt::Key_Escape);
    }

    void controls()
    {
        QWidget w;
        w.setAutoFillBackground(true);
        QPalette pal = w.palette();
        pal.setColor(QPalette::Window, Qt::white);
        w.setPalette(pal);
        w.resize(820, 560);

        auto* bar = new ToolBar(&w);
        bar->setGeometry(0, 0, 820, 34);
        // The actions have the bar as their parent, which deletes them.
        bar->addButton(
            new QAction(DrawToolImage(ToolImage::Close), QStringLiteral("Close window"), bar));
        bar->addSeparatorItem();
        bar->addButton(new QAction(DrawToolImage(ToolImage::Print), QStringLiteral("Print"), bar));
        bar->addButton(new QAction(DrawToolImage(ToolImage::Open), QStringLiteral("Open"), bar));
        bar->addButton(new QAction(DrawToolImage(ToolImage::Info), QStringLiteral("Info"), bar));

        auto* group = new GroupBox(QStringLiteral("Cylinder Type"), &w);
        group->setGeometry(10, 45, 200, 110);
        // Radio buttons with the same parent exclude each other, so one checked, one unchecked and
        // one disabled button appear together.
        auto* r1 = new RadioButton(QStringLiteral("4500 PSI"), group);
        r1->setGeometry(10, 25, 150, 20);
        r1->setChecked(true);
        (new RadioButton(QStringLiteral("3000 PSI"), group))->setGeometry(10, 50, 150, 20);
        auto* r3 = new RadioButton(QStringLiteral("2216 PSI"), group);
        r3->setGeometry(10, 75, 150, 20);
        r3->setEnabled(false);

        auto* alarm = new GroupBox(QStringLiteral("Temperature Alarm"), &w);
        alarm->setGeometry(220, 45, 220, 110);
        auto* c1 = new CheckBox(QStringLiteral("Temperature Alarm"), alarm);
        c1->setGeometry(10, 25, 180, 20);
        c1->setChecked(true);
        (new CheckBox(QStringLiteral("Use PC Date and Time"), alarm))->setGeometry(10, 50, 180, 20);
        // The field sits inside the group box, and so does its label, which always shares the
        // field's parent.
        auto* temp = new LabelledEdit(alarm);
        temp->setLabelCaption(QStringLiteral("Temperature"));
        temp->captionLabel()->setLabelWidth(90);
        temp->setGeometry(105, 80, 60, 19);
        temp->setText(QStringLiteral("160"));

        auto* functions = new GroupBox(QStringLiteral("Functions"), &w);
        functions->setGeometry(450, 45, 170, 200);
        const QStringList captions{"Read Settings", "Write Settings", "Show Data Memory"};
        // One button for each look: the first is the default button, the second disabled, the
        // third plain. They sit at y 25, 57 and 89, so the last ends at 114, above the line at
        // 125.
        for (int i = 0; i < captions.size(); ++i) {
            auto* b = new Button(captions[i], functions);
            b->setGeometry(10, 25 + i * 32, 150, 25);
            if (i == 1)
                b->setEnabled(false);
            if (i == 0)
                b->setDefault(true);
        }
        auto* line = new BevelLine(Qt::Horizontal, functions);
        line->setGeometry(10, 125, 150, 4);
        QPixmap photo(120, 120);
        photo.fill(QColor(90, 120, 160));
        auto* picture = new Button(functions);
        picture->setPicture(photo);
        // In the coordinates of the group, 630 - 450 = 180, which lies beyond its width of 170.
        // This place is only temporary, as the button moves to the window next.
        picture->setGeometry(630 - 450, 25, 130, 130);
        picture->setParent(&w);
        // Changing the parent puts a widget at 0, 0 of the new one, so the geometry is set again,
        // now in window coordinates.
        picture->setGeometry(630, 50, 130, 130);

        auto* panel = new Panel(&w);
        panel->setBevel(Bevel::Raised);
        panel->setCaption(QStringLiteral("Panel raised"));
        panel->setGeometry(630, 190, 170, 50);

        auto* pages = new PageControl(&w);
        pages->setGeometry(10, 260, 430, 290);
        // Created without a parent; adding it as a page places it inside the page control, which
        // the mapTo() call at the end relies on.
        auto* list = new ListView;
        list->addColumn(QStringLiteral("Date"), 100);
        list->addColumn(QStringLiteral("incident"), 200);
        list->addColumn(QString(), 100);
        list->setBackgroundColor(Colors().fieldNormal);
        list->setBorderVisible(false);
        // The first text goes to the date column and the list fills the columns after it; the
        // third stays empty. The leading 0 in the pattern suits days up to 9, here 01 to 06.
        for (int i = 0; i < 6; ++i)
            list->addItem(QStringLiteral("0%1.03.2024").arg(i + 1),
                          {QStringLiteral("Session %1").arg(i), "5 min"});
        list->setSelectedRow(2);
        pages->addPage(list, QStringLiteral("Diagram"));
        auto* memo = new Memo;
        memo->appendLine(QStringLiteral("USB IN --> $10$02$01"));
        pages->addPage(memo, QStringLiteral("Debug"));

        auto* host = new Panel(&w);
        host->setColor(Qt::white);
        host->setBevel(Bevel::Frame);
        host->setGeometry(450, 260, 360, 290);
        auto* wait = new WaitPanel(host);
        wait->centerInParent(QSize(300, 120));
        wait->showWait(QStringLiteral("Reading Data..."), true);
        wait->animation()->setFrame(12);
        // The animation is stopped before the final frame is set, so it cannot run on and the
        // picture is the same each time.
        wait->animation()->setActive(false);
        wait->animation()->setFrame(14);

        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        save(&w, QStringLiteral("controls"));
        // The shadow lies 6 right and 8 down behind the panel.
        const QImage img = wait->grab().toImage();
        // Two pixels in from the bottom right corner lies in the shadow. The next check takes the
        // same column at y 2, above the point 8 pixels down where the shadow starts.
        QCOMPARE(QColor(img.pixel(img.width() - 2, img.height() - 2)), Colors().buttonShadow);
        QVERIFY(QColor(img.pixel(img.width() - 2, 2)) != Colors().buttonShadow);
        QCOMPARE(wait->text(), QStringLiteral("Reading Data..."));
        wait->showWait(QStringLiteral("Reading Data..."), false);
        QVERIFY(!wait->isVisible());
        QVERIFY(!wait->animation()->isActive());

        // Comes after the picture of all controls, which is meant to show the tabs.
        pages->setTabsVisible(false);
        QCOMPARE(pages->currentWidget()->mapTo(pages, QPoint(0, 0)).y(),
                 0);  // no room left for tabs
        save(pages, QStringLiteral("pages-without-tabs"));
    }
};

QTEST_MAIN(TestRender)
#include "tst_ui_render.moc"

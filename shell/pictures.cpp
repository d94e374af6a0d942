#include "shell/pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTransform>

namespace vek {

namespace {

// Everything is drawn on a 250-unit square and scaled, so each picture keeps its proportions.
QPixmap Canvas(int size, QPainter& p)
{
    QPixmap pm(size, size);
    pm.fill(Qt::white);
    p.begin(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 250.0, size / 250.0);
    return pm;
}

}  // namespace

QPixmap ModulePicture(int size)
{
    QPainter p;
    QPixmap pm = Canvas(size, p);

    // Hose leading from the cylinder valve into the module.
    QPainterPath hose;
    hose.moveTo(125, 236);
    hose.cubicTo(125, 222, 150, 218, 150, 200);
    p.setPen(QPen(QColor(40, 40, 40), 14, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(hose);

    // Rugged housing with a rubber bumper.
    QLinearGradient body(40, 20, 210, 210);
    body.setColorAt(0, QColor(255, 214, 64));
    body.setColorAt(1, QColor(214, 150, 0));
    p.setPen(QPen(QColor(50, 50, 50), 6));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(45, 18, 160, 190), 28, 28);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 60, 60));
    p.drawRoundedRect(QRectF(60, 185, 130, 22), 8, 8);

    // Display with pressure and temperature.
    p.setBrush(QColor(30, 40, 35));
    p.drawRoundedRect(QRectF(65, 40, 120, 72), 8, 8);
    p.setBrush(QColor(170, 215, 150));
    p.drawRoundedRect(QRectF(71, 46, 108, 60), 4, 4);
    p.setPen(QColor(25, 45, 25));
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    f.setPixelSize(30);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(71, 44, 108, 40), Qt::AlignCenter, QStringLiteral("4500"));
    f.setPixelSize(14);
    p.setFont(f);
    p.drawText(QRectF(71, 80, 108, 22), Qt::AlignCenter, QStringLiteral("PSI  72\u00B0F"));

    // Alarm lamps and the two push buttons.
    auto lamp = [&p](QPointF c, QColor color) {
        QRadialGradient g(c - QPointF(3, 3), 11);
        g.setColorAt(0, Qt::white);
        g.setColorAt(0.35, color);
        g.setColorAt(1, color.darker(170));
        p.setPen(QPen(QColor(50, 50, 50), 2));
        p.setBrush(g);
        p.drawEllipse(c, 10, 10);
    };
    lamp(QPointF(90, 132), QColor(220, 30, 30));
    lamp(QPointF(160, 132), QColor(40, 190, 60));
    p.setPen(QPen(QColor(40, 40, 40), 3));
    p.setBrush(QColor(80, 80, 80));
    p.drawEllipse(QPointF(100, 165), 13, 13);
    p.drawEllipse(QPointF(150, 165), 13, 13);
    p.end();
    return pm;
}

QPixmap IdTagPicture(int size)
{
    QPainter p;
    QPixmap pm = Canvas(size, p);

    // Split key ring.
    p.setPen(QPen(QColor(120, 120, 130), 9));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(80, 70), 48, 48);
    p.setPen(QPen(QColor(200, 200, 210), 3));
    p.drawEllipse(QPointF(80, 70), 48, 48);

    // Tag body, tilted, hanging from the ring.
    p.save();
    p.translate(150, 150);
    p.rotate(-28);
    QLinearGradient body(-55, -80, 55, 80);
    body.setColorAt(0, QColor(230, 50, 40));
    body.setColorAt(1, QColor(150, 20, 20));
    QPainterPath tag;
    tag.addRoundedRect(QRectF(-50, -85, 100, 165), 30, 30);
    QPainterPath hole;
    hole.addEllipse(QPointF(0, -60), 12, 12);
    p.setPen(QPen(QColor(70, 10, 10), 4));
    p.setBrush(body);
    p.drawPath(tag.subtracted(hole));

    // Antenna coil and chip of the transponder inside.
    p.setPen(QPen(QColor(255, 200, 120), 3));
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 3; ++i)
        p.drawRoundedRect(QRectF(-32 + 6 * i, -30 + 6 * i, 64 - 12 * i, 90 - 12 * i), 14, 14);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 40, 40));
    p.drawRect(QRectF(-10, 5, 20, 20));
    p.setPen(QColor(255, 255, 255));
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(15);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(-50, 50, 100, 24), Qt::AlignCenter, QStringLiteral("ID"));
    p.restore();

    // The ring runs through the hole: in front of the tag between the hole and its top edge.
    QTransform tagToPicture;
    tagToPicture.translate(150, 150);
    tagToPicture.rotate(-28);
    QPainterPath front;
    front.addRect(QRectF(-16, -90, 32, 30));
    p.save();
    p.setClipPath(tagToPicture.map(front));
    p.setPen(QPen(QColor(120, 120, 130), 9));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(80, 70), 48, 48);
    p.setPen(QPen(QColor(200, 200, 210), 3));
    p.drawEllipse(QPointF(80, 70), 48, 48);
    p.restore();
    p.end();
    return pm;
}

}  // namespace vek

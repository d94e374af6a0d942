#include "ui/fitform.h"

#include "core/textroutines.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace vek {

int ScreenDpi(const QWidget* widget)
{
    const QScreen* screen = widget ? widget->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 96;
    // Logical density: with high-DPI scaling Qt already maps device pixels, so a 150 % screen
    // reports 96 here and nothing is scaled twice.
    const int dpi = int(std::lround(screen->logicalDotsPerInch()));
    return dpi > 0 ? dpi : 96;
}

void CenterOnScreen(QWidget* form)
{
    if (!form)
        return;
    const QScreen* screen = form->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize outer = form->frameGeometry().size();
    form->move(area.x() + (area.width() - outer.width()) / 2,
               area.y() + (area.height() - outer.height()) / 2);
}

int TitleWidth(const QString& title)
{
    // Caption bars draw the title in bold, mostly a little larger than the text of a window;
    // icon, minimise, maximise and close buttons take about 150 pixels beside it.
    QFont font = QApplication::font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() > 0 ? font.pointSizeF() * 1.1 : 11);
    return QFontMetrics(font).horizontalAdvance(title) + 150;
}

void WidenToTitle(QWidget* window)
{
    if (!window)
        return;
    const int width = TitleWidth(window->windowTitle());
    if (window->minimumWidth() < width)
        window->setMinimumWidth(width);
    if (window->width() < width)
        window->resize(width, window->height());
}

void FitToScreen(QWidget* form)
{
    if (form)
        FitToScreen(form, ScreenDpi(form));
}

void FitToScreen(QWidget* form, int dpi)
{
    if (!form)
        return;
    const Qt::WindowFlags flags = form->windowFlags();
    const bool frameless = flags.testFlag(Qt::FramelessWindowHint);
    const bool customized = flags.testFlag(Qt::CustomizeWindowHint);
    const bool noBorderIcons = customized && !flags.testFlag(Qt::WindowSystemMenuHint)
                               && !flags.testFlag(Qt::WindowCloseButtonHint);

    // Qt sizes are client sizes: the real frame is added by the window system, so the frame
    // that the arithmetic adds back is 0 and the result is the client area.
    FormMetrics m;
    m.width = m.clientWidth = form->width();
    m.height = m.clientHeight = form->height();
    m.sizeableOrDialog = !frameless;
    m.hasCaptionBar = !frameless && !(noBorderIcons && form->windowTitle().isEmpty());
    auto limit = [](int v) { return v >= QWIDGETSIZE_MAX ? 0 : v; };
    m.minWidth = limit(form->minimumWidth());
    m.minHeight = limit(form->minimumHeight());
    m.maxWidth = limit(form->maximumWidth());
    m.maxHeight = limit(form->maximumHeight());

    const FormMetrics out = FitFormMetrics(m, dpi);
    // Limits first, so that the new size is not clamped by the designed ones.
    form->setMinimumSize(out.minWidth, out.minHeight);
    form->setMaximumSize(out.maxWidth ? out.maxWidth : QWIDGETSIZE_MAX,
                         out.maxHeight ? out.maxHeight : QWIDGETSIZE_MAX);
    form->resize(out.width, out.height);
}

}  // namespace vek

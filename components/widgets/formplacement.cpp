#include "widgets/formplacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <qpa/qplatformscreen.h>
#include <qpa/qplatformwindow.h>

namespace {

// Device pixels are the platform's own coordinates: QPlatformScreen and QPlatformWindow give
// them exactly, where the public geometry is rounded to whole device-independent pixels (at
// 200 % an odd device position cannot be reached through it).
QScreen *screenHolding(QPoint devicePoint)
{
    for (QScreen *screen : QGuiApplication::screens())
        if (screen->handle() && screen->handle()->geometry().contains(devicePoint))
            return screen;
    return QGuiApplication::primaryScreen();
}

// The least move that brings `frame` into `area`; its top-left corner where it is larger.
QPoint fitted(QRect frame, QRect area)
{
    QPoint at = frame.topLeft();
    if (frame.right() > area.right())
        at.rx() -= frame.right() - area.right();
    if (frame.bottom() > area.bottom())
        at.ry() -= frame.bottom() - area.bottom();
    at.setX(std::max(at.x(), area.left()));
    at.setY(std::max(at.y(), area.top()));
    return at;
}

// The scale between the screen's device pixels and Qt's device-independent ones: both share
// the screen's top-left corner.
qreal scaleOf(const QScreen *screen)
{
    const QRect logical = screen->geometry();
    return logical.width() > 0 ? qreal(screen->handle()->geometry().width()) / logical.width() : 1.0;
}

QPoint toLogical(QPoint device, const QScreen *screen)
{
    const QPoint origin = screen->handle()->geometry().topLeft();
    const QPointF offset = QPointF(device - origin) / scaleOf(screen);
    return screen->geometry().topLeft() + offset.toPoint();
}

// Does the placing once, when the form is first shown.
class FormPlacer : public QObject
{
public:
    FormPlacer(QWidget *form, QPoint devicePosition)
        : QObject(form)
        , m_form(form)
        , m_position(devicePosition)
    {
        form->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_form || event->type() != QEvent::Show)
            return false;
        m_form->removeEventFilter(this);
        QScreen *screen = screenHolding(m_position);
        if (!screen || !screen->handle())
            return false;
        // As near as Qt's positions reach, so that the window appears in its place...
        const QSize size = m_form->frameGeometry().size() * scaleOf(screen);
        const QPoint at = fitted(QRect(m_position, size), screen->handle()->availableGeometry());
        m_form->move(toLogical(at, screen));
        // ...then to the device pixel, once the window is on the screen (showing it puts the
        // window back at its rounded place).
        if (QWindow *window = m_form->windowHandle())
            connect(window, &QWindow::visibleChanged, this, [this, window, screen](bool visible) {
                if (visible)
                    placeExactly(window, screen);
            });
        return false;
    }

private:
    void placeExactly(QWindow *window, QScreen *screen)
    {
        disconnect(window, nullptr, this, nullptr);
        QPlatformWindow *platform = window->handle();
        if (!platform)
            return;
        const QMargins frame = platform->frameMargins();
        const QRect client = platform->geometry();
        const QRect outer = client.marginsAdded(frame);
        const QPoint at = fitted(QRect(m_position, outer.size()), screen->handle()->availableGeometry());
        platform->setGeometry(QRect(at + QPoint(frame.left(), frame.top()), client.size()));
        deleteLater();
    }

    QWidget *m_form;
    QPoint m_position;
};

} // namespace

void placeForm(QWidget *form, QPoint devicePosition)
{
    if (!form)
        return;
    if (QScreen *screen = screenHolding(devicePosition); screen && screen->handle())
        form->move(toLogical(devicePosition, screen));
    else
        form->move(devicePosition);
    new FormPlacer(form, devicePosition);
}

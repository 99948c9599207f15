#include "widgets/accessibleform.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace {

QAccessibleInterface *formInterface(const QString &className, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    // Only the form's own class: its QWidget base and every other widget keep Qt's interfaces.
    if (!widget || !widget->isWindow() || className != QLatin1String(object->metaObject()->className())
        || object->metaObject()->superClass() != &QWidget::staticMetaObject)
        return nullptr;
    return new QAccessibleWidget(widget, QAccessible::Window);
}

} // namespace

void registerAccessibleForms()
{
    static const bool registered = [] {
        QAccessible::installFactory(formInterface);
        return true;
    }();
    Q_UNUSED(registered);
}

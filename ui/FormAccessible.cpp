/*
 * Hooks a factory into Qt's accessibility lookup that answers for TForm1 widgets and returns null
 * for everything else.
 */
#include "FormAccessible.h"

#include "Unit1.h"

#include <QAccessibleWidget>

namespace {

QAccessibleInterface* createForForm(const QString& className, QObject* object)
{
    if (className == QLatin1String(TForm1::staticMetaObject.className()) && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    // Null lets Qt go on to other factories and base class names.
    return nullptr;
}

} // namespace

void FormAccessible::registerFactory()
{
    static const bool registered = [] {
        QAccessible::installFactory(createForForm);
        return true;
    }();
    (void)registered;
}

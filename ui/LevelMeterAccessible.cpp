/*
 * Answers accessibility queries about a level meter. A factory given to Qt builds the object for a
 * meter widget, which then reports by two routes, text and the value interface. Both take the
 * level from valueNow at the moment of the query, so nothing is cached here and the two agree.
 */
#include "LevelMeterAccessible.h"

#include "LevelMeter.h"

namespace {

QAccessibleInterface* createForLevelMeter(const QString& className, QObject* object)
{
    if (className == QLatin1String(LevelMeter::staticMetaObject.className()) && object && object->isWidgetType())
        return new LevelMeterAccessible(static_cast<LevelMeter*>(object));
    // Null leaves the object to the other factories and to Qt's own.
    return nullptr;
}

} // namespace

LevelMeterAccessible::LevelMeterAccessible(LevelMeter* meter) : QAccessibleWidget(meter, QAccessible::ProgressBar) {}

void LevelMeterAccessible::registerFactory()
{
    // The initialiser of a static local runs once, on the first call.
    static const bool registered = [] {
        QAccessible::installFactory(createForLevelMeter);
        return true;
    }();
    (void)registered;
}

LevelMeter* LevelMeterAccessible::meter() const
{
    return static_cast<LevelMeter*>(widget());
}

QString LevelMeterAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value)
        return QString::number(meter()->valueNow());
    if (t == QAccessible::Description)
        return meter()->peakDescription();
    return QAccessibleWidget::text(t);
}

void* LevelMeterAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The cast picks the right one of the two base classes; returning plain `this` as void* would
    // hand Qt the wrong address.
    if (type == QAccessible::ValueInterface)
        return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QVariant LevelMeterAccessible::currentValue() const
{
    return meter()->valueNow();
}

void LevelMeterAccessible::setCurrentValue(const QVariant&)
{
    // Read-only: the level comes from the sound.
}

QVariant LevelMeterAccessible::maximumValue() const
{
    return meter()->maximum();
}

QVariant LevelMeterAccessible::minimumValue() const
{
    return meter()->minimum();
}

QVariant LevelMeterAccessible::minimumStepSize() const
{
    return 1;
}

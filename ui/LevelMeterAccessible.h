#pragma once

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>

class LevelMeter;

// What a screen reader sees of a LevelMeter: a progress bar with its range and current
// level, and the peak in its description while peak hold is on. The value is read-only: a
// meter follows the sound, not the user.
class LevelMeterAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit LevelMeterAccessible(LevelMeter* meter);

    // Makes Qt use this class for every LevelMeter; safe to call any number of times.
    static void registerFactory();

    QString text(QAccessible::Text t) const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant& value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

private:
    LevelMeter* meter() const;
};

/*
 * Clock reads the current year from the system date, while FixedClock returns a year set at
 * construction or by setYear instead, and currentYearText formats whichever year the virtual call
 * yields.
 */
#pragma once
#include <QDate>
#include <QString>

namespace lumo {

// Source of "the current year", replaceable in tests.
class Clock {
public:
    virtual ~Clock() = default;
    virtual int currentYear() const { return QDate::currentDate().year(); }
    QString currentYearText() const { return QString::number(currentYear()); }
};

class FixedClock : public Clock {
public:
    explicit FixedClock(int year) : year_(year) {}
    int currentYear() const override { return year_; }
    void setYear(int y) { year_ = y; }

private:
    int year_;
};

} // namespace lumo

#include "datalog/units.h"

#include <QLocale>
#include <cmath>

namespace vek {

namespace {

// English figures with thousands grouped, as the report's sentences read.
const QLocale& Figures()
{
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

QString Number(double v, int decimals)
{
    // No "-0.0" for a value that rounds to zero.
    const double scale = decimals == 0 ? 1.0 : 10.0;
    if (std::abs(v) * scale < 0.5)
        v = 0.0;
    return Figures().toString(v, 'f', decimals);
}

}  // namespace

std::optional<Units> ParseUnits(const QString& text)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("psi-f"))
        return Units::PsiF;
    if (t == QLatin1String("bar-c"))
        return Units::BarC;
    return std::nullopt;
}

QString UnitsKeyword(Units units)
{
    return units == Units::BarC ? QStringLiteral("bar-c") : QStringLiteral("psi-f");
}

Units UnitsFromSetting(const QString& value, bool* unknown)
{
    const std::optional<Units> u = value.trimmed().isEmpty() ? Units::PsiF : ParseUnits(value);
    if (unknown)
        *unknown = !u;
    return u.value_or(Units::PsiF);
}

QString PressureUnit(Units units)
{
    return units == Units::BarC ? QStringLiteral("bar") : QStringLiteral("psi");
}

QString TemperatureUnit(Units units)
{
    return units == Units::BarC ? QStringLiteral("\u00B0C") : QStringLiteral("\u00B0F");
}

QString PressureNumber(double psi, Units units)
{
    return units == Units::BarC ? Number(PsiToBar(psi), 1) : Number(psi, 0);
}

QString PressureText(double psi, Units units)
{
    return PressureNumber(psi, units) + QLatin1Char(' ') + PressureUnit(units);
}

QString RateText(double psiPerMinute, Units units)
{
    const QString n =
        units == Units::BarC ? Number(PsiToBar(psiPerMinute), 1) : Number(psiPerMinute, 1);
    return n + QLatin1Char(' ') + PressureUnit(units) + QStringLiteral("/min");
}

QString TemperatureNumber(double fahrenheit, Units units)
{
    return units == Units::BarC ? Number(FahrenheitToCelsius(fahrenheit), 1)
                                : Number(fahrenheit, 0);
}

QString TemperatureText(double fahrenheit, Units units)
{
    return TemperatureNumber(fahrenheit, units) + QLatin1Char(' ') + TemperatureUnit(units);
}

}  // namespace vek

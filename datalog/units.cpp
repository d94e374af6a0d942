/*
 * Turns pressures, rates and temperatures held in psi and °F into the text a reader sees, and maps
 * the unit choice to and from its keyword. Values are converted first and rounded only when
 * formatted, through one shared helper. No state is kept: the caller passes the units each time.
 */
#include "datalog/units.h"

#include "core/numbertext.h"

namespace vek {

namespace {

// The program's one rule for figures: the locale's digits, thousands grouped.
QString Number(double v, int decimals)
{
    return FigureText(v, decimals);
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
    // Must match the spellings ParseUnits accepts, or a written keyword would not read back.
    return units == Units::BarC ? QStringLiteral("bar-c") : QStringLiteral("psi-f");
}

Units UnitsFromSetting(const QString& value, bool* unknown)
{
    // Blank text counts as a known choice, so `unknown` becomes false; "kpa" leaves `u` empty and
    // sets it true.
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
    // One decimal in both units, unlike PressureNumber: 76.1 psi/min becomes 5.2 bar/min.
    const QString n =
        units == Units::BarC ? Number(PsiToBar(psiPerMinute), 1) : Number(psiPerMinute, 1);
    return n + QLatin1Char(' ') + PressureUnit(units) + QStringLiteral("/min");
}

QString TemperatureNumber(double fahrenheit, Units units)
{
    // Suits readings, not differences, because 32 is subtracted: 171 °F gives 77.2, but a 9 °F
    // rise would give -12.8.
    return units == Units::BarC ? Number(FahrenheitToCelsius(fahrenheit), 1)
                                : Number(fahrenheit, 0);
}

QString TemperatureText(double fahrenheit, Units units)
{
    return TemperatureNumber(fahrenheit, units) + QLatin1Char(' ') + TemperatureUnit(units);
}

}  // namespace vek

#pragma once
// Units a reader chooses for pressure and temperature: the module's own (psi, °F) or metric
// (bar, °C). The module, the files and the instrument's settings stay in psi and °F; only what
// is shown to a reader is converted.
#include <QString>
#include <optional>

namespace vek {

enum class Units { PsiF, BarC };

// "psi-f" or "bar-c", in any letter case; none for anything else.
std::optional<Units> ParseUnits(const QString& text);
QString UnitsKeyword(Units units);
// The settings key's value: empty gives the module's own units; a value that names no units
// also does, and `unknown` says so.
Units UnitsFromSetting(const QString& value, bool* unknown = nullptr);

constexpr double kBarPerPsi = 0.0689476;
inline double PsiToBar(double psi)
{
    return psi * kBarPerPsi;
}
inline double FahrenheitToCelsius(double f)
{
    return (f - 32.0) * 5.0 / 9.0;
}

QString PressureUnit(Units units);     // "psi" | "bar"
QString TemperatureUnit(Units units);  // "°F" | "°C"
// A pressure given in psi, in the chosen unit without the unit: "3,120" or "215.1".
QString PressureNumber(double psi, Units units);
// With the unit: "3,120 psi" or "215.1 bar".
QString PressureText(double psi, Units units);
// A rate given in psi per minute: "76.1 psi/min" or "5.2 bar/min".
QString RateText(double psiPerMinute, Units units);
// A temperature given in °F: "171 °F" or "77.2 °C".
QString TemperatureNumber(double fahrenheit, Units units);
QString TemperatureText(double fahrenheit, Units units);

}  // namespace vek

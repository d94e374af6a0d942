/*
 * Helpers for text and window sizes; the results depend on the arguments alone. TextToInt trims
 * and leaves the digits to ParseDecimal, both control character routines share one test, and
 * WithFilterSuffix builds on FilterSuffix. FitFormMetrics sends its sizes through ScaleToScreen.
 */
#include "core/textroutines.h"

#include <QRegularExpression>

#include <limits>

namespace vek {

bool TextToBool(const QString& text)
{
    return text.toUpper() == QLatin1String("TRUE") || text == QLatin1String("1");
}

QString BoolToText(bool value)
{
    return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

// The fill is never cut, so the result can be longer than minLength: "xy" filled with "ab" to 5
// grows from 2 to 4 to 6 characters.
QString PadText(const QString& text, const QString& fill, int minLength, PadSide side)
{
    if (fill.isEmpty())
        return text;  // would never grow
    QString result = text;
    while (result.size() < minLength)
        result = side == PadSide::Left ? fill + result : result + fill;
    return result;
}

namespace {

std::optional<int> ParseDecimal(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    bool negative = false;
    qsizetype i = 0;
    if (text[0] == u'+' || text[0] == u'-') {
        negative = text[0] == u'-';
        i = 1;
    }
    if (i >= text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const ushort u = text[i].unicode();
        if (u < '0' || u > '9')
            return std::nullopt;
        value = value * 10 + (u - '0');
        // The bound is one above the largest int so that the digits of -2147483648 pass until the
        // sign is applied; the range check after the loop refuses the same digits without a minus.
        // Stopping here also keeps a long row of digits from overflowing value.
        if (value > qint64(std::numeric_limits<int>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(value);
}

}  // namespace

std::optional<int> TextToInt(const QString& text)
{
    return ParseDecimal(QStringView(text).trimmed());
}

bool IsControlCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7F && u <= 0x9F);
}

QString VisibleText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (IsControlCharacter(c))
            out += QStringLiteral("\\x")
                   + QStringLiteral("%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}

QString WithoutControlCharacters(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (!IsControlCharacter(c))
            out += c;
    }
    return out;
}

// The extension ends at a blank, a wildcard or the closing parenthesis, so "(*.tar.gz)" gives
// ".tar.gz" and "(*.*)" gives nothing.
QString FilterSuffix(const QString& filter)
{
    // The first pattern in the parentheses: "*.pdf" of "PDF documents (*.pdf *.PDF)".
    static const QRegularExpression pattern(QStringLiteral("\\(\\s*\\*(\\.[^\\s*?)]+)"));
    const QRegularExpressionMatch match = pattern.match(filter);
    return match.hasMatch() ? match.captured(1) : QString();
}

QString WithFilterSuffix(const QString& path, const QString& filter)
{
    const QString suffix = FilterSuffix(filter);
    return suffix.isEmpty() || path.endsWith(suffix, Qt::CaseInsensitive) ? path : path + suffix;
}

int ScaleToScreen(int value, int dpi)
{
    if (dpi == 96)
        return value;
    // Adding half of 96 rounds to the nearest pixel for values from zero up: 10 at 120 dpi is 12.5
    // and gives 13. The product is formed in 64 bits so that it cannot overflow.
    return int((qint64(value) * dpi + 48) / 96);
}

FormMetrics FitFormMetrics(const FormMetrics& in, int dpi)
{
    // The stored size is the designed client area plus a 4-pixel frame and a 19-pixel caption;
    // keep the client area's design, scale it, and add the window's real frame back.
    const int frameWidth = in.width - in.clientWidth;
    const int frameHeight = in.height - in.clientHeight;
    const int borderAllowance = in.sizeableOrDialog ? 8 : 0;
    const int captionAllowance = in.hasCaptionBar ? 19 : 0;
    // A width of 408 around a client width of 400, at 144 dpi: 408 - 8 = 400, scaled to 600, plus
    // the real frame of 8 makes 608.
    auto fitWidth = [&](int w) { return ScaleToScreen(w - borderAllowance, dpi) + frameWidth; };
    auto fitHeight = [&](int h) {
        return ScaleToScreen(h - borderAllowance - captionAllowance, dpi) + frameHeight;
    };

    FormMetrics out = in;
    out.width = fitWidth(in.width);
    out.height = fitHeight(in.height);
    // Zero means no limit and must stay zero; fitted, it would turn into a real one.
    if (in.minWidth != 0)
        out.minWidth = fitWidth(in.minWidth);
    if (in.minHeight != 0)
        out.minHeight = fitHeight(in.minHeight);
    if (in.maxWidth != 0)
        out.maxWidth = fitWidth(in.maxWidth);
    if (in.maxHeight != 0)
        out.maxHeight = fitHeight(in.maxHeight);
    return out;
}

}  // namespace vek

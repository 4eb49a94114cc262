#include "foundation/containers/ZTHashList.h"

#include "platform/ini/IniFile.h"

#include <charconv>
#include <cmath>

namespace albumen {

void TZTHashList::GetElement(int index, THashElement& element) const
{
    if (index >= 0 && index < GetCount())
        element = m_elements[size_t(index)];
}

int TZTHashList::IndexOf(const QString& name) const
{
    const QString lower = name.toLower();
    for (int i = 0; i < GetCount(); ++i)
        if (m_elements[size_t(i)].Name == lower)
            return i;
    return -1;
}

QString TZTHashList::GetValue(const QString& name) const
{
    for (const THashElement& e : m_elements)
        if (e.Name == name)
            return e.Value;
    return {};
}

QString TZTHashList::FloatToText(double value)
{
    if (!std::isfinite(value))
        return std::isnan(value) ? QStringLiteral("NAN")
            : value > 0          ? QStringLiteral("INF")
                                 : QStringLiteral("-INF");
    if (value == 0)
        return QStringLiteral("0");
    char buffer[64];
    const double magnitude = std::fabs(value);
    // Plain digits from 1E-5 up to 15 integer digits, the exponent form outside.
    const bool scientific = magnitude < 1e-5 || magnitude >= 1e15;
    const auto result = scientific
        ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14)
        : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    QString text = QString::fromLatin1(buffer, int(result.ptr - buffer));
    if (!scientific) {
        // 15 significant digits in general form may still choose an exponent near 1E-5.
        if (text.contains(QLatin1Char('e'))) {
            const auto fixed = std::to_chars(
                buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 20);
            text = QString::fromLatin1(buffer, int(fixed.ptr - buffer));
            while (text.endsWith(QLatin1Char('0')))
                text.chop(1);
        }
        return text;
    }
    // Mantissa without trailing zeros, then "E", the sign only when negative, no padding.
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    QString mantissa = text.left(e);
    if (mantissa.contains(QLatin1Char('.'))) {
        while (mantissa.endsWith(QLatin1Char('0')))
            mantissa.chop(1);
        if (mantissa.endsWith(QLatin1Char('.')))
            mantissa.chop(1);
    }
    const int exponent = text.mid(e + 1).toInt();
    return mantissa + QLatin1Char('E') + QString::number(exponent);
}

void TZTHashList::SetValue(const QString& name, const QVariant& value)
{
    int index = IndexOf(name);
    if (index < 0) {
        m_elements.push_back({name.toLower(), QString()});
        index = GetCount() - 1;
    }
    QString& target = m_elements[size_t(index)].Value;
    switch (value.typeId()) {
    case QMetaType::QString:
        target = value.toString();
        break;
    case QMetaType::Int:
        target = QString::number(value.toInt());
        break;
    case QMetaType::Float:
        target = FloatToText(double(value.toFloat()));
        break;
    case QMetaType::Double:
        target = FloatToText(value.toDouble());
        break;
    default:
        break;
    }
}

QString TZTHashList::GetAsString() const
{
    QStringList pairs;
    pairs.reserve(qsizetype(m_elements.size()));
    for (const THashElement& e : m_elements)
        pairs.append(e.Name + QLatin1Char('=') + e.Value);
    return pairs.join(QLatin1Char('|'));
}

void TZTHashList::setPair(const QString& piece)
{
    // The value is everything after the first "=", so values that hold "=" survive.
    const qsizetype eq = piece.indexOf(QLatin1Char('='));
    const QString name = eq < 0 ? piece : piece.left(eq);
    const QString value = eq < 0 ? QString() : piece.mid(eq + 1);
    SetValue(name, value);
}

void TZTHashList::SetAsString(const QString& text)
{
    Clear();
    for (const QString& piece : text.split(QLatin1Char('|')))
        if (!piece.isEmpty())
            setPair(piece);
}

void TZTHashList::Assign(const TZTHashList& other)
{
    if (&other == this)
        return;
    Clear();
    for (const THashElement& e : other.m_elements)
        SetValue(e.Name, e.Value);
}

void TZTHashList::LoadFromIni(const ini::IniFile& ini, const QString& section)
{
    for (const auto& [name, value] : ini.sectionValues(section))
        SetValue(name, value);
}

void TZTHashList::SaveToIni(ini::IniFile& ini, const QString& section) const
{
    for (const THashElement& e : m_elements)
        if (!e.Name.isEmpty() && !e.Name.startsWith(QLatin1Char('$')))
            ini.setText(section, e.Name, e.Value);
}

} // namespace albumen

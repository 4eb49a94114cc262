/*
 * Keeps name/value pairs in the order in which their names were first set, and moves them to and
 * from one-line text and ini sections. SetValue is the single way in: text, ini and copied pairs
 * all pass through it, which keeps names lower case and unique. Lookups walk the list from the
 * start, so their cost grows with its length.
 */
#include "foundation/containers/ZTHashList.h"

#include "foundation/text/Numbers.h"
#include "platform/ini/IniFile.h"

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

// A missing name and an empty value both give an empty string; IndexOf tells them apart.
QString TZTHashList::GetValue(const QString& name) const
{
    for (const THashElement& e : m_elements)
        if (e.Name == name)
            return e.Value;
    return {};
}

void TZTHashList::SetValue(const QString& name, const QVariant& value)
{
    int index = IndexOf(name);
    if (index < 0) {
        // The name is added before the type of the value is looked at, so a new name with an
        // unsupported type, such as a bool, stays in the list with an empty value.
        m_elements.push_back({name.toLower(), QString()});
        index = GetCount() - 1;
    }
    // Taken only after the push_back, which may move the elements and would leave an earlier
    // reference dangling.
    QString& target = m_elements[size_t(index)].Value;
    switch (value.typeId()) {
    case QMetaType::QString:
        target = value.toString();
        break;
    case QMetaType::Int:
        target = QString::number(value.toInt());
        break;
    case QMetaType::Float:
        target = FloatToStr(double(value.toFloat()));
        break;
    case QMetaType::Double:
        target = FloatToStr(value.toDouble());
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

// A piece without "=" becomes a name with an empty value. Repeated names keep the first position
// and the last value: "a=1|b=2|A=3" gives a=3, b=2.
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
    // Without this test, Clear would empty the very list that is about to be copied.
    if (&other == this)
        return;
    Clear();
    for (const THashElement& e : other.m_elements)
        SetValue(e.Name, e.Value);
}

// Merges into the list: names found in the section are overwritten or added, and the others stay.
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

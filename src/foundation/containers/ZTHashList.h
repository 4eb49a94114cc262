#pragma once

#include <QString>
#include <QVariant>

#include <vector>

namespace albumen {

namespace ini {
class IniFile;
}

struct THashElement {
    QString Name; // lower case
    QString Value;
};
using THashElementArr = std::vector<THashElement>;

// Ordered name/value list with lower-case names. Its one-line text form joins
// name "=" value pairs with "|".
class TZTHashList {
public:
    void Clear() { m_elements.clear(); }
    int GetCount() const { return int(m_elements.size()); }
    // Leaves `element` unchanged for an index out of range.
    void GetElement(int index, THashElement& element) const;
    int IndexOf(const QString& name) const;
    // Compares the stored (lower-case) names exactly: callers pass lower-case names.
    QString GetValue(const QString& name) const;
    // Text as it is, integers in decimal, floats in the general form with "."; any other
    // type leaves the value as it was.
    void SetValue(const QString& name, const QVariant& value);

    QString GetAsString() const;
    void SetAsString(const QString& text);
    void Assign(const TZTHashList& other);

    void LoadFromIni(const ini::IniFile& ini, const QString& section);
    // Names beginning with "$" are run-time values and stay out of files.
    void SaveToIni(ini::IniFile& ini, const QString& section) const;

    const THashElementArr& Elements() const { return m_elements; }

private:
    void setPair(const QString& piece);

    THashElementArr m_elements;
};

} // namespace albumen

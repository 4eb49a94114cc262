#pragma once

// The vector builder scripts use to make clip-art: style rules and element lines
// collected as text and saved as a ".clp" clip-art file with its ".clpc" compact form.

#include <QString>
#include <QStringList>

#include <vector>

namespace albumen {

namespace pascalscript {
class ScriptRegistry;
}

class TZTSVGBuilder {
public:
    float Height = 100;
    float Width = 100;
    QStringList Elements;
    QStringList Styles;

    // Each "%" in turn takes the next value: three decimals when it has a fraction, none
    // when it is whole, "." as the decimal point, at single precision.
    static QString FormatEx(const QString& format, const std::vector<float>& values);
    void SetSize(float width, float height);
    void MakeStyle(const QString& className, const QString& data);
    void MakeBackground();
    void MakeRect(
        float x, float y, float w, float h, const QString& className, const QString& moreTags);
    void MakeCircle(float cx, float cy, float r, const QString& className, const QString& moreTags);
    void MakeEllipse(
        float cx, float cy, float rx, float ry, const QString& className, const QString& moreTags);
    void MakeLine(
        float x1, float y1, float x2, float y2, const QString& className, const QString& moreTags);
    void MakePathDirect(const QString& pathData, const QString& className, const QString& moreTags);
    void MakePolygonDirect(
        const QString& polygonData, const QString& className, const QString& moreTags);
    void MakeGroup(const QString& className, const QString& data);
    void MakeGroupEnd();
    void MakeDirect(const QString& data);
    // The document text SaveToFile stores.
    QByteArray DocumentText() const;
    // Writes name + ".clp" and name + ".clpc". Tokens are expanded, a relative name is
    // taken inside the temporary folder ({wtmp}), and a target outside the program's
    // writable folders ({wtmp}, {home}, {_data}) is refused with std::runtime_error.
    void SaveToFile(const QString& fileName) const;

    // Where SaveToFile may write, as native paths; relative names go to the first.
    static QStringList WritableFolders();

private:
    void addElement(const QString& name, const QString& attributes, const QString& className,
        const QString& moreTags);
};

// "TZTSVGBUILDER" with its methods, as scripts see it.
void RegisterSvgBuilder(pascalscript::ScriptRegistry& registry);

} // namespace albumen

/*
 * Collects a drawing as lines of SVG text and saves it as clip-art. Each drawing call appends to
 * Elements or Styles in call order, and DocumentText joins both lists inside one svg element.
 * Saving first checks that the target lies in a writable folder, then has a TZTClipart parse the
 * text and write both files. The last function publishes these methods to scripts, with a
 * declaration text and a small adapter for each.
 */
#include "imaging/vector/ZTSvgBuilder.h"

#include "foundation/files/ZTVirtualPath.h"
#include "imaging/vector/ZTSvgImage.h"
#include "platform/pascalscript/ScriptRegistry.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <stdexcept>

namespace albumen {

namespace {

// Whole values are written without decimals and others with three: 3 gives "3", 2.5 gives "2.500".
// The limit of 1e15 keeps the conversion to qint64 in range; larger values and infinity take the
// second branch. QString::number writes "." whatever the system's language.
QString number(float value)
{
    if (value == std::floor(value) && std::fabs(value) < 1e15f)
        return QString::number(qint64(value));
    return QString::number(double(value), 'f', 3);
}

} // namespace

// With "x=%,y=%" and the values 2 and 0.5 the result is "x=2,y=0.500". Surplus values are ignored
// and surplus "%" signs stay. A literal "%" standing before a placeholder takes the value meant
// for it.
QString TZTSVGBuilder::FormatEx(const QString& format, const std::vector<float>& values)
{
    QString text = format;
    qsizetype from = 0;
    for (float value : values) {
        const qsizetype at = text.indexOf(QLatin1Char('%'), from);
        if (at < 0)
            break;
        const QString written = number(value);
        text.replace(at, 1, written);
        // The search goes on behind the inserted number, so text already written is not looked at
        // again.
        from = at + written.size();
    }
    return text;
}

void TZTSVGBuilder::SetSize(float width, float height)
{
    Width = width;
    Height = height;
}

// The dot is added here, so the class name comes without it: "a" with "fill:#FF0000" gives
// ".a{fill:#FF0000}".
void TZTSVGBuilder::MakeStyle(const QString& className, const QString& data)
{
    Styles.append(QLatin1Char('.') + className + QLatin1Char('{') + data + QLatin1Char('}'));
}

// Builds one self-closing element, with the class attribute left out when its name is empty. The
// last argument holds further attributes, not tags. Nothing is escaped, so quotes and "&" in the
// arguments must already be valid XML.
void TZTSVGBuilder::addElement(const QString& name, const QString& attributes,
    const QString& className, const QString& moreTags)
{
    QString line = QLatin1Char('<') + name;
    if (!className.isEmpty())
        line += QStringLiteral(" class=\"") + className + QLatin1Char('"');
    line += QLatin1Char(' ') + attributes;
    if (!moreTags.isEmpty())
        line += QLatin1Char(' ') + moreTags;
    Elements.append(line + QStringLiteral("/>"));
}

// Takes the size as it is at this moment, so SetSize has to come first; a later change does not
// resize the rectangle. Its look comes from a style rule for the class "background". Elements keep
// their call order, so it belongs before the shapes it should lie behind.
void TZTSVGBuilder::MakeBackground()
{
    MakeRect(0, 0, Width, Height, QStringLiteral("background"), QString());
}

void TZTSVGBuilder::MakeRect(
    float x, float y, float w, float h, const QString& c, const QString& more)
{
    // The values fill the "%" signs from left to right, so their order must follow the attributes.
    // The other shape methods work the same way.
    addElement(QStringLiteral("rect"),
        FormatEx(QStringLiteral("x=\"%\" y=\"%\" width=\"%\" height=\"%\""), {x, y, w, h}), c,
        more);
}

void TZTSVGBuilder::MakeCircle(float cx, float cy, float r, const QString& c, const QString& more)
{
    addElement(QStringLiteral("circle"),
        FormatEx(QStringLiteral("cx=\"%\" cy=\"%\" r=\"%\""), {cx, cy, r}), c, more);
}

void TZTSVGBuilder::MakeEllipse(
    float cx, float cy, float rx, float ry, const QString& c, const QString& more)
{
    addElement(QStringLiteral("ellipse"),
        FormatEx(QStringLiteral("cx=\"%\" cy=\"%\" rx=\"%\" ry=\"%\""), {cx, cy, rx, ry}), c, more);
}

void TZTSVGBuilder::MakeLine(
    float x1, float y1, float x2, float y2, const QString& c, const QString& more)
{
    addElement(QStringLiteral("line"),
        FormatEx(QStringLiteral("x1=\"%\" y1=\"%\" x2=\"%\" y2=\"%\""), {x1, y1, x2, y2}), c, more);
}

// The path data goes in as given, without a check; a script can put numbers into it with FormatEx
// first.
void TZTSVGBuilder::MakePathDirect(const QString& pathData, const QString& c, const QString& more)
{
    addElement(
        QStringLiteral("path"), QStringLiteral("d=\"") + pathData + QLatin1Char('"'), c, more);
}

void TZTSVGBuilder::MakePolygonDirect(
    const QString& polygonData, const QString& c, const QString& more)
{
    addElement(QStringLiteral("polygon"),
        QStringLiteral("points=\"") + polygonData + QLatin1Char('"'), c, more);
}

// Writes only the opening tag. Each group needs its own MakeGroupEnd, as no count of open groups
// is kept and SaveToFile parses the text as it stands.
void TZTSVGBuilder::MakeGroup(const QString& className, const QString& data)
{
    QString line = QStringLiteral("<g");
    if (!className.isEmpty())
        line += QStringLiteral(" class=\"") + className + QLatin1Char('"');
    if (!data.isEmpty())
        line += QLatin1Char(' ') + data;
    Elements.append(line + QLatin1Char('>'));
}

void TZTSVGBuilder::MakeGroupEnd()
{
    Elements.append(QStringLiteral("</g>"));
}

// The text becomes a line of its own between the elements, for markup the other methods do not
// offer.
void TZTSVGBuilder::MakeDirect(const QString& data)
{
    Elements.append(data);
}

// Width and Height are read here, so a SetSize made after the shapes still sets the document's
// size.
QByteArray TZTSVGBuilder::DocumentText() const
{
    QString text = QStringLiteral("<?xml version=\"1.0\"?><svg version=\"1.0\" width=\"")
        + number(Width) + QStringLiteral("\" height=\"") + number(Height)
        + QStringLiteral("\"><style type=\"text/css\">");
    for (const QString& line : Styles)
        text += line + QStringLiteral("\r\n");
    text += QStringLiteral("</style>");
    for (const QString& line : Elements)
        text += line + QStringLiteral("\r\n");
    text += QStringLiteral("</svg>");
    // UTF-8 is what XML assumes when the declaration names no encoding, as here.
    return text.toUtf8();
}

QStringList TZTSVGBuilder::WritableFolders()
{
    QStringList folders;
    for (const char* token : {"{wtmp}", "{home}", "{_data}"}) {
        const QString folder = ExpandVirtualPath(QString::fromLatin1(token));
        if (folder.isEmpty() || folder.contains(QLatin1Char('{')))
            continue; // not registered
        // Cleaning also removes a trailing slash, which SaveToFile relies on when it adds its own
        // "/" for the comparison. The order of the tokens is kept, so {wtmp} comes first if it is
        // registered.
        folders.append(QDir::cleanPath(ToNativePath(folder)));
    }
    return folders;
}

void TZTSVGBuilder::SaveToFile(const QString& fileName) const
{
    // Script content names the target: it must not reach files outside our own folders.
    const QStringList folders = WritableFolders();
    if (folders.isEmpty())
        throw std::runtime_error("No folder to save the drawing in");
    QString target = ToNativePath(ExpandVirtualPath(fileName));
    if (QFileInfo(target).isRelative())
        target = folders.first() + QLatin1Char('/') + target;
    // ".." has to be resolved before the comparison: with the folder "/t/w" the name "../x"
    // becomes "/t/x" and is refused.
    target = QDir::cleanPath(target);
    bool inside = false;
    // The added "/" makes the match end at a folder name; without it "/t/w2/a" would count as
    // inside "/t/w".
    for (const QString& folder : folders)
        if (target.startsWith(folder + QLatin1Char('/')))
            inside = true;
    // A symbolic link on the way could still lead out: compare the real folder too.
    const QString realFolder = QFileInfo(QFileInfo(target).path()).canonicalFilePath();
    // The containing folder is compared, since the file itself may not exist yet. The first answer
    // is dropped and the real path has to match by itself. For a folder that does not exist Qt
    // gives an empty path, and the comparison by text stands.
    if (inside && !realFolder.isEmpty()) {
        inside = false;
        for (const QString& folder : folders) {
            const QString realRoot = QFileInfo(folder).canonicalFilePath();
            // Equality covers a file placed directly in a writable folder.
            if (realFolder == realRoot || realFolder.startsWith(realRoot + QLatin1Char('/')))
                inside = true;
        }
    }
    if (!inside)
        throw std::runtime_error(
            QStringLiteral("\"%1\" lies outside the folders a drawing may be saved in")
                .arg(fileName)
                .toStdString());
    // The text is parsed into objects and the ".clp" is written from those, so its XML need not
    // match DocumentText letter by letter. The endings are appended to the name, never exchanged:
    // "a.clp" becomes "a.clp.clp".
    TZTClipart clip;
    clip.LoadFromText(DocumentText());
    clip.SaveToFile(target + QStringLiteral(".clp"));
    clip.SaveCompactToFile(target + QStringLiteral(".clpc"));
}

void RegisterSvgBuilder(pascalscript::ScriptRegistry& registry)
{
    using namespace pascalscript;
    ClassInfo* builder
        = registry.registerClass(QStringLiteral("TZTSVGBUILDER"), QStringLiteral("TOBJECT"));
    if (!builder)
        return;
    // These helpers are captured by value in the adapters below, because scripts call the adapters
    // after this function has returned and its locals are gone.
    auto self = [](HostCall& c) { return c.selfAs<TZTSVGBuilder>(); };
    auto real = [](HostCall& c, int i) { return float(c.real(i)); };
    const Value none{};
    // The script object holds its builder through a shared pointer; Free lets go of that pointer.
    registry.registerMethod(builder, QStringLiteral("constructor Create"), [](HostCall& c) {
        c.self()->instance = std::make_shared<TZTSVGBuilder>();
        return Value();
    });
    registry.registerMethod(builder, QStringLiteral("procedure Free"), [](HostCall& c) {
        c.self()->instance.reset();
        return Value();
    });
    // The format function is static, so this adapter needs no builder. It narrows each array item
    // to single precision before formatting.
    registry.registerMethod(builder,
        QStringLiteral(
            "function FormatEx(const AFormat: string; const AVars: array of Single): string"),
        [](HostCall& c) {
            std::vector<float> values;
            for (const Value& v : c.argument(1).array()->items)
                values.push_back(float(v.real));
            return Value::fromString(TZTSVGBuilder::FormatEx(c.string(0), values));
        });
    registry.registerMethod(builder, QStringLiteral("procedure MakeBackground"), [=](HostCall& c) {
        self(c)->MakeBackground();
        return none;
    });
    registry.registerMethod(
        builder, QStringLiteral("procedure MakeDirect(const AData: string)"), [=](HostCall& c) {
            self(c)->MakeDirect(c.string(0));
            return none;
        });
    registry.registerMethod(builder,
        QStringLiteral("procedure MakeGroup(const AClass, AData: string)"), [=](HostCall& c) {
            self(c)->MakeGroup(c.string(0), c.string(1));
            return none;
        });
    registry.registerMethod(builder, QStringLiteral("procedure MakeGroupEnd"), [=](HostCall& c) {
        self(c)->MakeGroupEnd();
        return none;
    });
    // Argument numbers count from 0 in the order of the declaration text: here 0 to 2 are the
    // numbers, 3 the class and 4 the further attributes. Changing a declaration means changing the
    // indexes with it.
    registry.registerMethod(builder,
        QStringLiteral(
            "procedure MakeCircle(ACX, ACY, AR: Single; const AClass, AMoreTags: string)"),
        [=](HostCall& c) {
            self(c)->MakeCircle(real(c, 0), real(c, 1), real(c, 2), c.string(3), c.string(4));
            return none;
        });
    registry.registerMethod(builder,
        QStringLiteral(
            "procedure MakeEllipse(ACX, ACY, ARX, ARY: Single; const AClass, AMoreTags: string)"),
        [=](HostCall& c) {
            self(c)->MakeEllipse(
                real(c, 0), real(c, 1), real(c, 2), real(c, 3), c.string(4), c.string(5));
            return none;
        });
    registry.registerMethod(builder,
        QStringLiteral(
            "procedure MakeLine(AX1, AY1, AX2, AY2: Single; const AClass, AMoreTags: string)"),
        [=](HostCall& c) {
            self(c)->MakeLine(
                real(c, 0), real(c, 1), real(c, 2), real(c, 3), c.string(4), c.string(5));
            return none;
        });
    registry.registerMethod(builder,
        QStringLiteral(
            "procedure MakePathDirect(const APathData: string; const AClass, AMoreTags: string)"),
        [=](HostCall& c) {
            self(c)->MakePathDirect(c.string(0), c.string(1), c.string(2));
            return none;
        });
    registry.registerMethod(builder,
        QStringLiteral("procedure MakePolygonDirect(const APolygonData: string; const AClass, "
                       "AMoreTags: string)"),
        [=](HostCall& c) {
            self(c)->MakePolygonDirect(c.string(0), c.string(1), c.string(2));
            return none;
        });
    registry.registerMethod(builder,
        QStringLiteral(
            "procedure MakeRect(AX, AY, AW, AH: Single; const AClass, AMoreTags: string)"),
        [=](HostCall& c) {
            self(c)->MakeRect(
                real(c, 0), real(c, 1), real(c, 2), real(c, 3), c.string(4), c.string(5));
            return none;
        });
    registry.registerMethod(builder,
        QStringLiteral("procedure MakeStyle(const AClass, AData: string)"), [=](HostCall& c) {
            self(c)->MakeStyle(c.string(0), c.string(1));
            return none;
        });
    // A refused target leaves this adapter as the std::runtime_error SaveToFile throws.
    registry.registerMethod(
        builder, QStringLiteral("procedure SaveToFile(const AFileName: string)"), [=](HostCall& c) {
            self(c)->SaveToFile(c.string(0));
            return none;
        });
    registry.registerMethod(
        builder, QStringLiteral("procedure SetSize(AWidth, AHeight: Single)"), [=](HostCall& c) {
            self(c)->SetSize(real(c, 0), real(c, 1));
            return none;
        });
}

} // namespace albumen

/*
 * Holds a vector document, its style classes and its objects, and reads and writes it as XML or in
 * a compact binary form. For XML, TMarlixSAX calls StartTag, TagText and EndTag in document order,
 * and LastObject, CurrentGroup and TextMode carry the state from one call to the next. The compact
 * reader takes the fields in the order SaveCompactToStream writes them and builds the paints at
 * the end. Both ways clear the document first and add objects through AppendObject, which keeps
 * the index and the id lookup in step.
 */
#include "imaging/vector/SVGImage.h"

#include "foundation/files/ChunkMgr.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/text/CodePage.h"
#include "foundation/text/Numbers.h"
#include "foundation/text/StringFields.h"
#include "imaging/vector/SVGText.h"
#include "platform/dbf/DbaseTable.h"
#include "platform/files/SafeFileWriter.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace albumen {

// ---- style classes ----

TSVGStyleSheet::TSVGStyleSheet(TSVGImage& document, const QString& line) : Document(&document)
{
    // ".red{fill:#f00;}" gives the name "red" and the body "fill:#f00;}". The first character is
    // dropped without a check, and blanks before the brace stay part of the name.
    const qsizetype brace = line.indexOf(QLatin1Char('{'));
    Name = brace < 0 ? line.mid(1) : line.mid(1, brace - 1);
    QString body = brace < 0 ? QString() : line.mid(brace + 1);
    const qsizetype merge = body.indexOf(QLatin1String("merge:"));
    if (merge >= 0) {
        const qsizetype start = merge + 6;
        const qsizetype end = body.indexOf(QLatin1Char(';'), start);
        const QString other = body.mid(start, end < 0 ? -1 : end - start);
        // The class being built is not in the list yet, so only classes from earlier lines can be
        // merged. Their items are put in front of this one's own, and the "merge" item itself
        // stays among the items.
        for (const auto& sheet : document.StyleSheets)
            if (sheet->Name == other) {
                body.prepend(sheet->ItemsText());
                break;
            }
    }
    readBody(body);
}

// Traced on "a:1;b:2}": the first item ends at its ";" and reading goes on at 4; the second has
// none, so its value stops before the "}" and the loop ends. The first colon splits an item, so a
// value may contain colons but no ";". Single quotes are removed from values, and names are not
// trimmed.
void TSVGStyleSheet::readBody(const QString& body)
{
    const qsizetype n = body.size();
    qsizetype position = 0;
    while (position < n - 1) {
        if (body[position] == QLatin1Char('}'))
            break;
        const qsizetype colon = body.indexOf(QLatin1Char(':'), position);
        if (colon < 0)
            break;
        const QString name = body.mid(position, colon - position);
        qsizetype end = body.indexOf(QLatin1Char(';'), colon + 1);
        qsizetype next = end + 1;
        if (end < 0) {
            // An item without its ";" ends at the end of the body.
            end = body.endsWith(QLatin1Char('}')) ? n - 1 : n;
            next = n;
        }
        QString value = body.mid(colon + 1, end - colon - 1);
        value.remove(QLatin1Char('\''));
        Items.emplace_back(name, value);
        position = next;
    }
}

std::unique_ptr<TSVGStyleSheet> TSVGStyleSheet::CreateFromStream(
    TSVGImage& document, TChunkMgr& stream)
{
    auto sheet = std::make_unique<TSVGStyleSheet>(document);
    sheet->LoadFromStream(stream);
    return sheet;
}

void TSVGStyleSheet::LoadFromStream(TChunkMgr& stream)
{
    // The encoding depends on the document's FormatVersion, which therefore has to be set before
    // any class is loaded.
    const bool utf8 = Document->FormatVersion >= CompactVersionUtf8;
    auto text = [&] {
        const QByteArray bytes = stream.ReadText(true);
        return utf8 ? DecodeUtf8OrAnsi(bytes) : FromAnsi(bytes);
    };
    Name = text();
    const qint32 count = stream.ReadInteger();
    // Turns down a negative count, or one that the bytes left could not hold at eight an item,
    // before the loop starts. The 64-bit product matters: 300,000,000 times 8 does not fit in 32
    // bits.
    if (count < 0 || qint64(count) * 8 > stream.Remaining())
        throw EReadError();
    Items.clear();
    for (qint32 i = 0; i < count; ++i) {
        QString name = text();
        QString value = text();
        Items.emplace_back(std::move(name), std::move(value));
    }
}

// The texts are written as UTF-8 whatever version the document was loaded from; this fits the
// version byte that SaveCompactToStream puts first.
void TSVGStyleSheet::SaveToStream(TChunkMgr& stream) const
{
    stream.WriteText(Name.toUtf8(), true);
    stream.WriteInteger(qint32(Items.size()));
    for (const auto& [name, value] : Items) {
        stream.WriteText(name.toUtf8(), true);
        stream.WriteText(value.toUtf8(), true);
    }
}

// Gradients do not take the class itself; they rebuild their brush. The class named "svg" also
// sets the size of the document.
void TSVGStyleSheet::Apply()
{
    for (const auto& object : Document->Objects) {
        if (object->IsGradient())
            object->UpdateBrush();
        else
            object->ApplyStyleSheet(*this, true);
    }
    if (Name == QLatin1String("svg"))
        Document->ApplySizeSheet(*this);
}

QString TSVGStyleSheet::AsText() const
{
    return QLatin1Char('.') + Name + QLatin1Char('{') + ItemsText() + QLatin1Char('}');
}

// The first item with exactly this name wins; a missing name gives an empty string.
QString TSVGStyleSheet::GetValue(const QString& name) const
{
    for (const auto& [itemName, value] : Items)
        if (itemName == name)
            return value;
    return {};
}

// The alpha bits are set whatever the value holds, so 0x00FF8000 comes back as 0xFFFF8000.
std::uint32_t TSVGStyleSheet::GetColor(const QString& name) const
{
    return HexToColor32(GetValue(name), 0) | 0xFF000000u;
}

// Where both have a name, the other class's value wins; names only the other has go to the end.
// Names are compared with case.
void TSVGStyleSheet::Merge(const TSVGStyleSheet& other)
{
    for (const auto& [name, value] : other.Items) {
        bool found = false;
        for (auto& item : Items)
            if (item.first == name) {
                item.second = value;
                found = true;
                break;
            }
        if (!found)
            Items.emplace_back(name, value);
    }
}

QString TSVGStyleSheet::ItemsText() const
{
    QString text;
    for (const auto& [name, value] : Items)
        text += name + QLatin1Char(':') + value + QLatin1Char(';');
    return text;
}

// Unlike Merge, this ignores case, and an item that is found keeps the spelling of its name.
// Surplus names or values of the longer list are ignored. Objects are updated once, after the last
// change.
void TSVGStyleSheet::SetValues(const QStringList& names, const QStringList& values)
{
    for (qsizetype i = 0; i < names.size() && i < values.size(); ++i) {
        bool found = false;
        for (auto& item : Items)
            if (item.first.compare(names[i], Qt::CaseInsensitive) == 0) {
                item.second = values[i];
                found = true;
                break;
            }
        if (!found)
            Items.emplace_back(names[i], values[i]);
    }
    Apply();
}

// ---- the document ----

TSVGImage::TSVGImage() : RightToLeft(RightToLeftLayout())
{
}

TSVGImage::~TSVGImage()
{
    // The objects were built with a reference to this document; clearing here destroys them while
    // its members still exist.
    Clear();
}

void TSVGImage::ObjectChanged(TSVGObject&)
{
}

void TSVGImage::OverrideStyle(TSVGObject&, QString&, double&, QString&)
{
}

QVariant TSVGImage::EvaluateScript(TSVGObject&, const QString&)
{
    return {};
}

QRect TSVGImage::GetRenderSize()
{
    return {};
}

void TSVGImage::HandleAttribute(TSVGObject&, const QString&, const QString&)
{
}

// LoadFromText calls this on its working copy just before parsing, so a change made here does not
// reach SourceText.
void TSVGImage::PreprocessText(QByteArray&)
{
}

// The caller owns the result. An unknown kind gives null, which the compact reader reports as an
// error.
std::unique_ptr<TSVGObject> TSVGImage::CreateObject(quint8 kind)
{
    switch (kind) {
    case svgLine:
        return std::make_unique<TSVGObjectLine>(*this);
    case svgRect:
        return std::make_unique<TSVGObjectRect>(*this);
    case svgEllipse:
        return std::make_unique<TSVGObjectEllipse>(*this);
    case svgPolygon:
        return std::make_unique<TSVGObjectPolygon>(*this);
    case svgPath:
        return std::make_unique<TSVGObjectPath>(*this);
    case svgText:
        return std::make_unique<TSVGObjectText>(*this);
    case svgTextRect:
        return std::make_unique<TSVGObjectTextRect>(*this);
    case svgImage:
        return std::make_unique<TSVGObjectImage>(*this);
    case svgTextEdit:
        return std::make_unique<TSVGObjectTextEdit>(*this);
    case svgHtmlText:
        return std::make_unique<TSVGObjectHtmlText>(*this);
    case svgRadialGradient:
        return std::make_unique<TSVGObjectRadialGradient>(*this);
    case svgLinearGradient:
        return std::make_unique<TSVGObjectLinearGradient>(*this);
    case svgGroup:
        return std::make_unique<TSVGObjectGroup>(*this);
    default:
        return nullptr;
    }
}

// The bare pointers and the id lookup go before the objects they point to. Size, database, root
// attributes and file name are not reset here.
void TSVGImage::Clear()
{
    DocumentMatrix.reset();
    StyleSheets.clear();
    LastObject = nullptr;
    CurrentGroup = nullptr;
    HotObject = nullptr;
    TextMode = 0;
    m_objectIds.clear();
    Objects.clear();
    SourceText.clear();
    Opacity = 255;
}

void TSVGImage::ClearStyles()
{
    StyleSheets.clear();
}

// Copies by writing the source in the compact form and loading that, so the two documents share no
// objects. What that form does not hold is not copied: SourceText ends up empty, Opacity goes back
// to 255 and FileName stays as it was.
void TSVGImage::Assign(const TSVGImage& source)
{
    if (&source == this)
        return;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadWrite);
    source.SaveCompactToStream(buffer);
    buffer.seek(0);
    LoadCompactFromStream(buffer);
}

void TSVGImage::appendStyleSheetLine(const QString& line)
{
    StyleSheets.push_back(std::make_unique<TSVGStyleSheet>(*this, line));
}

// An empty text changes nothing; ClearStyles is the way to remove the classes. All lines are read
// before the first class is applied, and they are applied in the order written.
void TSVGImage::SetStyleText(const QString& text)
{
    if (text.isEmpty())
        return;
    StyleSheets.clear();
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r"))))
        appendStyleSheetLine(line);
    for (size_t i = 0; i < StyleSheets.size(); ++i)
        StyleSheets[i]->Apply();
}

QString TSVGImage::GetStyleText() const
{
    QStringList lines;
    for (const auto& sheet : StyleSheets)
        lines.append(sheet->AsText());
    return lines.join(QStringLiteral("\r\n"));
}

// Adds to the classes already there and applies none of them. Lines without a leading "." are
// skipped, so a class has to fit on one line.
void TSVGImage::ParseStyleText(const QString& text)
{
    for (const QString& raw : text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('.')))
            appendStyleSheetLine(line);
    }
}

// Ignores case, unlike the search for a merged class. The document keeps ownership, and the
// pointer ends with the class list.
TSVGStyleSheet* TSVGImage::FindStyleSheet(const QString& name) const
{
    for (const auto& sheet : StyleSheets)
        if (sheet->Name.compare(name, Qt::CaseInsensitive) == 0)
            return sheet.get();
    return nullptr;
}

void TSVGImage::RebuildPaint()
{
    for (const auto& object : Objects)
        object->UpdatePaint();
}

void TSVGImage::ApplySizeSheet(const TSVGStyleSheet& sheet)
{
    for (const auto& [name, value] : sheet.Items) {
        if (name == QLatin1String("width"))
            Width = ParseLength(value);
        else if (name == QLatin1String("height"))
            Height = ParseLength(value);
    }
}

// The id of an object can change after it was added, so a hit in the lookup counts only if the
// object still has that id. Otherwise the list is searched from the front and the first match
// wins.
TSVGObject* TSVGImage::FindObject(const QString& id) const
{
    const auto hit = m_objectIds.constFind(id);
    if (hit != m_objectIds.constEnd() && hit.value()->Id == id)
        return hit.value();
    for (const auto& object : Objects)
        if (object->Id == id)
            return object.get();
    return nullptr;
}

// The id has to be set before this call, since it is registered here. For a repeated id the lookup
// keeps the first object. Its bare pointers stay valid when the list grows, because only the
// owning pointers move.
TSVGObject& TSVGImage::AppendObject(std::unique_ptr<TSVGObject> object)
{
    object->Index = int(Objects.size());
    if (!m_objectIds.contains(object->Id))
        m_objectIds.insert(object->Id, object.get());
    Objects.push_back(std::move(object));
    LastObject = Objects.back().get();
    return *LastObject;
}

// Goes from the last object to the first, so the later one wins where two overlap. The result
// tells whether the hot object changed, not whether one was hit: moving within one object gives
// false.
bool TSVGImage::HitTest(double x, double y, const QTransform& worldToDevice)
{
    TSVGObject* previous = HotObject;
    HotObject = nullptr;
    for (auto it = Objects.rbegin(); it != Objects.rend(); ++it)
        if ((*it)->HitTest(x, y, worldToDevice)) {
            HotObject = it->get();
            break;
        }
    return HotObject != previous;
}

// ---- XML reading ----

void TSVGImage::makeObject(quint8 kind, TMarlixSAX& parser)
{
    TSVGObjectGroup* group = CurrentGroup;
    // If reading the attributes or the script fails, the new object is destroyed. Putting the old
    // last member back keeps the group from pointing at it.
    TSVGObject* previousMember = group ? group->LastMember : nullptr;
    std::unique_ptr<TSVGObject> object = CreateObject(kind);
    try {
        object->Source = DecodeUtf8OrAnsi(parser.Token.RawText).trimmed();
        const TAttributes attributes = *parser.Token.Attributes;
        const int script = attributes.IndexOf(QStringLiteral("script"));
        if (script >= 0) {
            object->Script = attributes.At(script).Value;
            // The script runs before the attributes are read, so it sees an object that does not
            // have their values yet.
            object->RunScript();
        }
        object->ReadAttributes(attributes);
    } catch (...) {
        if (group)
            group->LastMember = previousMember;
        throw;
    }
    // Only an object that was read completely gets into the document, and its id is known by then.
    AppendObject(std::move(object));
}

void TSVGImage::StartTag(TMarlixSAX& parser)
{
    // Each start tag switches text off; then "style" sets 1, "text" and "textrect" 2 and
    // "htmltext" 3, which tells TagText what to do with the text that follows.
    TextMode = 0;
    const QString& name = parser.Token.Name;
    const TAttributes& attributes = *parser.Token.Attributes;
    if (name == QLatin1String("svg")) {
        for (int i = 0; i < attributes.Count(); ++i) {
            const auto& a = attributes.At(i);
            if (a.Name == QLatin1String("width"))
                Width = ParseLength(a.Value);
            else if (a.Name == QLatin1String("height"))
                Height = ParseLength(a.Value);
            else if (a.Name == QLatin1String("database"))
                SetDatabase(a.Value);
            else
                RootAttributes.SetValue(a.Name.toLower(), a.Value);
        }
    } else if (name == QLatin1String("line")) {
        makeObject(svgLine, parser);
    } else if (name == QLatin1String("rect")) {
        makeObject(svgRect, parser);
    } else if (name == QLatin1String("circle") || name == QLatin1String("ellipse")) {
        makeObject(svgEllipse, parser);
    } else if (name == QLatin1String("polygon")) {
        makeObject(svgPolygon, parser);
    } else if (name == QLatin1String("path")) {
        makeObject(svgPath, parser);
    } else if (name == QLatin1String("image")) {
        makeObject(svgImage, parser);
    } else if (name == QLatin1String("textedit")) {
        makeObject(svgTextEdit, parser);
    } else if (name == QLatin1String("text")) {
        TextMode = 2;
        makeObject(svgText, parser);
    } else if (name == QLatin1String("textrect")) {
        TextMode = 2;
        makeObject(svgTextRect, parser);
    } else if (name == QLatin1String("htmltext")) {
        TextMode = 3;
        makeObject(svgHtmlText, parser);
    } else if (name == QLatin1String("linearGradient")) {
        makeObject(svgLinearGradient, parser);
    } else if (name == QLatin1String("radialGradient")) {
        makeObject(svgRadialGradient, parser);
    } else if (name == QLatin1String("stop")) {
        // A stop belongs to the object read last; if that is no gradient, the stop is ignored. The
        // check also makes the cast below valid.
        if (LastObject && LastObject->IsGradient())
            static_cast<TSVGObjectGradient*>(LastObject)->AddStop(attributes);
    } else if (name == QLatin1String("style")) {
        TextMode = 1;
    } else if (name == QLatin1String("g")) {
        makeObject(svgGroup, parser);
        // Set only after the group was made, so the group itself still saw the surrounding group
        // as the current one. makeObject has just stored it in LastObject.
        CurrentGroup = static_cast<TSVGObjectGroup*>(LastObject);
    }
}

void TSVGImage::EndTag(TMarlixSAX& parser)
{
    static const QStringList refreshed = {QStringLiteral("line"), QStringLiteral("rect"),
        QStringLiteral("ellipse"), QStringLiteral("circle"), QStringLiteral("polygon"),
        QStringLiteral("path"), QStringLiteral("text"), QStringLiteral("textrect"),
        QStringLiteral("htmltext"), QStringLiteral("image"), QStringLiteral("textedit")};
    const QString& name = parser.Token.Name;
    if (refreshed.contains(name)) {
        // Refreshing waits for the end tag because the text of a text object arrives between its
        // two tags. An empty tag such as a plain rect gets here too, since the reader reports an
        // end for it.
        if (LastObject)
            LastObject->Refresh(true);
    } else if (name == QLatin1String("linearGradient")) {
        // By now the stops between the tags have been added, so the brush is built from the full
        // list.
        if (LastObject && LastObject->IsGradient())
            LastObject->UpdateBrush();
    } else if (name == QLatin1String("g")) {
        if (CurrentGroup)
            CurrentGroup->Refresh(true);
        CurrentGroup = nullptr;
    }
}

void TSVGImage::TagText(TMarlixSAX& parser)
{
    switch (TextMode) {
    case 1:
        ParseStyleText(DecodeUtf8OrAnsi(parser.Token.TextBytes));
        break;
    case 2:
    case 3:
        // The cast below is valid only for text kinds, hence the check.
        if (LastObject && LastObject->IsTextKind()) {
            QString text = DecodeUtf8OrAnsi(parser.Token.TextBytes);
            // The line breaks arrive as entities: the reader has already turned "a&lt;br&gt;b"
            // into "a<br>b", which becomes two lines here. A plain br element would be a tag of
            // its own and not part of the text.
            if (TextMode == 3)
                text.replace(QStringLiteral("<br>"), QStringLiteral("\r\n"), Qt::CaseInsensitive);
            // Each text token replaces the one before, so the last one counts.
            static_cast<TSVGObjectText*>(LastObject)->Text = text;
        }
        break;
    default:
        break;
    }
}

void TSVGImage::TagComment(TMarlixSAX&)
{
}

void TSVGImage::LoadFromText(const QByteArray& source, bool keepSource)
{
    // Copied before Clear, which would otherwise empty the input if the caller passed SourceText
    // itself.
    QByteArray text = source;
    Clear();
    if (keepSource)
        SourceText = text;
    PreprocessText(text);
    TMarlixSAX parser([this](TMarlixSAX& p) { StartTag(p); }, [this](TMarlixSAX& p) { EndTag(p); },
        [this](TMarlixSAX& p) { TagText(p); }, [this](TMarlixSAX& p) { TagComment(p); });
    parser.Parse(text);
}

void TSVGImage::LoadFromStream(QIODevice& stream, bool keepSource)
{
    LoadFromText(stream.readAll(), keepSource);
}

void TSVGImage::LoadFromFile(const QString& fileName, bool keepSource)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Cannot open file \"%1\". %2")
                                     .arg(fileName, file.errorString())
                                     .toStdString());
    LoadFromStream(file, keepSource);
    // Set only after a successful load, so a failed one leaves the earlier name.
    FileName = fileName;
}

// ---- XML writing ----

QByteArray TSVGImage::SaveToText() const
{
    QByteArray out;
    out.append("<?xml version=\"1.0\"?>\r\n<svg width=\"");
    out.append(FloatToFixed(Width, 3).toLatin1());
    out.append("\" height=\"");
    out.append(FloatToFixed(Height, 3).toLatin1());
    out.append('"');
    if (!Database.isEmpty()) {
        out.append(" database=\"");
        out.append(EscapeXml(Database.toUtf8()));
        out.append('"');
    }
    // StartTag keeps width, height and database out of this list, so a document read from XML does
    // not get them twice.
    for (const THashElement& e : RootAttributes.Elements()) {
        out.append(' ');
        out.append(e.Name.toUtf8());
        out.append("=\"");
        out.append(EscapeXml(e.Value.toUtf8()));
        out.append('"');
    }
    out.append(">\r\n<style>");
    // One class goes on one line, as ParseStyleText expects it.
    for (const auto& sheet : StyleSheets) {
        out.append("\r\n");
        out.append(EscapeXml(sheet->AsText().toUtf8()));
    }
    out.append("\r\n</style>");

    // Groups are written open and closed after their last member; a group inside a group
    // closes with its parent's last member. Empty groups close at once.
    std::vector<const TSVGObject*> open;
    auto closeUntil = [&](const TSVGObject* keep) {
        while (!open.empty() && open.back() != keep) {
            out.append("\r\n</g>");
            open.pop_back();
        }
    };
    for (const auto& object : Objects) {
        const TSVGObject* parent = object->Group();
        // If the object's group is still open, only the groups inside it are closed. An object
        // without a group, or whose group is closed already, closes all of them, as no entry
        // equals null.
        if (std::find(open.begin(), open.end(), parent) != open.end())
            closeUntil(parent);
        else
            closeUntil(nullptr);
        if (object->Kind == svgGroup) {
            const auto* group = static_cast<const TSVGObjectGroup*>(object.get());
            out.append("\r\n");
            out.append(object->SourceTag(group->LastMember == nullptr));
            if (group->LastMember)
                open.push_back(group);
            // An open group is finished by its last member, not by its own tag, so the check below
            // is left out.
            continue;
        }
        object->SaveToXml(out);
        // Close every group whose last member this object completes.
        const TSVGObject* done = object.get();
        // Works outwards: if a rect is the last member of an inner group, and that group the last
        // member of an outer one, the rect closes the inner group, which then counts as done and
        // closes the outer one.
        while (!open.empty()) {
            const auto* group = static_cast<const TSVGObjectGroup*>(open.back());
            if (group->LastMember != done)
                break;
            out.append("\r\n</g>");
            open.pop_back();
            done = group;
        }
    }
    closeUntil(nullptr);
    out.append("\r\n</svg>");
    return out;
}

void TSVGImage::SaveToStream(QIODevice& stream) const
{
    const QByteArray text = SaveToText();
    if (stream.write(text) != text.size())
        throw EWriteError();
}

void TSVGImage::SaveToFile(const QString& fileName) const
{
    SafeFileWriter file(fileName);
    if (!file.open())
        throw std::runtime_error(QStringLiteral("Cannot create file \"%1\". %2")
                                     .arg(fileName, file.errorString())
                                     .toStdString());
    SaveToStream(file.device());
    // Reached only when the whole text was written, since SaveToStream throws on a short write.
    if (!file.commit())
        throw EWriteError();
}

// ---- compact form ----

void TSVGImage::SaveCompactToStream(QIODevice& stream) const
{
    TChunkMgr mgr(stream);
    // The version byte comes first because it decides how the reader takes the rest. The order of
    // the fields below has to match LoadCompactFromStream, and a new field needs a new version
    // there.
    const quint8 version = CompactVersionUtf8;
    mgr.WriteBuffer(&version, 1);
    mgr.WriteDouble(Width);
    mgr.WriteDouble(Height);
    mgr.WriteText(Database.toUtf8(), false);
    mgr.WriteText(RootAttributes.GetAsString().toUtf8(), false);
    mgr.WriteInteger(qint32(StyleSheets.size()));
    for (const auto& sheet : StyleSheets)
        sheet->SaveToStream(mgr);
    mgr.WriteInteger(qint32(Objects.size()));
    for (const auto& object : Objects)
        object->SaveToStream(mgr);
}

void TSVGImage::SaveCompactToFile(const QString& fileName) const
{
    SafeFileWriter file(fileName);
    if (!file.open())
        throw std::runtime_error(QStringLiteral("Cannot create file \"%1\". %2")
                                     .arg(fileName, file.errorString())
                                     .toStdString());
    SaveCompactToStream(file.device());
    if (!file.commit())
        throw EWriteError();
}

void TSVGImage::LoadCompactFromFile(const QString& fileName)
{
    // Set before the file is opened, so the name stays even if opening or loading fails.
    FileName = fileName;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Cannot open file \"%1\". %2")
                                     .arg(fileName, file.errorString())
                                     .toStdString());
    LoadCompactFromStream(file);
}

void TSVGImage::LoadCompactFromStream(QIODevice& stream)
{
    Clear();
    TChunkMgr mgr(stream);
    quint8 version = 0;
    mgr.ReadBuffer(&version, 1);
    // Has to be stored before the classes are read, as they take their text encoding from it.
    FormatVersion = version;
    const bool utf8 = version >= CompactVersionUtf8;
    auto text = [&] {
        const QByteArray bytes = mgr.ReadText(false);
        return utf8 ? DecodeUtf8OrAnsi(bytes) : FromAnsi(bytes);
    };
    Width = mgr.ReadDouble();
    Height = mgr.ReadDouble();
    // The database came with version 2 and the root attributes with version 4; for older data the
    // fields are skipped, or the values after them would be read from the wrong place.
    if (version >= 2) {
        const QString database = text();
        if (!database.isEmpty())
            SetDatabase(database);
    }
    if (version >= 4)
        RootAttributes.SetAsString(text());

    const qint32 classCount = mgr.ReadInteger();
    if (classCount < 0 || qint64(classCount) * 8 > mgr.Remaining())
        throw EReadError();
    for (qint32 i = 0; i < classCount; ++i) {
        auto sheet = TSVGStyleSheet::CreateFromStream(*this, mgr);
        QString base;
        bool merges = false;
        for (const auto& [name, value] : sheet->Items)
            if (name == QLatin1String("merge")) {
                base = value;
                merges = true;
            }
        if (merges)
            for (const auto& earlier : StyleSheets)
                if (earlier->Name == base) {
                    sheet->Merge(*earlier);
                    break;
                }
        StyleSheets.push_back(std::move(sheet));
    }

    // Objects stay in file order, so stored group indices keep naming their groups;
    // paints are built once every object (and every gradient) is there, also when the
    // data ends early.
    struct Finisher {
        TSVGImage& document;
        // Runs on every way out of the function, an exception included, so objects read before an
        // error still get their groups and paints. CompactLoaded must not throw here: an exception
        // leaving a destructor ends the program.
        ~Finisher()
        {
            auto& objects = document.Objects;
            for (size_t i = 0; i < objects.size(); ++i) {
                TSVGObject& object = *objects[i];
                if (object.GroupIndex < 0)
                    continue;
                // A group comes before its members; an index naming anything else is
                // ignored.
                TSVGObject* group = size_t(object.GroupIndex) < i
                    ? objects[size_t(object.GroupIndex)].get()
                    : nullptr;
                if (group && group->Kind == svgGroup)
                    static_cast<TSVGObjectGroup*>(group)->LastMember = &object;
                else
                    object.GroupIndex = -1;
            }
            // Gradients come first, so their brushes are there when the other objects build their
            // paints.
            for (auto& object : objects)
                if (object->IsGradient())
                    object->CompactLoaded();
            for (auto& object : objects)
                if (!object->IsGradient())
                    object->CompactLoaded();
        }
    } finisher{*this};

    const qint32 objectCount = mgr.ReadInteger();
    // An object takes at least its kind byte, so a count above the bytes left cannot be right.
    if (objectCount < 0 || objectCount > mgr.Remaining())
        throw EReadError();
    for (qint32 i = 0; i < objectCount; ++i) {
        quint8 kind = 0;
        const qint64 start = stream.pos();
        mgr.ReadBuffer(&kind, 1);
        std::unique_ptr<TSVGObject> object = CreateObject(kind);
        if (!object)
            throw EReadError(QStringLiteral("Unknown vector object kind %1").arg(kind));
        // The kind was only read to choose the class; the object reads its record from the start
        // again. This needs a stream that can seek and a TChunkMgr that has read nothing ahead.
        stream.seek(start);
        object->LoadFromStream(mgr);
        AppendObject(std::move(object));
    }
    // No tag callbacks follow here, so no object stays current.
    LastObject = nullptr;
}

// Looks for a .dbf file beside the given name: "data/list.mdb" leads to "data/list.dbf". If there
// is none, the name and the table already set stay.
void TSVGImage::SetDatabase(const QString& name)
{
    if (name.isEmpty())
        return;
    const QFileInfo info(ExpandToNativePath(name));
    const QString tableFile = ExpandToNativePath(
        info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".dbf"));
    if (!QFileInfo::exists(tableFile))
        return;
    Database = name;
    // From here on the old table is gone and the new name is kept, even if opening fails. The new
    // table is opened in a local pointer, so m_table holds either an opened table or none.
    m_table.reset();
    // A table that cannot be read leaves the text boxes as they are.
    auto table = std::make_unique<dbf::DbaseTable>();
    try {
        table->Open(tableFile);
        m_table = std::move(table);
    } catch (const dbf::DbaseError&) {
    }
}

void TSVGImage::Render(QPainter&)
{
}

} // namespace albumen

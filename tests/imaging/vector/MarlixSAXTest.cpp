/*
 * Turns the callbacks of an event-driven XML parser into lines of text and compares whole lists of
 * them. The expected lists come from Python's xml.sax, from literals, or from the same text fed in
 * one piece. Input reaches the parser through Parse, through ParseStream, or through Feed calls
 * between Reset and Finish, and the events must not depend on which way was taken. Further tests
 * fix the exact error messages, the fallback to the ANSI code page and the reading of a single
 * tag.
 */
#include "imaging/vector/MarlixSAX.h"
#include "foundation/text/CodePage.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace albumen;

namespace {

// Events as one comparable list of lines: "S name k=v ...", "E name", "T text", "C text".
struct EventLog {
    QStringList events;
    // The callbacks hold the address of this EventLog, so it must stay where it was built for as
    // long as the parser runs.
    std::unique_ptr<TMarlixSAX> parser;

    EventLog()
    {
        // The handlers go in as start tag, end tag, text and comment. Each reads the parser's
        // current token, and texts and comments arrive in Token.Name just like tag names.
        parser = std::make_unique<TMarlixSAX>(
            [this](TMarlixSAX& p) {
                QString line = QStringLiteral("S ") + p.Token.Name;
                for (int i = 0; i < p.Token.Attributes->Count(); ++i)
                    line += QLatin1Char(' ') + p.Token.Attributes->At(i).Name + QLatin1Char('=')
                        + p.Token.Attributes->At(i).Value;
                events.append(line);
            },
            [this](TMarlixSAX& p) { events.append(QStringLiteral("E ") + p.Token.Name); },
            [this](TMarlixSAX& p) { events.append(QStringLiteral("T ") + p.Token.Name); },
            [this](TMarlixSAX& p) { events.append(QStringLiteral("C ") + p.Token.Name); });
    }
};

QStringList parseWhole(const QByteArray& text)
{
    EventLog log;
    log.parser->Parse(text);
    return log.events;
}

// Success gives "(no error)" instead of an empty string, so a case that unexpectedly parses fails
// the comparison with a readable result. Events read before the error are dropped.
QString errorOf(const QByteArray& text)
{
    try {
        parseWhole(text);
    } catch (const EMarlixSAX& e) {
        return e.Message();
    }
    return QStringLiteral("(no error)");
}

} // namespace

TEST(MarlixSAX, EventsAgreeWithPythonSax)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/python3")))
        GTEST_SKIP() << "/usr/bin/python3 is not installed";
    // The reference handler does not see comments and would join the text around one, so the
    // corpus keeps comments away from texts. The literal holding \x9f is split before its "e",
    // because the hex escape would otherwise take the letter as another digit.
    const QList<QByteArray> corpus = {
        "<a><b/></a>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg width=\"10\" height=\"20\">\n"
        "  <g id=\"g1\" class=\"x\">\n    <rect x=\"1\" y=\"2\"/>\n  </g>\n</svg>\n",
        "<r a=\"1\"   b = \"two words\"\t c=\"&lt;&amp;&gt;&quot;&apos;\">text &amp; more  </r>",
        "<doc><!-- a comment --><p>one</p>\n<p>  two\n lines </p><e></e></doc>",
        "<t>&amp;lt; stays escaped once</t>",
        "<u v=\"\xc3\xa4\xc3\xb6\xc3\xbc \xe2\x82\xac\">Gr\xc3\xbc\xc3\x9f"
        "e</u>",
        "<x><y><z/><z/></y>tail</x>",
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QJsonArray files;
    for (int i = 0; i < corpus.size(); ++i) {
        QFile f(dir.filePath(QStringLiteral("%1.xml").arg(i)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(corpus[i]);
        files.append(f.fileName());
    }
    // The reference: xml.sax events, character runs joined, leading blanks dropped and
    // blank-only runs left out, which is how our parser cuts texts.
    const QString script = QStringLiteral(R"PY(
import json, sys, xml.sax
class H(xml.sax.ContentHandler):
    def __init__(self):
        self.ev = []; self.text = None
    def flush(self):
        if self.text is not None:
            t = self.text.lstrip(''.join(chr(c) for c in range(33)))
            if t: self.ev.append('T ' + t)
            self.text = None
    def startElement(self, name, attrs):
        self.flush()
        self.ev.append(' '.join(['S ' + name] + ['%s=%s' % (k, attrs[k]) for k in attrs.getNames()]))
    def endElement(self, name):
        self.flush(); self.ev.append('E ' + name)
    def characters(self, c):
        self.text = (self.text or '') + c
out = []
for f in json.loads(sys.argv[1]):
    h = H(); xml.sax.parse(f, h); h.flush(); out.append(h.ev)
print(json.dumps(out))
)PY");
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"), script, QString::fromUtf8(QJsonDocument(files).toJson())});
    ASSERT_TRUE(python.waitForFinished(20000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonArray expected = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    // Guards the loop below, which indexes expected by the position in the corpus.
    ASSERT_EQ(expected.size(), corpus.size());
    for (int i = 0; i < corpus.size(); ++i) {
        QStringList ours;
        // The XML declaration, reported as a tag named "?xml", and the comments have no
        // counterpart in the reference, so they are taken out before comparing.
        for (const QString& e : parseWhole(corpus[i]))
            if (!e.startsWith(QLatin1String("S ?")) && !e.startsWith(QLatin1String("E ?"))
                && !e.startsWith(QLatin1String("C ")))
                ours.append(e);
        QStringList theirs;
        for (const auto& v : expected[i].toArray())
            theirs.append(v.toString());
        EXPECT_EQ(ours, theirs) << "document " << i;
    }
}

TEST(MarlixSAX, ReportsDeclarationCommentsAndTextAsTheyStand)
{
    EventLog log;
    // Entities are decoded once, so "&amp;lt;" becomes "&lt;" and no more, while the numeric
    // reference "&#65;" stays as written. The blanks after the root element give no event.
    log.parser->Parse("<?xml version=\"1.0\" encoding=\"Utf-8\"?><a>&amp;lt; &#65;"
                      "<!--note--></a>  ");
    EXPECT_EQ(log.events,
        (QStringList{QStringLiteral("S ?xml version=1.0 encoding=Utf-8"), QStringLiteral("E ?xml"),
            QStringLiteral("S a"), QStringLiteral("T &lt; &#65;"), QStringLiteral("C note"),
            QStringLiteral("E a")}));
    // The declaration says "Utf-8", so the encoding name is recognised regardless of case.
    EXPECT_TRUE(log.parser->Utf8());
}

TEST(MarlixSAX, ErrorMessages)
{
    struct Case {
        QByteArray text;
        QString message;
    };
    // The context in a message starts at the "<" of the tag and ends at the character where the
    // parser gave up. For the missing blank in x="1"y that is the "y". The repeated attribute is
    // noticed after its value, so that context runs on to the "/"; "x" and "X" count as the same
    // name.
    const Case cases[] = {
        {"<a></b>", QStringLiteral("Bad XML. Mismatched tag end: b")},
        {"<a>", QStringLiteral("Bad XML. No tag end found: a")},
        {"<a/>x", QStringLiteral("Bad XML. Unexpected end of document: \r\nx")},
        {"<a x='1'/>", QStringLiteral("Bad XML: \r\n<a x='")},
        {"<a x=1/>", QStringLiteral("Bad XML: \r\n<a x=1")},
        {"<a x=\"1\"y=\"2\"/>", QStringLiteral("Bad XML: \r\n<a x=\"1\"y")},
        {"<a x y=\"1\"/>", QStringLiteral("Bad XML: \r\n<a x y")},
        {"<a x=\"1\" X=\"2\"/>",
            QStringLiteral("Bad XML: Duplicate attribute: \r\n<a x=\"1\" X=\"2\"/")},
        {"<!DOCTYPE html><html/>", QStringLiteral("Bad XML: \r\n<!DOCTYPE html>")},
        {"<a></a x=\"1\">", QStringLiteral("Bad XML: \r\n</a x=\"1\">")},
        {"<a=\"1\"/>", QStringLiteral("Bad XML: \r\n<a=")},
        {"< a/>", QStringLiteral("Bad XML: \r\n< ")},
        {"<?xml version=\"1.0\"/>", QStringLiteral("Bad XML: \r\n<?xml version=\"1.0\"/")},
        {"<a?>", QStringLiteral("Bad XML: \r\n<a?")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf(c.text), c.message) << c.text.constData();
    // Blanks after the document are fine; a blank between a name and "=" as well.
    EXPECT_EQ(errorOf("<a x =\"1\"/>\r\n  "), QStringLiteral("(no error)"));
    // The context of a message is at most 101 characters, ending at the fault.
    const QString longError = errorOf("<a" + QByteArray(150, ' ') + "b c=\"1\"/>");
    EXPECT_EQ(longError.size(), QStringLiteral("Bad XML: \r\n").size() + 101);
}

TEST(MarlixSAX, MalformedUtf8FallsBackToTheAnsiCodePage)
{
    // Set explicitly so that the result does not depend on the code page in force before the test.
    SetAnsiCodePage(1252);
    EventLog log;
    // 0xE9 and 0xEF each open a three-byte UTF-8 sequence but are followed by a blank and by "v",
    // so the bytes are not UTF-8 and are read as é and ï in code page 1252.
    log.parser->Parse("<a v=\"caf\xe9 x\">na\xefve</a>");
    EXPECT_EQ(log.events,
        (QStringList{QStringLiteral("S a v=caf\u00e9 x"), QStringLiteral("T na\u00efve"),
            QStringLiteral("E a")}));
}

TEST(MarlixSAX, PiecesGiveTheEventsOfTheWholeText)
{
    // 200,000 characters of elements, attributes, texts and comments.
    QByteArray text = "<?xml version=\"1.0\"?><root>";
    int n = 0;
    while (text.size() < 200000) {
        // Item lengths change with the digits of n, and entities stand in both the attribute and
        // the text, so piece borders fall in many different kinds of places.
        text += "<item id=\"" + QByteArray::number(n) + "\" name=\"n&amp;" + QByteArray::number(n)
            + "\">text " + QByteArray::number(n) + " &lt;x&gt;</item>\n";
        if (n % 7 == 0)
            text += "<!-- comment " + QByteArray::number(n) + " -->";
        if (n % 11 == 0)
            text += "<e a=\"1\"/>";
        ++n;
    }
    text += "</root>";
    ASSERT_GE(text.size(), 200000);

    // The reference run hands over everything in a single Feed, so no token is split between
    // calls.
    const QStringList whole = [&] {
        EventLog log;
        log.parser->Reset();
        log.parser->Feed(text);
        log.parser->Finish();
        return log.events;
    }();
    // Each item gives a start, a text and an end event. The lower bound makes sure the comparisons
    // below are not between nearly empty lists.
    ASSERT_GT(whole.size(), 8000);

    // Parse cuts it into 64 KiB pieces (four of them here).
    EXPECT_EQ(parseWhole(text), whole);
    {
        QBuffer buffer(&text);
        buffer.open(QIODevice::ReadOnly);
        EventLog log;
        log.parser->ParseStream(buffer);
        EXPECT_EQ(log.events, whole);
    }
    // Any other split, including one byte at a time over the first few thousand bytes.
    QRandomGenerator random(17);
    for (int round = 0; round < 5; ++round) {
        EventLog log;
        log.parser->Reset();
        for (qsizetype at = 0; at < text.size();) {
            // After the single bytes, pieces are 1 to 9000 bytes long. The last one may reach past
            // the end, where mid() returns just what is left.
            const qsizetype size = at < 3000 ? 1 : 1 + random.bounded(9000);
            log.parser->Feed(text.mid(at, size));
            at += size;
        }
        log.parser->Finish();
        EXPECT_EQ(log.events, whole) << "round " << round;
    }
}

TEST(MarlixSAX, ParseTokenReadsOneTagWithoutTheStack)
{
    // The callbacks may be null here, because ParseToken leaves its result in Token.
    TMarlixSAX parser(nullptr, nullptr, nullptr, nullptr);
    parser.ParseToken("  <rect fill=\"#ff0000\" x=\"5\">");
    EXPECT_EQ(parser.Token.Kind, tkStartTag);
    EXPECT_EQ(parser.Token.Name, QStringLiteral("rect"));
    // Attribute names are found regardless of case, while RawText keeps the input exactly, leading
    // blanks included.
    EXPECT_EQ(parser.Token.Attributes->GetValue(QStringLiteral("FILL")), QStringLiteral("#ff0000"));
    EXPECT_EQ(parser.Token.RawText, QByteArray("  <rect fill=\"#ff0000\" x=\"5\">"));
    // A tag that is cut off is no error here; it leaves the kind at tkNone.
    parser.ParseToken("<rect");
    EXPECT_EQ(parser.Token.Kind, tkNone);
}

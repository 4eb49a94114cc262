/*
 * Converts text between QString and the bytes of a numbered code page, given per call or taken
 * from one process-wide setting. UTF-8 goes to Qt, single-byte pages go through tables built once
 * per process, and the remaining pages run through iconv descriptors that each thread keeps for
 * itself. Both directions check the number first and throw std::invalid_argument when it is
 * unknown or iconv cannot open it. Unconvertible data does not throw: decoding yields U+FFFD or
 * the byte's own value, encoding a question mark.
 */
#include "foundation/text/CodePage.h"

#include <QHash>

#include <array>
#include <atomic>
#include <cerrno>
#include <iconv.h>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace albumen {
namespace {

bool isSingleByte(int codePage)
{
    return (codePage >= 1250 && codePage <= 1258) || codePage == 874 || codePage == 28591;
}

bool isKnown(int codePage)
{
    for (int supported : kSupportedCodePages) {
        if (supported == codePage)
            return true;
    }
    return codePage == 65001 || codePage == 28591;
}

// Page 28591 needs its ISO name; any other number becomes, for example, "CP1252". Page 65001 is
// handled by the callers before they get here.
std::string iconvName(int codePage)
{
    if (codePage == 28591)
        return "ISO-8859-1";
    return "CP" + std::to_string(codePage);
}

// Checks the number only; a page that passes can still throw later if iconv does not offer it.
void requireSupported(int codePage)
{
    if (!isKnown(codePage))
        throw std::invalid_argument("unsupported code page " + std::to_string(codePage));
}

// Single-byte code pages are converted by table: faster than iconv and it lets the
// bytes the code page leaves undefined round-trip as characters of the same value.
struct SingleByteTable {
    std::array<char16_t, 256> toUnicode{};
    // A unit missing here has no byte in the page and is encoded as '?'.
    QHash<char16_t, unsigned char> fromUnicode;
};

std::unique_ptr<SingleByteTable> buildTable(int codePage)
{
    iconv_t cd = iconv_open("UTF-16LE", iconvName(codePage).c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::invalid_argument("code page " + std::to_string(codePage) + " is not available");
    auto table = std::make_unique<SingleByteTable>();
    for (int b = 0; b < 256; ++b) {
        char in = static_cast<char>(b);
        char out[8];
        char* inPtr = &in;
        char* outPtr = out;
        size_t inLeft = 1;
        size_t outLeft = sizeof out;
        // Each byte is converted on its own, so state left by the previous byte must be cleared
        // first.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        // 1255 and 1258 hold a base letter back, waiting for combining marks: flush it.
        if (r != static_cast<size_t>(-1))
            r = iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
        char16_t unit = static_cast<char16_t>(b);
        bool defined = false;
        // Only a result of exactly one UTF-16 unit counts, that is 2 of the 8 bytes used and 6
        // left. Otherwise the byte keeps its own value: 0x81, undefined in 1252, becomes U+0081.
        if (r != static_cast<size_t>(-1) && outLeft == sizeof out - 2) {
            unit = static_cast<char16_t>(
                static_cast<unsigned char>(out[0]) | (static_cast<unsigned char>(out[1]) << 8));
            defined = true;
        }
        table->toUnicode[b] = unit;
        // A defined byte may replace an earlier entry, but an undefined one never takes a
        // character away from the byte that really stands for it.
        if (defined || !table->fromUnicode.contains(unit))
            table->fromUnicode.insert(unit, static_cast<unsigned char>(b));
    }
    iconv_close(cd);
    return table;
}

const SingleByteTable& singleByteTable(int codePage)
{
    static std::mutex mutex;
    static std::map<int, std::unique_ptr<SingleByteTable>> tables;
    std::lock_guard<std::mutex> lock(mutex);
    // If buildTable throws, the slot stays null and the next call tries again. Finished tables are
    // neither changed nor removed, so the returned reference can be read after the lock is
    // released.
    auto& slot = tables[codePage];
    if (!slot)
        slot = buildTable(codePage);
    return *slot;
}

// One iconv descriptor per thread and direction: descriptors carry state and must not be
// shared between threads.
class IconvCache {
public:
    ~IconvCache()
    {
        for (auto& [key, cd] : descriptors_)
            iconv_close(cd);
    }
    iconv_t get(const std::string& to, const std::string& from)
    {
        const std::string key = to + '\n' + from;
        auto it = descriptors_.find(key);
        if (it != descriptors_.end()) {
            // An earlier conversion may have stopped midway, so a reused descriptor is put back
            // into its initial state.
            iconv(it->second, nullptr, nullptr, nullptr, nullptr);
            return it->second;
        }
        iconv_t cd = iconv_open(to.c_str(), from.c_str());
        if (cd == reinterpret_cast<iconv_t>(-1))
            throw std::invalid_argument("no conversion from " + from + " to " + to);
        descriptors_.emplace(key, cd);
        return cd;
    }

private:
    std::map<std::string, iconv_t> descriptors_;
};

IconvCache& iconvCache()
{
    // Being thread-local, the cache needs no lock, and its descriptors are closed when the thread
    // ends.
    thread_local IconvCache cache;
    return cache;
}

// Converts in pieces of up to 4096 output bytes (2048 UTF-16 units); iconv moves the input
// position forward, so each round resumes where the last one stopped.
QString decodeMultiByte(const QByteArray& bytes, int codePage)
{
    iconv_t cd = iconvCache().get("UTF-16LE", iconvName(codePage));
    QString result;
    result.reserve(bytes.size());
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = static_cast<size_t>(bytes.size());
    char buffer[4096];
    while (inLeft > 0) {
        char* out = buffer;
        size_t outLeft = sizeof buffer;
        const size_t r = iconv(cd, &in, &inLeft, &out, &outLeft);
        // Output produced before an error is valid and must be kept, so it is appended before the
        // result is examined.
        result.append(reinterpret_cast<const QChar*>(buffer),
            static_cast<qsizetype>((sizeof buffer - outLeft) / 2));
        if (r == static_cast<size_t>(-1)) {
            // A full buffer is no error: the next round starts with an empty one.
            if (errno == E2BIG)
                continue;
            // An invalid or truncated sequence: one replacement character per bad byte.
            result.append(QChar(0xFFFD));
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return result;
}

QByteArray encodeMultiByte(const QString& text, int codePage)
{
    iconv_t cd = iconvCache().get(iconvName(codePage), "UTF-16LE");
    QByteArray result;
    result.reserve(text.size() * 2);
    // iconv takes a non-const pointer but does not write to the input. The units are passed as
    // they lie in memory, which matches UTF-16LE on a little-endian machine.
    char* in = reinterpret_cast<char*>(const_cast<QChar*>(text.constData()));
    size_t inLeft = static_cast<size_t>(text.size()) * 2;
    char buffer[4096];
    while (inLeft > 0) {
        char* out = buffer;
        size_t outLeft = sizeof buffer;
        const size_t r = iconv(cd, &in, &inLeft, &out, &outLeft);
        result.append(buffer, static_cast<qsizetype>(sizeof buffer - outLeft));
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG)
                continue;
            // A character the code page cannot hold (or a lone surrogate): skip the whole
            // code point and write the usual default character.
            const auto unit = static_cast<char16_t>(
                static_cast<unsigned char>(in[0]) | (static_cast<unsigned char>(in[1]) << 8));
            size_t skip = 2;
            // A surrogate pair takes four bytes and is skipped as a whole, so it yields one '?'
            // rather than two.
            if (QChar::isHighSurrogate(unit) && inLeft >= 4) {
                const auto next = static_cast<char16_t>(
                    static_cast<unsigned char>(in[2]) | (static_cast<unsigned char>(in[3]) << 8));
                if (QChar::isLowSurrogate(next))
                    skip = 4;
            }
            skip = std::min(skip, inLeft);
            in += skip;
            inLeft -= skip;
            result.append('?');
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    // Return to the initial shift state (stateful encodings).
    char* out = buffer;
    size_t outLeft = sizeof buffer;
    iconv(cd, nullptr, nullptr, &out, &outLeft);
    result.append(buffer, static_cast<qsizetype>(sizeof buffer - outLeft));
    return result;
}

// Atomic because any thread may read or change the setting.
std::atomic<int> ansiCodePage{1252};

} // namespace

// Tries the page as well as looking it up, so the table or this thread's decoding descriptor is
// already in place for later calls. UTF-8 needs no trial because Qt converts it.
bool IsCodePageSupported(int codePage)
{
    if (!isKnown(codePage))
        return false;
    try {
        if (isSingleByte(codePage))
            singleByteTable(codePage);
        else if (codePage != 65001)
            iconvCache().get("UTF-16LE", iconvName(codePage));
        return true;
    } catch (const std::invalid_argument&) {
        return false;
    }
}

QString DecodeCodePage(const QByteArray& bytes, int codePage)
{
    requireSupported(codePage);
    if (codePage == 65001)
        return QString::fromUtf8(bytes);
    if (isSingleByte(codePage)) {
        const SingleByteTable& table = singleByteTable(codePage);
        // One byte always gives one UTF-16 unit, so the final length is known and each slot is
        // filled by the loop.
        QString result(bytes.size(), Qt::Uninitialized);
        QChar* out = result.data();
        for (qsizetype i = 0; i < bytes.size(); ++i)
            out[i] = QChar(table.toUnicode[static_cast<unsigned char>(bytes[i])]);
        return result;
    }
    return decodeMultiByte(bytes, codePage);
}

QByteArray EncodeCodePage(const QString& text, int codePage)
{
    requireSupported(codePage);
    if (codePage == 65001)
        return text.toUtf8();
    if (isSingleByte(codePage)) {
        const SingleByteTable& table = singleByteTable(codePage);
        QByteArray result(text.size(), Qt::Uninitialized);
        qsizetype n = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t unit = text[i].unicode();
            // The lookup still uses the high surrogate, which no table contains, so the pair falls
            // through to '?'.
            if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                ++i; // one default character for the whole code point
            auto it = table.fromUnicode.constFind(unit);
            result[n++] = it != table.fromUnicode.constEnd() ? static_cast<char>(it.value()) : '?';
        }
        // Pairs shrink the result: "a", a pair and "b" are four units but give the three bytes
        // "a?b".
        result.truncate(n);
        return result;
    }
    return encodeMultiByte(text, codePage);
}

int AnsiCodePage()
{
    return ansiCodePage.load();
}

void SetAnsiCodePage(int codePage)
{
    // Checked before storing, so a rejected page leaves the previous setting in force.
    if (!IsCodePageSupported(codePage))
        throw std::invalid_argument("unsupported code page " + std::to_string(codePage));
    ansiCodePage.store(codePage);
}

// The setting is read at each call, so bytes written by ToAnsi before a change of page may decode
// differently afterwards.
QString FromAnsi(const QByteArray& bytes)
{
    return DecodeCodePage(bytes, AnsiCodePage());
}

QByteArray ToAnsi(const QString& text)
{
    return EncodeCodePage(text, AnsiCodePage());
}

} // namespace albumen

#pragma once

// Text helpers for the ";"-separated values, hexadecimal colours and "."-numbers that
// every settings value, object key and file line of the program is made of.
//
// There is one function per helper, over QString: the old split into 8-bit and wide
// forms is gone. Callers that knew a wide twin use the plain name (GetToken for the
// wide token reader, CountTokens, LeftStr, SplitToStrings, HasPrefix, ...).
// Positions are 1-based where the stored formats count that way.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace albumen {

// A colour with red in its low byte: 0x00BBGGRR (system colours set the top bit).
using TColor = std::uint32_t;

// Flags of ReplaceAll and WideStringReplace.
enum ReplaceFlag : int {
    ReplaceAllOccurrences = 1,
    ReplaceIgnoreCase = 2,
};

// ---- Routines of the general string pack ----

// Pads on the left with the character up to the length; a longer text stays as it is.
QString PadLeft(const QString& text, int length, QChar character = QLatin1Char(' '));
// Drops / keeps the characters that occur in `characters`.
QString RemoveChars(const QString& text, const QString& characters);
QString KeepChars(const QString& text, const QString& characters);
// Replaces the first occurrence, or every one with ReplaceAllOccurrences; nothing
// happens for an empty text or an empty search.
void ReplaceAll(QString& text, const QString& search, const QString& replacement, int flags);
QString WideStringReplace(
    const QString& text, const QString& search, const QString& replacement, int flags);
QString ReplaceChar(const QString& text, QChar oldCharacter, QChar newCharacter);
// Tokens separated by runs of any of the separators; empty tokens are not counted.
int CountTokens(const QString& text, const QString& separators);
// Index of the first entry equal to the text ignoring case; -1 when absent.
int IndexOfText(const QString& text, const QStringList& list);
// 1-based position of the last occurrence of the substring, 0 when absent.
int LastPos(const QString& substring, const QString& text);
QString LeftStr(const QString& text, int count);
QString LastChars(const QString& text, int count);
// Clears the list, then adds the piece before each separator (empty pieces only with
// keepEmpty) and the rest after the last separator when it is not empty.
void SplitToStrings(
    const QString& text, const QString& separator, QStringList& list, bool keepEmpty);
// The lines joined by the separator; empty lines are left out unless keepEmpty.
QString JoinStrings(const QStringList& list, const QString& separator, bool keepEmpty);
// The whole file as bytes; throws std::runtime_error when it cannot be read.
QByteArray FileToString(const QString& fileName);
// Creates or replaces the file with the bytes (through a temporary file, so a failed
// write leaves the old file); throws std::runtime_error on failure.
void StringToFile(const QString& fileName, const QByteArray& bytes);
// Tolerant number reading: any "," or "." may be the decimal separator (the last one
// wins), a "-" anywhere makes the number negative, other characters are ignored.
double StrToFloatLenient(const QString& text);

// ---- The program's own helpers ----

// The n-th (1-based) field; every separator counts, so adjacent separators enclose an
// empty field. Empty when there are fewer fields.
QString GetToken(int n, const QString& text, QChar separator);
inline QString ExtractToken(int n, const QString& text, QChar separator)
{
    return GetToken(n, text, separator);
}
double GetTokenFloat(int n, const QString& text, QChar separator, double defaultValue);

// Locale-independent number reading: the first "," becomes ".", only "-", "." and digits
// are kept, and the longest leading number of the rest is taken; 0 when nothing reads.
double TextToFloat(const QString& text);
// As TextToFloat, but the default when nothing is left after filtering or nothing reads.
double TextToFloatDef(const QString& text, double defaultValue);
// A number in the form the program stores it: an optional sign, digits, and a "." (or the
// "," of older files) with digits, spaces around allowed. Anything else (an exponent, other
// characters among the digits, a value beyond a double) does not read: the default.
double ReadStoredFloat(const QString& text, double defaultValue);
// Rounds half away from zero to `decimals` places (none when negative), then writes the
// shortest text of the value with "." whatever the locale.
QString FloatToStrRound(int decimals, double value);

// Prefix + RRGGBB in upper-case hexadecimal.
QString ColorToHex(TColor color, const QString& prefix);
// Prefix + AARRGGBB in upper-case hexadecimal, at least six digits (alpha 0 gives RRGGBB).
QString ColorToHexAlpha(int alpha, TColor color, const QString& prefix);
// "#" + hex digits, "$" + hex digits or bare hex digits: the default for an empty text,
// 0 for text that does not read; red, green and blue of the value become a TColor.
TColor HexToColor(const QString& text, TColor defaultValue);
// The same reading, the 32-bit value returned as written (an ARGB colour).
std::uint32_t HexToColor32(const QString& text, std::uint32_t defaultValue);

// The text begins with the prefix, ignoring case.
bool HasPrefix(const QString& text, const QString& prefix);
// Copy with the character at the 1-based position upper-cased; unchanged when the
// position is outside the text.
QString UpperCaseCharAt(const QString& text, int position);
QString RemoveLastChar(const QString& text);
// "'it''s'" -> "it's": outer quotes dropped and doubled quotes made single, only when the
// text starts and ends with the quote character.
QString RemoveQuotes(const QString& text, QChar quote);

// A file of FF FE and UTF-16LE text: the two first bytes are skipped unexamined; fewer
// than three bytes give empty text. Throws std::runtime_error when it cannot be read.
QString FileToWideString(const QString& fileName);
// Creates or replaces the file with FF FE and the text in UTF-16LE (atomically);
// throws std::runtime_error on failure.
void WideStringToFile(const QString& fileName, const QString& text);

// Only "-", ".", digits, "@", "_" and the letters A-Z and a-z.
bool IsMailAddressChars(const QString& text);
bool IsValidMailAddress(const QString& text);
inline bool IsValidEmail(const QString& text)
{
    return IsValidMailAddress(text);
}

} // namespace albumen

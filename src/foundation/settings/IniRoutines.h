#pragma once

// One-shot ini routines: each opens the named file, does one thing and closes it again,
// so a value written is seen at once by every later read, in this process or another.
// One engine reads both file forms (ANSI and UTF-16LE with FF FE), so the ANSI and wide
// twins of the original routines are one function each here; the "Auto" routines, which
// chose a reader by the file's form, are the same service under their own names.
//
// Reads never fail: a missing or unreadable file, section or key gives the default.
// Writes replace the file atomically and report whether that worked; a file that exists
// but cannot be read is never overwritten.

#include "platform/ini/IniFile.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace albumen {

// The engine's view of the process-wide ANSI code page (CodePage.h).
ini::IniCodePage AnsiIniCodePage();

// The file parsed, as it is on disk now; an empty ini when it is missing or unreadable.
// Parses are kept while the file stays unchanged (same inode, size and times), so
// reading many keys one call at a time stays cheap.
std::shared_ptr<const ini::IniFile> ReadIniFile(const QString& fileName);
// How many times ReadIniFile has parsed a file in this process: the cost that the kept
// parses save, so that it can be measured independently of the machine's speed.
quint64 IniFileParseCount();

// Loads the file, lets `change` edit it and writes it back when `change` returns true.
// False when the file exists but cannot be read, or the write fails.
bool UpdateIniFile(const QString& fileName, const std::function<bool(ini::IniFile&)>& change);

// Integer rule of the stored files: optional blanks and sign, decimal digits, or "$" /
// "0x" and hexadecimal digits; anything else gives the default.
int IniTextToInteger(const QString& text, int defaultValue);

bool IsUnicodeFile(const QString& fileName);

QString IniReadString(const QString& fileName, const QString& section, const QString& key);
int IniReadInteger(const QString& fileName, const QString& section, const QString& key);
// Any integer other than 0 is true; a missing key or a text that is no number is false.
bool IniReadBool(const QString& fileName, const QString& section, const QString& key);
// Every key=value line of the section, in file order.
void IniReadSectionValues(const QString& fileName, const QString& section, QStringList& list);
// Counted list: `count`, then the items "0" to count-1 (a missing item gives an empty line).
void IniReadList(const QString& fileName, const QString& section, QStringList& list);

bool IniWriteString(
    const QString& fileName, const QString& section, const QString& key, const QString& value);
bool IniWriteInteger(
    const QString& fileName, const QString& section, const QString& key, int value);
bool IniWriteBool(const QString& fileName, const QString& section, const QString& key, bool value);
// Erases the section, then writes `count` and the items "0" to count-1.
bool IniWriteList(const QString& fileName, const QString& section, const QStringList& list);
bool IniDeleteKey(const QString& fileName, const QString& section, const QString& key);

inline QString IniReadStringAuto(
    const QString& fileName, const QString& section, const QString& key)
{
    return IniReadString(fileName, section, key);
}
inline bool IniReadBoolAuto(const QString& fileName, const QString& section, const QString& key)
{
    return IniReadBool(fileName, section, key);
}
// Errors are dropped, as the do-not-show-again box wants.
inline void IniWriteBoolAuto(
    const QString& fileName, const QString& section, const QString& key, bool value)
{
    IniWriteBool(fileName, section, key, value);
}

} // namespace albumen

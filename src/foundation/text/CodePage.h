#pragma once

// Bytes meet a Windows code page only at a file or wire boundary: stored ANSI texts,
// language files, archive comments. These routines are the one place where that
// conversion happens. Code pages are named by their Windows numbers (1252, 932, ...);
// the tables come from the C library's iconv.

#include <QByteArray>
#include <QString>

namespace albumen {

// The code pages the program's stored texts use. 65001 (UTF-8) and 28591 (ISO 8859-1)
// are accepted as well.
inline constexpr int kSupportedCodePages[]
    = {1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 874, 932, 936, 949, 950};

// True when the code page can be converted here.
bool IsCodePageSupported(int codePage);

// Bytes in the code page -> text. Bytes that the code page leaves undefined keep their
// value as a character (0x81 -> U+0081) in single-byte code pages, so any byte string
// survives a round trip; invalid sequences of multi-byte code pages become U+FFFD.
// Throws std::invalid_argument for an unsupported code page.
QString DecodeCodePage(const QByteArray& bytes, int codePage);

// Text -> bytes in the code page; characters the code page cannot hold become "?".
// Throws std::invalid_argument for an unsupported code page.
QByteArray EncodeCodePage(const QString& text, int codePage);

// The process-wide code page that stands for "the system ANSI code page" (1252 until
// set). Linux has no such setting: the settings and configuration files of an edition
// are written in 1252, and a value that does not fit makes the user settings Unicode.
int AnsiCodePage();
// Throws std::invalid_argument for an unsupported code page.
void SetAnsiCodePage(int codePage);

// Conversions through the process-wide ANSI code page.
QString FromAnsi(const QByteArray& bytes);
QByteArray ToAnsi(const QString& text);

} // namespace albumen

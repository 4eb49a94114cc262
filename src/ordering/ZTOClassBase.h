#pragma once

// Reads the header of an order file (".zto"): the order description that the archive's ZIP
// comment holds enciphered, in the ANSI form of the oldest orders (version 1) or the
// Unicode form written since (version 2 and later).

#include "platform/ini/IniFile.h"

#include <QString>

#include <stdexcept>

namespace albumen {

// Raised when a file holds no order header.
class EZTOError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TZTOClassBase {
public:
    // Reads the header; throws EZTOError "Cannot read ZTO because of missing header" when
    // the file is no ZIP archive, has no comment, or its comment is no order header.
    explicit TZTOClassBase(const QString& fileName);
    virtual ~TZTOClassBase() = default;
    TZTOClassBase(const TZTOClassBase&) = delete;
    TZTOClassBase& operator=(const TZTOClassBase&) = delete;

    // The description, every line followed by CR LF; empty on any error.
    virtual QString GetText() const;
    // Replaces the description by the lines of a text.
    virtual void SetText(const QString& text);
    // Writes the description back as the archive comment, in the form of its version, and
    // reads it back: true only when it was stored and reads back equal.
    virtual bool Save();

    QString ReadValue(const QString& section, const QString& key) const;

    int CodePage() const { return m_codePage; }
    QString FileName() const { return m_fileName; }
    int Version() const { return m_version; }

private:
    bool readHeader();

    int m_codePage = 0;
    QString m_fileName;
    ini::IniFile m_description;
    int m_version = 0;
};

// True when the file carries an order header with some text.
bool IsOrderFile(const QString& fileName);
// The header's version; 0 when the file carries none.
int OrderFileVersion(const QString& fileName);

} // namespace albumen

#pragma once

#include <QString>

#include <stdexcept>

namespace albumen {

// A read that ran out of data, or a stored count that cannot be right: the error every
// reader of the program's binary formats raises. Its text is the one the readers show.
class EReadError : public std::runtime_error {
public:
    EReadError() : std::runtime_error("Stream read error") {}
    explicit EReadError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// A write the device refused (disk full, file gone).
class EWriteError : public std::runtime_error {
public:
    EWriteError() : std::runtime_error("Stream write error") {}
};

} // namespace albumen

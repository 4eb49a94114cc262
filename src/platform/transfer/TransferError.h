#pragma once

#include <QString>
#include <stdexcept>

namespace albumen::transfer {

// What a failed transfer raises: the text is meant for the debug log, the kind
// lets callers tell a cancel from a real failure.
class TransferError : public std::runtime_error {
public:
    enum class Kind { Failed, Cancelled, TimedOut, LoginRefused, NotFound, Refused, InvalidName };

    TransferError(Kind kind, const QString& message)
        : std::runtime_error(message.toStdString()),
          m_kind(kind)
    {
    }

    Kind kind() const { return m_kind; }
    QString message() const { return QString::fromStdString(what()); }

private:
    Kind m_kind;
};

} // namespace albumen::transfer

#pragma once

// The one formatter for patterns that come from language files, the configuration or
// stored texts. Such patterns are data: a translator's "%d" where the program passes a
// text, or a "%s" too many, must give a clear error, never undefined behaviour, so they
// never reach printf.
//
// Pattern syntax: "%" ["index:"] ["-"] [width] ["." precision] type, where index, width
// and precision may be "*" (taken from the arguments) and "%%" is a percent sign.
// Types: d (integer; precision = minimum digits), u (unsigned), x (upper-case hex;
// precision = minimum digits), f (fixed, 2 decimals by default), n (like f with ","
// between thousands), e (scientific, 15 digits by default), g (general, 15 digits by
// default), s (text; precision = maximum length). Numbers always use "." and are
// rounded half away from zero in their last decimal, whatever the locale.

#include <QList>
#include <QString>

#include <cstdint>
#include <stdexcept>
#include <variant>

namespace albumen {

class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One argument of Format: an integer, a floating-point number or a text.
class FormatArgument {
public:
    FormatArgument(int value) : value_(static_cast<std::int64_t>(value)) {}
    FormatArgument(unsigned value) : value_(static_cast<std::int64_t>(value)) {}
    FormatArgument(long value) : value_(static_cast<std::int64_t>(value)) {}
    FormatArgument(long long value) : value_(static_cast<std::int64_t>(value)) {}
    FormatArgument(unsigned long value) : value_(static_cast<std::int64_t>(value)) {}
    FormatArgument(unsigned long long value) : value_(static_cast<std::int64_t>(value)) {}
    FormatArgument(double value) : value_(value) {}
    FormatArgument(float value) : value_(static_cast<double>(value)) {}
    FormatArgument(const QString& value) : value_(value) {}
    FormatArgument(const char* value) : value_(QString::fromUtf8(value)) {}
    FormatArgument(QLatin1String value) : value_(QString(value)) {}
    FormatArgument(QStringView value) : value_(value.toString()) {}
    FormatArgument(QChar value) : value_(QString(value)) {}

    bool isInteger() const { return std::holds_alternative<std::int64_t>(value_); }
    bool isFloat() const { return std::holds_alternative<double>(value_); }
    bool isText() const { return std::holds_alternative<QString>(value_); }
    std::int64_t integer() const { return std::get<std::int64_t>(value_); }
    double floating() const { return std::get<double>(value_); }
    const QString& text() const { return std::get<QString>(value_); }

private:
    std::variant<std::int64_t, double, QString> value_;
};

using FormatArguments = QList<FormatArgument>;

// Throws FormatError for a malformed pattern, a missing argument or an argument of the
// wrong kind for its conversion (a text for %d, a number for %s, a float for %d or %x;
// an integer is accepted where a float is expected).
QString FormatList(const QString& pattern, const FormatArguments& arguments);

template <typename... Arguments>
QString Format(const QString& pattern, const Arguments&... arguments)
{
    return FormatList(pattern, FormatArguments{FormatArgument(arguments)...});
}

// Format, then every "," replaced by "." (numbers of the stored formats never carry ",").
QString FormatInvariantList(const QString& pattern, const FormatArguments& arguments);

template <typename... Arguments>
QString FormatInvariant(const QString& pattern, const Arguments&... arguments)
{
    return FormatInvariantList(pattern, FormatArguments{FormatArgument(arguments)...});
}

} // namespace albumen

#pragma once

#include <QString>

#include <stdexcept>

// A text that should be a number and is not. Handlers let it travel to their boundary, where
// the window shows it in an error box and the handler's remaining steps do not run.
class ConversionError final : public std::runtime_error {
public:
    explicit ConversionError(const QString& text);

    // The message the user sees, e.g. "'--:--:--' is not a valid integer value".
    QString message() const { return message_; }

private:
    QString message_;
};

// Reads a whole decimal number the way the original framework's integer conversion did:
// blanks before it are allowed, then an optional sign and at least one digit, nothing after.
// Anything else, or a value outside 32 bits, throws ConversionError.
int toInteger(const QString& text);

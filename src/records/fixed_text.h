#pragma once

#include <QString>

// A short text of fixed capacity: storing a longer value keeps its first N characters.
template <int N>
class FixedText final {
public:
    static constexpr int capacity = N;

    FixedText() = default;
    FixedText(const QString& text) { assign(text); } // NOLINT: assigned like a plain text

    FixedText& operator=(const QString& text) {
        assign(text);
        return *this;
    }
    operator const QString&() const { return text_; } // NOLINT: read like a plain text
    const QString& text() const { return text_; }
    bool isEmpty() const { return text_.isEmpty(); }

    friend bool operator==(const FixedText& a, const FixedText& b) { return a.text_ == b.text_; }

private:
    void assign(const QString& text) {
        qsizetype size = qMin<qsizetype>(text.size(), N);
        // Never keep half of a character that needs two UTF-16 units.
        if (size > 0 && size < text.size() && text.at(size - 1).isHighSurrogate()) {
            --size;
        }
        text_ = text.left(size);
    }

    QString text_;
};

// A small JSON value for the --json documents: built in order, printed
// with stable key order (the order the keys were set in).
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/byte_count.h"

namespace nimbrel::cli {

class Json {
public:
    enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };

    Json() = default;
    Json(bool value) : kind_(Kind::kBool), bool_(value) {}
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    Json(T value) : kind_(Kind::kNumber), number_(static_cast<std::int64_t>(value)) {}
    // Sizes are printed whole, however many digits they take.
    Json(ByteCount value) : kind_(Kind::kNumber), text_(ByteDigits(value)) {}
    Json(std::string value) : kind_(Kind::kString), text_(std::move(value)) {}
    Json(const char* value) : kind_(Kind::kString), text_(value) {}

    static Json Array() { return Json(Kind::kArray); }
    static Json Object() { return Json(Kind::kObject); }

    Kind GetKind() const { return kind_; }
    // Appends to an array.
    Json& Add(Json value);
    // Sets a key of an object; a key set again keeps its first place.
    Json& Set(const std::string& key, Json value);
    // The value under key, or nullptr.
    const Json* Find(const std::string& key) const;
    std::size_t Size() const { return kind_ == Kind::kArray ? items_.size() : members_.size(); }

    std::string Dump() const;

private:
    explicit Json(Kind kind) : kind_(kind) {}
    void DumpTo(std::string& out, int depth) const;

    Kind kind_ = Kind::kNull;
    bool bool_ = false;
    std::int64_t number_ = 0;
    std::string text_;  // a string, or the digits of a number past 64 bits
    std::vector<Json> items_;
    std::vector<std::pair<std::string, Json>> members_;
};

// Text as a JSON string literal (quotes included).
std::string JsonQuote(const std::string& text);

}  // namespace nimbrel::cli

/*
 * Builds a tree of JSON values and prints it indented. Add and Set fill arrays and objects, and
 * Dump starts the recursive DumpTo at depth 0. Add and Set do not check the kind, so a child put
 * into a value of the wrong kind is stored but not printed.
 */
#include "cli/json.h"

#include <cstdio>

namespace nimbrel::cli {

Json& Json::Add(Json value) {
    items_.push_back(std::move(value));
    // The reference holds only until the next Add to this array, which may move the items.
    return items_.back();
}

Json& Json::Set(const std::string& key, Json value) {
    // Keys stay unique through this linear search, and replacing a value leaves the order alone.
    for (auto& [k, v] : members_)
        if (k == key) return v = std::move(value);
    members_.emplace_back(key, std::move(value));
    return members_.back().second;
}

const Json* Json::Find(const std::string& key) const {
    for (const auto& [k, v] : members_)
        if (k == key) return &v;
    return nullptr;
}

std::string JsonQuote(const std::string& text) {
    std::string out = "\"";
    // With a signed char, bytes from 0x80 up would be negative and pass the test for control
    // characters; as unsigned they are copied unchanged, so UTF-8 text survives.
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char code[8];
                std::snprintf(code, sizeof code, "\\u%04x", c);
                out += code;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

std::string Json::Dump() const {
    std::string out;
    DumpTo(out, 0);
    // Added here and not in DumpTo, which also prints the nested values.
    out += '\n';
    return out;
}

void Json::DumpTo(std::string& out, int depth) const {
    auto indent = [&out](int level) { out.append(static_cast<std::size_t>(level) * 2, ' '); };
    switch (kind_) {
    case Kind::kNull: out += "null"; break;
    case Kind::kBool: out += bool_ ? "true" : "false"; break;
    // A ByteCount arrives as digits in text_; other numbers leave it empty and use number_.
    case Kind::kNumber: out += text_.empty() ? std::to_string(number_) : text_; break;
    case Kind::kString: out += JsonQuote(text_); break;
    case Kind::kArray:
        if (items_.empty()) {
            out += "[]";
            break;
        }
        out += "[\n";
        for (std::size_t i = 0; i < items_.size(); ++i) {
            indent(depth + 1);
            items_[i].DumpTo(out, depth + 1);
            // JSON allows no comma after the last element.
            out += i + 1 < items_.size() ? ",\n" : "\n";
        }
        indent(depth);
        out += ']';
        break;
    case Kind::kObject:
        if (members_.empty()) {
            out += "{}";
            break;
        }
        out += "{\n";
        for (std::size_t i = 0; i < members_.size(); ++i) {
            indent(depth + 1);
            out += JsonQuote(members_[i].first) + ": ";
            members_[i].second.DumpTo(out, depth + 1);
            out += i + 1 < members_.size() ? ",\n" : "\n";
        }
        indent(depth);
        out += '}';
        break;
    }
}

}  // namespace nimbrel::cli

// The one error type raised by every layer: a number, a source and a
// description, as shown by ReportError.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace nimbrel {

class RaisedError : public std::runtime_error {
public:
    RaisedError(std::int32_t number, std::string source, std::string description)
        : std::runtime_error(source + ": " + description),
          number_(number), source_(std::move(source)), description_(std::move(description)) {}

    std::int32_t Number() const { return number_; }
    const std::string& Source() const { return source_; }
    const std::string& Description() const { return description_; }

private:
    std::int32_t number_;
    std::string source_;
    std::string description_;
};

}  // namespace nimbrel

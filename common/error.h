// The one error type raised by every layer: a number, a source and a
// description, as shown by ReportError.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace nimbrel {

// The table a number belongs to: 5 is "Invalid procedure call" to the
// run-time, EIO to the C library; socket codes have a table of their own.
enum class ErrorSpace { Runtime, System, Socket };

struct ErrorNumber {
    ErrorNumber(std::int32_t v = 0, ErrorSpace s = ErrorSpace::Runtime) : value(v), space(s) {}
    std::int32_t value;
    ErrorSpace space;
};

class RaisedError : public std::runtime_error {
public:
    RaisedError(std::int32_t number, std::string source, std::string description,
                ErrorSpace space = ErrorSpace::Runtime)
        : std::runtime_error(source + ": " + description),
          number_(number), space_(space), source_(std::move(source)), description_(std::move(description)) {}

    std::int32_t Number() const { return number_; }
    ErrorSpace Space() const { return space_; }
    ErrorNumber Code() const { return {number_, space_}; }
    const std::string& Source() const { return source_; }
    const std::string& Description() const { return description_; }

private:
    std::int32_t number_;
    ErrorSpace space_;
    std::string source_;
    std::string description_;
};

}  // namespace nimbrel

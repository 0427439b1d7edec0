/*
 * Fits text to fixed-width entries and strips the blanks again, counting width in UTF-8 characters
 * instead of bytes.
 */
#include "netmgt/catalogue_fields.h"

#include "common/codepage.h"

namespace nimbrel::catalogue {

std::string TrimTrailingBlanks(const std::string& text) {
    // Text made only of blanks finds no other character and becomes empty.
    const auto end = text.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

std::string FixedText(const std::string& text, std::size_t characters) {
    const std::size_t length = Utf8Length(text);
    if (length >= characters) return Utf8Left(text, characters);
    // For example, "AB" with a width of 5 gets three blanks.
    return text + std::string(characters - length, ' ');
}

}  // namespace nimbrel::catalogue

// Internal text is UTF-8; wire text fields use the ANSI code page of the
// chosen bank (CP932 for Japanese, else CP1252).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace nimbrel {

std::string WireCodePage();
// UTF-8 to wire bytes; characters the code page lacks become '?'.
std::string ToWireBytes(const std::string& utf8);
// Wire bytes to UTF-8 (zero bytes stay zero characters).
std::string FromWireBytes(std::span<const std::uint8_t> bytes);

// The same in a code page named by the caller ("CP1252", "CP932"): for
// programs that have no text bank, such as the simulated servers.
std::string ToCodePage(const std::string& utf8, const std::string& codePage);
std::string FromCodePage(const std::string& bytes, const std::string& codePage);
// Always through iconv, never the plain-ASCII shortcut: what the shortcut is
// checked against.
std::string ConvertWithIconv(const std::string& bytes, const std::string& to, const std::string& from);

// Upper case by the wire code page's own rules: every letter of the Western
// code page (accented ones too), the ASCII letters of the Japanese one, whose
// double-byte characters stay as they are. Characters the code page lacks
// become '?', as they do on the wire.
std::string WireUpperCase(const std::string& utf8);

// UTF-8 character helpers: "characters" always means characters, not bytes.
std::size_t Utf8Length(const std::string& text);
std::string Utf8Left(const std::string& text, std::size_t characters);

}  // namespace nimbrel

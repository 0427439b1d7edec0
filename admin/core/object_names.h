// Names of new users and groups checked before they are sent: a name must fit
// its 48-byte field with its zero once put into the wire code page, survive
// that code page unchanged, and hold none of the characters the object
// database refuses. The windows show the text whose id is returned.
#pragma once

#include <string>

namespace nimbrel::admin {

constexpr std::size_t kLongestObjectNameBytes = 47;

// 0 when the name can be sent; else the id of the text that says why (its
// "|1" is the name, "|2" the bytes it takes). An empty name gives 0: each
// window has its own message for that.
int ObjectNameProblem(const std::string& name);
// 0 when a full name fits its 128-byte value with a terminating zero and
// survives the wire code page; else the id of the text that says why (1408,
// 1392). A value without its zero would read back as empty.
constexpr std::size_t kLongestFullNameBytes = 127;
int FullNameProblem(const std::string& fullName);

// The message for ObjectNameProblem's or FullNameProblem's text, filled in.
std::string ObjectNameMessage(int textId, const std::string& name);

}  // namespace nimbrel::admin

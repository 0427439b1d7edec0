// Module NETWORK of the remote console: connecting its one server when the
// window opens and disconnecting it when it closes.
#pragma once

#include <cstdint>
#include <string>

namespace nimbrel {

// The credentials the console was started with.
extern std::string ConsoleUserName;
extern std::string ConsolePassword;
// The index last connected by ConnectServer (0: none).
extern std::int16_t ConnectedServerIndex;

// true (-1) when the server is connected (or already was).
std::int16_t ConnectServer(std::int16_t index, std::int16_t& showMessages);
std::int16_t DisconnectServer(std::int16_t index, std::int16_t force);

}  // namespace nimbrel

// The exporter's configuration file: where it listens, how often it polls,
// and the servers it watches with the user and password file of each.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nimbrel::exporter {

// One watched server. The password lives in its file only; the file is read
// again at every login, so a changed password needs no restart.
struct Target {
    std::string name;
    std::int16_t protocol = 0;  // kProtocolNcp, kProtocolSmb, 0 = from the server lists or a search
    std::string user;
    std::string passwordFile;
};

struct Config {
    std::string listen = "127.0.0.1:9417";
    int intervalSeconds = 30;
    // A full read of volumes, Mirrorplex and shelves at least every this many
    // polls, even when the server's event counter stands still.
    int fullEvery = 10;
    // Also watch every server a search of both networks finds, with the
    // default user and password file below.
    bool search = false;
    int searchIntervalSeconds = 600;
    std::string user;
    std::string passwordFile;
    std::vector<Target> targets;
};

// Reads the text of a configuration file:
//
//   [exporter]                 listen, interval, full-every, search,
//                              search-interval, user, password-file
//   [server NAME]              user, password-file, protocol (ncp|smb)
//
// '#' and ';' start comments. A server without user or password file takes
// the [exporter] ones. Raises RaisedError (source `source`) naming the line
// for anything unknown or malformed, so a typing error never turns into a
// default silently.
Config ParseConfig(const std::string& text, const std::string& source);
Config ReadConfigFile(const std::string& path);

// A password-file without a leading '/' is taken from folder `base` (the
// service manager's credentials folder, else the configuration's folder).
void ResolvePasswordFiles(Config& config, const std::string& base);

// "host:port" split; nullopt when malformed.
struct ListenAddress {
    std::string host;
    std::uint16_t port = 0;
};
std::optional<ListenAddress> SplitListen(const std::string& listen);

}  // namespace nimbrel::exporter

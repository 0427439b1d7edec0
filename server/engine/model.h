// What a simulated server is made of: the description a scenario gives for
// one server. The engine copies it at construction and owns the live state.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace nimbrel::sim {

constexpr std::uint16_t kProtocolBitNetWare = 1;
constexpr std::uint16_t kProtocolBitMicrosoft = 2;
constexpr std::uint16_t kProtocolBitWeb = 16;
constexpr std::uint16_t kFeatureJukebox = 1;

constexpr int kSessionNetWare = 0;
constexpr int kSessionMicrosoft = 1;

constexpr std::uint16_t kObjectUser = 256;
constexpr std::uint16_t kObjectGroup = 512;

struct LoginTime {
    std::uint16_t second = 0, minute = 0, hour = 0, day = 1, month = 1, year = 2000;
};

// One workstation's connection to the server.
struct Session {
    std::uint32_t connectionNumber = 0;
    std::string userName;
    std::string networkAddress;
    int type = kSessionNetWare;  // kSessionNetWare or kSessionMicrosoft
    LoginTime loginTime;
    std::uint16_t flags = 0;
    std::uint32_t data = 0;
    // Volume numbers this connection has files open on.
    std::vector<std::uint16_t> volumesInUse;
};

struct IpSettings {
    std::array<std::uint8_t, 4> address{1, 1, 1, 1};
    std::array<std::uint8_t, 4> mask{0, 0, 0, 0};
    std::array<std::uint8_t, 4> router{0, 0, 0, 0};
    std::string name;    // up to 16 bytes on the wire
    std::string domain;  // up to 16 bytes on the wire
    bool operator==(const IpSettings&) const = default;
};

struct Volume {
    std::uint16_t number = 0;
    std::uint16_t deviceType = 1;  // 1 DOS, 2/18 CD-ROM, 4 virtual, 8 PD, 16/20 CDR, 22 WORM, 32 optical
    std::uint16_t flags = 0;
    std::uint16_t driveRole = 1;  // 1 master, else slave of masterUnit
    std::string name;             // without the colon
    std::uint16_t masterUnit = 0;
    std::uint16_t jukeboxIndex = 0;  // from 0
    std::uint16_t shelf = 0;         // 1 or more for jukebox discs
    std::uint16_t aux = 0;
    std::int16_t copyProgress = 0;
    std::uint16_t unit = 0;
    bool mounted = true;
    std::string path;  // answered to "get volume path"; empty = "NAME:\\"
    std::uint32_t sizeMb = 0;  // space a Mirrorplex copy takes
    bool usedFlag = false;     // "set number of titles defined"
};

struct JukeboxDrive {
    std::uint16_t board = 0, scsiId = 0, lun = 0;
    std::uint16_t loadedShelf = 0;  // 0 = empty
};

struct JukeboxShelf {
    bool hasDisc = false;
    std::string discName;  // volume name of the disc
    std::uint8_t scanError = 0;  // non-zero: a scan of this shelf reports this code
    std::uint16_t volumeNumber = 0;  // mounted volume of the disc, 0 = none
};

struct Jukebox {
    std::int32_t serial = -1;
    std::string identificationA;  // 16 bytes
    std::string identificationB;  // 16 bytes
    std::uint32_t changerKind = 0;
    std::array<std::uint16_t, 3> changerAddress{0, 0, 0};
    std::vector<JukeboxDrive> drives;   // up to 8 in the record
    std::vector<JukeboxShelf> shelves;  // shelf n at index n - 1
    // Discs waiting in the mail slot: the next mount loads the first one.
    std::vector<std::string> mailSlot;
};

struct MirrorDrive {
    char letter = 'D';
    std::uint32_t sectorsPerCluster = 8, bytesPerSector = 512;
    std::uint32_t freeClusters = 0, totalClusters = 0;
    std::vector<std::string> copies;  // names of the volume copies on this drive
};

struct Property {
    std::uint16_t flags = 0;  // as created; value 2 marks a set
    bool isSet = false;
    std::vector<std::uint8_t> value;  // item: the bytes, in 128-byte segments
    std::vector<std::uint32_t> ids;   // set: member object IDs
};

struct DbObject {
    std::uint32_t id = 0;
    std::string name;
    std::uint16_t type = kObjectUser;
    std::map<std::string, Property> properties;  // upper-case names
    // Salted password hash; never the password itself.
    std::string passwordSalt;
    std::string passwordHash;
};

struct Trustee {
    std::uint32_t objectId = 0;
    std::string path;  // upper case, "VOL:DIR\SUB"
    std::uint16_t rights = 0;
};

struct ServerSpec {
    std::string name;           // Microsoft / main name
    std::string netWareName;    // may carry "_NW"
    std::string netWareSecurityServer;
    std::string microsoftName;
    std::string domain;
    std::string microsoftSecurityServer;
    std::string ipxAddress;
    std::uint16_t version = 4103;
    std::uint16_t features = kFeatureJukebox;
    std::uint16_t protocols = kProtocolBitNetWare | kProtocolBitMicrosoft;
    std::uint16_t maxVolumes = 64;
    std::uint16_t maxUsers = 50;
    std::uint32_t cacheSize = 0, cacheReads = 0, cacheHits = 0;
    std::string extendedInfo;
    std::string statusLines;
    std::int64_t upTimeAtStartMs = 0;

    IpSettings ip;
    std::array<std::uint8_t, 6> ethernet{0, 0xA0, 0xC9, 0, 0, 1};
    int datagramVersion = 2;

    std::vector<Volume> volumes;
    std::vector<Jukebox> jukeboxes;
    std::vector<MirrorDrive> mirrorDrives;
    char mirrorLetter = 0;  // 0 = no Mirrorplex
    std::int64_t mirrorDurationMs = 60000;

    std::vector<DbObject> objects;
    std::vector<Trustee> trustees;
    std::vector<Session> sessions;  // other workstations' connections

    std::string screensText;  // SCREENS.TXT
    std::vector<std::string> directories;  // on SYS, '/'-separated

    // The server's wall-clock time (seconds since 1970, UTC) when the engine is
    // made: login times of new connections are counted from it, so they
    // match the scenario's other connections.
    std::int64_t epochAtStart = 1767600000;  // 2026-01-05 08:00:00

    // Timing of the time-driven work.
    std::int64_t dialogStepMs = 3000;
    std::int64_t scanShelfMs = 1000;
    std::int64_t swapStepMs = 2000;
    std::int64_t rebootMs = 5000;
    std::uint32_t swapFileCapacity = 16000;  // the swap test's output wraps here
};

}  // namespace nimbrel::sim

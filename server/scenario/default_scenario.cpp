// The embedded default scenario: every feature on show, in the scenario file
// format (server/scenario/example.json is a smaller example). Passwords are
// stored as salted hashes only; the demo passwords are listed in
// server/README.md.
#include "server/scenario/scenario.h"

namespace nimbrel::sim {

// Keeps two built-in texts in memory: the lines of the jukebox dialogs and a complete scenario of
// six servers in JSON. Each function builds its string on the first call and from then on hands
// out a reference to that same object. The scenario has the form ParseScenario reads, and the two
// meet there: a server without a "screens" key falls back to the dialog lines, which holds for all
// six servers here. Nothing is checked at this point, so a slip in either text shows up only once
// a scenario is parsed.
const std::string& DefaultScreensText() {
    // CheckScreens looks for "LINE1=" to "LINE9=" in any case, either at the very start of the
    // text or right after a line feed, so each entry must begin its own line; the header's line
    // end serves Line1. The doubled backslash leaves a backslash and an "n" in the text instead of
    // a real line break, which would cut the entry in two. %u stands at the jukebox number in
    // Line1 and at the shelf number in the other lines, except Line6, which has none. Whoever
    // fills a line in must pass the number that fits it.
    static const std::string text =
        "[Screens]\r\n"
        "Line1=Insert the disc into the mail slot of jukebox #%u\\nand press OK to load it.%a\r\n"
        "Line2=Loading the disc onto shelf %u ...\r\n"
        "Line3=Reading the disc on shelf %u ...\r\n"
        "Line4=The disc on shelf %u cannot be read.\\nCheck the disc and press Retry.%r\r\n"
        "Line5=The disc on shelf %u has been mounted.%c\r\n"
        "Line6=The jukebox operation was cancelled.%c\r\n"
        "Line7=Moving the disc of shelf %u to the mail slot ...\r\n"
        "Line8=Returning the disc to shelf %u ...\r\n"
        "Line9=The disc is back on shelf %u.%c\r\n";
    // The reference stays valid until the program's static objects are destroyed. ParseServer
    // passes it to Node::Text as the fallback, and Text returns by value, so a server gets its own
    // copy and a change there leaves this text as it is. A fallback is returned unmeasured, so the
    // 64 KB limit on "screens" applies to a text from the scenario and not to this one.
    // CheckScreens, however, does test these lines for a server that has a jukebox.
    return text;
}

// AURORA alone has jukeboxes, a Mirrorplex, groups, trustees and connections. The others show
// smaller cases: BOREAS and CALYX speak one protocol each, DORADO names none and so gets NetWare
// and Microsoft, and NEWBOX1 and NEWBOX2 have no "ip" and receive only an IP name taken from the
// server name. The order of groups and users matters, as ids are dealt out in reading order,
// groups first: on AURORA the three groups get 0x01000001 to 0x01000003 and SUPERVISOR gets
// 0x01000004. An entry inserted earlier shifts the ids after it.
const std::string& DefaultScenarioJson() {
    // In a raw literal the backslashes reach the JSON parser as typed, so "D:\\DATA" becomes
    // D:\DATA there and the \n in "statusLines" becomes a line feed. Only the closing mark with
    // the word json ends the text. Edits must keep the parser's cross rules: a volume may not sit
    // on a shelf listed under "discs" (volumes 8 and 9 use shelves 1 and 2 of the first jukebox,
    // the spare discs 5 and 6), trustees and connections may name only what the same server
    // defines, and server names and Ethernet addresses may not recur on another server.
    static const std::string text = R"json({
  "servers": [
    {
      "name": "AURORA",
      "netWareName": "AURORA_NW",
      "microsoftName": "AURORA",
      "domain": "NIMBREL",
      "netWareSecurityServer": "CENTRAL_NW",
      "microsoftSecurityServer": "CENTRAL",
      "ipxAddress": "0000A001:00A0C9100001",
      "version": "4.10c",
      "features": 1,
      "protocols": [
        "NetWare",
        "Microsoft",
        "Web"
      ],
      "maxVolumes": 64,
      "maxUsers": 50,
      "cacheSize": 33554432,
      "cacheReads": 184220,
      "cacheHits": 151007,
      "extendedInfo": "Nimbrel optical server, 2 jukeboxes, Mirrorplex on E:",
      "statusLines": "All volumes mounted\nMirrorplex drive E: ready",
      "upTimeMs": 93784000,
      "ip": {
        "address": "127.0.10.20",
        "mask": "255.255.255.0",
        "router": "127.0.10.1",
        "name": "AURORA",
        "domain": "nimbrel.test"
      },
      "ethernet": "00A0C9100001",
      "datagramVersion": 2,
      "jukeboxes": [
        {
          "identificationB": "KESTREL",
          "identificationA": "DC-600",
          "changerKind": 0,
          "serial": -1,
          "drives": [
            {
              "board": 0,
              "scsiId": 6,
              "lun": 0
            },
            {
              "board": 0,
              "scsiId": 7,
              "lun": 0
            }
          ],
          "shelves": 100,
          "discs": {
            "5": "SPARE5",
            "6": "SPARE6"
          },
          "scanErrors": {
            "9": 33
          },
          "mailSlot": [
            "NEWDISC1",
            "NEWDISC2"
          ]
        },
        {
          "identificationB": "ORIOLE",
          "identificationA": "OPTI-4000",
          "changerKind": 1073741825,
          "serial": 12345,
          "changerAddress": [
            7,
            2,
            0
          ],
          "drives": [
            {
              "board": 1,
              "scsiId": 1,
              "lun": 0
            },
            {
              "board": 1,
              "scsiId": 2,
              "lun": 0
            },
            {
              "board": 1,
              "scsiId": 3,
              "lun": 0
            },
            {
              "board": 1,
              "scsiId": 4,
              "lun": 0
            },
            {
              "board": 1,
              "scsiId": 5,
              "lun": 0
            },
            {
              "board": 1,
              "scsiId": 6,
              "lun": 1
            }
          ],
          "shelves": 400,
          "discs": {
            "7": "BACKUP7"
          },
          "mailSlot": [
            "OPTIC1"
          ]
        }
      ],
      "volumes": [
        {
          "number": 1,
          "name": "SYS",
          "type": "DOS",
          "path": "C:\\NIMBREL\\SYS"
        },
        {
          "number": 2,
          "name": "DATA",
          "type": "DOS",
          "path": "D:\\DATA"
        },
        {
          "number": 3,
          "name": "ALLDISCS",
          "type": "Virtual"
        },
        {
          "number": 4,
          "name": "REFLIB",
          "type": "CD-ROM",
          "unit": 4,
          "sizeMb": 600
        },
        {
          "number": 5,
          "name": "REFLIB2",
          "type": "CD-ROM",
          "master": false,
          "masterUnit": 4,
          "unit": 5
        },
        {
          "number": 6,
          "name": "MANUALS",
          "type": 18,
          "unit": 6,
          "sizeMb": 450,
          "flags": 1
        },
        {
          "number": 7,
          "name": "ATLAS",
          "type": "CD-ROM",
          "unit": 3,
          "flags": 32
        },
        {
          "number": 8,
          "name": "ARCHIVE1",
          "type": "WORM",
          "jukebox": 1,
          "shelf": 1,
          "unit": 8,
          "sizeMb": 640
        },
        {
          "number": 9,
          "name": "ARCHIVE2",
          "type": "WORM",
          "jukebox": 1,
          "shelf": 2,
          "unit": 9,
          "busy": 1
        },
        {
          "number": 10,
          "name": "PHOTOS",
          "type": "OPTICAL",
          "jukebox": 2,
          "shelf": 1,
          "unit": 10
        },
        {
          "number": 11,
          "name": "PATENTS",
          "type": "CD-ROM",
          "jukebox": 2,
          "shelf": 3,
          "unit": 11,
          "sizeMb": 700
        },
        {
          "number": 12,
          "name": "LEGACY",
          "type": "CDR",
          "unit": 12,
          "mounted": false
        },
        {
          "number": 13,
          "name": "BIGMAP",
          "type": "CD-ROM",
          "unit": 13,
          "sizeMb": 90000
        },
        {
          "number": 14,
          "name": "OLDREF",
          "type": "CD-ROM",
          "unit": 14,
          "sizeMb": 300
        }
      ],
      "mirrorplex": {
        "letter": "E",
        "durationMs": 60000,
        "drives": [
          {
            "letter": "E",
            "sectorsPerCluster": 8,
            "bytesPerSector": 512,
            "freeClusters": 2000000,
            "totalClusters": 4000000,
            "copies": [
              "ATLAS",
              "OLDREF"
            ]
          },
          {
            "letter": "F",
            "sectorsPerCluster": 16,
            "bytesPerSector": 512,
            "freeClusters": 12000,
            "totalClusters": 500000
          }
        ]
      },
      "groups": [
        {
          "name": "EVERYONE",
          "fullName": "All users"
        },
        {
          "name": "STAFF",
          "fullName": "Library staff"
        },
        {
          "name": "READERS",
          "fullName": "Reading room"
        }
      ],
      "users": [
        {
          "name": "SUPERVISOR",
          "fullName": "Server supervisor",
          "passwordSalt": "c853963388710eff50301a1a316ea947",
          "passwordHash": "7e142856d3eaa60ce08e5b5f7232aea537a08bd7401e0c927fca7e2965ad9d55"
        },
        {
          "name": "ADMIN",
          "fullName": "Alice Admin",
          "homeDirectory": "SYS:HOME\\ADMIN",
          "supervisorEquivalent": true,
          "groups": [
            "EVERYONE",
            "STAFF"
          ],
          "passwordSalt": "0487ca7a0623852611f0aff961612971",
          "passwordHash": "4d671416a4705f1f588a0fe129b84228cf97e1b3fe2918cdce8221e56e6bf2b6"
        },
        {
          "name": "MARY",
          "fullName": "Mary Reader",
          "homeDirectory": "SYS:HOME\\MARY",
          "groups": [
            "EVERYONE",
            "STAFF",
            "READERS"
          ],
          "passwordSalt": "8a8ba83ac371459d92a5dbb23021f9c9",
          "passwordHash": "8406890a589fd492875ed06bafc0e48f7895d309d17dbade6193f546874d887d"
        },
        {
          "name": "JOHN",
          "fullName": "John Visitor",
          "homeDirectory": "SYS:HOME\\JOHN",
          "groups": [
            "EVERYONE",
            "READERS"
          ],
          "passwordSalt": "4b7a6067f37f5ad1648b0efe0875ade8",
          "passwordHash": "7c3c237671bbf40513d1531b72a173e6ca5cc4d9fad80c8d248f32d138c7fd2b"
        },
        {
          "name": "GUEST",
          "fullName": "Guest account",
          "groups": [
            "EVERYONE"
          ]
        }
      ],
      "trustees": [
        {
          "group": "EVERYONE",
          "path": "SYS:PUBLIC",
          "rights": 65
        },
        {
          "group": "STAFF",
          "path": "REFLIB:",
          "rights": 65
        },
        {
          "group": "READERS",
          "path": "MANUALS:",
          "rights": 65
        },
        {
          "user": "MARY",
          "path": "SYS:HOME\\MARY",
          "rights": 251
        },
        {
          "user": "JOHN",
          "path": "SYS:HOME\\JOHN",
          "rights": 251
        },
        {
          "user": "JOHN",
          "path": "ARCHIVE1:DOCS",
          "rights": 1
        }
      ],
      "connections": [
        {
          "number": 2,
          "user": "MARY",
          "address": "0000A001:00A0C9200002",
          "type": "NetWare",
          "loginTime": "2026-01-05 08:12:40",
          "volumes": [
            "SYS",
            "REFLIB"
          ]
        },
        {
          "number": 3,
          "user": "JOHN",
          "address": "127.0.10.53",
          "type": "Microsoft",
          "loginTime": "2026-01-05 09:03:05",
          "volumes": [
            "SYS",
            "MANUALS"
          ]
        }
      ],
      "directories": [
        "PUBLIC"
      ]
    },
    {
      "name": "BOREAS",
      "protocols": [
        "Microsoft"
      ],
      "version": "4.00",
      "features": 0,
      "domain": "NIMBREL",
      "ip": {
        "address": "127.0.10.21",
        "mask": "255.255.255.0",
        "router": "127.0.10.1",
        "name": "BOREAS",
        "domain": "nimbrel.test"
      },
      "ethernet": "00A0C9100002",
      "datagramVersion": 2,
      "volumes": [
        {
          "number": 1,
          "name": "SYS",
          "type": "DOS"
        },
        {
          "number": 2,
          "name": "CDROM1",
          "type": "CD-ROM"
        }
      ],
      "users": [
        {
          "name": "SUPERVISOR",
          "fullName": "Server supervisor",
          "passwordSalt": "a23f1687cbf32b4ad2ad34cedbd1ccef",
          "passwordHash": "60c26cdefac874e036c57aa2bad28de68557e96ac45099f58e83b2c0eb127b7e"
        },
        {
          "name": "ANNA",
          "fullName": "Anna Smith",
          "homeDirectory": "SYS:HOME\\ANNA",
          "passwordSalt": "36f9ee87cbd746adb33c06ab6d8092f3",
          "passwordHash": "6a4ca4152a353de238cdf22886f9608217729689e37cf816f4c3748b5c674b8a"
        }
      ]
    },
    {
      "name": "CALYX",
      "protocols": [
        "NetWare"
      ],
      "version": "4.04a",
      "features": 1,
      "ip": {
        "address": "127.0.10.22",
        "mask": "255.255.255.0",
        "router": "127.0.10.1",
        "name": "CALYX",
        "domain": "nimbrel.test"
      },
      "ethernet": "00A0C9100003",
      "datagramVersion": 2,
      "volumes": [
        {
          "number": 1,
          "name": "SYS",
          "type": "DOS"
        },
        {
          "number": 2,
          "name": "DISC1",
          "type": "CD-ROM"
        }
      ],
      "users": [
        {
          "name": "SUPERVISOR",
          "fullName": "Server supervisor",
          "passwordSalt": "b0c6a5d8774b3d0489074d78482fba99",
          "passwordHash": "40c060fe756c9465a33f526efbf321f02cd983e09b4f9a849c5a5d8028703a47"
        }
      ]
    },
    {
      "name": "DORADO",
      "version": "3.50",
      "features": 0,
      "ip": {
        "address": "127.0.10.23",
        "mask": "255.255.255.0",
        "router": "127.0.10.1",
        "name": "DORADO",
        "domain": "nimbrel.test"
      },
      "ethernet": "00A0C9100004",
      "datagramVersion": 1,
      "volumes": [
        {
          "number": 1,
          "name": "SYS",
          "type": "DOS"
        }
      ],
      "users": [
        {
          "name": "SUPERVISOR",
          "fullName": "Server supervisor",
          "passwordSalt": "27453241d6ac8e0b37aa8e625593e519",
          "passwordHash": "e5382edf41d12c28d2095881ac925886854da075c79a3509d367362a6c8dd9d7"
        }
      ]
    },
    {
      "name": "NEWBOX1",
      "version": "4.10",
      "features": 1,
      "ethernet": "00A0C9100005",
      "datagramVersion": 1,
      "volumes": [
        {
          "number": 1,
          "name": "SYS",
          "type": "DOS"
        }
      ],
      "users": [
        {
          "name": "SUPERVISOR",
          "fullName": "Server supervisor",
          "passwordSalt": "86257e93a345c8fcdfb1bad17edf7cc3",
          "passwordHash": "de6eb24c08e5ef413711ad918d0841aba579c2aaf1b49cb34b4ad098187963c7"
        }
      ]
    },
    {
      "name": "NEWBOX2",
      "version": "4.10b",
      "features": 1,
      "ethernet": "00A0C9100006",
      "datagramVersion": 2,
      "volumes": [
        {
          "number": 1,
          "name": "SYS",
          "type": "DOS"
        }
      ],
      "users": [
        {
          "name": "SUPERVISOR",
          "fullName": "Server supervisor",
          "passwordSalt": "f1ba77dd10b7dd3ceb62d2a6f7f31877",
          "passwordHash": "087fe781bd9519de258c95614b742e2ca4d6ce6525c4d62400f91e2efc7671c1"
        }
      ]
    }
  ]
})json";
    return text;
}

}  // namespace nimbrel::sim

// The embedded default scenario: every feature on show, in the scenario file
// format (server/scenario/example.json is a smaller example). Passwords are
// stored as salted hashes only; the demo passwords are listed in
// server/README.md.
#include "server/scenario/scenario.h"

namespace nimbrel::sim {

const std::string& DefaultScreensText() {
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
    return text;
}

const std::string& DefaultScenarioJson() {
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
            "totalClusters": 4000000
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
          "passwordSalt": "cd83c423110412c2c947f3e8dc743917",
          "passwordHash": "3fda5e9775f58665fcd3ef946e5fdfc704140908f8f52ff9e5948013b1cf3b8b"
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
          "passwordSalt": "16bda18294c7bb7534507b433d6a4acd",
          "passwordHash": "4878ffb2cc5625cbb3c7bd1981849b5d9eae322a43d9d31d42a0ed437cae8617"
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
          "passwordSalt": "25b10e5fcdceba955bd05b920d224c31",
          "passwordHash": "4b5d1aa3e47141a2c68262c941b5d693fae139d9f574968560e97c10b76a9a59"
        },
        {
          "name": "JOHN",
          "fullName": "John Visitor",
          "homeDirectory": "SYS:HOME\\JOHN",
          "groups": [
            "EVERYONE",
            "READERS"
          ],
          "passwordSalt": "26efc43d3b86ab3689017c5c8391c9d6",
          "passwordHash": "078c55c827867413964835d00c4023116585c5f8f0d67e64682df9138207d64d"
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
          "passwordSalt": "b645e7d5139c0283bea224a51bba6a84",
          "passwordHash": "69430c1c4627da3d22dec210acff8026335b7335761eb16ab7e561cc5c1ea419"
        },
        {
          "name": "ANNA",
          "fullName": "Anna Smith",
          "homeDirectory": "SYS:HOME\\ANNA",
          "passwordSalt": "58b4ae9c43c12e3d9a18e71ce7bfd570",
          "passwordHash": "dec1a1f56844e22ea10568554f1147f96973d3c17c42636aec3a4ac540916c13"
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
          "passwordSalt": "16cae75716140f163a9abd9b3f679c44",
          "passwordHash": "db0a5f00ef8157e9cc8e50f7123232f4c96ea8c72bdcdce44b12df53090197aa"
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
          "passwordSalt": "59631f2b371b4d07888364f08eafd554",
          "passwordHash": "94a6138a263c393b8284ca5fd8615b1d8acc712e29e02422671745c9145ca8a0"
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
          "passwordSalt": "aa5df39dce25e630d8fc21e8c12c8cc1",
          "passwordHash": "a70a486f1366c442c7b294a04202c0f8ec1da9d55650b1f8d232f4de59c60b72"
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
          "passwordSalt": "f412589aaa56ee7790a06a5f32e2b5b3",
          "passwordHash": "c52df87c5a4b80f577086c746ad49fae21d23c7b5761d3e6407dea248199d4b7"
        }
      ]
    }
  ]
})json";
    return text;
}

}  // namespace nimbrel::sim

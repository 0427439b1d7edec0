#!/usr/bin/env python3
"""Writes server/scenario/scale-volumes.json: one server with 500 mounted
volumes of every kind and 4 jukeboxes, for the console's volume-list
benchmark and scale tests. Run from the repository root."""
import json

KINDS = ["CD-ROM", "CD-ROM", "CDR", "WORM", "PD", "OPTICAL"]
JUKEBOXES = 4
SHELVES = 150


def volumes():
    out = [{"number": 1, "name": "SYS", "type": "DOS"},
           {"number": 2, "name": "DATA", "type": "DOS", "path": "DATA:\\"},
           {"number": 3, "name": "ALLDISCS", "type": "Virtual"}]
    number = 4
    # 240 discs in the jukeboxes, 60 per changer on shelves 1..60.
    for j in range(1, JUKEBOXES + 1):
        for shelf in range(1, 61):
            out.append({"number": number, "name": f"JB{j}S{shelf:03d}", "type": "CD-ROM",
                        "jukebox": j, "shelf": shelf, "sizeMb": 600})
            number += 1
    # The rest in drives: masters, each followed by a slave now and then.
    k = 0
    while number <= 500:
        kind = KINDS[k % len(KINDS)]
        vol = {"number": number, "name": f"VOL{number:04d}", "type": kind, "sizeMb": 500}
        if k % 5 == 4:
            vol["master"] = False
            vol["masterUnit"] = number - 1
        if k % 7 == 3:
            vol["flags"] = [1, 2, 4, 8][k % 4]
        out.append(vol)
        number += 1
        k += 1
    return out


def jukeboxes():
    out = []
    for j in range(1, JUKEBOXES + 1):
        out.append({"identificationB": "KESTREL", "identificationA": f"DC-{150 + j}",
                    "shelves": SHELVES,
                    "drives": [{"board": 0, "scsiId": 2 + d, "lun": 0} for d in range(j + 1)],
                    "mailSlot": [f"NEWDISC{j}A", f"NEWDISC{j}B"]})
    return out


scenario = {"servers": [{
    "name": "VAULT500",
    "version": "4.10c",
    "features": 1,
    "protocols": ["NetWare", "Microsoft"],
    "maxVolumes": 600,
    "maxUsers": 50,
    "ip": {"address": "127.0.50.10", "mask": "255.255.255.0", "router": "127.0.50.1",
           "name": "VAULT500", "domain": "scale.test"},
    "ethernet": "00A0C9500001",
    "jukeboxes": jukeboxes(),
    "volumes": volumes(),
    "mirrorplex": {"letter": "E", "durationMs": 60000,
                   "drives": [{"letter": "E", "freeClusters": 4000000, "totalClusters": 8000000}]},
    "users": [{"name": "SUPERVISOR", "fullName": "Server supervisor",
               "passwordSalt": "27105b443be243f02c0ba8fe728b3f31",
               "passwordHash": "e53ed6fd9325dc5e57cc199a2378cfc8594015e2ba707771d01ac96bbddd9ae3"}],
}]}

with open("server/scenario/scale-volumes.json", "w") as f:
    json.dump(scenario, f, indent=1)
    f.write("\n")

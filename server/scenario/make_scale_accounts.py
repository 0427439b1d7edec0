#!/usr/bin/env python3
"""Writes scale-accounts.json: one server, SCALEACC, with 2000 users and 200
groups for the account windows' benchmark. Run it again after changing the
numbers; the output is the same every time."""
import json
import sys

USERS, GROUPS = 2000, 200

groups = [{"name": f"GROUP{g:03d}", "fullName": f"Group number {g}"} for g in range(GROUPS)]
users = [{"name": "SUPERVISOR", "password": "NIMBREL"}]
for u in range(USERS):
    name = f"USER{u:04d}"
    users.append({
        "name": name,
        "fullName": f"User number {u}",
        "homeDirectory": f"SYS:HOME\\{name}",
        # Every user in one to three groups, so every group has members.
        "groups": sorted({f"GROUP{u % GROUPS:03d}", f"GROUP{(u * 7) % GROUPS:03d}",
                          f"GROUP{(u * 13 + 5) % GROUPS:03d}"}),
    })
server = {
    "name": "SCALEACC",
    "protocols": ["NetWare", "Microsoft"],
    "version": "4.10c",
    "maxUsers": 250,
    "ip": {"address": "127.0.30.10", "mask": "255.255.255.0", "router": "127.0.30.1"},
    "ethernet": "00A0C9400001",
    "volumes": [
        {"number": 1, "name": "SYS", "type": "DOS"},
        {"number": 2, "name": "CDROM1", "type": "CD-ROM"},
        {"number": 3, "name": "ARCHIVE", "type": "WORM"},
    ],
    "groups": groups,
    "users": users,
    "trustees": [{"group": "GROUP000", "path": "CDROM1:", "rights": 69},
                 {"user": "USER0001", "path": "SYS:", "rights": 255}],
}
out = sys.argv[1] if len(sys.argv) > 1 else "scale-accounts.json"
# One user or group per line: a long file that still reads and diffs well.
rows = {key: server.pop(key) for key in ("groups", "users")}
head = json.dumps(server, indent=1)[:-2]
with open(out, "w") as f:
    f.write('{"servers": [\n' + head)
    for key, items in rows.items():
        f.write(f',\n "{key}": [\n  ' + ",\n  ".join(json.dumps(i) for i in items) + "\n ]")
    f.write("\n}\n]}\n")

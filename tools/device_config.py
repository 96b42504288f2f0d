#!/usr/bin/env python3
"""Device configurations for the test device, the demo and the benchmarks.

Builds the answers an F5 device gives to the requests of one export (the transaction start, the
virtual server listing plain and with expanded subcollections, one pool member listing per pool)
for either a small hand-made sample configuration or a generated one of N virtual servers, and
writes them as a test-device script (--script) and/or as answer files for a static server
(--answers DIR).

Standard library only.
"""

import argparse
import json
import os
import random
import sys
import urllib.parse

TRANSACTION_ID = 1765771234567


def member(partition, name, address):
    return {
        "kind": "tm:ltm:pool:members:membersstate",
        "name": name,
        "partition": partition,
        "fullPath": f"/{partition}/{name}",
        "generation": 1,
        "selfLink": f"https://localhost/mgmt/tm/ltm/pool/members/~{partition}~{name}?ver=15.1.8",
        "address": address,
        "connectionLimit": 0,
        "dynamicRatio": 1,
        "ephemeral": "false",
        "fqdn": {"autopopulate": "disabled"},
        "inheritProfile": "enabled",
        "logging": "disabled",
        "monitor": "default",
        "priorityGroup": 0,
        "rateLimit": "disabled",
        "ratio": 1,
        "session": "monitor-enabled",
        "state": "up",
    }


def profile(partition, name, context):
    return {
        "kind": "tm:ltm:virtual:profiles:profilesstate",
        "name": name,
        "partition": partition,
        "fullPath": f"/{partition}/{name}",
        "generation": 1,
        "selfLink": f"https://localhost/mgmt/tm/ltm/virtual/profiles/~{partition}~{name}?ver=15.1.8",
        "context": context,
        "nameReference": {"link": f"https://localhost/mgmt/tm/ltm/profile/{name}/~{partition}~{name}?ver=15.1.8"},
    }


def object_path(partition, folder, name):
    return f"/{partition}/{folder}/{name}" if folder else f"/{partition}/{name}"


def virtual(vs, index, expanded):
    """One virtual server record as the device lists it."""
    partition, folder, name = vs["partition"], vs.get("folder"), vs["name"]
    full_path = object_path(partition, folder, name)
    tilde = full_path.replace("/", "~")
    record = {
        "kind": "tm:ltm:virtual:virtualstate",
        "name": name,
        "partition": partition,
        **({"subPath": folder} if folder else {}),
        "fullPath": full_path,
        "generation": 1,
        "selfLink": f"https://localhost/mgmt/tm/ltm/virtual/{tilde}?ver=15.1.8",
        "addressStatus": "yes",
        "autoLasthop": "default",
        "cmpEnabled": "yes",
        "connectionLimit": 0,
        "creationTime": "2024-05-02T09:14:31Z",
        "description": vs.get("description", ""),
        "destination": vs["destination"],
        "enabled": True,
        "evictionProtected": "disabled",
        "gtmScore": 0,
        "ipProtocol": vs.get("ipProtocol", "tcp"),
        "lastModifiedTime": "2025-11-20T16:02:10Z",
        "mask": "255.255.255.255",
        "mirror": "disabled",
        "mobileAppTunnel": "disabled",
        "nat64": "disabled",
        "rateLimit": "disabled",
        "rateLimitDstMask": 0,
        "rateLimitMode": "object",
        "rateLimitSrcMask": 0,
        "serversslUseSni": "disabled",
        "serviceDownImmediateAction": "none",
        "source": vs.get("source", "0.0.0.0/0"),
        "sourceAddressTranslation": vs.get("snat", {"type": "none"}),
        "sourcePort": "preserve",
        "synCookieStatus": "not-activated",
        "translateAddress": "enabled",
        "translatePort": "enabled",
        "vlansDisabled": True,
        "vsIndex": index + 2,
        "policiesReference": {
            "link": f"https://localhost/mgmt/tm/ltm/virtual/{tilde}/policies?ver=15.1.8",
            "isSubcollection": True,
        },
        "profilesReference": {
            "link": f"https://localhost/mgmt/tm/ltm/virtual/{tilde}/profiles?ver=15.1.8",
            "isSubcollection": True,
        },
    }
    if not record["description"]:
        del record["description"]
    if vs.get("pool"):
        record["pool"] = vs["pool"]
    if vs.get("rules"):
        record["rules"] = vs["rules"]
    if vs.get("persist"):
        record["persist"] = [{"name": vs["persist"], "partition": "Common", "tmDefault": "yes",
                              "nameReference": {"link": "https://localhost/mgmt/tm/ltm/persistence/"}}]
    if expanded:
        record["profilesReference"]["items"] = [profile(p_part, p_name, ctx)
                                                for p_part, p_name, ctx in vs.get("profiles", [])]
    return record


def sample_configuration():
    """A small configuration that looks like a real device: partitions, an application folder,
    servers with and without pools, iRules, SNAT pools, several profile sets."""
    web_members = [("Common", "10.10.20.11:80", "10.10.20.11"), ("Common", "10.10.20.12:80", "10.10.20.12"),
                   ("Common", "10.10.20.13:80", "10.10.20.13")]
    api_members = [("Prod", "10.20.30.21:8443", "10.20.30.21"), ("Prod", "10.20.30.22:8443", "10.20.30.22")]
    app_members = [("Prod", "app-node-1:8080", "10.20.40.31"), ("Prod", "app-node-2:8080", "10.20.40.32")]
    dns_members = [("Common", "10.10.53.10:53", "10.10.53.10"), ("Common", "10.10.53.11:53", "10.10.53.11")]
    http_set = [("Common", "http", "all"), ("Common", "tcp", "all")]
    https_set = [("Common", "http", "all"), ("Common", "clientssl", "clientside"),
                 ("Common", "serverssl", "serverside"), ("Common", "tcp-wan-optimized", "clientside"),
                 ("Common", "tcp-lan-optimized", "serverside")]
    servers = [
        {"partition": "Common", "name": "www_http_vs", "destination": "/Common/192.0.2.10:80",
         "description": "Public web site, plain HTTP", "pool": "/Common/web_pool",
         "profiles": http_set, "rules": ["/Common/_sys_https_redirect"],
         "snat": {"type": "automap"}},
        {"partition": "Common", "name": "www_https_vs", "destination": "/Common/192.0.2.10:443",
         "description": "Public web site", "pool": "/Common/web_pool", "profiles": https_set,
         "rules": ["/Common/irule_security_headers", "/Common/irule_maintenance_page"],
         "snat": {"type": "snat", "pool": "/Common/snat_public"}, "persist": "cookie"},
        {"partition": "Common", "name": "dns_udp_vs", "destination": "/Common/192.0.2.53:53",
         "ipProtocol": "udp", "pool": "/Common/dns_pool",
         "profiles": [("Common", "udp_gtm_dns", "all"), ("Common", "dns", "all")]},
        {"partition": "Common", "name": "forward_any_vs", "destination": "/Common/0.0.0.0:0",
         "description": "Outbound forwarding, no pool", "ipProtocol": "any",
         "profiles": [("Common", "fastL4", "all")], "snat": {"type": "automap"}},
        {"partition": "Prod", "name": "api_vs", "destination": "/Prod/198.51.100.20:443",
         "description": "Partner API", "source": "203.0.113.0/24", "pool": "/Prod/api_pool",
         "profiles": https_set[:3] + [("Prod", "api_http2", "clientside")],
         "rules": ["/Prod/irule_api_ratelimit"], "snat": {"type": "snat", "pool": "/Prod/snat_api"}},
        {"partition": "Prod", "folder": "shop.app", "name": "shop_vs",
         "destination": "/Prod/shop.app/198.51.100.30:443", "description": "Shop, deployed from an application template",
         "pool": "/Prod/shop.app/shop_pool", "profiles": https_set,
         "rules": ["/Prod/shop.app/irule_shop_routing", "/Common/irule_security_headers"],
         "snat": {"type": "automap"}, "persist": "source_addr"},
        {"partition": "Prod", "name": "redirect_80_vs", "destination": "/Prod/198.51.100.20:80",
         "description": "Redirect to HTTPS", "profiles": http_set, "rules": ["/Common/_sys_https_redirect"]},
    ]
    pools = {
        "/Common/web_pool": web_members,
        "/Common/dns_pool": dns_members,
        "/Prod/api_pool": api_members,
        "/Prod/shop.app/shop_pool": app_members,
    }
    return servers, pools


def generated_configuration(count, seed):
    """`count` virtual servers over a few partitions; pools shared by some servers; every tenth
    server without a pool (forwarding and redirect servers have none)."""
    rng = random.Random(seed)
    partitions = ["Common", "Prod", "Staging", "Partner_A", "Partner_B"]
    profile_sets = [
        [("Common", "http", "all"), ("Common", "tcp", "all")],
        [("Common", "http", "all"), ("Common", "clientssl", "clientside"), ("Common", "serverssl", "serverside"),
         ("Common", "tcp-wan-optimized", "clientside"), ("Common", "tcp-lan-optimized", "serverside")],
        [("Common", "fastL4", "all")],
        [("Common", "http", "all"), ("Common", "clientssl", "clientside"), ("Common", "oneconnect", "all"),
         ("Common", "tcp", "all"), ("Common", "http-compression", "all"), ("Common", "websecurity", "all")],
    ]
    rules = ["irule_security_headers", "irule_maintenance_page", "_sys_https_redirect", "irule_logging",
             "irule_ratelimit"]
    servers, pools = [], {}
    pool_count = max(1, count // 2)
    for i in range(count):
        partition = partitions[i % len(partitions)]
        folder = f"app{i % 7}.app" if i % 11 == 0 else None
        name = f"vs_{i:05d}_{'https' if i % 2 else 'http'}"
        octet3, octet4 = (i // 250) % 250, i % 250 + 1
        port = 443 if i % 2 else 80
        vs = {
            "partition": partition, "folder": folder, "name": name,
            "destination": object_path(partition, folder, f"10.{100 + i // 62500}.{octet3}.{octet4}:{port}"),
            "description": f"Service {i} owned by team {rng.choice(['red', 'blue', 'green', 'ops'])}",
            "profiles": profile_sets[i % len(profile_sets)],
            "ipProtocol": "udp" if i % 29 == 0 else "tcp",
        }
        if i % 10 != 9:
            pool_index = rng.randrange(pool_count)
            pool_path = object_path(partition, folder, f"pool_{pool_index:05d}")
            vs["pool"] = pool_path
            if pool_path not in pools:
                size = 1 + pool_index % 6
                pools[pool_path] = [(partition, f"10.200.{(pool_index * 6 + m) // 250 % 250}.{(pool_index * 6 + m) % 250 + 1}:{8000 + pool_index % 1000}",
                                     f"10.200.{(pool_index * 6 + m) // 250 % 250}.{(pool_index * 6 + m) % 250 + 1}")
                                    for m in range(size)]
        if i % 3 == 0:
            vs["snat"] = {"type": "snat", "pool": f"/{partition}/snat_{i % 4}"}
        elif i % 3 == 1:
            vs["snat"] = {"type": "automap"}
        vs["rules"] = [f"/Common/{r}" for r in rng.sample(rules, 1 + i % 3)]
        if i % 4 == 0:
            vs["persist"] = "cookie"
        servers.append(vs)
    return servers, pools


def pool_segment(pool_path):
    """The pool's name as it stands in a request path: the full path with "~" for "/", every
    other byte outside the unreserved set percent-encoded."""
    return urllib.parse.quote(pool_path.replace("/", "~"), safe="-._~")


def answers(servers, pools):
    """(method, path, body) for every request an export of this configuration makes."""
    listing = {"kind": "tm:ltm:virtual:virtualcollectionstate",
               "selfLink": "https://localhost/mgmt/tm/ltm/virtual?ver=15.1.8"}
    plain = dict(listing, items=[virtual(vs, i, False) for i, vs in enumerate(servers)])
    expanded = dict(listing, selfLink=listing["selfLink"] + "&expandSubcollections=true",
                    items=[virtual(vs, i, True) for i, vs in enumerate(servers)])
    transaction = {"transId": TRANSACTION_ID, "state": "STARTED", "timeoutSeconds": 120,
                   "asyncExecution": False, "validateOnly": False, "executionTimeout": 300,
                   "executionTime": 0, "failureReason": "", "kind": "tm:transactionstate",
                   "selfLink": f"https://localhost/mgmt/tm/transaction/{TRANSACTION_ID}?ver=15.1.8"}
    out = [("POST", "/mgmt/tm/transaction", transaction),
           ("GET", "/mgmt/tm/ltm/virtual/", plain),
           ("GET", "/mgmt/tm/ltm/virtual/?expandSubcollections=true", expanded)]
    for pool_path, members in pools.items():
        tilde = pool_path.replace("/", "~")
        body = {"kind": "tm:ltm:pool:members:memberscollectionstate",
                "selfLink": f"https://localhost/mgmt/tm/ltm/pool/{tilde}/members?ver=15.1.8",
                "items": [member(*m) for m in members]}
        out.append(("GET", f"/mgmt/tm/ltm/pool/{pool_segment(pool_path)}/members/", body))
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    source = parser.add_mutually_exclusive_group(required=True)
    source.add_argument("--sample", action="store_true", help="the small hand-made sample configuration")
    source.add_argument("--virtual-servers", type=int, metavar="N", help="a generated configuration of N servers")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--script", help="write a test-device script here")
    parser.add_argument("--answers", help="write one answer file per request into this folder")
    args = parser.parse_args()

    servers, pools = sample_configuration() if args.sample else generated_configuration(args.virtual_servers, args.seed)
    requests = answers(servers, pools)
    if args.script:
        routes = [{"method": method, "path": path,
                   "answers": [{"status": 200, "reason": "OK",
                                "headers": [["Content-Type", "application/json; charset=UTF-8"]],
                                "body": json.dumps(body, separators=(",", ":")), "gzip": True}]}
                  for method, path, body in requests]
        with open(args.script, "w", encoding="utf-8") as out:
            json.dump({"routes": routes}, out)
    if args.answers:
        os.makedirs(os.path.join(args.answers, "pool"), exist_ok=True)
        for method, path, body in requests:
            if method == "POST":
                name = "transaction.json"
            elif path.startswith("/mgmt/tm/ltm/virtual/"):
                name = "virtual-expanded.json" if "expandSubcollections" in path else "virtual.json"
            else:
                name = os.path.join("pool", path.split("/")[5] + ".json")
            with open(os.path.join(args.answers, name), "w", encoding="utf-8") as out:
                json.dump(body, out, separators=(",", ":"))
    if not args.script and not args.answers:
        parser.error("give --script, --answers or both")
    return 0


if __name__ == "__main__":
    sys.exit(main())

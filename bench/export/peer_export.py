#!/usr/bin/env python3
"""The export an operator would script instead: requests (one Session) and openpyxl, the same
requests in the same order and the same workbook. Benchmark peer only.

usage: peer_export.py HOST USER PASSWORD CA_FILE WORKBOOK
"""

import sys

import openpyxl
import requests

COLUMNS = ["partition", "virtualservername", "destination", "description", "source", "vs_ip_protocol",
           "profiles", "pool_name", "pool_members", "snat_type", "snat_pool", "irules"]


def last_segment(text):
    return text.rsplit("/", 1)[-1]


def main():
    host, user, password, ca_file, path = sys.argv[1:6]
    base = f"https://{host}/"
    session = requests.Session()
    session.trust_env = False  # no proxy or CA bundle from the environment
    session.verify = ca_file
    session.auth = (user, password)
    session.headers["Accept"] = "application/json"

    answer = session.post(base + "mgmt/tm/transaction", data="{}\n", timeout=5)
    answer.raise_for_status()
    session.headers["X-F5-REST-Coordination-Id"] = str(answer.json().get("transId", 0))

    listing = session.get(base + "mgmt/tm/ltm/virtual/", timeout=5)
    listing.raise_for_status()
    rows = []
    for vs in listing.json().get("items") or []:
        members = []
        pool = vs.get("pool", "")
        if pool:
            answer = session.get(base + "mgmt/tm/ltm/pool/" + pool.replace("/", "~") + "/members/", timeout=5)
            answer.raise_for_status()
            members = [m.get("name", "") for m in answer.json().get("items") or []]
        snat = vs.get("sourceAddressTranslation") or {}
        rows.append([vs.get("partition", ""), vs.get("name", ""), last_segment(vs.get("destination", "")),
                     vs.get("description", ""), vs.get("source", ""), vs.get("ipProtocol", ""), "",
                     last_segment(pool), " ".join(members), snat.get("type", ""),
                     last_segment(snat.get("pool", "")),
                     " ".join(last_segment(r) for r in vs.get("rules") or [])])

    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "Sheet1"
    if rows:
        sheet.append(COLUMNS)
        for row in rows:
            sheet.append(row)
    book.save(path)

    book = openpyxl.load_workbook(path)
    sheet = book["Sheet1"]
    expanded = session.get(base + "mgmt/tm/ltm/virtual/", params={"expandSubcollections": "true"}, timeout=5)
    expanded.raise_for_status()
    for key, vs in enumerate(expanded.json().get("items") or []):
        profiles = (vs.get("profilesReference") or {}).get("items") or []
        sheet.cell(row=key + 2, column=7, value=" ".join(p.get("name", "") for p in profiles))
    book.save(path)
    return 0


if __name__ == "__main__":
    sys.exit(main())

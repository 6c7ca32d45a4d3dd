import json

import rapidjson
import ujson
from harness import job
from vantrel2 import JsonObject

COUNT = 20_000


def records():
    return {"records": [
        {"id": number, "name": f"Customer {number}", "email": f"user{number}@example.com", "active": number % 3 == 0,
         "balance": number * 1.25, "tags": ["new", "retail"], "address": {"city": "Springfield", "zip": f"{number:05}"}}
        for number in range(COUNT)
    ]}


def loaded(text):
    obj = JsonObject()
    obj.Load(text)
    return obj


def add_jobs(peer, floor=None):
    @job("JSON load of 20,000 records", peer=peer.__name__, floor=floor)
    def load(folder):
        text = json.dumps(records())
        return lambda: loaded(text).SizeOfArray("records"), lambda: len(peer.loads(text)["records"])

    @job("JSON emit of 20,000 records", peer=peer.__name__, floor=floor)
    def emit(folder):
        document = records()
        return loaded(json.dumps(document)).Emit, lambda: peer.dumps(document), json.loads


add_jobs(json, floor=2.0)
add_jobs(ujson)
add_jobs(rapidjson)


@job("JSON load, then one StringOf for each record", peer="json")
def read_fields(folder):
    text = json.dumps(records())
    paths = [f"records[{number}].address.zip" for number in range(COUNT)]

    def ours():
        return list(map(loaded(text).StringOf, paths))

    return ours, lambda: [record["address"]["zip"] for record in json.loads(text)["records"]]

import json

seed = 99


def rand(n):
    global seed
    seed = (seed * 1021 + 12345) % 1048576
    return (seed >> 4) % n


CITIES = ["Lisbon", "Porto", "Braga", "Faro", "Coimbra", "Evora", "Aveiro", "Leiria"]
ALL_TAGS = ["admin", "beta", "guest", "staff", "vip", "new", "legacy", "remote"]


def make_record(id):
    tags = [ALL_TAGS[rand(8)] for _ in range(1 + rand(3))]
    scores = [rand(1000) for _ in range(6)]
    rec = {"id": id, "name": f"user-{id}", "email": f"user{id}@example.com"}
    rec["age"] = 18 + rand(60)
    rec["active"] = rand(3) == 0
    rec["tags"] = tags
    rec["scores"] = scores
    city = CITIES[rand(8)]
    rec["address"] = {"city": city, "zip": f"Z-{10000 + rand(90000)}", "note": 'line "one"\\two'}
    return rec


records = [make_record(id) for id in range(1, 100001)]
text = json.dumps(records, separators=(",", ":"))
with open("records.json", "w") as f:
    f.write(text)
print("json characters", len(text))

with open("records.json") as f:
    loaded = json.load(f)
print("records", len(loaded))

active = age_sum = score_sum = 0
best_id, best_score = 0, -1
per_city = {}
per_tag = {}
for rec in loaded:
    if rec["active"]:
        active += 1
    age_sum += rec["age"]
    total = sum(rec["scores"])
    score_sum += total
    if total > best_score:
        best_score, best_id = total, rec["id"]
    city = rec["address"]["city"]
    per_city[city] = per_city.get(city, 0) + 1
    for tag in rec["tags"]:
        per_tag[tag] = per_tag.get(tag, 0) + 1
print("active", active, "age sum", age_sum, "score sum", score_sum)
print("best", best_id, best_score)
for city in sorted(per_city):
    print(city, per_city[city])
for tag in sorted(per_tag):
    print(tag, per_tag[tag])
print("sample", json.dumps(loaded[776], separators=(",", ":")))

from functools import cmp_to_key

seed = 555


def rand(n):
    global seed
    seed = (seed * 1021 + 12345) % 1048576
    return (seed >> 4) % n


FIRST_NAMES = ["ana", "ben", "carla", "dev", "eli", "fay", "gus", "hana", "ivo", "jon", "kai", "lea"]
LAST_NAMES = ["silva", "moreau", "novak", "okafor", "park", "quinn", "rossi", "sato", "tan", "vega"]
DEPARTMENTS = ["sales", "ops", "research", "legal", "support", "design"]

# a record is [id, name, dept, age, salary]
records = []
for id in range(1, 40001):
    name = FIRST_NAMES[rand(12)] + " " + LAST_NAMES[rand(10)]
    dept = DEPARTMENTS[rand(6)]
    age = 20 + rand(45)
    salary = 20000 + 100 * rand(800)
    records.append([id, name, dept, age, salary])


def order_digest(block):
    total = 0
    for i, r in enumerate(block, 1):
        total = (total + i * r[0]) % 1000003
    return total


def mold(r):
    return "[" + " ".join(f'"{v}"' if isinstance(v, str) else str(v) for v in r) + "]"


def show(title, block):
    print(title, "digest", order_digest(block))
    for r in block[:3]:
        print("  ", mold(r))


def cmp_salary(a, b):
    if a[4] != b[4]:
        return -1 if a[4] > b[4] else 1
    if a[1] != b[1]:
        return -1 if a[1] < b[1] else 1
    return -1 if a[0] < b[0] else 1


def cmp_dept(a, b):
    if a[2] != b[2]:
        return -1 if a[2] < b[2] else 1
    if a[3] != b[3]:
        return -1 if a[3] < b[3] else 1
    return -1 if a[0] < b[0] else 1


def cmp_name(a, b):
    if a[1] == b[1]:
        return -1 if a[0] > b[0] else 1
    return -1 if a[1] < b[1] else 1


by_salary = sorted(records, key=cmp_to_key(cmp_salary))
show("salary desc, name, id:", by_salary)
by_dept = sorted(records, key=cmp_to_key(cmp_dept))
show("dept, age, id:", by_dept)
by_name = sorted(records, key=cmp_to_key(cmp_name))
show("name, id desc:", by_name)

seen = []
for r in by_salary:
    if r[2] not in seen:
        seen.append(r[2])
        print("top of", r[2], ":", r[1], r[4])

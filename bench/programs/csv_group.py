import csv

seed = 2024


def rand(n):
    global seed
    seed = (seed * 1021 + 12345) % 1048576
    return (seed >> 4) % n


REGIONS = ["north", "south", "east", "west", "centre", "coast", "hills", "islands"]
PRODUCTS = [
    "bolt", "nut", "washer", "screw", "hinge", "bracket", "spring", "gear",
    "pulley", "lever", "Widget, large", "Widget, small", "cable", "clamp",
    "valve", "pipe", "flange", "gasket", "rivet", 'Sealant "pro"',
]


def csv_field(text):
    if "," in text or '"' in text:
        return '"' + text.replace('"', '""') + '"'
    return text


parts = ["id,region,product,qty,price\n"]
for id in range(1, 750001):
    region = REGIONS[rand(8)]
    product = PRODUCTS[rand(20)]
    qty = 1 + rand(20)
    price = 1 + rand(99)
    parts.append(f"{id},{region},{csv_field(product)},{qty},{price}\n")
out = "".join(parts)
with open("sales.csv", "w", newline="") as f:
    f.write(out)
print("wrote", len(out), "characters")

with open("sales.csv", newline="") as f:
    rows = list(csv.reader(f))
header = rows.pop(0)
print("header", "[" + " ".join(f'"{h}"' for h in header) + "]", "rows", len(rows))

by_region = {}
by_product = {}
for row in rows:
    qty = int(row[3])
    revenue = qty * int(row[4])
    g = by_region.get(row[1])
    if g:
        g[0] += 1
        g[1] += qty
        g[2] += revenue
    else:
        by_region[row[1]] = [1, qty, revenue]
    by_product[row[2]] = revenue + by_product.get(row[2], 0)

for region in sorted(by_region):
    g = by_region[region]
    print(region.ljust(8), "orders", g[0], "qty", g[1], "revenue", g[2])

ranked = sorted(by_product.items(), key=lambda e: (-e[1], e[0]))
print("top products:")
for product, revenue in ranked[:5]:
    print(product, revenue)

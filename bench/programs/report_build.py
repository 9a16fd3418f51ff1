seed = 1717


def rand(n):
    global seed
    seed = (seed * 1021 + 12345) % 1048576
    return (seed >> 4) % n


CUSTOMERS = ["Acme Ltd", "Borealis", "Cobalt & Sons", "Delta Foods", "Emberly", "Fjord Trading", "Gala Hotels", "Hartwell"]
ITEMS = ["paper", "toner", "chairs", "desks", "lamps", "cables", "monitors", "coffee", "tea", "folders"]


def amount(cents):
    return f"{cents // 100}.{cents % 100:02d}"


def line_of(id, customer, item, qty, unit):
    return (str(id).rjust(7) + "  " + customer.ljust(14) + "  " + item.ljust(9)
            + str(qty).rjust(4) + " x " + amount(unit).rjust(8) + " = " + amount(qty * unit).rjust(10))


parts = ["INVOICE REPORT\n"]
parts.append("id".ljust(7) + "  " + "customer".ljust(14) + "  " + "item".ljust(9) + "  qty" + "     unit" + "        total\n")
parts.append("-" * 64 + "\n")

grand = 0
section = 0
per_customer = {}
for id in range(1, 24001):
    customer = CUSTOMERS[rand(8)]
    item = ITEMS[rand(10)]
    qty = 1 + rand(30)
    unit = 50 + rand(5000)
    parts.append(line_of(id, customer, item, qty, unit) + "\n")
    section += qty * unit
    per_customer[customer] = qty * unit + per_customer.get(customer, 0)
    if id % 1000 == 0:
        parts.append("    subtotal " + str(id).rjust(6) + ": " + amount(section) + "\n")
        grand += section
        section = 0
parts.append("GRAND TOTAL " + amount(grand) + "\n")
for name in sorted(per_customer):
    parts.append(name.ljust(16) + amount(per_customer[name]).rjust(14) + "\n")
report = "".join(parts)
with open("report.txt", "w") as f:
    f.write(report)

print("report characters", len(report))
print("lines", len(report.split("\n")))
print(report[150:410])
print("grand total", amount(grand))

import re

seed = 6060


def rand(n):
    global seed
    seed = (seed * 1021 + 12345) % 1048576
    return (seed >> 4) % n


LEVELS = ["INFO", "INFO", "INFO", "DEBUG", "WARN", "ERROR"]
MODULES = ["auth", "db", "cache", "http", "queue", "mailer"]
MESSAGES = ["request served", "user logged in", "cache miss", "retrying call", "slow query", "job done"]


def two(n):
    return str(n).rjust(2, "0")


parts = []
for i in range(1, 100001):
    day = two(1 + rand(28))
    hh = two(rand(24))
    mm = two(rand(60))
    ss = two(rand(60))
    level = LEVELS[rand(6)]
    module = MODULES[rand(6)]
    message = MESSAGES[rand(6)]
    ms = rand(5000)
    line = f"2026-03-{day} {hh}:{mm}:{ss} [{level}] {module}: {message} ms={ms}"
    if i % 997 == 0:
        line = line.replace("]", "", 1)
    elif i % 1009 == 0:
        line = line.replace("ms=", "ms=x", 1)
    parts.append(line + "\n")
log = "".join(parts)

LINE = re.compile(r"(\d{4}-\d{2}-\d{2}) (\d{2}):\d{2}:\d{2} \[([A-Z]+)\] ([^:]*): (.*?) ms=(\d+)")

per_level = {}
per_hour = {}
per_module = {}
rejected = 0
slowest = []
for line in log.split("\n"):
    if not line:
        continue
    m = LINE.fullmatch(line)
    if not m:
        rejected += 1
        continue
    day, hour, level, module, message, ms = m.groups()
    ms = int(ms)
    per_level[level] = per_level.get(level, 0) + 1
    per_hour[hour] = per_hour.get(hour, 0) + 1
    if module in per_module:
        per_module[module][0] += 1
        per_module[module][1] += ms
    else:
        per_module[module] = [1, ms]
    if level == "ERROR" and ms >= 4990:
        slowest.append(f"{day} {module} {ms}")

print("rejected", rejected)
for level in sorted(per_level):
    print(level.ljust(6), per_level[level])
for hour in sorted(per_hour):
    print("hour", hour, per_hour[hour])
for module in sorted(per_module):
    count, total = per_module[module]
    print(module.ljust(7), "lines", count, "mean ms", total // count)
print("slow errors", len(slowest))
for s in sorted(slowest)[:5]:
    print(s)

import sys

seed = 12345


def rand(n):
    global seed
    seed = (seed * 1021 + 12345) % 1048576
    return (seed >> 4) % n


# a node is [key, count, left, right]; a leaf is an empty list
def add_key(t, key):
    if not t:
        t.extend([key, 1, [], []])
    elif key < t[0]:
        add_key(t[2], key)
    elif key > t[0]:
        add_key(t[3], key)
    else:
        t[1] += 1


def count_of(t, key):
    while t:
        if key == t[0]:
            return t[1]
        t = t[2] if key < t[0] else t[3]
    return 0


def size(t):
    return 0 if not t else 1 + size(t[2]) + size(t[3])


def height(t):
    return 0 if not t else 1 + max(height(t[2]), height(t[3]))


checksum = 0


def walk(t):
    global checksum
    if t:
        walk(t[2])
        checksum = (checksum * 31 + t[0]) % 1000003
        walk(t[3])


def leaves(t):
    return 1 if not t else leaves(t[2]) + leaves(t[3])


tree = []
for _ in range(40000):
    add_key(tree, rand(50000))
print("nodes", size(tree), "height", height(tree), "leaves", leaves(tree))
walk(tree)
print("in-order checksum", checksum)

found = hits = 0
for _ in range(40000):
    c = count_of(tree, rand(50000))
    if c > 0:
        found += 1
        hits += c
print("found", found, "hits", hits)

total = 0
for _ in range(20):
    t = []
    for _ in range(2000):
        add_key(t, rand(1000))
    total += size(t) + height(t)
print("small trees", total)

seed = 808


def rand(n):
    global seed
    seed = (seed * 1021 + 12345) % 1048576
    return (seed >> 4) % n


SYLLABLES = ["ka", "lo", "mi", "ra", "to", "ne", "su", "vi", "da", "pe", "zo", "fu"]


def make_word():
    return "".join(SYLLABLES[rand(12)] for _ in range(1 + rand(3)))


dictionary = [make_word() for _ in range(600)]

lines = []
for _ in range(25000):
    line = [dictionary[rand(600)] for _ in range(5 + rand(10))]
    lines.append(" ".join(line))

index = {}
for n, line in enumerate(lines, 1):
    for word in line.split(" "):
        places = index.get(word)
        if places is not None:
            if n != places[-1]:
                places.append(n)
        else:
            index[word] = [n]
postings = sum(len(p) for p in index.values())
print("distinct words", len(index), "postings", postings)

common = sorted(((w, len(p)) for w, p in index.items()), key=lambda e: (-e[1], e[0]))
for word, count in common[:5]:
    print("common", word, count)


def both(w1, w2):
    p2 = set(index.get(w2, []))
    return len({n for n in index.get(w1, []) if n in p2})


found = 0
for _ in range(1500):
    w1 = dictionary[rand(600)]
    w2 = dictionary[rand(600)]
    found += both(w1, w2)
print("query matches", found)

w = dictionary[16]
print("lines of", w, ":", "[" + " ".join(map(str, index[w][:8])) + "]")

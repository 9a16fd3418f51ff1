seed = 1234


def rand(n):
    global seed
    seed = (seed * 1021 + 12345) % 1048576
    return (seed >> 4) % n


NAMES = ["alpha", "beta", "gamma", "delta", "x1", "y_2", "total", "count", "item", "next_value"]
OPERATORS = "+-*=;(){}"
PHRASES = ["hello", 'a \\"quoted\\" word', "path\\\\to", "ok", "tab\\tstop"]

parts = []
for _ in range(120000):
    kind = rand(6)
    if kind in (0, 1):
        parts.append(NAMES[rand(10)])
    elif kind == 2:
        parts.append(str(rand(10000)))
    elif kind == 3:
        parts.append('"' + PHRASES[rand(5)] + '"')
    elif kind == 4:
        parts.append(OPERATORS[rand(9)])
    else:
        parts.append(f"# note {rand(100)}\n")
    parts.append("\n" if rand(8) == 0 else " ")
source = "".join(parts)
print("source characters", len(source))

LETTERS = set("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_")
DIGITS = set("0123456789")
WORD_CHARS = LETTERS | DIGITS
OP_CHARS = set(OPERATORS)

counts = {}
lengths = {}
state = "start"
length = 0


def emit(kind):
    counts[kind] = counts.get(kind, 0) + 1
    lengths[kind] = lengths.get(kind, 0) + length


for ch in source:
    again = True
    while again:
        again = False
        if state == "start":
            length = 1
            if ch in LETTERS:
                state = "ident"
            elif ch in DIGITS:
                state = "number"
            elif ch == '"':
                state = "string"
            elif ch == "#":
                state = "comment"
            elif ch in OP_CHARS:
                emit("operator")
        elif state == "ident":
            if ch in WORD_CHARS:
                length += 1
            else:
                emit("ident")
                state = "start"
                again = True
        elif state == "number":
            if ch in DIGITS:
                length += 1
            else:
                emit("number")
                state = "start"
                again = True
        elif state == "string":
            length += 1
            if ch == "\\":
                state = "escape"
            elif ch == '"':
                emit("string")
                state = "start"
        elif state == "escape":
            length += 1
            state = "string"
        elif state == "comment":
            if ch == "\n":
                emit("comment")
                state = "start"
            else:
                length += 1
for kind in ["ident", "number", "string", "operator", "comment"]:
    print(kind.ljust(9), "count", counts[kind], "characters", lengths[kind])

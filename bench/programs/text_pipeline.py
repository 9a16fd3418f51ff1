seed = 314


def rand(n):
    global seed
    seed = (seed * 1021 + 12345) % 1048576
    return (seed >> 4) % n


VOCABULARY = [
    "the", "a", "of", "and", "to", "in", "is", "it", "river", "stone", "bridge", "lantern",
    "harbour", "garden", "winter", "morning", "shadow", "copper", "meadow", "signal",
    "window", "ladder", "mirror", "thunder", "orchard", "valley", "engine", "letter",
    "compass", "feather", "candle", "market", "silver", "forest", "island", "canvas",
    "whistle", "pocket", "saddle", "timber", "quiet", "bright", "hollow", "gentle",
    "narrow", "distant", "golden", "broken", "ancient", "restless", "on", "by", "at",
    "with", "from", "we", "they", "she", "he", "was",
]
STOP_WORDS = {"the", "a", "of", "and", "to", "in", "is", "it", "on", "by", "at", "with", "from",
              "we", "they", "she", "he", "was"}


def make_line():
    words = []
    for _ in range(8 + rand(8)):
        w = VOCABULARY[rand(len(VOCABULARY))]
        if rand(10) == 0:
            w = w[0].upper() + w[1:]
        p = rand(8)
        if p == 0:
            w += ","
        if p == 1:
            w += "."
        words.append(w)
    return " ".join(words)


text = "".join(make_line() + "\n" for _ in range(40000))
print("text characters", len(text))

counts = {}
total_words = kept = longest = 0
for line in text.split("\n"):
    words = line.split(" ")
    longest = max(longest, len(words))
    for word in words:
        total_words += 1
        word = word.strip(",.").lower()
        if len(word) > 2 and word not in STOP_WORDS:
            kept += 1
            counts[word] = counts.get(word, 0) + 1
print("words", total_words, "kept", kept, "distinct", len(counts), "longest line", longest)

ranked = sorted(counts.items(), key=lambda e: (-e[1], e[0]))
print("top 15:")
for i, (word, n) in enumerate(ranked[:15], 1):
    print(str(i).rjust(2), word.ljust(10), n)

from functools import reduce

BIG = 1000003


def map_block(f, block):
    return [f(x) for x in block]


def filter_block(pred, block):
    return [x for x in block if pred(x)]


def fold(f, acc, block):
    for x in block:
        acc = f(acc, x)
    return acc


def rng(start, stop):
    return list(range(start, stop + 1))


numbers = rng(1, 40000)
squares = map_block(lambda x: x * x % BIG, numbers)
evens = filter_block(lambda x: x % 2 == 0, squares)
total = fold(lambda a, b: (a + b) % BIG, 0, evens)
print("squares", len(squares), "evens", len(evens), "sum", total)

largest = fold(lambda a, b: max(a, b), 0, squares)
smallest = fold(lambda a, b: min(a, b), BIG, squares)
print("largest", largest, "smallest", smallest)

pairs = map_block(lambda n: [n, n * 7 % 13], rng(1, 30000))
sevens = filter_block(lambda p: p[1] == 0, pairs)
print("pairs with zero rest", len(sevens), "first", "[" + " ".join(map(str, sevens[0])) + "]")
sum_of_rests = fold(lambda a, p: a + p[1], 0, pairs)
print("sum of rests", sum_of_rests)

words = "the quick brown fox jumps over the lazy dog while seven wizards quietly hex the jovial knight".split(" ")
lengths = map_block(len, words)
long = filter_block(lambda w: len(w) > 4, words)
print("lengths", "[" + " ".join(map(str, lengths)) + "]")
print("long", "[" + " ".join(f'"{w}"' for w in long) + "]")

checksum_sum = 0
for round_no in range(1, 301):
    small = rng(round_no, round_no + 99)
    doubled = map_block(lambda x: x * 2, small)
    picked = filter_block(lambda x: x % 3 == 0, doubled)
    checksum_sum += fold(lambda a, b: a + b, 0, picked)
print("pipeline total", checksum_sum)

steps = [lambda x: x + 3, lambda x: x * 2, lambda x: x % 1000, lambda x: x - 1]


def apply_all(x):
    return reduce(lambda acc, f: f(acc), steps, x)


results = map_block(apply_all, rng(1, 20000))
print("applied", fold(lambda a, b: a + b, 0, results))

BIG = 1000000007


def make_counter(start, step):
    n = start

    def counter():
        nonlocal n
        n += step
        return n
    return counter


def make_adder(k):
    return lambda x: x + k


def compose_fns(f, g):
    return lambda x: f(g(x))


def make_partitions():
    memo = {}
    stats = {"misses": 0}

    def count(n, m):
        if n == 0:
            return 1
        if n < 0 or m == 0:
            return 0
        key = n * 1000 + m
        r = memo.get(key)
        if r is not None:
            return r
        stats["misses"] += 1
        r = (count(n - m, m) + count(n, m - 1)) % BIG
        memo[key] = r
        return r
    return count, stats


counters = [make_counter(i, i % 7 + 1) for i in range(1, 501)]
total = 0
for i in range(1, 501):
    c = counters[i - 1]
    for _ in range(i % 50 + 1):
        total += c()
print("counters total", total)

adders = [make_adder(k) for k in range(1, 101)]
total = 0
for add in adders:
    for x in range(1, 1001):
        total += add(x)
print("adders sum", total)


def double(x):
    return x * 2


def square_mod(x):
    return x * x % 10007


pipeline = compose_fns(square_mod, compose_fns(double, adders[2]))
acc = 0
for x in range(1, 60001):
    acc = (acc + pipeline(x)) % BIG
print("pipeline sum", acc)

parts, stats = make_partitions()
for n in [10, 50, 100, 200, 300]:
    print("partitions of", n, "=", parts(n, n))
print("memo misses", stats["misses"])
fresh, fresh_stats = make_partitions()
r = fresh(120, 120)
print("fresh partitions of 120 =", r, "misses", fresh_stats["misses"])


def make_fib():
    calls = 0

    def fib(n):
        nonlocal calls
        calls += 1
        return n if n < 2 else fib(n - 1) + fib(n - 2)
    return fib, lambda: calls


fib, fib_calls = make_fib()
r = fib(22)
print("fib 22 =", r, "calls", fib_calls())

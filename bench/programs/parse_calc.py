seed = 4242


def rand(n):
    global seed
    seed = (seed * 1021 + 12345) % 1048576
    return (seed >> 4) % n


M = 46337
OPS = ["+", "-", "*"]


def gen(depth):
    if depth == 0 or rand(3) == 0:
        return str(1 + rand(99))
    if rand(4) == 0:
        return "(" + gen(depth - 1) + ")"
    left = gen(depth - 1)
    op = OPS[rand(3)]
    right = gen(depth - 1)
    return left + op + right


class Parser:
    def __init__(self, text):
        self.text = text
        self.pos = 0

    def peek(self):
        return self.text[self.pos] if self.pos < len(self.text) else ""

    def number(self):
        start = self.pos
        while self.peek().isdigit():
            self.pos += 1
        if start == self.pos:
            return None
        return int(self.text[start:self.pos])

    def factor(self):
        if self.peek() == "(":
            self.pos += 1
            v = self.expr()
            if v is None or self.peek() != ")":
                return None
            self.pos += 1
            return v
        return self.number()

    def term(self):
        a = self.factor()
        if a is None:
            return None
        while self.peek() == "*":
            self.pos += 1
            b = self.factor()
            if b is None:
                return None
            a = a * b % M
        return a

    def expr(self):
        a = self.term()
        if a is None:
            return None
        while self.peek() in ("+", "-") and self.peek():
            op = self.peek()
            self.pos += 1
            b = self.term()
            if b is None:
                return None
            a = (a + b) % M if op == "+" else (a - b + M) % M
        return a


def calc(text):
    p = Parser(text)
    v = p.expr()
    return v if v is not None and p.pos == len(text) else None


total = zeros = bad = chars = 0
for i in range(1, 20001):
    text = gen(7)
    if i % 500 == 0:
        text = text[:-1]
    chars += len(text)
    r = calc(text)
    if r is not None:
        total = (total + r) % M
        if r == 0:
            zeros += 1
        if i <= 5:
            print(text, "=", r)
    else:
        bad += 1
print("characters", chars, "sum", total, "zeros", zeros, "rejected", bad)

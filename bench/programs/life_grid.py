seed = 2718


def rand(n):
    global seed
    seed = (seed * 1021 + 12345) % 1048576
    return (seed >> 4) % n


COLS = 64
ROWS = 48


def new_grid():
    return [[0] * COLS for _ in range(ROWS)]


grid = new_grid()
for y in range(ROWS):
    for x in range(COLS):
        if rand(3) == 0:
            grid[y][x] = 1


def neighbours(g, y, x):
    total = 0
    for dy in (-1, 0, 1):
        yy = (y + dy) % ROWS
        for dx in (-1, 0, 1):
            if not (dy == 0 and dx == 0):
                total += g[yy][(x + dx) % COLS]
    return total


def step(g):
    nxt = new_grid()
    for y in range(ROWS):
        for x in range(COLS):
            n = neighbours(g, y, x)
            alive = g[y][x] == 1
            if n == 3 or (alive and n == 2):
                nxt[y][x] = 1
    return nxt


def population(g):
    return sum(sum(row) for row in g)


print("generation 0 population", population(grid))
for gen in range(1, 101):
    grid = step(grid)
    if gen % 10 == 0:
        print("generation", gen, "population", population(grid))
for row in grid[:6]:
    print("".join("#" if cell == 1 else "." for cell in row))

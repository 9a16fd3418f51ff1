n = 0
count = 0
cols = diag1 = diag2 = board = None
first_board = None


def place(row):
    global count, first_board
    if row > n:
        count += 1
        if first_board is None:
            first_board = board[:]
        return
    for c in range(1, n + 1):
        d1 = row + c
        d2 = row - c + n
        if not (cols[c] or diag1[d1] or diag2[d2]):
            cols[c] = True
            diag1[d1] = True
            diag2[d2] = True
            board[row - 1] = c
            place(row + 1)
            cols[c] = False
            diag1[d1] = False
            diag2[d2] = False


def solve(size):
    global n, count, first_board, cols, diag1, diag2, board
    n = size
    count = 0
    first_board = None
    cols = [False] * (n + 1)
    diag1 = [False] * (2 * n + 1)
    diag2 = [False] * (2 * n + 1)
    board = [0] * n
    place(1)
    return count


for size in [4, 5, 6, 7, 8, 9, 10, 11]:
    r = solve(size)
    print("queens", size, "solutions", r, "first", "[" + " ".join(map(str, first_board)) + "]")

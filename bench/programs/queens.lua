local n, count = 0, 0
local cols, diag1, diag2, board, first_board

local function place(row)
  if row > n then
    count = count + 1
    if not first_board then first_board = table.move(board, 1, n, 1, {}) end
    return
  end
  for c = 1, n do
    local d1 = row + c
    local d2 = row - c + n
    if not (cols[c] or diag1[d1] or diag2[d2]) then
      cols[c] = true
      diag1[d1] = true
      diag2[d2] = true
      board[row] = c
      place(row + 1)
      cols[c] = false
      diag1[d1] = false
      diag2[d2] = false
    end
  end
end

local function solve(size)
  n = size
  count = 0
  first_board = nil
  cols, diag1, diag2, board = {}, {}, {}, {}
  for i = 1, n do cols[i] = false; board[i] = 0 end
  for i = 1, 2 * n do diag1[i] = false; diag2[i] = false end
  place(1)
  return count
end

for _, size in ipairs({4, 5, 6, 7, 8, 9, 10, 11}) do
  local r = solve(size)
  print("queens " .. size .. " solutions " .. r .. " first [" .. table.concat(first_board, " ") .. "]")
end

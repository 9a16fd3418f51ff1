local seed = 2718

local function rand(n)
  seed = (seed * 1021 + 12345) % 1048576
  return (seed >> 4) % n
end

local COLS, ROWS = 64, 48

local function new_grid()
  local grid = {}
  for y = 1, ROWS do
    local row = {}
    for x = 1, COLS do row[x] = 0 end
    grid[y] = row
  end
  return grid
end

local grid = new_grid()
for y = 1, ROWS do
  for x = 1, COLS do
    if rand(3) == 0 then grid[y][x] = 1 end
  end
end

local function neighbours(g, y, x)
  local sum = 0
  for dy = -1, 1 do
    local yy = (y + dy - 1) % ROWS + 1
    for dx = -1, 1 do
      if not (dy == 0 and dx == 0) then
        sum = sum + g[yy][(x + dx - 1) % COLS + 1]
      end
    end
  end
  return sum
end

local function step(g)
  local nxt = new_grid()
  for y = 1, ROWS do
    for x = 1, COLS do
      local n = neighbours(g, y, x)
      local alive = g[y][x] == 1
      if n == 3 or (alive and n == 2) then nxt[y][x] = 1 end
    end
  end
  return nxt
end

local function population(g)
  local sum = 0
  for _, row in ipairs(g) do
    for _, cell in ipairs(row) do sum = sum + cell end
  end
  return sum
end

print("generation 0 population " .. population(grid))
for gen = 1, 100 do
  grid = step(grid)
  if gen % 10 == 0 then print("generation " .. gen .. " population " .. population(grid)) end
end
for y = 1, 6 do
  local line = {}
  for x, cell in ipairs(grid[y]) do line[x] = cell == 1 and "#" or "." end
  print(table.concat(line))
end

local seed = 12345

local function rand(n)
  seed = (seed * 1021 + 12345) % 1048576
  return (seed >> 4) % n
end

-- a node is {key, count, left, right}; a leaf is an empty table
local function add_key(t, key)
  if #t == 0 then
    t[1], t[2], t[3], t[4] = key, 1, {}, {}
  elseif key < t[1] then
    add_key(t[3], key)
  elseif key > t[1] then
    add_key(t[4], key)
  else
    t[2] = t[2] + 1
  end
end

local function count_of(t, key)
  while #t > 0 do
    if key == t[1] then return t[2] end
    if key < t[1] then t = t[3] else t = t[4] end
  end
  return 0
end

local function size(t)
  if #t == 0 then return 0 end
  return 1 + size(t[3]) + size(t[4])
end

local function height(t)
  if #t == 0 then return 0 end
  return 1 + math.max(height(t[3]), height(t[4]))
end

local checksum = 0
local function walk(t)
  if #t > 0 then
    walk(t[3])
    checksum = (checksum * 31 + t[1]) % 1000003
    walk(t[4])
  end
end

local function leaves(t)
  if #t == 0 then return 1 end
  return leaves(t[3]) + leaves(t[4])
end

local tree = {}
for _ = 1, 40000 do add_key(tree, rand(50000)) end
print("nodes " .. size(tree) .. " height " .. height(tree) .. " leaves " .. leaves(tree))
walk(tree)
print("in-order checksum " .. checksum)

local found, hits = 0, 0
for _ = 1, 40000 do
  local c = count_of(tree, rand(50000))
  if c > 0 then
    found = found + 1
    hits = hits + c
  end
end
print("found " .. found .. " hits " .. hits)

local total = 0
for _ = 1, 20 do
  local t = {}
  for _ = 1, 2000 do add_key(t, rand(1000)) end
  total = total + size(t) + height(t)
end
print("small trees " .. total)
